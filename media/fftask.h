// One encoder task run to its end on the calling (worker) thread:
//   demux -> decode -> [input hook] -> filter -> [output hook] -> encode -> mux
// for each input in turn, joined into one output. The stages are small
// classes owning their libav contexts (fftask_demux, fftask_decode,
// fftask_filter, fftask_encode, fftask_mux); they meet only in the task
// loop (fftask.cpp). The output is written under a temporary name beside
// its reserved name and published when complete, so a failed or stopped
// task leaves no file; one far shorter than its inputs is called incomplete.
#pragma once

#include <atomic>
#include <cstdint>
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
    std::string output;       // finished: the file written (its name may have moved on)
    int64_t writtenUs = 0;    // finished: how long the output is
    int64_t expectedUs = 0;   // how long the inputs promised it would be; 0 unknown
    std::string incomplete;   // finished far short of that: why
};

// Why an output `writtenUs` long is incomplete against the `expectedUs`
// (0: unknown) its inputs promised, or empty when it is not: it may end
// 2 % of that length early, at most 1 s and at least 0.5 s.
std::string ShortOutputReason(int64_t writtenUs, int64_t expectedUs);

// Runs `plan`; `stop` ends it early (no output left behind); `progress` is
// called about every 500 ms with position, total (µs) and frames per second.
TaskOutcome RunTask(const TaskPlan& plan, int taskIndex, const std::atomic<bool>& stop,
                    const TaskHooks& hooks,
                    const std::function<void(int64_t, int64_t, double)>& progress);

}  // namespace media
