/*
 * Takes one batch from the run button to its end, between the window (host_), the queue driver and
 * the encoder. Run checks the folder, lets the driver queue the items and starts it; progress,
 * ticks and task ends are then passed to the driver, which calls back into this object as outputs
 * finish and when the batch is over. The state goes from Idle through Preparing to Running, with
 * Stopping after a cancel, and BatchEnded brings it back to Idle. Flags record what is held, so
 * that the window and the sleep lock are given back once, whichever way the batch ends.
 */
#include "conversion/runcontroller.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "conversion/batchqueue.h"
#include "conversion/completion.h"
#include "media/partfile.h"
#include "sources/itemrules.h"

namespace {

const char* const kSleepReason = "Converting videos";

}  // namespace

// The returned probe keeps a reference, so the decoder must outlive it. The file is closed whether
// or not a frame was decoded, leaving the decoder free for the next locator.
TFrameProbe DecoderFrameProbe(media::TFFDecoder& decoder) {
    return [&decoder](const std::string& locator) {
        bool decoded = decoder.LoadFile(locator) && decoder.Decode();
        decoder.CloseFile();
        return decoded;
    };
}

TRunController::TRunController(media::TFFEncoder& encoder, TJobList& list, IRunHost& host,
                               TRunServices services)
    : encoder_(encoder),
      list_(list),
      host_(host),
      services_(services),
      driver_(encoder, list, *this) {}

TRunController::~TRunController() {
    // The workers read the event handlers: they must have ended first.
    if (Running()) encoder_.Stop(true);
    ReleaseSleep();
}

void TRunController::SetFrameProbe(TFrameProbe probe) { probe_ = std::move(probe); }

void TRunController::SetEffectState(effects::TRendererState* state) {
    driver_.SetEffectState(state);
}

void TRunController::ProbeDvdItems(const std::string& sourcePath) {
    // A probe set beforehand is used as it is; otherwise a decoder is made on first need and kept
    // in a member, because the probe refers to it in later batches too.
    if (!probe_) {
        ownDecoder_ = std::make_unique<media::TFFDecoder>();
        probe_ = DecoderFrameProbe(*ownDecoder_);
    }
    for (auto& entry : list_) {
        TDVDItem& item = *entry;
        if (!item.Checked) continue;
        // A title whose first chapters can't be read converts from the first
        // one that can; when none can, the last locator tried stays.
        for (int k = 1; k <= item.Info.ChapterCount; ++k) {
            item.SourceFile = DvdConversionLocator(sourcePath, item, k);
            host_.ProcessMessages();
            if (probe_(item.SourceFile)) break;
        }
    }
}

void TRunController::Run(const TRunRequest& request) {
    if (state_ != State::Idle) return;
    // Set before the first ProcessMessages: messages handled while preparing could call Run again,
    // and the check above then turns that call away.
    state_ = State::Preparing;
    host_.CloseProfileMenu();
    host_.StopPlayer();
    host_.ProcessMessages();
    host_.SetBusyCursor(true);
    host_.ProcessMessages();
    host_.SetRunButton(true, false);
    host_.ShowWaitWindow();
    host_.ProcessMessages();

    // One look at the folder instead of a failure per item.
    const std::string folder = BatchOutputFolder(request.Batch);
    const std::string reason =
        services_.FolderCheck ? services_.FolderCheck(folder) : PrepareOutputFolder(folder);
    if (!reason.empty()) {
        AbandonStart();
        host_.ShowMessage(OutputFolderMessage(folder, reason));
        return;
    }
    media::RemoveStalePartFiles(folder);

    const TQueueResult* queued = nullptr;
    try {
        if (request.Batch.DvdMode) ProbeDvdItems(request.DvdSourcePath);
        // The result belongs to the driver, so this is a pointer and not a copy. It is read below
        // while the state is still Preparing, when a nested Run cannot queue again and replace it.
        queued = &driver_.Queue(request.Batch);
    } catch (const std::exception& e) {
        AbandonStart();
        host_.ShowMessage(e.what());
        return;
    }
    // Items that cannot be converted are a warning, not news.
    for (const auto& message : queued->Messages) host_.ShowWarning(message);

    host_.SetBusyCursor(false);
    host_.ProcessMessages();
    host_.CloseWaitWindow();
    suppressCompletion_ = false;
    // The index is held to 0 to 5 before the cast, so -1 (nothing selected) becomes 0 and 7
    // becomes 5.
    encoder_.SetThreadPriority(
        static_cast<media::TThreadPriority>(std::clamp(request.PriorityIndex, 0, 5)));
    driver_.ResetItems();

    // The wait window and cursor are already put back and the window is not yet disabled, so only
    // the buttons and the state need resetting here.
    if (encoder_.TasksCount() == 0) {
        host_.RepaintList();
        host_.SetRunButton(true, true);
        host_.SetCancelButton(false, false);
        state_ = State::Idle;
        // Checked items that were refused have been reported: none was
        // missing.
        if (queued->RefusedItems.empty())
            host_.ShowMessage("Please select the files you want to rip!");
        return;
    }

    host_.DisableWindowForBatch();
    windowDisabled_ = true;
    cancelShown_ = false;
    state_ = State::Running;
    if (services_.SleepInhibitor) {
        services_.SleepInhibitor->Acquire(kSleepReason);
        sleepHeld_ = true;
    }
    driver_.Start(request.BatchCount);
    host_.SetTimerActive(true);
}

