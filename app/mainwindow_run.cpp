// The main window's side of a conversion batch: the convert and cancel
// buttons, the once-a-second progress texts, the merge box, the output folder
// buttons and the completion menu. The batch itself is TRunController's.
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>

#include "app/mainwindow.h"
#include "app/waitwindow.h"
#include "conversion/batchqueue.h"
#include "conversion/completion.h"
#include "conversion/encoderthreads.h"
#include "conversion/outputfolder.h"
#include "options/optionsdialog.h"
#include "platform/filemanager.h"
#include "platform/notify_dbus.h"
#include "platform/power.h"
#include "platform/sleepinhibit.h"
#include "platform/sound.h"
#include "profiles/profilemenu.h"
#include "sources/listview.h"
#include "widgets/kuvbutton.h"
#include "widgets/plaintext.h"

namespace {

constexpr const char* kCompletionCaptions[] = {
    QT_TRANSLATE_NOOP("TForm1", "No Action"),
    QT_TRANSLATE_NOOP("TForm1", "Exit"),
    QT_TRANSLATE_NOOP("TForm1", "Open Destination Folder"),
    QT_TRANSLATE_NOOP("TForm1", "Exit and Open Destinaltion Folder"),
    QT_TRANSLATE_NOOP("TForm1", "Restart Computer"),
    QT_TRANSLATE_NOOP("TForm1", "Shut Down")};

constexpr const char* kMergeTip = QT_TRANSLATE_NOOP(
    "TForm1",
    "1.After activate the \"Merge into one file\", all of selected items \r  will be merged to one "
    "video file. "
    "\r2.If you have used video cutting, this function will be disabled.");

}  // namespace

// The window's controls as the batch sees them.
class TForm1::WindowRunHost : public IRunHost {
public:
    explicit WindowRunHost(TForm1& form) : form_(form) {}

