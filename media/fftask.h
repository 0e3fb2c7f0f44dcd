// One encoder task run to its end on the calling (worker) thread:
//   demux -> decode -> [input hook] -> filter -> [output hook] -> encode -> mux
// for each input in turn, joined into one output. The stages are small
// classes owning their libav contexts (fftask_demux, fftask_decode,
// fftask_filter, fftask_encode, fftask_mux); they meet only in the task
// loop (fftask.cpp). The output is written under a temporary name beside
// the target and renamed when complete, so a failed or stopped task leaves
// no file.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "media/ffencoder.h"
#include "media/fftask_plan.h"

namespace media {

struct TaskHooks {
    // Called with the task's index filled in; null when the hook is off.
    std::function<void(THookInfo&)> input;
    std::function<void(THookInfo&)> output;
};

struct TaskOutcome {
    bool finished = false;
    bool failed = false;
    std::string error;
};

// Runs `plan`; `stop` ends it early (no output left behind); `progress` is
// called about every 500 ms with position, total (µs) and frames per second.
TaskOutcome RunTask(const TaskPlan& plan, int taskIndex, const std::atomic<bool>& stop,
                    const TaskHooks& hooks,
                    const std::function<void(int64_t, int64_t, double)>& progress);

}  // namespace media