// For failures before the window is disabled or sleep is blocked, so neither is undone here.
// Callers show their message afterwards, when the wait window is gone and the state is Idle again.
void TRunController::AbandonStart() {
    host_.SetBusyCursor(false);
    host_.CloseWaitWindow();
    host_.SetRunButton(true, true);
    state_ = State::Idle;
}

void TRunController::OnProgress(const media::TProgressInfo& info) { driver_.OnProgress(info); }

void TRunController::TaskProgress(const media::TProgressInfo& /*info*/, TDVDItem* /*item*/) {
    // Cancel is offered from the first progress report of a batch; later reports return here and
    // leave the buttons alone.
    if (cancelShown_) return;
    host_.SetCancelButton(true, true);
    host_.SetRunButton(false, false);
    cancelShown_ = true;
}

void TRunController::Tick() {
    if (state_ != State::Running) return;
    driver_.Tick();
    host_.RepaintList();
}

void TRunController::OnTerminate(const media::TTerminateInfo& info) { driver_.OnTerminate(info); }

void TRunController::BatchEnded() {
    host_.SetTimerActive(false);
    host_.SetRunButton(true, true);
    host_.SetCancelButton(false, false);
    RestoreWindow();
    ReleaseSleep();
    host_.RepaintList();
    // Without a last output file nothing was finished, so no completion action may run.
    if (driver_.LastOutputFile().empty()) suppressCompletion_ = true;
    // Taken before messages run: a new batch may start from them.
    const bool complete = !suppressCompletion_;
    const std::string lastFile = driver_.LastOutputFile();
    state_ = State::Idle;
    host_.BatchEnded(driver_.Converted(), driver_.Failed());
    host_.ProcessMessages();
    if (complete) {
        TCompletionPorts ports;
        ports.Files = services_.Files;
        ports.Power = services_.Power;
        ports.CloseInASecond = [this] { host_.CloseInASecond(); };
        ports.FolderNotShown = [this](const std::string& folder) {
            host_.ShowMessage(FolderNotShownMessage(folder));
        };
        CarryOutCompletion(host_.CompletionAction(), host_.CompletionFolder(), lastFile, ports);
    }
}

void TRunController::OutputIncomplete(const TOutputEnd& /*end*/) { host_.RepaintList(); }

void TRunController::OutputDone(const TOutputEnd& /*end*/) {
    if (services_.Sound && host_.SoundOn()) services_.Sound->PlayAsync(host_.SoundFile());
}

void TRunController::OutputFailed(const TOutputEnd& end) {
    host_.RepaintList();
    host_.ShowWarning("Title " + end.File + " can not be convert, click 'Ok' button continue.");
}

// Does not set Idle itself: the state stays Stopping, in which Tick and a second Cancel do
// nothing, until BatchEnded is called.
void TRunController::Cancel() {
    if (state_ != State::Running) return;
    state_ = State::Stopping;
    driver_.Cancel();
    host_.SetCancelButton(cancelShown_, false);
    // Must be set before the encoder is stopped: if the batch's end is reported during the stop,
    // BatchEnded would otherwise carry out the completion action for a cancelled batch.
    suppressCompletion_ = true;
    host_.ShowWaitWindow();
    encoder_.Stop(true);
    host_.CloseWaitWindow();
    host_.SetTimerActive(false);
    RestoreWindow();
    ReleaseSleep();
    host_.ProcessMessages();
    for (auto& item : list_) {
        // Finished, failed and incomplete items keep what they show; one cut off at 40 goes back
        // to 0 with no text.
        if (!item->Checked || item->Progress >= 100 || item->Failed || item->Incomplete) continue;
        item->Progress = 0;
        item->ProgressText.clear();
    }
    host_.RepaintList();
}

void TRunController::RestoreWindow() {
    // Cancel and BatchEnded both come here for the same batch; the flag lets only the first call
    // reach the host.
    if (!windowDisabled_) return;
    windowDisabled_ = false;
    host_.RestoreWindowAfterBatch();
}

void TRunController::ReleaseSleep() {
    if (!sleepHeld_) return;
    // Cleared first so that a cancel, the batch's end and the destructor together release the lock
    // only once.
    sleepHeld_ = false;
    if (services_.SleepInhibitor) services_.SleepInhibitor->Release();
}