    void CloseProfileMenu() override {
        if (form_.proMenu_) form_.proMenu_->CloseMenu();
    }
    void StopPlayer() override { form_.playerStopped_ = true; }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void SetBusyCursor(bool busy) override {
        if (busy == busyCursor_) return;
        busyCursor_ = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    void ShowWaitWindow() override {
        if (form_.wait_) form_.wait_->show();
    }
    void CloseWaitWindow() override {
        if (form_.wait_) form_.wait_->hide();
    }
    void SetRunButton(bool visible, bool enabled) override {
        SetButton("RUN_Button", visible, enabled);
    }
    void SetCancelButton(bool visible, bool enabled) override {
        SetButton("cancel_Button", visible, enabled);
        // The list watches the batch but takes no clicks while it runs.
        form_.listView_->SetRunning(visible);
    }
    void DisableWindowForBatch() override {
        // The list stays usable for scrolling and watching, and the window
        // can still be minimised and closed.
        form_.focusBeforeBatch_ = form_.focusWidget();
        form_.runSaved_ = form_.DisableControls([&](const QWidget* widget) {
            const QString name = widget->objectName();
            return name == "KuvButton6" || name == "Close_button" || name == "RUN_Button" ||
                   name == "cancel_Button" || name == "Pause_batch" || name == "Skip_item" ||
                   widget == static_cast<QWidget*>(form_.proMenu_) || widget == form_.listView_;
        });
        form_.ShowQueueControls(true);
    }
    void RestoreWindowAfterBatch() override {
        form_.ShowQueueControls(false);
        RestoreControls(form_.runSaved_);
        form_.SettleTrackBoxes();
        // Disabling moved the keys away (to the title bar): back where they were.
        QWidget* before = form_.focusBeforeBatch_;
        if (before && before->isEnabled() && before->isVisible() && !before->hasFocus())
            before->setFocus(Qt::OtherFocusReason);
    }
    void RepaintList() override { form_.RepaintList(); }
    void SetTimerActive(bool active) override {
        if (active)
            form_.timer1_.start();
        else
            form_.timer1_.stop();
    }
    void ShowMessage(const std::string& text) override {
        Told told(*this);
        form_.dialogs_.ShowMessage(&form_, ShownText(text));
    }
    void ShowWarning(const std::string& text) override {
        Told told(*this);
        form_.dialogs_.ShowMessage(&form_, ShownText(text), QApplication::applicationName(),
                                   Dialogs::Icon::Warning);
    }
    bool SoundOn() override {
        return form_.options_ ? form_.options_->SoundOn() : form_.settings_.Sound();
    }
    std::string SoundFile() override {
        return form_.options_ ? form_.options_->SoundFile().toStdString()
                              : form_.settings_.SoundFile();
    }
    int CompletionAction() override { return form_.CompletionAction(); }
    std::string CompletionFolder() override { return form_.settings_.OutputDir(); }
    void CloseInASecond() override { form_.timerClose_.start(); }
    // Someone looking at the window sees the batch end; others are told.
    void BatchEnded(int converted, int failed) override {
        if (form_.services_.Notifier && !form_.isActiveWindow())
            form_.services_.Notifier->BatchEnded(converted, failed, form_.settings_.OutputDir());
    }

private:
    // While a message is up, the wait window (which stays on top) steps aside
    // so it does not cover the message's button, and the pointer is an
    // arrow; both come back when the message is answered.
    class Told {
    public:
        explicit Told(WindowRunHost& host)
            : wait_(host.form_.wait_ && host.form_.wait_->isVisible() ? host.form_.wait_ : nullptr),
              arrow_(host.busyCursor_) {
            if (wait_) wait_->hide();
            if (arrow_) QApplication::setOverrideCursor(Qt::ArrowCursor);
        }
        ~Told() {
            if (arrow_) QApplication::restoreOverrideCursor();
            if (wait_) wait_->show();
        }
        Told(const Told&) = delete;
        Told& operator=(const Told&) = delete;

    private:
        QPointer<QWidget> wait_;
        bool arrow_;
    };

    void SetButton(const char* name, bool visible, bool enabled) {
        auto* button = form_.findChild<TKuvButton*>(name);
        button->setVisible(visible);
        button->SetEnabled(enabled);
    }

    TForm1& form_;
    bool busyCursor_ = false;
};

void TForm1::buildRun() {
    // The encoder's events come from its tasks' threads; they run here, on
    // the window's thread, and die with the window.
    session_.Encoder().SetDispatcher([this](std::function<void()> event) {
        QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
    });
    ownSound_ = std::make_unique<platform::SdlSoundPlayer>();
    ownSleepInhibitor_ = std::make_unique<platform::DBusSleepInhibitor>();
    ownFiles_ = std::make_unique<platform::DesktopFileManager>();
    ownPower_ = std::make_unique<platform::LogindPower>();
    ownNotifier_ = std::make_unique<platform::DBusNotifier>(*ownFiles_);
    runHost_ = std::make_unique<WindowRunHost>(*this);
    SetRunServices({ownSound_.get(), ownSleepInhibitor_.get(), ownFiles_.get(), ownPower_.get(),
                    ownNotifier_.get()});

    connect(&timer1_, &QTimer::timeout, this, [this] { run_->Tick(); });
    connect(findChild<TKuvButton*>("RUN_Button"), &TKuvButton::Click, this,
            &TForm1::RUN_ButtonClick);
    // The user is asked first; a stop signal cancels without a word.
    connect(findChild<TKuvButton*>("cancel_Button"), &TKuvButton::Click, this, [this] {
        if (!run_->Running()) return;
        if (!dialogs_.AskOkCancel(this,
                                  tr("Stop the conversion? Files not yet finished are removed."),
                                  QApplication::applicationName()))
            return;
        cancel_ButtonClick();
    });
    connect(findChild<TKuvButton*>("KuvButton1"), &TKuvButton::Click, this,
            &TForm1::KuvButton1Click);
    connect(findChild<TKuvButton*>("KuvButton2"), &TKuvButton::Click, this,
            &TForm1::KuvButton2Click);
    connect(panel_.join, &QCheckBox::clicked, this, &TForm1::Join_checkClick);

    doneMenu_ = new QMenu(this);
    doneMenu_->setObjectName("PopupMenu_done");
    auto* group = new QActionGroup(doneMenu_);
    group->setExclusive(true);
    for (int action = 0; action < 6; ++action) {
        QAction* item = doneMenu_->addAction(tr(kCompletionCaptions[action]), this,
                                             [this, action] { SetCompletionAction(action); });
        item->setCheckable(true);
        group->addAction(item);
        doneActions_.push_back(item);
    }
    ShowCompletionCheck(doneAction_);
    auto* finish = findChild<TKuvButton*>("KuvButton3");
    connect(finish, &TKuvButton::Click, this,
            [this, finish] { doneMenu_->popup(finish->mapToGlobal(QPoint(36, 12))); });
}

void TForm1::SetRunServices(const TRunServices& services) {
    if (run_ && run_->Running()) return;
    services_ = services;
    run_.reset();
    run_ = std::make_unique<TRunController>(session_.Encoder(), session_.JobList(), *runHost_,
                                            services_);
    run_->SetEffectState(&session_.EffectState());
}

void TForm1::SetOptionsDialog(TForm_option* options) {
    options_ = options;
    if (!options_) return;
    options_->SetCompletionAction(doneAction_);
    connect(options_, &TForm_option::CompletionActionChanged, this, &TForm1::ShowCompletionCheck);
}

void TForm1::SetCompletionAction(int action) {
    if (action < 0 || action >= static_cast<int>(std::size(kCompletionCaptions))) return;
    if (options_) {
        options_->SetCompletionAction(action);  // its change moves the check mark
        return;
    }
    doneAction_ = action;
    ShowCompletionCheck(action);
}

int TForm1::CompletionAction() const {
    return options_ ? options_->CompletionAction() : doneAction_;
}

void TForm1::ShowCompletionCheck(int action) {
    if (action < 0 || action >= static_cast<int>(doneActions_.size())) return;
    doneActions_[action]->setChecked(true);
}

TBatchValues TForm1::BatchValues() const {
    TBatchValues batch;
    batch.NormIndex = std::max(0, panel_.norm->currentIndex());
    batch.VbrChecked = panel_.vbr->isChecked();
    batch.VbrIndex = std::max(0, panel_.vbrValue->currentIndex());
    batch.AudioEncoderIndex = std::max(0, panel_.audioEncoder->currentIndex());
    batch.OutputFolder = edit1_->text().toStdString();
    batch.DefaultOutputFolder = settings_.FolderDefault("OutputVideo");
    batch.MergeEnabled = mergeEnabled_;
    batch.DvdMode = dvdMode_;
    // The tasks that run at once share the CPUs.
    const std::string batchCount =
        options_ ? options_->BatchCountText().toStdString() : settings_.BatchCount();
    const int tasks = CheckedTaskCount(session_.JobList(), mergeEnabled_);
    batch.Processors =
        ProcessorsPerTask(ProcessorCount(), StartCount(batchCount, std::max(1, tasks)), tasks);
    // The boxes are the shown target's; items of another keep their own.
    batch.PanelProfile = panelProfile_;
    // An output cut short goes on from the spans kept beside it; they are
    // only taken when its source and options are the same.
    batch.Resume = true;
    return batch;
}

void TForm1::RefreshOutputNames() {
    if ((run_ && run_->Running()) || !panel_.norm) return;
    const TBatchValues batch = BatchValues();
    for (auto& item : session_.JobList()) item->NextOutputFile = NextOutputFileName(*item, batch);
}

void TForm1::RUN_ButtonClick() {
    if (run_->Running() || busy_) return;
    StopPreview();
    TRunRequest request;
    request.Batch = BatchValues();
    request.DvdSourcePath = dvdSourcePath_;
    request.PriorityIndex = options_ ? options_->PriorityIndex() : settings_.ThreadMode();
    request.BatchCount =
        options_ ? options_->BatchCountText().toStdString() : settings_.BatchCount();
    run_->Run(request);
}

void TForm1::cancel_ButtonClick() {
    if (!run_->Running()) return;
    // The items the batch was to convert and did not finish say so.
    std::vector<TDVDItem*> unfinished;
    for (auto& item : session_.JobList())
        if (item->Checked && item->Progress < 100 && !item->Failed && !item->Incomplete)
            unfinished.push_back(item.get());
    run_->Cancel();
    for (TDVDItem* item : unfinished)
        if (item->Progress == 0 && !item->Failed && !item->Incomplete)
            item->ProgressText = "Cancelled";  // kept in English, shown in the user's language
    RepaintList();
}

void TForm1::Join_checkClick() {
    mergeEnabled_ = panel_.join->isChecked();
    if (!mergeEnabled_ || settings_.MergeTip() != "0") return;
    // The tip's line breaks are carriage returns; here a line feed breaks a line.
    dialogs_.ShowMessage(this, tr(kMergeTip).replace('\r', '\n'));
    try {
        settings_.SetMergeTip("1");
    } catch (const IniWriteError& error) {
        ShowIniError(error);
    }
}

void TForm1::KuvButton1Click() {
    std::string folder = settings_.OutputDir();
    if (!BrowseForFolder(tr("Select Output Folder"), folder)) return;
    edit1_->setText(QString::fromStdString(folder));
    try {
        settings_.SetOutputDir(folder);
    } catch (const IniWriteError& error) {
        ShowIniError(error);
    }
}

void TForm1::KuvButton2Click() {
    if (!services_.Files) return;
    const std::string folder = settings_.OutputDir();
    if (!OpenOutputFolder(*services_.Files, folder, run_->LastOutputFile()))
        dialogs_.ShowMessage(this, ShownText(FolderNotShownMessage(folder)));
}

// A batch still running stops (its controller waits for the encoder's
// threads) before the window's controls go.
TForm1::~TForm1() {
    // The player's threads end while the panel they draw into is whole.
    player_.reset();
    run_.reset();
}
