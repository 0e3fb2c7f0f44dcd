// Thread priority and thread names, for every thread the media layer starts.
//
// A task's worker thread takes the encoder's priority (Idle..Highest, as
// per-thread scheduling: Idle SCHED_IDLE, then nice 19, 10, 0, -5, -10; a
// refused raise keeps nice 0). Threads a thread starts inherit its setting,
// so codec and filter threads run at the priority of the stage that opens
// them. The stages feeding a picture encoder run kFeederNiceSteps below it.
// Names (at most 15 characters, "qv-...") show in top and perf whose work a
// thread does; codec threads take the name of the thread that opens the codec.
#pragma once

#include <functional>

#include "media/ffencoder.h"

namespace media {

// How far below the task's own priority the stages feeding the picture
// encoder run. An encoder like x264 keeps its frame threads waiting on each
// other now and then; feeders with the next pictures ready fill exactly
// those gaps, instead of taking turns with the encoder's busiest thread
// (high-motion 720p to 640x480 x264 on two cores: 1.76 cores busy at one
// priority, 1.88 with the feeders lower, for the same work). The feeders
// cannot starve: an encoder without pictures leaves the cores to them.
constexpr int kFeederNiceSteps = 10;

// Gives the calling thread `priority`.
void ApplyPriority(TThreadPriority priority);

// Names the calling thread for good.
void NameThisThread(const char* name);

// Runs `body` on a thread of its own named `name`, kFeederNiceSteps below
// the caller, and waits for it, passing on what it throws. Threads it starts
// (stages, codec and filter threads) inherit that priority.
void RunBelowCaller(const char* name, const std::function<void()>& body);

// Names the calling thread for a while, so the codec threads it opens
// carry that name.
class ThreadName {
public:
    explicit ThreadName(const char* name);
    ~ThreadName();
    ThreadName(const ThreadName&) = delete;
    ThreadName& operator=(const ThreadName&) = delete;

private:
    char was_[16] = "";
};

}  // namespace media
