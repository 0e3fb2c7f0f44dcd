// TRunController: the window's conversion batch, from the run button until
// the last encoder task has ended. It checks the output folder, makes DVD
// locators readable, has its TBatchDriver queue, start and follow the tasks
// (batchdriver.h), and says what happens the window's way: the wait window,
// the buttons, warnings, the completion sound, cancel, the end of the batch
// and the completion action.
//
// The window stays outside: it implements IRunHost with its own controls and
// forwards its handlers here (RUN_ButtonClick -> Run, Timer1Timer -> Tick,
// cancel_ButtonClick -> Cancel). The driver routes the encoder's OnProgress
// and OnTerminate to the controller's batch.
//
// Threads: everything here runs on the UI thread; the encoder's events must
// arrive there (its dispatcher queues them). The frame hooks, when an effect
// state is given, run on the tasks' filter threads and read only TaskItems and
// the items' effect values, which do not change while a batch runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conversion/batchdriver.h"
#include "conversion/batchqueue.h"
#include "conversion/optionbuilder.h"
#include "conversion/outputfolder.h"
#include "media/ffdecoder.h"
#include "media/ffencoder.h"
#include "platform/filemanager.h"
#include "platform/power.h"
#include "platform/sleepinhibit.h"
#include "platform/sound.h"
#include "sources/fileimport.h"

namespace effects {
class TRendererState;
}
namespace platform {
class INotifier;
}

// The window's side of a batch. Every call comes on the UI thread.
class IRunHost {
public:
    virtual ~IRunHost() = default;
    // Run step 1: hide the profile menu (stop its animation, clear MenuArmed)
    // and stop the preview player without waiting.
    virtual void CloseProfileMenu() = 0;
    virtual void StopPlayer() = 0;
    // QCoreApplication::processEvents(); queued encoder events may run here.
    virtual void ProcessMessages() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void ShowWaitWindow() = 0;
    virtual void CloseWaitWindow() = 0;
    // RUN_Button and cancel_Button, each shown or hidden, enabled or not.
    virtual void SetRunButton(bool visible, bool enabled) = 0;
    virtual void SetCancelButton(bool visible, bool enabled) = 0;
    // Run step 8: remember the enabled state of every direct child control
    // (except labels, MAIN_BACK, minimise and close, RUN_Button,
    // cancel_Button, PRO_MENU, ScrollBox1, PaintBox1) and disable it.
    virtual void DisableWindowForBatch() = 0;
    // Gives those controls their remembered state back.
    virtual void RestoreWindowAfterBatch() = 0;
    virtual void RepaintList() = 0;
    // Timer1 (1000 ms) on or off; each tick calls TRunController::Tick.
    virtual void SetTimerActive(bool active) = 0;
    // A modal message box with one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A modal warning box titled with the application title, one OK button.
    virtual void ShowWarning(const std::string& text) = 0;
    // Read when a task finishes: the options dialog's Sound_complete and Edit3.
    virtual bool SoundOn() = 0;
    virtual std::string SoundFile() = 0;
    // Read when the batch ends: the options dialog's ComboBox1 (0..5) and the
    // output folder (Settings::OutputDir()).
    virtual int CompletionAction() = 0;
    virtual std::string CompletionFolder() = 0;
    // Completion action "Exit": enable Timer_close.
    virtual void CloseInASecond() = 0;
    // The batch has ended, cancelled or not: how many tasks finished and how
    // many failed.
    virtual void BatchEnded(int /*converted*/, int /*failed*/) {}
};

// The outside services of a batch; none is owned, all outlive the controller.
struct TRunServices {
    platform::ISoundPlayer* Sound = nullptr;
    platform::ISleepInhibitor* SleepInhibitor = nullptr;
    platform::IFileManager* Files = nullptr;
    platform::IPower* Power = nullptr;
    platform::INotifier* Notifier = nullptr;  // the window's, for the batch's end
    // Whether the batch can write into its output folder; empty: the real
    // file system (PrepareOutputFolder).
    TOutputFolderCheck FolderCheck = {};
};

