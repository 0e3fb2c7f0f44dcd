// The part of a conversion run that needs no window: queueing the checked
// items as encoder tasks, and the progress texts of the running items.
#pragma once

#include <string>
#include <vector>

#include "conversion/optionbuilder.h"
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
};

// Clears the encoder's tasks and queues every checked item of `list`: one
// task per item, or with MergeEnabled one task that joins them all. Builds
// each item's options (which writes the resolved sizes and encoder names
// back into the item).
TQueueResult QueueCheckedItems(media::TFFEncoder& encoder, TJobList& list, const TBatchValues& batch);

// How many tasks to start at once: the batch count (1..10; text that is not
// a number counts as 5), at most the number of tasks.
int StartCount(const std::string& batchCount, int taskCount);

// The item's percentage from the encoder's position and total.
int ProgressPercent(int64_t position, int64_t total);

// The text over a running item's progress bar, once a second:
// "Waiting..." before its task reports, else the elapsed and remaining time.
std::string ProgressTextFor(int64_t elapsed, int64_t position, int64_t total);
