// One encoder task: one output fed by its inputs in turn (joined), run by
// RunTask on the encoder's worker thread for it. A task is a small pipeline
// of stage threads joined by bounded queues (fftask_queue.h); the stages are
// classes owning their libav contexts and meet only through those queues
// and the worker's loop (fftask.cpp, the wiring). Its threads:
//
//   demux  "qv-demux", one per input: reads the input (DemuxStage) and
//          sends its picture packets to the decode queue (8), sound and
//          subtitle packets to the worker's queue (32), and the packets of
//          subtitles painted into the pictures to the input's
//          SubtitlePainter.
//   decode "qv-decode", one per input: the picture decoder (DecoderStage);
//          decoded pictures go to the filter queue (2).
//   filter "qv-filter", one per input: VideoFilterStage (fftask_filter.h):
//          the video graph, pixel formats, frame hooks, the painted
//          subtitles' canvases, the output picture clock; filtered pictures
//          go to the encode queue (2).
//   encode "qv-encode", one per task: the picture encoder (EncoderStage),
//          opened with its first picture; its packets go to the worker.
//   worker "qv-task" when the task has pictures (below the encode thread's
//          priority, see threads.h), else the caller's own thread: opens
//          each input and the output, and owns the muxer (MuxerStage), the
//          sound (AudioStage: decoder, graph, encoder, FIFO, silence), the
//          subtitles (SubtitleStage: copy and conversion) and the progress
//          reports (TaskProgress); it ends each input's threads before the
//          next input begins and keeps the joined inputs' clocks in line.
//
// The codec and filter threads libav starts inherit the priority and name
// of the stage thread that opens them. A stop, or a failure of any stage,
// cancels every queue wait; the first failure is the task's outcome.
// The output is written under a temporary name beside its reserved name and
// published when complete, so a failed or stopped task leaves no file; one
// far shorter than its inputs is called incomplete.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "media/ffencoder.h"
#include "media/fftask_hooks.h"
#include "media/fftask_plan.h"
#include "media/pausegate.h"

namespace media {

struct TaskOutcome {
    bool finished = false;
    bool failed = false;
    std::string error;
    std::string output;           // finished: the file written (its name may have moved on)
    int64_t writtenUs = 0;        // finished: how long the output is
    int64_t expectedUs = 0;       // how long the inputs promised it would be; 0 unknown
    std::string incomplete;       // finished far short of that: why
    int64_t damagedPictures = 0;  // source pictures that could not be decoded, or only in part
    std::string leftOut;          // tracks left out of the output, and why; empty when none
};

// Why an output `writtenUs` long is incomplete against the `expectedUs`
// (0: unknown) its inputs promised, or empty when it is not: it may end
// 2 % of that length early, at most 1 s and at least 0.5 s.
std::string ShortOutputReason(int64_t writtenUs, int64_t expectedUs);

// Runs `plan`; `stop` ends it early (no output left behind); `progress` is
// called about every 500 ms with position, total (µs), frames per second
// and the name the output holds; while `pause` (when given) is closed the
// task reads nothing.
TaskOutcome RunTask(
    const TaskPlan& plan, int taskIndex, const std::atomic<bool>& stop, const TaskHooks& hooks,
    const std::function<void(int64_t, int64_t, double, const std::string&)>& progress,
    const TPauseGate* pause = nullptr);

}  // namespace media
