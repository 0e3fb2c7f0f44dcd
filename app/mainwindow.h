// TForm1, the main window: its controls at their design places, its chrome
// (a borderless rounded window dragged by its background, the expand strip,
// minimise and close), and the start-up that loads everything the program
// needs. The job list, the profiles and the conversion hang off it.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "app/settings.h"
#include "edit/effects/renderer.h"
#include "platform/dialogs.h"
#include "profiles/catalogue.h"
#include "sources/dvd/dvdplugin.h"
#include "sources/fileimport.h"

class TKuvButton;
class QCheckBox;
class QComboBox;
class QScrollBar;
class TForm_option;
class TForm_about;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 877;
    static constexpr int kShortHeight = 516;
    static constexpr int kTallHeight = 680;

    // `programDir` ends with '/'. The window does not own `dialogs`.
    TForm1(std::string programDir, Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // Runs the start-up steps in order; on a failure shows its message and
    // returns false (the program then ends).
    bool Startup();
    // The failure message of the last Startup(), empty when it succeeded.
    const QString& StartupFailure() const { return startupFailure_; }

    bool Expanded() const { return height() == kTallHeight; }
    // The expand strip: toggles between the short and the tall window.
    void KuvButton5Click();
    // Brings the window to the front, restored when minimised.
    void RaiseFromOtherStart();

    // The other windows, created by main() after this one; not owned.
    void SetOptionsDialog(TForm_option* options) { options_ = options; }
    void SetAboutBox(TForm_about* about) { about_ = about; }
    // The folder picker of the shell: `folder` in and out, with a trailing '/'
    // on OK; a start that is no existing folder is cleared first.
    bool BrowseForFolder(const QString& title, std::string& folder);
    // The DVD source menu's two choices.
    void SelectDvdFolder();
    void SelectIsoFile();
    // The options button: the dialog, centred and modal.
    void Option_buttonClick();

    // State other parts read.
    const TCatalogue& Catalogue() const { return catalogue_; }
    int CurrentProfile() const { return currentProfile_; }
    TJobList& JobList() { return jobList_; }
    int CurrentIndex() const { return currentIndex_; }
    const std::string& DvdSourcePath() const { return dvdSourcePath_; }
    const std::string& ProgramDir() const { return programDir_; }
    Settings& Ini() { return settings_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void buildUi();
    TKuvButton* addButton(const char* name, const char* picture, int x, int y, bool enabled = true);
    QLabel* addLabel(const char* name, const QString& text, int x, int y);
    void ApplyOutline();
    void DrawProfileBar();
    void CentreOnScreen();
    void ShowHelpMenu();
    bool Fail(const char* code);

    std::string programDir_;
    Dialogs& dialogs_;
    Settings settings_;
    QString startupFailure_;

    // Program-wide state, owned here and used on the UI thread only.
    TCatalogue catalogue_;
    TJobList jobList_;
    int currentIndex_ = -1;
    int currentProfile_ = 0;
    std::string currentProfileName_;
    int currentCategory_ = 0;
    std::string dvdSourcePath_;
    std::string chosenDvdFolder_;  // offered again by "Select DVD Folder"
    std::string lastOutputFile_;
    bool mergeEnabled_ = false;
    bool playerStopped_ = true;
    dvd::DvdPlugin dvdPlugin_;
    // The picture effects' shared state (lines, flips, old-film clip); the
    // conversion hooks render with it under the encoder's hook lock.
    effects::TRendererState effectState_;

    TForm_option* options_ = nullptr;
    TForm_about* about_ = nullptr;

    // Controls.
    QLabel* mainDuan_ = nullptr;
    QLabel* mainBack_ = nullptr;
    QLabel* logoPanel_ = nullptr;
    QWidget* display_ = nullptr;
    QWidget* paintBox_ = nullptr;
    QScrollBar* scrollBox_ = nullptr;
    QWidget* proMenu_ = nullptr;
    QLabel* profileBar_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    TKuvButton* kuvButton5_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* snapMenu_ = nullptr;
    QAction* snapJpeg_ = nullptr;
    QAction* snapBmp_ = nullptr;
    QMenu* dvdSourceMenu_ = nullptr;
    QTimer seekTimer_;
    QTimer timer1_;
    QTimer timerClose_;
    QTimer ani_;
};
