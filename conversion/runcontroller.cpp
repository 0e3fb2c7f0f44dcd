/*
 * Turns a press of the run button into encoder tasks and follows them to the end of the batch,
 * guarded by one state that moves from Idle through Preparing and Running, and through Stopping on
 * a cancel, back to Idle. Run queues the tasks and records which list item each belongs to;
 * progress and terminate events use that mapping to update the items, and the timer turns the
 * stored positions into text. Only the encoder's batch-end event returns a started batch to Idle,
 * so a cancel is complete once that event has been handled.
 */
#include "conversion/runcontroller.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "conversion/batchqueue.h"
#include "conversion/completion.h"
#include "conversion/effecthooks.h"
#include "media/partfile.h"
#include "sources/itemrules.h"

namespace {

const char* const kSleepReason = "Converting videos";

}  // namespace

// The returned probe holds a reference, so the decoder must outlive it. The file is closed after a
// failed load or decode too, which lets one decoder serve a whole series of locators.
TFrameProbe DecoderFrameProbe(media::TFFDecoder& decoder) {
    return [&decoder](const std::string& locator) {
        bool decoded = decoder.LoadFile(locator) && decoder.Decode();
        decoder.CloseFile();
        return decoded;
    };
}

TRunController::TRunController(media::TFFEncoder& encoder, TJobList& list, IRunHost& host, TRunServices services)
    : encoder_(encoder), list_(list), host_(host), services_(services) {
    encoder_.OnProgress = [this](media::PProgressInfo info) { OnProgress(*info); };
    encoder_.OnTerminate = [this](const media::TTerminateInfo& info) { OnTerminate(info); };
}

TRunController::~TRunController() {
    // The workers read the event handlers: they must have ended first.
    if (Running()) encoder_.Stop(true);
    // Cleared because both handlers capture this controller, and the encoder lives on after it.
    encoder_.OnProgress = nullptr;
    encoder_.OnTerminate = nullptr;
    ReleaseSleep();
}

void TRunController::SetFrameProbe(TFrameProbe probe) { probe_ = std::move(probe); }

void TRunController::SetEffectState(effects::TRendererState* state) { effectState_ = state; }

// Goes from task index to list index to item, checking both steps. Callers must expect null, for
// instance when a task has no valid list index.
TDVDItem* TRunController::ItemOfTask(int taskIndex) {
    if (taskIndex < 0 || taskIndex >= static_cast<int>(taskItems_.size())) return nullptr;
    int index = taskItems_[taskIndex];
    if (index < 0 || index >= static_cast<int>(list_.size())) return nullptr;
    return list_[index].get();
}

void TRunController::ProbeDvdItems(const std::string& sourcePath) {
    // The fallback decoder is made at first need and kept with its probe, so later batches use it
    // again.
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
            // With three chapters of which only the first is unreadable, the locator of chapter 2
            // stays in SourceFile. A chapter count of 0 leaves SourceFile as it was.
            item.SourceFile = DvdLocator(sourcePath, item, k);
            host_.ProcessMessages();
            if (probe_(item.SourceFile)) break;
        }
    }
}

void TRunController::Run(const TRunRequest& request) {
    if (state_ != State::Idle) return;
    // Set before messages are first processed: a second click handled there finds the state not
    // Idle and returns, and a cancel does nothing until tasks run.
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
    // An empty reason means the folder can be used; any other text ends the start before anything
    // is queued.
    const std::string reason =
        services_.FolderCheck ? services_.FolderCheck(folder) : PrepareOutputFolder(folder);
    if (!reason.empty()) {
        AbandonStart();
        host_.ShowMessage(OutputFolderMessage(folder, reason));
        return;
    }
    media::RemoveStalePartFiles(folder);

    TQueueResult queued;
    try {
        if (request.Batch.DvdMode) ProbeDvdItems(request.DvdSourcePath);
        queued = QueueCheckedItems(encoder_, list_, request.Batch);
    } catch (const std::exception& e) {
        AbandonStart();
        host_.ShowMessage(e.what());
        return;
    }
    // Replaces the previous batch's mapping. Messages and RefusedItems are not moved out, as they
    // are still read below.
    taskItems_ = std::move(queued.TaskItems);
    joinedItems_ = std::move(queued.JoinedItems);
    capped_ = TCapRounds(std::move(queued.CappedTasks));
    batchCount_ = request.BatchCount;
    // Items that cannot be converted are a warning, not news.
    for (const auto& message : queued.Messages) host_.ShowWarning(message);

    host_.SetBusyCursor(false);
    host_.ProcessMessages();
    host_.CloseWaitWindow();
    suppressCompletion_ = false;
    converted_ = failed_ = 0;
    // The index is forced into 0..5 before the cast, so 7 becomes 5 and -1 becomes 0.
    encoder_.SetThreadPriority(static_cast<media::TThreadPriority>(std::clamp(request.PriorityIndex, 0, 5)));
    elapsedTime_ = 0;
    lastOutputFile_.clear();

    // The batch's items start from nothing: a 100 left by an earlier batch
    // would show a task that then fails as done. Those refused say why.
    for (auto& item : list_)
        if (item->Checked) ForgetLastRun(*item);
    // Has to follow the reset above, which would otherwise wipe the failure just recorded. The
    // index is used unchecked and must lie within the list.
    for (const auto& refused : queued.RefusedItems)
        MarkFailed(*list_[refused.Item], refused.Reason);

    // With no tasks there will be no batch-end event to tidy up, so the buttons and the state are
    // put back here, before the window is disabled or sleep is held.
    if (encoder_.TasksCount() == 0) {
        host_.RepaintList();
        host_.SetRunButton(true, true);
        host_.SetCancelButton(false, false);
        state_ = State::Idle;
        // Checked items that were refused have been reported: none was
        // missing.
        if (queued.RefusedItems.empty())
            host_.ShowMessage("Please select the files you want to rip!");
        return;
    }

    host_.DisableWindowForBatch();
    windowDisabled_ = true;
    if (effectState_) AttachEffectHooks(encoder_, list_, taskItems_, *effectState_);
    cancelShown_ = false;
    // Progress reports and further rounds of capped outputs are accepted only in this state, so it
    // is set before the encoder starts.
    state_ = State::Running;
    if (services_.SleepInhibitor) {
        services_.SleepInhibitor->Acquire(kSleepReason);
        sleepHeld_ = true;
    }
    encoder_.Start(StartCount(request.BatchCount, encoder_.TasksCount()));
    host_.SetTimerActive(true);
}