// What the window holds when the run button is pressed.
struct TRunRequest {
    TBatchValues Batch;            // MergeEnabled, DvdMode, folders, norm, ...
    std::string DvdSourcePath;     // DVD mode: drive, folder or ISO file
    int PriorityIndex = 3;         // the options dialog's grpPriority, 0 Idle .. 5 Highest
    std::string BatchCount = "5";  // the options dialog's Edit1 text
};

// "Does a frame of this input decode?": opens it and decodes one picture.
using TFrameProbe = std::function<bool(const std::string& locator)>;
// The probe through a decoder (closed again afterwards).
TFrameProbe DecoderFrameProbe(media::TFFDecoder& decoder);

class TRunController : private IBatchListener {
public:
    // Points the encoder's OnProgress and OnTerminate at this controller's
    // batch; the destructor stops a running batch (waiting for its tasks)
    // and clears them. `encoder`, `list` and `host` outlive it.
    TRunController(media::TFFEncoder& encoder, TJobList& list, IRunHost& host,
                   TRunServices services);
    ~TRunController();
    TRunController(const TRunController&) = delete;
    TRunController& operator=(const TRunController&) = delete;

    // The DVD probe; without one, a decoder of the controller's own.
    void SetFrameProbe(TFrameProbe probe);
    // The picture effects of hooked tasks; none: hooked frames stay as they are.
    void SetEffectState(effects::TRendererState* state);

    // RUN_ButtonClick. Does nothing while a batch runs.
    void Run(const TRunRequest& request);
    // FFEncoderProgress.
    void OnProgress(const media::TProgressInfo& info);
    // Timer1Timer.
    void Tick();
    // FFEncoderTerminate.
    void OnTerminate(const media::TTerminateInfo& info);
    // cancel_ButtonClick.
    void Cancel();
    // Pause and Resume of the running batch; Skip of one item of it (false
    // when it cannot be skipped alone); the batch's time left, µs or -1.
    void SetPaused(bool paused) { driver_.SetPaused(paused); }
    bool Paused() const { return driver_.Paused(); }
    bool SkipItem(int item) { return driver_.SkipItem(item); }
    int64_t TimeLeft() const { return driver_.TimeLeft(); }

    // From the start of tasks until the end of the batch is reported.
    bool Running() const { return state_ == State::Running || state_ == State::Stopping; }
    bool SuppressCompletion() const { return suppressCompletion_; }
    const std::string& LastOutputFile() const { return driver_.LastOutputFile(); }
    // The job-list index of each queued task's item, in task order.
    const std::vector<int>& TaskItems() const { return driver_.TaskItems(); }
    // Microseconds since the batch started, advanced by Tick.
    int64_t ElapsedTime() const { return driver_.ElapsedTime(); }

private:
    enum class State { Idle, Preparing, Running, Stopping };

    void ProbeDvdItems(const std::string& sourcePath);
    // Ends a start that queued nothing: cursor, wait window and run button back.
    void AbandonStart();
    void RestoreWindow();
    void ReleaseSleep();

    // The batch's news.
    void TaskProgress(const media::TProgressInfo& info, TDVDItem* item) override;
    void OutputDone(const TOutputEnd& end) override;
    void OutputFailed(const TOutputEnd& end) override;
    void OutputIncomplete(const TOutputEnd& end) override;
    void BatchEnded() override;

    media::TFFEncoder& encoder_;
    TJobList& list_;
    IRunHost& host_;
    TRunServices services_;
    TFrameProbe probe_;
    std::unique_ptr<media::TFFDecoder> ownDecoder_;  // only when no probe was given
    TBatchDriver driver_;

    State state_ = State::Idle;
    bool suppressCompletion_ = false;
    bool cancelShown_ = false;
    bool windowDisabled_ = false;
    bool sleepHeld_ = false;
};
