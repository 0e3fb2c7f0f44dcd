// Runs every queued task of an encoder to the batch's end on the test
// thread's behalf; the failures' texts, empty when every task finished.
#pragma once

#include <chrono>
#include <future>
#include <string>

#include "catalogue/catalogue.h"
#include "media/ffencoder.h"

namespace convtest {

// A batch that runs without end is a fault: it is stopped after `bound`,
// far above any loaded machine's time for a test's few seconds of media.
inline std::string RunQueuedTasks(media::TFFEncoder& encoder,
                                  std::chrono::minutes bound = std::chrono::minutes(20)) {
    std::promise<std::string> done;
    std::string errors;
    encoder.OnTerminate = [&](const media::TTerminateInfo& t) {
        if (t.TaskIndex >= 0 && t.Failed) errors += t.ErrorText + "\n";
        if (t.TaskIndex < 0) done.set_value(errors);
    };
    auto result = done.get_future();
    encoder.Start(encoder.TasksCount());
    if (result.wait_for(bound) != std::future_status::ready) {
        encoder.Stop(true);
        encoder.OnTerminate = nullptr;
        return "the conversion did not end\n";
    }
    return result.get();
}

// The catalogue the program ships, and a profile's place in it by name (-1: none).
inline const TCatalogue& Shipped() {
    static const TCatalogue catalogue =
        LoadCatalogue(std::string(QV_SOURCE_DIR) + "/assets/format.dat").formats;
    return catalogue;
}

inline int ProfileIndex(const std::string& name) {
    for (size_t i = 0; i < Shipped().size(); ++i)
        if (Shipped()[i].Name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace convtest
