// What every stage of an encoder task shares: how a stage fails, how it
// learns that the task is cancelled, and how it hands option maps to libav.
// A stage throws; the thread it runs on (fftask.cpp) catches, records the
// first failure and cancels the task's other stages, and RunTask turns that
// into the task's outcome, so no exception leaves a thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "media/avlibs.h"
#include "media/avowners.h"
#include "media/fftask_plan.h"
#include "media/pausegate.h"

namespace media {

struct TaskFailure {
    std::string text;
};
struct TaskStopped {};

[[noreturn]] inline void Fail(const char* component, int averror) {
    throw TaskFailure{ComponentError(component, averror)};
}
[[noreturn]] inline void Fail(std::string text) { throw TaskFailure{std::move(text)}; }

inline void Check(const char* component, int ret) {
    if (ret < 0) Fail(component, ret);
}

// A task ends early when the user stops it or when one of its stages fails.
// A paused batch holds its tasks at their intake (media/pausegate.h).
class TaskCancel {
public:
    explicit TaskCancel(const std::atomic<bool>& stop, const TPauseGate* pause = nullptr)
        : stop_(stop), pause_(pause) {}
    bool operator()() const { return stop_.load() || aborted_.load(); }
    void Abort() { aborted_ = true; }
    // Waits while the batch is paused; false when the task ends meanwhile.
    bool WaitWhilePaused() const {
        return !pause_ || pause_->Wait([this] { return (*this)(); });
    }

private:
    const std::atomic<bool>& stop_;
    const TPauseGate* pause_;
    std::atomic<bool> aborted_{false};
};

inline void CheckStop(const TaskCancel& cancel) {
    if (cancel()) throw TaskStopped{};
}

// Where a task takes in its next packet: a stop ends it, a pause holds it.
inline void PausePoint(const TaskCancel& cancel) {
    if (!cancel.WaitWhilePaused()) throw TaskStopped{};
    CheckStop(cancel);
}

// The threads of a task, for failures injected by tests.
enum class TaskStage { demux, decode, filter, encode, mux };

namespace detail {
inline std::atomic<int> injectedStage{-1};
inline std::atomic<int64_t> injectedAfter{0};
}  // namespace detail

// Tests only: from now on `stage` of every task fails once it has handled
// `after` items; nullopt ends that. Costs one relaxed load per item otherwise.
inline void InjectStageFailure(std::optional<TaskStage> stage, int64_t after = 0) {
    detail::injectedAfter = after;
    detail::injectedStage = stage ? int(*stage) : -1;
}

inline void StageFaultPoint(TaskStage stage, int64_t handled) {
    if (detail::injectedStage.load(std::memory_order_relaxed) != int(stage)) return;
    if (handled < detail::injectedAfter.load()) return;
    static const char* const names[] = {"input", "decoder", "filter", "encoder", "muxer"};
    Fail(std::string(names[int(stage)]) + ": failure injected by a test");
}

inline DictPtr ToDict(const OptionMap& options) {
    DictPtr d;
    for (const auto& [k, v] : options) av_dict_set(DictSlot(d), k.c_str(), v.c_str(), 0);
    return d;
}

// Options the library did not take are errors, as in the tool.
inline void CheckConsumed(const char* component, AVDictionary* left) {
    if (const AVDictionaryEntry* e = av_dict_get(left, "", nullptr, AV_DICT_IGNORE_SUFFIX))
        Fail(std::string(component) + ": option " + e->key + " not found");
}

}  // namespace media