// Undoes only what Run has changed up to queueing. It is not enough once the window is disabled,
// sleep is held or the timer runs.
void TRunController::AbandonStart() {
    host_.SetBusyCursor(false);
    host_.CloseWaitWindow();
    host_.SetRunButton(true, true);
    state_ = State::Idle;
}

void TRunController::OnProgress(const media::TProgressInfo& info) {
    // Reports still queued when a cancel stopped the tasks are stale.
    if (state_ != State::Running) return;
    // The first report of a batch swaps the run button for the cancel button; later ones skip
    // this.
    if (!cancelShown_) {
        host_.SetCancelButton(true, true);
        host_.SetRunButton(false, false);
        cancelShown_ = true;
    }
    // Comes after the button swap, so a task of unknown length can still be cancelled. Its item's
    // progress stays unchanged.
    if (info.TotalDuration <= 0) return;
    TDVDItem* item = ItemOfTask(info.TaskIndex);
    if (!item) return;
    item->Progress = ProgressPercent(info.CurrentDuration, info.TotalDuration);
    // A capped output is done only when its loop says so, not at a pass's end.
    if (capped_.OfTask(info.TaskIndex)) item->Progress = std::min(item->Progress, 99);
    item->ProgressPosition = info.CurrentDuration;
    item->ProgressTotal = info.TotalDuration;
}

void TRunController::Tick() {
    if (state_ != State::Running) return;
    // Counts ticks in microseconds and reads no clock: 90 ticks give 90000000, or 90 seconds,
    // provided the timer fires once a second.
    elapsedTime_ += 1000000;
    for (auto& item : list_) {
        if (!item->Checked || item->Progress >= 100 || item->Failed || item->Incomplete) continue;
        item->ProgressText = ProgressTextFor(elapsedTime_, item->ProgressPosition, item->ProgressTotal);
    }
    host_.RepaintList();
}

// A negative task index reports the end of a whole round of tasks, any other the end of one task.
// The round's end closes the batch unless capped outputs need another round.
void TRunController::OnTerminate(const media::TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
        if (state_ == State::Idle) return;
        // Tried only while Running, so a cancelled batch does not go on to a further round.
        if (state_ == State::Running && StartCapRound()) return;
        host_.SetTimerActive(false);
        host_.SetRunButton(true, true);
        host_.SetCancelButton(false, false);
        RestoreWindow();
        ReleaseSleep();
        host_.RepaintList();
        // An incomplete output also sets the last file, so a batch that wrote nothing else still
        // carries out its completion action.
        if (lastOutputFile_.empty()) suppressCompletion_ = true;
        // Taken before messages run: a new batch may start from them.
        const bool complete = !suppressCompletion_;
        const std::string lastFile = lastOutputFile_;
        state_ = State::Idle;
        host_.BatchEnded(converted_, failed_);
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
        return;
    }
    if (TQueueResult::Capped* capped = capped_.OfTask(info.TaskIndex)) {
        // False means the output has further steps to go, so nothing is counted yet; StartCapRound
        // queues the next step when the round ends.
        if (!TCapRounds::StepEnded(*capped, info)) return;
        const TSizeCapLoop& loop = *capped->Loop;
        // Neither finished nor failed means the task was stopped. OutputEnded then gets false for
        // both and changes no count and no item.
        const bool stopped = !info.Finished && !info.Failed;
        OutputEnded(capped->Item, loop.Succeeded(), !loop.Succeeded() && !stopped, loop.Error(),
                    capped->Output.FileName);
        return;
    }
    const int item = info.TaskIndex < static_cast<int>(taskItems_.size()) ? taskItems_[info.TaskIndex] : -1;
    const std::string file = encoder_.TaskOutputOptions(info.TaskIndex).FileName;
    if (info.Finished && info.Incomplete) {
        OutputIncomplete(item, info, file);
        return;
    }
    OutputEnded(item, info.Finished, info.Failed, info.ErrorText, file);
}

