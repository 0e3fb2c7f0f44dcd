#include "conversion/batchdriver.h"

#include <algorithm>

#include "conversion/effecthooks.h"
#include "sources/itemrules.h"

TBatchDriver::TBatchDriver(media::TFFEncoder& encoder, TJobList& list, IBatchListener& listener)
    : encoder_(encoder), list_(list), listener_(listener) {
    encoder_.OnProgress = [this](media::PProgressInfo info) { OnProgress(*info); };
    encoder_.OnTerminate = [this](const media::TTerminateInfo& info) { OnTerminate(info); };
}

TBatchDriver::~TBatchDriver() {
    // The workers read the event handlers: they must have ended first.
    if (state_ != State::Idle) encoder_.Stop(true);
    encoder_.OnProgress = nullptr;
    encoder_.OnTerminate = nullptr;
}

const TQueueResult& TBatchDriver::Queue(const TBatchValues& batch) {
    queued_ = QueueCheckedItems(encoder_, list_, batch);
    taskItems_ = std::move(queued_.TaskItems);
    queued_.TaskItems.clear();
    capped_ = TCapRounds(std::move(queued_.CappedTasks));
    queued_.CappedTasks.clear();
    converted_ = failed_ = 0;
    elapsedTime_ = 0;
    progress_.clear();
    lastOutputFile_.clear();
    return queued_;
}

void TBatchDriver::ResetItems() {
    for (auto& item : list_)
        if (item->Checked) ForgetLastRun(*item);
    for (const auto& refused : queued_.RefusedItems)
        MarkFailed(*list_[refused.Item], refused.Reason);
}

void TBatchDriver::Start(const std::string& batchCount) {
    batchCount_ = batchCount;
    paused_ = false;
    AttachHooks();
    state_ = State::Running;
    encoder_.Start(StartCount(batchCount_, encoder_.TasksCount()));
}

void TBatchDriver::Cancel() {
    if (state_ == State::Running) state_ = State::Stopping;
}

void TBatchDriver::AttachHooks() {
    if (effectState_) AttachEffectHooks(encoder_, list_, taskItems_, *effectState_);
}

TDVDItem* TBatchDriver::ItemOfTask(int task) {
    if (task < 0 || task >= static_cast<int>(taskItems_.size())) return nullptr;
    const int index = taskItems_[task];
    if (index < 0 || index >= static_cast<int>(list_.size())) return nullptr;
    return list_[index].get();
}

std::string TBatchDriver::OutputOfTask(int task) {
    const TQueueResult::Capped* capped = capped_.OfTask(task);
    return capped ? capped->Loop->OutputPath() : encoder_.TaskOutputOptions(task).FileName;
}

void TBatchDriver::OnProgress(const media::TProgressInfo& info) {
    // Reports still queued when a cancel stopped the tasks are stale.
    if (state_ != State::Running) return;
    TDVDItem* item = ItemOfTask(info.TaskIndex);
    if (item && item->Skipped) return;
    if (item && info.TotalDuration > 0) {
        const TQueueResult::Capped* capped = capped_.OfTask(info.TaskIndex);
        const TCapStep* step = capped && capped->Loop ? &capped->Loop->Step() : nullptr;
        TItemProgress& progress = progress_[taskItems_[info.TaskIndex]];
        if (step)
            progress.Report(elapsedTime_, info.CurrentDuration, info.TotalDuration,
                            std::max(step->Pass, 1), step->Pass > 0 ? 2 : 1, step->Attempt);
        else
            progress.Report(elapsedTime_, info.CurrentDuration, info.TotalDuration);
        item->Progress = ProgressPercent(progress.Position(), progress.Total());
        // A capped output is done only when its loop says so, not at a pass's end.
        if (capped) item->Progress = std::min(item->Progress, 99);
        item->ProgressPosition = progress.Position();
        item->ProgressTotal = progress.Total();
    }
    listener_.TaskProgress(info, item);
}

void TBatchDriver::Tick() {
    if (state_ != State::Running) return;
    if (!paused_) elapsedTime_ += 1000000;
    for (int index = 0; index < static_cast<int>(list_.size()); ++index) {
        TDVDItem* item = list_[index].get();
        if (!item->Checked || item->Progress >= 100 || item->Failed || item->Incomplete ||
            item->Skipped)
            continue;
        item->ProgressText = paused_ ? std::string(kPausedText)
                                     : ProgressTextFor(elapsedTime_, ItemElapsed(index),
                                                       item->ProgressPosition, item->ProgressTotal);
    }
}

int64_t TBatchDriver::ItemElapsed(int item) const {
    auto it = progress_.find(item);
    return it == progress_.end() ? 0 : it->second.Elapsed(elapsedTime_);
}

void TBatchDriver::SetPaused(bool paused) {
    if (state_ != State::Running || paused_ == paused) return;
    paused_ = paused;
    encoder_.SetPaused(paused);
    // The texts say so at once; the clock stands still while paused.
    if (paused_) Tick();
}

