// The frame hooks of a task, as the encoder hands them to it.
#pragma once

#include <functional>

#include "media/ffencoder.h"

namespace media {

struct TaskHooks {
    // Called with the task's index filled in; null when the hook is off.
    std::function<void(THookInfo&)> input;
    std::function<void(THookInfo&)> output;
    THookArea outputArea;  // the part of the picture `output` gets
};

}  // namespace media