void TRunController::OutputIncomplete(int itemIndex, const media::TTerminateInfo& info,
                                      const std::string& file) {
    ++failed_;
    lastOutputFile_ = file;
    // A copy, so that adding the task's own item does not lengthen the batch's list. An index of
    // -1 is dropped by the range check below.
    std::vector<int> items = joinedItems_;
    items.push_back(itemIndex);
    for (int index : items)
        if (index >= 0 && index < static_cast<int>(list_.size()))
            MarkIncomplete(*list_[index], file, info.ErrorText,
                           ProgressPercent(info.OutputDuration, info.ExpectedDuration));
    host_.RepaintList();
}

// Counts outputs, not items: a merge of three parts adds one to the converted or failed count,
// while all its parts are marked.
void TRunController::OutputEnded(int itemIndex, bool finished, bool failed,
                                 const std::string& error, const std::string& file) {
    TDVDItem* item = itemIndex >= 0 && itemIndex < static_cast<int>(list_.size())
                         ? list_[itemIndex].get()
                         : nullptr;
    if (finished) {
        ++converted_;
        lastOutputFile_ = file;
        if (item) {
            item->Progress = 100;
            item->ProgressText.clear();
            item->WrittenFile = lastOutputFile_;
        }
        for (int index : joinedItems_) {
            if (index >= static_cast<int>(list_.size())) continue;
            list_[index]->Progress = 100;
            list_[index]->ProgressText.clear();
            list_[index]->WrittenFile = lastOutputFile_;
        }
        if (services_.Sound && host_.SoundOn()) services_.Sound->PlayAsync(host_.SoundFile());
    }
    if (failed) {
        ++failed_;
        if (item) MarkFailed(*item, error);
        // The parts of a failed merge wait for nothing any more.
        for (int index : joinedItems_)
            if (index < static_cast<int>(list_.size()) && list_[index]->Progress < 100)
                MarkFailed(*list_[index], error);
        // Repainted before the modal warning, so the list already shows the failure while the box
        // is open.
        host_.RepaintList();
        host_.ShowWarning("Title " + file + " can not be convert, click 'Ok' button continue.");
    }
}

bool TRunController::StartCapRound() {
    std::vector<TCapRounds::Failure> failed;
    const bool queued = capped_.QueueNextRound(encoder_, taskItems_, failed);
    // Reported even when no further round was queued, so these failures are in the counts before
    // the caller closes the batch.
    for (const auto& f : failed) OutputEnded(f.Item, false, true, f.Error, f.File);
    if (!queued) return false;
    // A new round has new tasks, so the hooks are attached again before the start.
    if (effectState_) AttachEffectHooks(encoder_, list_, taskItems_, *effectState_);
    encoder_.Start(StartCount(batchCount_, encoder_.TasksCount()));
    return true;
}

void TRunController::Cancel() {
    if (state_ != State::Running) return;
    // Changed before the encoder is stopped, so that late progress reports are ignored. The state
    // stays Stopping until the batch-end event arrives, and Run does nothing until then.
    state_ = State::Stopping;
    host_.SetCancelButton(cancelShown_, false);
    suppressCompletion_ = true;
    host_.ShowWaitWindow();
    encoder_.Stop(true);
    host_.CloseWaitWindow();
    host_.SetTimerActive(false);
    RestoreWindow();
    ReleaseSleep();
    host_.ProcessMessages();
    // Runs after messages were processed, as task results delivered there may still mark items
    // done or failed. Of items at 100, 40 and failed, only the one at 40 goes back to 0.
    for (auto& item : list_) {
        if (!item->Checked || item->Progress >= 100 || item->Failed || item->Incomplete) continue;
        item->Progress = 0;
        item->ProgressText.clear();
    }
    host_.RepaintList();
}

// Both Cancel and the batch-end event call this; the flag lets only the first call restore the
// controls.
void TRunController::RestoreWindow() {
    if (!windowDisabled_) return;
    windowDisabled_ = false;
    host_.RestoreWindowAfterBatch();
}

// The flag pairs each Acquire with one Release, whether the cancel, the batch end or the
// destructor gets here first.
void TRunController::ReleaseSleep() {
    if (!sleepHeld_) return;
    sleepHeld_ = false;
    if (services_.SleepInhibitor) services_.SleepInhibitor->Release();
}
