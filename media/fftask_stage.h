// What every stage of an encoder task shares: how a stage fails and how it
// hands option maps to libav. A stage throws; only RunTask (fftask.cpp)
// catches, on the worker thread that runs the task, and turns the throw
// into the task's outcome, so no exception leaves the worker.
#pragma once

#include <atomic>
#include <string>

#include "media/avlibs.h"
#include "media/avowners.h"
#include "media/fftask_plan.h"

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

inline void CheckStop(const std::atomic<bool>& stop) {
    if (stop.load()) throw TaskStopped{};
}

inline DictPtr ToDict(const OptionMap& options) {
    AVDictionary* d = nullptr;
    for (const auto& [k, v] : options) av_dict_set(&d, k.c_str(), v.c_str(), 0);
    return DictPtr(d);
}

// Options the library did not take are errors, as in the tool.
inline void CheckConsumed(const char* component, AVDictionary* left) {
    if (const AVDictionaryEntry* e = av_dict_get(left, "", nullptr, AV_DICT_IGNORE_SUFFIX))
        Fail(std::string(component) + ": option " + e->key + " not found");
}

}  // namespace media
