// Runs every queued task of an encoder to the batch's end on the test
// thread's behalf; the failures' texts, empty when every task finished.
#pragma once

#include <future>
#include <string>

#include "media/ffencoder.h"

namespace convtest {

inline std::string RunQueuedTasks(media::TFFEncoder& encoder) {
    std::promise<std::string> done;
    std::string errors;
    encoder.OnTerminate = [&](const media::TTerminateInfo& t) {
        if (t.TaskIndex >= 0 && t.Failed) errors += t.ErrorText + "\n";
        if (t.TaskIndex < 0) done.set_value(errors);
    };
    auto result = done.get_future();
    encoder.Start(encoder.TasksCount());
    return result.get();
}

}  // namespace convtest