bool TBatchDriver::SkipItem(int item) {
    if (state_ != State::Running || item < 0 || item >= static_cast<int>(list_.size()))
        return false;
    const std::vector<int>& joined = queued_.JoinedItems;
    if (std::find(joined.begin(), joined.end(), item) != joined.end()) return false;
    TDVDItem& it = *list_[item];
    if (it.Progress >= 100 || it.Failed || it.Incomplete || it.Skipped) return false;
    bool found = false;
    for (int task = 0; task < static_cast<int>(taskItems_.size()); ++task) {
        if (taskItems_[task] != item) continue;
        encoder_.StopTask(task);
        found = true;
    }
    if (!found) return false;
    it.Skipped = true;
    it.Progress = 0;
    it.ProgressText = kSkippedText;
    return true;
}

int64_t TBatchDriver::TimeLeft() const {
    if (state_ != State::Running || elapsedTime_ <= 0) return -1;
    // Source time converted per second of the batch, over every item at once.
    int64_t done = 0, left = 0;
    for (int index : taskItems_) {
        if (index < 0 || index >= static_cast<int>(list_.size())) continue;
        const TDVDItem& item = *list_[index];
        const int64_t total = item.ProgressTotal > 0
                                  ? item.ProgressTotal
                                  : std::max<int64_t>(0, item.TrimEnd - item.TrimStart);
        if (item.Skipped || item.Failed) continue;
        if (item.Progress >= 100) {
            done += total;
            continue;
        }
        done += item.ProgressPosition;
        left += std::max<int64_t>(0, total - item.ProgressPosition);
    }
    if (done <= 0) return -1;
    return static_cast<int64_t>(static_cast<double>(left) * elapsedTime_ / done + 0.5);
}

void TBatchDriver::OnTerminate(const media::TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
        if (state_ == State::Idle) return;
        if (state_ == State::Running && !listener_.StopAsked() && StartCapRound()) return;
        state_ = State::Idle;
        listener_.BatchEnded();
        return;
    }
    listener_.TaskEnded(info);
    TOutputEnd end;
    end.Task = info.TaskIndex;
    end.Info = &info;
    if (TQueueResult::Capped* capped = capped_.OfTask(info.TaskIndex)) {
        if (!TCapRounds::StepEnded(*capped, info)) return;  // its next step comes in the next round
        const TSizeCapLoop& loop = *capped->Loop;
        const bool stopped = !info.Finished && !info.Failed;
        end.Item = capped->Item;
        end.File = loop.OutputPath();
        end.Error = loop.Error();
        end.Loop = &loop;
        OutputEnded(end, loop.Succeeded(), !loop.Succeeded() && !stopped);
        return;
    }
    end.Item =
        info.TaskIndex < static_cast<int>(taskItems_.size()) ? taskItems_[info.TaskIndex] : -1;
    end.File = encoder_.TaskOutputOptions(info.TaskIndex).FileName;
    end.Error = info.ErrorText;
    if (info.Finished && info.Incomplete) {
        OutputIncomplete(end);
        return;
    }
    OutputEnded(end, info.Finished, info.Failed);
}

void TBatchDriver::OutputIncomplete(const TOutputEnd& end) {
    ++failed_;
    lastOutputFile_ = end.File;
    std::vector<int> items = queued_.JoinedItems;
    items.push_back(end.Item);
    const media::TTerminateInfo& info = *end.Info;
    for (int index : items)
        if (index >= 0 && index < static_cast<int>(list_.size()))
            MarkIncomplete(*list_[index], end.File, info.ErrorText,
                           ProgressPercent(info.OutputDuration, info.ExpectedDuration));
    listener_.OutputIncomplete(end);
}

void TBatchDriver::OutputEnded(const TOutputEnd& end, bool finished, bool failed) {
    TDVDItem* item = end.Item >= 0 && end.Item < static_cast<int>(list_.size())
                         ? list_[end.Item].get()
                         : nullptr;
    const std::vector<int>& joined = queued_.JoinedItems;
    if (finished) {
        ++converted_;
        lastOutputFile_ = end.File;
        // A track left out is said on the row of the output it is missing from.
        const std::string leftOut = end.Info ? end.Info->LeftOut : std::string();
        if (item) {
            item->Progress = 100;
            item->ProgressText = leftOut.empty() ? std::string() : "Done: " + leftOut;
            item->WrittenFile = lastOutputFile_;
        }
        for (int index : joined) {
            if (index >= static_cast<int>(list_.size())) continue;
            list_[index]->Progress = 100;
            list_[index]->ProgressText.clear();
            list_[index]->WrittenFile = lastOutputFile_;
        }
        listener_.OutputDone(end);
    }
    if (failed) {
        ++failed_;
        if (item) MarkFailed(*item, end.Error);
        // The parts of a failed merge wait for nothing any more.
        for (int index : joined)
            if (index < static_cast<int>(list_.size()) && list_[index]->Progress < 100)
                MarkFailed(*list_[index], end.Error);
        listener_.OutputFailed(end);
    }
}

bool TBatchDriver::StartCapRound() {
    std::vector<TCapRounds::Failure> failures;
    const bool queued = capped_.QueueNextRound(encoder_, taskItems_, failures);
    for (const auto& f : failures) {
        TOutputEnd end;
        end.Item = f.Item;
        end.File = f.File;
        end.Error = f.Error;
        OutputEnded(end, false, true);
    }
    if (!queued) return false;
    AttachHooks();
    encoder_.Start(StartCount(batchCount_, encoder_.TasksCount()));
    // A new round of a paused batch waits as the last one did.
    if (paused_) encoder_.SetPaused(true);
    return true;
}
