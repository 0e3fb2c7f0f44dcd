// TForm1, the main window: its controls at their design places, its chrome
// (a borderless rounded window dragged by its background, the expand strip,
// minimise and close), and the start-up that loads everything the program
// needs. What the program works on (catalogue, job list, engine, DVD
// plug-in, effect state) is its TSession's; the window shows it and hands
// its handlers on to it. The preview player is the window's own.
#pragma once

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "conversion/runcontroller.h"
#include "conversion/session.h"
#include "edit/edithost.h"
#include "edit/effects/renderer.h"
#include "media/ffdecoder.h"
#include "media/ffencoder.h"
#include "media/ffplayer.h"
#include "platform/dialogs.h"
#include "platform/notify.h"
#include "profiles/myprofiles.h"
#include "settings/settings.h"
#include "sources/dvd/dvdplugin.h"
#include "sources/fileimport.h"
#include "sources/joblistfile.h"
#include "widgets/anchors.h"
#include "widgets/windowdrag.h"

class TKuvButton;
class TForm_EDIT;
class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollBar;
class TForm_option;
class TForm_about;
class TForm_wait;
class TForm_loaddvd;
class TForm_loaddvdprogress;
class TJobListView;
class TProfileBar;
class TProfileMenu;
class TPreviewDisplay;
struct TrackBoxes;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 877;
    static constexpr int kShortHeight = 516;
    static constexpr int kTallHeight = 680;
    static constexpr int kTitleBarHeight = 26;
    static constexpr int kResizeBorder = 5;  // presses this close to an edge resize

    // `programDir` ends with '/'. The window does not own `dialogs`.
    TForm1(std::string programDir, Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Runs the start-up steps in order; on a failure shows its message and
    // returns false (the program then ends).
    bool Startup();
    // The failure message of the last Startup(), empty when it succeeded.
    const QString& StartupFailure() const { return startupFailure_; }

    bool Expanded() const { return tall_; }
    // The expand strip: toggles between the short and the tall window.
    void KuvButton5Click();
    // Brings the window to the front, restored when minimised.
    void RaiseFromOtherStart();
    // Opens web pages, mail links and the help file (QDesktopServices);
    // false when nothing could open it. Tests replace it.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { urlOpener_ = std::move(opener); }
    QMenu* HelpMenu() const { return helpMenu_; }
    // The title bar's maximise button and double click.
    void ToggleMaximised();

    // The other windows, created by main() after this one; not owned.
    void SetOptionsDialog(TForm_option* options);
    void SetAboutBox(TForm_about* about) { about_ = about; }
    void SetWaitWindow(TForm_wait* wait) { wait_ = wait; }
    // The edit window, made at start-up over EditHost() and EffectState();
    // the Edit button and the list's "Edit" item open it.
    void SetEditWindow(TForm_EDIT* edit);
    IEditHost& EditHost();
    effects::TRendererState& EffectState() { return session_.EffectState(); }
    void Edit_buttonClick();
    // The folder picker of the shell: `folder` in and out, with a trailing '/'
    // on OK; a start that is no existing folder is cleared first.
    bool BrowseForFolder(const QString& title, std::string& folder);
    // The DVD source menu's two choices.
    // The DVD source menu's choices; true when a source was chosen (the
    // menu then loads it).
    bool SelectDvdFolder();
    bool SelectIsoFile();
    QMenu* DvdSourceMenu() const { return dvdSourceMenu_; }
    // "Load DVD": the question, the load-mode dialog, then the import of the
    // DVD source's titles with the progress window.
    void DVD_ButtonClick();
    // The two DVD windows, made on first use; owned by this window.
    TForm_loaddvd* LoadDvdDialog();
    TForm_loaddvdprogress* LoadDvdProgress();
    // The options button: the dialog, centred and modal.
    void Option_buttonClick();

    // The job list's operations (its context menu and the Clear button).
    void SelectAll1Click();
    void ClearAllSelect1Click();
    void Delete1Click();
    void Clear_buttonClick();
    // Brings back the items the last Delete or Clear removed, at their places.
    void Undo1Click();
    // The current item one place up or down the list (and so the batch).
    void MoveUp1Click();
    void MoveDown1Click();
    // Moves item `from` to place `to` (a drag in the list, Move up/down).
    void MoveItem(int from, int to);
    // The job list as it is now, into its file (beside Se001.ini or in the
    // state folder); called on every change, written only when it differs.
    void SaveJobList();
    // Where the job list is saved.
    std::string JobListPath() const;
    // "My profiles" (mainwindow_myprofiles.cpp): the panel kept under a name,
    // applied to the picked items (all when none is picked), renamed,
    // deleted, exported and imported.
    myprofiles::TMyProfiles& MyProfiles();
    QMenu* MyProfilesMenu() const { return myProfilesMenu_; }
    void FillMyProfilesMenu();
    void SaveMyProfileClick();
    void ApplyMyProfileClick(const std::string& name);
    void RenameMyProfileClick(const std::string& name);
    void DeleteMyProfileClick(const std::string& name);
    void ExportMyProfilesClick();
    void ImportMyProfilesClick();
    // While a batch runs: Pause and Resume it, skip one of its items (a menu
    // of those still to come), and the whole batch's time left under the list.
    void Pause_batchClick();
    void SkipItemChosen(int item);
    QMenu* SkipMenu() const { return skipMenu_; }
    // The skip menu as the Skip button fills it before it opens.
    void FillSkipMenuForTest() { FillSkipMenu(); }
    // "Load Video": the DVD question, the file dialog, then the import.
    void ADD_videoClick();
    // Files dropped onto the window take the same way as the dialog's choice.
    void DropVideoFiles(const QStringList& files);
    // Files named on the command line of this or a later start ("Open with"):
    // added as dropped files are, as soon as no import, batch or dialog holds
    // the window.
    void OpenFiles(const QStringList& files);
    // The file dialog's filters in Qt's form; the last is selected at first.
    static QStringList VideoFileFilters();

    // The parameter panel: its one change handler and the VBR box.
    void Video_size1Change();
    void VBR_CHECKClick();
    bool PanelFilling() const { return panelFilling_; }

    // The profile bar and menu.
    void ProfileBarPressed();
    void ProfileBarReleased();
    void ProfileChosen(int profile, const QString& pageCaption);

    // A batch: the convert and cancel buttons, the merge box, the output
    // folder buttons and the completion menu's choice.
    void RUN_ButtonClick();
    void cancel_ButtonClick();
    void Join_checkClick();
    void KuvButton1Click();
    void KuvButton2Click();
    // The completion menu's six items set the action 0..5 through here.
    void SetCompletionAction(int action);
    int CompletionAction() const;
    QMenu* DoneMenu() const { return doneMenu_; }
    // Replaces the sound, sleep, file manager and power services (tests).
    // Not owned; only while no batch runs.
    void SetRunServices(const TRunServices& services);
    const TRunController& Batch() const { return *run_; }

    // The preview player and its snapshots (mainwindow_preview.cpp).
    void Play_ButtonClick();
    void Pause_ButtonClick();
    void Stop_ButtonClick();
    void FFPlayerState(media::TPlayState state);
    void FFPlayerFileOpen(int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                          int& screenHeight);
    void FFPlayerPosition(int64_t pts);
    void bsSkinTrackBar1Change(int value);
    void bsSkinTrackBar1MouseUp();
    void seek_timerTimer();
    void bsSkinTrackBar2Change(int value);
    void SOUND_buttonClick();
    void Mute_buttonClick();
    void snap_buttonClick();
    void Jpeg1Click();
    void Bmp1Click();
    void Png1Click();
    void Selectoutputfolder1Click();
    void Openoutputfolder1Click();
    media::TFFPlayer& Player() { return *player_; }
    TPreviewDisplay* PreviewPicture() const { return picture_; }
    bool PlayerStopped() const { return playerStopped_; }

    // State other parts read.
    TSession& Session() { return session_; }
    const TCatalogue& Catalogue() const { return session_.Catalogue(); }
    int CurrentProfile() const { return currentProfile_; }
    TJobList& JobList() { return session_.JobList(); }
    const TThumbnails& Thumbnails() const { return thumbnails_; }
    int CurrentIndex() const { return currentIndex_; }
    const std::string& DvdSourcePath() const { return dvdSourcePath_; }
    const std::string& ProgramDir() const { return programDir_; }
    Settings& Ini() { return settings_; }
    bool DvdMode() const { return dvdMode_; }
    const std::string& CurrentLocator() const { return currentLocator_; }
    int64_t CurrentDuration() const { return currentDuration_; }
    bool Busy() const { return busy_; }
    TJobListView* ListView() const { return listView_; }
    TProfileBar* ProfileBar() const { return profileBar_; }
    TProfileMenu* ProfileMenu() const { return proMenu_; }
    QMenu* ListMenu() const { return listMenu_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab passes over the settings panel's controls while it is folded away.
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TWindowDrag drag_{this};
    // Shortcuts, names and tool tips (mainwindow_keys.cpp).
    void buildKeys();
    // Clicks the button `object` as the keyboard would; false when it is
    // hidden or disabled.
    bool ClickFromKeyboard(const QString& object);
    // The layout at any size (mainwindow_layout.cpp).
    TAnchor AnchorFor(const QWidget* child, const QRect& design) const;
    QSize DesignSize() const;
    void Relayout();
    // Gauge1 for the seek bar's value and width.
    void ResizeSeekGauge();
    void PaintBackground();
    void PlaceOnScreen();
    void RememberPlace();
    bool tall_ = false;  // the settings panel shows
    std::function<bool(const QUrl&)> urlOpener_ = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    QPoint centredAt_;  // where CentreOnScreen put the window last
    friend struct TForm1TestAccess;
    class WindowRunHost;
    friend class WindowRunHost;
    class WindowEditHost;
    friend class WindowEditHost;

    // The enabled state of each control that a long piece of work disabled.
    using EnabledStates = std::vector<std::pair<QPointer<QWidget>, bool>>;
    // Disables every direct child control except windows, labels and those
    // `exempt` names, and returns what each was before.
    EnabledStates DisableControls(const std::function<bool(const QWidget*)>& exempt);
    static void RestoreControls(EnabledStates& saved);

    // Disables the window's controls, remembering each one's state, and shows
    // the wait window; the destructor gives everything back, also when the
    // work in between throws.
    class BusyLock {
    public:
        explicit BusyLock(TForm1& form);
        ~BusyLock();
        BusyLock(const BusyLock&) = delete;
        BusyLock& operator=(const BusyLock&) = delete;

        // A question asked in the middle of the work: while it is up the
        // window shows its controls as they were (the modal question keeps
        // the clicks away) and the normal cursor; the lock takes them again
        // when the question goes.
        class Pause {
        public:
            explicit Pause(BusyLock& lock);
            ~Pause();
            Pause(const Pause&) = delete;
            Pause& operator=(const Pause&) = delete;

        private:
            BusyLock& lock_;
        };

    private:
        TForm1& form_;
        EnabledStates saved_;
    };

    void buildPanel();
    void buildListMenu();
    bool AskToReplaceDvdTitles();
    void LoadVideoFiles(const QStringList& files);
    void ApplyEmptyListState();
    // The window ready for a list with items, `current` highlighted; an import
    // checks a file list's first item, a restored list keeps its checks.
    void AfterImport(int current = 0, bool keepChecks = false);
    // The last saved job list back into the window at start-up.
    void RestoreJobList();
    // The items leave the list at `positions` (ascending) and can come back
    // with Undo.
    void RemoveItems(const std::vector<int>& positions);
    void SetUndoEnabled();
    bool UndoPossible() const;
    void buildQueueControls();
    void buildMyProfilesMenu();
    void ConnectMyProfilesToBar();
    void ShowMyProfileError(const std::string& error);
    // The panel's boxes as they read now.
    TPanelTexts PanelTextsNow() const;
    void ShowQueueControls(bool running);
    void FillSkipMenu();
    void ShowBatchTimeLeft();
    void SetListActionsEnabled(bool on);
    void SetPanelEnabled(bool on, bool withTracks);
    // The Language and Subtitle boxes enabled exactly when they hold entries.
    void SettleTrackBoxes();
    // Shows an item's entries and choices in the track boxes and the
    // Deinterlace box (the caller sets PanelFilling).
    void ShowTrackBoxes(const TrackBoxes& boxes);
    // The current item's track boxes, shown anew (its target may have changed).
    void RefreshTrackBoxes();
    // The audio box's checks: which tracks the output keeps.
    void ShowAudioChecks(const TrackBoxes& boxes);
    void SetVideoBoxesEnabled(bool on);
    void FillPanel(int profile, TDVDItem& item);
    // Whether a change of the panel's boxes goes into `item`: the items of
    // the target the panel shows, the picked ones among them when any is.
    bool PanelAppliesTo(const TDVDItem& item) const;
    void RepaintList();
    void RowSelected(int index);
    // The highlighted item, or null when the index names none.
    TDVDItem* CurrentItem();
    // Play shown and enabled, Pause hidden, the player stopped.
    void ShowPlayButton();
    QCheckBox* addCheckBox(const char* name, const QString& caption, int x, int y);
    void Subtitle_itemChange(int index);
    void AddSubtitleFileClick(TDVDItem& item);
    // A changed DVD track choice while the preview plays: the title opened
    // again from where it was, from its first chapter that opens.
    void ReopenDvdPreview();
    void audiochannels_itemChange(int index);
    // A check of the audio box's list changed: the tracks the output keeps.
    void audiochannels_itemCheck();
    void Deinterlace_checkClick();
    // Two states for DVD titles, three (Off, Auto, On) for files.
    void ShowDeinterlaceBox(const TrackBoxes& boxes);
    void ShowIniError(const std::exception& error);
    void buildRun();
    void ShowCompletionCheck(int action);
    // The batch-wide values the window's boxes hold now.
    TBatchValues BatchValues() const;
    // Each item's NextOutputFile, while no batch runs.
    void RefreshOutputNames();

    void buildUi();
    void buildPreview();
    // Stops the preview without waiting (a new selection, loading, deleting,
    // clearing, a batch).
    void StopPreview();
    // The selected item's first picture on the panel while nothing plays.
    void ShowStillPicture();
    void SeekFromBar(int value, int flags, bool wait);
    void SaveSnapshotOf(const media::TFrameBitmap& frame);
    TKuvButton* addButton(const char* name, const char* picture, int x, int y, bool enabled = true);
    QLabel* addLabel(const char* name, const QString& text, int x, int y);
    void ApplyOutline();
    void CentreOnScreen();
    void ShowHelpMenu();
    bool Fail(const char* code);

    std::string programDir_;
    Dialogs& dialogs_;
    Settings settings_;
    QString startupFailure_;

    // Program-wide state, owned here and used on the UI thread only.
    // The catalogue, the job list, the encoder and the decoder (FFDecoder:
    // probes the files being added), the DVD plug-in and the effect state.
    // Its encoder goes after the batch that drives it and waits for its
    // threads when it goes.
    TSession session_;
    TThumbnails thumbnails_;  // the items' pictures; each goes when its item leaves the list
    int currentIndex_ = -1;
    int currentProfile_ = 0;
    int panelProfile_ = -1;  // the profile whose values the panel shows
    std::string currentProfileName_;
    int currentCategory_ = 0;
    std::string dvdSourcePath_;
    bool dvdMode_ = false;
    std::string currentLocator_;
    int64_t currentDuration_ = 0;
    bool panelFilling_ = false;
    bool busy_ = false;
    std::string chosenDvdFolder_;  // offered again by "Select DVD Folder"
    std::string lastOutputFile_;
    bool mergeEnabled_ = false;
    bool playerStopped_ = true;

    // The preview player; it goes before the controls it draws into.
    std::unique_ptr<media::TFFPlayer> player_;
    TPreviewDisplay* picture_ = nullptr;  // inside Display
    bool seeking_ = false;                // Seeking
    bool resumeAfterSeek_ = false;        // ResumeAfterSeek
    bool holdPosition_ = false;           // HoldPosition
    bool seekRunning_ = false;            // a waiting seek is under way
    int pendingSeekValue_ = -1;           // a bar value that came during it

    // The services of a batch, and the batch that drives the session's
    // encoder.
    std::unique_ptr<platform::ISoundPlayer> ownSound_;
    std::unique_ptr<platform::ISleepInhibitor> ownSleepInhibitor_;
    std::unique_ptr<platform::IFileManager> ownFiles_;
    std::unique_ptr<platform::IPower> ownPower_;
    std::unique_ptr<platform::INotifier> ownNotifier_;
    TRunServices services_;
    std::unique_ptr<IRunHost> runHost_;  // a WindowRunHost
    std::unique_ptr<TRunController> run_;
    EnabledStates runSaved_;              // the controls a batch disabled
    QPointer<QWidget> focusBeforeBatch_;  // the keys come back there after a batch
    int doneAction_ = 2;         // without the options dialog, the completion choice lives here
    QMenu* doneMenu_ = nullptr;  // PopupMenu_done
    std::vector<QAction*> doneActions_;

    QStringList pendingFiles_;  // OpenFiles waiting for the window
    bool openRetryQueued_ = false;
    QLabel* openWaiting_ = nullptr;  // the sign of files waiting for a batch

    TForm_option* options_ = nullptr;
    TForm_about* about_ = nullptr;
    TForm_wait* wait_ = nullptr;
    TForm_loaddvd* loadDvd_ = nullptr;                  // child window
    TForm_loaddvdprogress* loadDvdProgress_ = nullptr;  // child window
    TForm_EDIT* edit_ = nullptr;
    std::unique_ptr<IEditHost> editHost_;  // a WindowEditHost

    // Controls.
    QLabel* mainDuan_ = nullptr;
    QLabel* mainBack_ = nullptr;
    QLabel* logoPanel_ = nullptr;
    QWidget* display_ = nullptr;
    TJobListView* listView_ = nullptr;
    TProfileMenu* proMenu_ = nullptr;  // made once the catalogue is read
    TProfileBar* profileBar_ = nullptr;
    QMenu* listMenu_ = nullptr;  // PopupMenu_list
    QAction* edit2_ = nullptr;
    QAction* delete1_ = nullptr;
    QAction* selectAll1_ = nullptr;
    QAction* clearAllSelect1_ = nullptr;
    QAction* clear1_ = nullptr;
    QAction* undo1_ = nullptr;
    QAction* moveUp1_ = nullptr;
    QAction* moveDown1_ = nullptr;
    // What the last Delete or Clear took, with each item's place and picture.
    struct Removed {
        int position;
        std::unique_ptr<TDVDItem> item;
        QImage picture;
    };
    std::vector<Removed> lastRemoval_;
    // The list they came from: Undo puts no DVD titles into a list of files.
    bool removalDvdMode_ = false;
    std::string removalDvdSource_;
    // The saved job list, made at start-up; null before (nothing to save yet).
    std::unique_ptr<joblist::TJobListFile> jobListFile_;
    bool saveFailureShown_ = false;
    bool saveQueued_ = false;
    QTimer* saveTimer_ = nullptr;        // a second's look for changes no handler announced
    QPushButton* pauseBatch_ = nullptr;  // Pause_batch
    QPushButton* skipItem_ = nullptr;    // Skip_item, opens skipMenu_
    QMenu* skipMenu_ = nullptr;
    QLabel* batchLeft_ = nullptr;                          // BatchLeft
    std::unique_ptr<myprofiles::TMyProfiles> myProfiles_;  // read on first use
    QMenu* myProfilesMenu_ = nullptr;                      // MyProfiles1, in the list's menu
    // The parameter panel's boxes.
    struct PanelBoxes {
        QComboBox* size = nullptr;          // Video_size1
        QComboBox* videoEncoder = nullptr;  // Video_Encoder
        QComboBox* videoBitrate = nullptr;  // video_quality1
        QComboBox* frameRate = nullptr;     // Video_FrameRate
        QComboBox* aspect = nullptr;        // AspectRatio
        QComboBox* channels = nullptr;      // Channels
        QComboBox* audioEncoder = nullptr;  // Audio_Encoder
        QComboBox* audioBitrate = nullptr;  // audio_quality1
        QComboBox* sampleRate = nullptr;    // Audio_SampleRate
        QComboBox* volume = nullptr;        // Audio_Volume
        QComboBox* norm = nullptr;          // Norm
        QCheckBox* vbr = nullptr;           // VBR_CHECK
        QComboBox* vbrValue = nullptr;      // Vbr_value
        QComboBox* subtitle = nullptr;      // Subtitle_item
        QComboBox* audioTrack = nullptr;    // audiochannels_item
        QComboBox* fitInto = nullptr;       // Fit_into, editable: a typed size
        QCheckBox* deinterlace = nullptr;   // Deinterlace_check
        QCheckBox* join = nullptr;          // Join_check
    } panel_;
    QLineEdit* edit1_ = nullptr;
    TKuvButton* kuvButton5_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* snapMenu_ = nullptr;
    QAction* snapJpeg_ = nullptr;
    QAction* snapBmp_ = nullptr;
    QAction* snapPng_ = nullptr;
    int64_t previewPosition_ = -1;              // the preview's last picture, µs; -1 before any
    void ChooseSnapFormat(const char* format);  // "JPEG", "BMP" or "PNG"
    QMenu* dvdSourceMenu_ = nullptr;
    QTimer seekTimer_;
    QTimer timer1_;
    QTimer timerClose_;
    QTimer ani_;
};
