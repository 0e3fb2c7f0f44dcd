// TBatchDriver: one conversion batch on an encoder, from the checked items to
// the end of its last round of tasks. It queues the items (QueueCheckedItems),
// starts up to the batch count of tasks at once, writes each report into its
// item, marks each output done, failed or incomplete, counts them, and runs
// the size-capped outputs round after round (TCapRounds), with the frame
// hooks attached again and the encoder started again for every round.
//
// It says nothing itself: no message, no exit status, no window. Whoever
// runs the batch listens (IBatchListener) and tells the user its own way:
// the window's TRunController with boxes and buttons, qvconvert with lines
// on standard error. The driver routes the encoder's OnProgress and
// OnTerminate to itself while it lives.
//
// Threads: everything here runs on the thread that owns the batch (the UI
// thread, or qvconvert's main thread); the encoder's events must arrive
// there through its dispatcher. The frame hooks, when an effect state is
// given, run on the tasks' filter threads and read only TaskItems() and the
// items' effect values, which do not change while a batch runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "conversion/batchqueue.h"
#include "conversion/itemprogress.h"
#include "conversion/sizecap.h"
#include "media/ffencoder.h"
#include "sources/fileimport.h"

namespace effects {
class TRendererState;
}

// The progress texts of a paused batch's items and of a skipped item.
inline constexpr const char* kPausedText = "Paused";
inline constexpr const char* kSkippedText = "Skipped";

// How one output of the batch ended.
struct TOutputEnd {
    int Task = -1;  // its task in the round that ended; -1 when its next step could not be queued
    int Item = -1;  // the job-list index of its (first) item; -1 when the task names none
    std::string File;                             // the file written, or the one that was to be
    std::string Error;                            // why it failed, or how much is missing
    const media::TTerminateInfo* Info = nullptr;  // the task's end; null when not queued
    const TSizeCapLoop* Loop = nullptr;           // a capped output's loop, else null
};

// The batch's news, on the driver's thread. The items have taken each
// change before their listener hears of it.
class IBatchListener {
public:
    virtual ~IBatchListener() = default;
    // A report of a running task; `item` is null when the task names none.
    virtual void TaskProgress(const media::TProgressInfo& /*info*/, TDVDItem* /*item*/) {}
    // Every task's end, before what it means for its output.
    virtual void TaskEnded(const media::TTerminateInfo& /*info*/) {}
    virtual void OutputDone(const TOutputEnd& /*end*/) {}
    virtual void OutputFailed(const TOutputEnd& /*end*/) {}
    // Finished far shorter than its item: kept, and called so.
    virtual void OutputIncomplete(const TOutputEnd& /*end*/) {}
    // Asked when a round has ended: true lets no further round start.
    virtual bool StopAsked() { return false; }
    // No task runs and none will. The driver is idle before this is called
    // and touches nothing afterwards, so a new batch may start from here.
    virtual void BatchEnded() {}
};

class TBatchDriver {
public:
    // `encoder`, `list` and `listener` outlive the driver. The destructor
    // stops a running batch (waiting for its tasks) and clears the
    // encoder's event handlers.
    TBatchDriver(media::TFFEncoder& encoder, TJobList& list, IBatchListener& listener);
    ~TBatchDriver();
    TBatchDriver(const TBatchDriver&) = delete;
    TBatchDriver& operator=(const TBatchDriver&) = delete;

    // The picture effects of hooked tasks; none: no hooks are attached.
    void SetEffectState(effects::TRendererState* state) { effectState_ = state; }

    // Clears the encoder and queues every checked item; throws what the
    // option builder throws. The result's messages and refused items are
    // the caller's to tell. Forgets the counts of an earlier batch.
    const TQueueResult& Queue(const TBatchValues& batch);
    // The batch's items start from nothing: a 100 left by an earlier batch
    // would show a task that then fails as done. Those refused say why.
    void ResetItems();
    // Starts the queued tasks, `batchCount` (the options' text) at once.
    void Start(const std::string& batchCount);
    // Reports still queued from here on are stale, and the end of the
    // round starts no other. The caller stops the encoder.
    void Cancel();

    // Holds the running tasks where they are, and lets them go on; the
    // elapsed time stands still meanwhile and the items say "Paused".
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Stops item `item`'s task while the others run (a queued one never
    // starts); the item says "Skipped". False when the item has no task of
    // its own in this batch (a part of a merge, or not queued).
    bool SkipItem(int item);
    // The whole batch's time left, µs, from what it has converted so far
    // against the elapsed time; -1 before anything can be told.
    int64_t TimeLeft() const;
    // The encoder's events.
    void OnProgress(const media::TProgressInfo& info);
    void OnTerminate(const media::TTerminateInfo& info);
    // Once a second while the batch runs: the elapsed time and each waiting
    // or running item's progress text.
    void Tick();

    bool Running() const { return state_ == State::Running; }
    // The job-list index of each task of the current round, in task order.
    const std::vector<int>& TaskItems() const { return taskItems_; }
    // The item of a task of the current round, or null.
    TDVDItem* ItemOfTask(int task);
    // The file a task of the current round writes in the end (a capped
    // output's, not its step's).
    std::string OutputOfTask(int task);
    int64_t ElapsedTime() const { return elapsedTime_; }
    // Job-list item `item`'s own running time in this batch (its encode's,
    // from its first report); 0 before it reports.
    int64_t ItemElapsed(int item) const;
    // Outputs of this batch that finished, and that failed or came out short.
    int Converted() const { return converted_; }
    int Failed() const { return failed_; }
    const std::string& LastOutputFile() const { return lastOutputFile_; }

private:
    enum class State { Idle, Running, Stopping };

    void AttachHooks();
    // Queues the next step of every capped output still under way as a new
    // round of tasks and starts it; false when none is left.
    bool StartCapRound();
    void OutputEnded(const TOutputEnd& end, bool finished, bool failed);
    void OutputIncomplete(const TOutputEnd& end);

    media::TFFEncoder& encoder_;
    TJobList& list_;
    IBatchListener& listener_;
    effects::TRendererState* effectState_ = nullptr;

    State state_ = State::Idle;
    TQueueResult queued_;
    std::vector<int> taskItems_;
    // Outputs with a size cap: several encodes each, one round of tasks
    // after another.
    TCapRounds capped_;
    std::string batchCount_;
    int64_t elapsedTime_ = 0;
    std::map<int, TItemProgress> progress_;  // by job-list index
    bool paused_ = false;
    int converted_ = 0;
    int failed_ = 0;
    std::string lastOutputFile_;
};
