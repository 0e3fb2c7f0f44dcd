// The part of a conversion run that needs no window: queueing the checked
// items as encoder tasks, and the progress texts of the running items.
// TBatchDriver (batchdriver.h) runs what is queued here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conversion/optionbuilder.h"
#include "conversion/sizecap.h"
#include "media/ffencoder.h"
#include "sources/fileimport.h"

struct TQueueResult {
    // For each queued task, in task order, the list index of its item.
    std::vector<int> TaskItems;
    // With MergeEnabled, the list index of every item whose input went into
    // the joined task, in order; they all share that task's end.
    std::vector<int> JoinedItems;
    // Messages for the user, in order ("Title open error: ...").
    std::vector<std::string> Messages;
    // The checked items that got no task, with the reason for each row.
    struct Refused {
        int Item;
        std::string Reason;
    };
    std::vector<Refused> RefusedItems;
    // Tasks whose output has a size cap: each runs its loop's first step
    // and is queued again for every further step.
    struct Capped {
        int Task;
        std::vector<media::TInputOptions> Inputs;
        // As built, before the cap; its option text is each step's, which
        // the loop renders from the output's plan.
        media::TOutputOptions Output;
        std::shared_ptr<TSizeCapLoop> Loop;
        int Item = -1;  // the list index of its (first) item
    };
    std::vector<Capped> CappedTasks;
};

// The capped outputs of a batch between their rounds of tasks: each round
// runs one step of every loop still under way; the next is queued once the
// encoder's batch of the round has ended. TBatchDriver drives it, for the
// window and qvconvert alike.
class TCapRounds {
public:
    explicit TCapRounds(std::vector<TQueueResult::Capped> capped = {})
        : capped_(std::move(capped)) {}

    // The capped output the current round's task `task` writes, or null.
    TQueueResult::Capped* OfTask(int task);
    // Tells its loop how the task ended; true when the output is done then
    // (Loop->Succeeded() says how).
    static bool StepEnded(TQueueResult::Capped& capped, const media::TTerminateInfo& info);

    struct Failure {
        int Item;
        std::string Error;
        std::string File;
    };
    // Clears the encoder and queues the next step of every loop still under
    // way; `taskItems` becomes the new tasks' items in task order. A step
    // that cannot be queued ends its loop, listed in `failed`. False when
    // nothing was queued.
    bool QueueNextRound(media::TFFEncoder& encoder, std::vector<int>& taskItems,
                        std::vector<Failure>& failed);

private:
    std::vector<TQueueResult::Capped> capped_;
};

// What the size cap of an item's output must plan with: `durationUs` the
// written span (an item's trimmed one, a merge's sum).
TCapRequest CapRequestFor(const TDVDItem& item, const TBuiltOutput& output, int64_t durationUs);
// The span of an item that is written: its trim, or to its end.
int64_t WrittenSpan(const TDVDItem& item);

// Merging makes one output of one type: the message that the checked items
// of `list` go to different profiles, or empty when they share one.
std::string MixedTargetsMessage(const TJobList& list);

// Clears the encoder's tasks and queues every checked item of `list`: one
// task per item, or with MergeEnabled one task that joins them all. Builds
// each item's options (which writes the resolved sizes and encoder names
// back into the item).
TQueueResult QueueCheckedItems(media::TFFEncoder& encoder, TJobList& list,
                               const TBatchValues& batch);

// How many tasks the checked items of `list` make: one each, or one when merging.
int CheckedTaskCount(const TJobList& list, bool merging);

// How many tasks to start at once: the batch count (1..10; text that is not
// a number counts as 5), at most the number of tasks.
int StartCount(const std::string& batchCount, int taskCount);

// The item's percentage from the encoder's position and total.
int ProgressPercent(int64_t position, int64_t total);

// The text over a running item's progress bar, once a second:
// "Waiting..." before its task reports, else the elapsed and remaining time.
std::string ProgressTextFor(int64_t elapsed, int64_t position, int64_t total);
// The same, the remaining time told from the item's own running time.
std::string ProgressTextFor(int64_t elapsed, int64_t itemElapsed, int64_t position, int64_t total);
