// TFFEncoder: the conversion engine. A caller queues tasks (one output fed by
// one or more inputs, each with ffmpeg command-line style option text), then
// starts them; each running task has a worker thread of its own, which runs
// the task's pipeline of stage threads (demux -> decode -> filter -> encode,
// and the loop that muxes; see fftask.h).
//
// Threads and ownership:
// - Every public operation is called from one owning thread (the UI thread).
// - Progress and termination events are handed to the dispatcher from the
//   tasks' threads (progress from a task's loop, termination from its
//   worker); the app's dispatcher queues them onto the UI thread. With no
//   dispatcher they run directly on those threads.
// - The two frame hooks run on the tasks' filter threads, all hook calls of
//   all tasks under one encoder-wide lock.
// - Events and hooks are set before Start and not changed while working.
// - Events queued by the dispatcher refer to this encoder: the app drains
//   or drops them before destroying it (a Qt queued call with the window as
//   context does that).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media {

// What is read and from which point. Options is input option text ("-vn -ss 12.5").
struct TInputOptions {
    std::string FileName;
    std::string Options;
    std::string Presets;  // not read by this encoder
    // The picture chain of this input when its task joins several inputs,
    // so each part keeps its own crop, borders and scale; empty: the
    // output's "-vf" chain.
    std::string VideoFilter;
    int Param1 = 0;  // carried for the caller, not read
    int Param2 = 0;
};

// A part of a picture, in its pixels; an empty one means all of it.
struct THookArea {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Where the result goes and how it is made.
struct TOutputOptions {
    std::string FileName;
    std::string Options;
    std::string Presets;  // not read by this encoder
    bool AudioHook = false;
    bool VideoInputHook = false;   // OnVideoInputHook on each decoded source picture
    bool VideoOutputHook = false;  // OnVideoOutputHook on each filtered picture
    // The part of each filtered picture OnVideoOutputHook gets (the picture
    // inside borders added to fit the frame); empty: the whole picture.
    THookArea VideoOutputHookArea;
    int VideoHookBitsPixel = 24;  // the only depth: 24-bit BGR
    bool FrameInputHook = false;
    bool FrameOutputHook = false;
    bool Join = false;  // the task's inputs are joined into this output
    // The name's fixed end ("_psp.mp4"): when the name is taken by the time
    // the task starts, "_(new_n)" goes before it. Empty: the extension.
    std::string NameSuffix;
    // Where the encoder leaves cores idle, the pictures may be encoded as
    // spans side by side and joined (fftask_segments.h); false: in one piece.
    bool Segments = true;
    // A long output goes on from the finished spans an earlier run of the
    // same output and options left (resumefolder.h); false: it starts afresh.
    bool Resume = false;
    int Param1 = 0;  // carried for the caller, not read
    int Param2 = 0;
};

struct TTerminateInfo {
    int TaskIndex = -1;     // -1: the whole batch has ended
    bool Finished = false;  // the task ran to its end and its output is in place
    bool Failed = false;    // the task ended with an error
    // Finished, but the output is far shorter than its inputs promised (the
    // source ended early or could not be read): ErrorText says how much.
    bool Incomplete = false;
    std::string ErrorText;
    // Finished: the file written, which TaskOutputOptions names from now
    // on too (another name when the chosen one was taken meanwhile).
    std::string OutputFile;
    // Finished: tracks that could not be converted and were left out, and
    // why ("the sound (stream 1, ...) was left out: it cannot be decoded").
    std::string LeftOut;
    int64_t OutputDuration = 0;    // finished: µs written
    int64_t ExpectedDuration = 0;  // µs the inputs promised; 0 unknown
    // Source pictures that could not be decoded, or only in part (what
    // libav's log says of each, said once).
    int64_t DamagedPictures = 0;
};

struct TProgressInfo {
    int TaskIndex = 0;
    double FramesPerSecond = 0;
    int64_t CurrentDuration = 0;  // output position, microseconds
    int64_t TotalDuration = 0;    // whole task, microseconds (sum of joined inputs)
    // The name the output holds while it is made (another than the one set
    // when that was taken by the time the task started), which
    // TaskOutputOptions names from now on too; empty when not yet known.
    std::string OutputFile;
};
using PProgressInfo = const TProgressInfo*;

// One picture handed to a frame hook: 24-bit BGR rows, top row first, each
// Stride bytes (at least 3 x Width: the output hook may get a part of a
// wider picture). The hook may change the pixels in place.
struct THookInfo {
    int TaskIndex = 0;
    uint8_t* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    int64_t Timestamp = 0;  // microseconds in the output
};
using PHookInfo = THookInfo*;

// The muxer name ("mp4", "matroska") the encoder picks for an output of
// that file name when its options name none; empty when none fits. Lets a
// caller write to a temporary name and still get the same container.
std::string OutputFormatName(const std::string& fileName);

enum class TThreadPriority { Idle = 0, Lowest, Lower, Normal, Higher, Highest };

class TFFEncoder {
public:
    using Dispatcher = std::function<void(std::function<void()>)>;

    TFFEncoder();
    ~TFFEncoder();  // stops and waits for running tasks
    TFFEncoder(const TFFEncoder&) = delete;
    TFFEncoder& operator=(const TFFEncoder&) = delete;

    void SetDispatcher(Dispatcher dispatcher);

    // The records behind PProgressInfo and PHookInfo live for the call only.
    std::function<void(PProgressInfo)> OnProgress;
    std::function<void(const TTerminateInfo&)> OnTerminate;
    std::function<void(PHookInfo)> OnVideoInputHook;
    std::function<void(PHookInfo)> OnVideoOutputHook;

    // Drops every task and resets the last error text. Throws
    // std::logic_error while tasks still run.
    void ClearTasks();
    // Opens the input to check it; index of the new task, or -1 with
    // LastErrorMsg set. Throws std::logic_error while working.
    int AddTask(const std::string& fileName, const TInputOptions& options);
    // A further input of `taskIndex`, converted after the ones it has.
    int AddInput(int taskIndex, const std::string& fileName, const TInputOptions& options);
    // Checks the options against the task's inputs (format, encoders,
    // options, output folder); >= 0 when set, else -1 with LastErrorMsg set.
    int SetOutput(int taskIndex, const std::string& fileName, const TOutputOptions& options);
    void RemoveTask(int taskIndex);
    int TasksCount() const;
    TOutputOptions TaskOutputOptions(int taskIndex, int outputIndex = 0) const;
    std::string LastErrorMsg() const;

    TThreadPriority ThreadPriority() const;
    void SetThreadPriority(TThreadPriority priority);

    // Starts the first `count` queued tasks; each end starts the next queued
    // one; after the last a termination with task index -1 follows.
    void Start(int count);
    // Stops the running tasks and starts no more; with `wait` returns when
    // their threads have ended.
    void Stop(bool wait);
    // True from Start until ClearTasks.
    bool Working() const;
    // Holds every running task where it is (they read nothing more, their
    // threads wait) and starts no queued one; false goes on from there.
    // Stop also ends paused tasks.
    void SetPaused(bool paused);
    bool Paused() const;
    // Ends one task while the others run: a running one stops as Stop stops
    // it (no output left), a queued one ends as stopped when its turn comes.
    // Its termination has neither Finished nor Failed set.
    void StopTask(int taskIndex);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace media
