// Runs TFFEncoder batches in tests: events are queued by the dispatcher
// and run here on the test thread, as the app's UI thread would.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "media/ffencoder.h"

namespace enctest {

struct Event {
    enum Kind { Progress, Terminate } kind;
    int task = 0;
    bool finished = false;
    bool failed = false;
    std::string error;
    int64_t position = 0;
    int64_t total = 0;
    bool incomplete = false;
    std::string output;   // the file a finished task wrote; progress: the name it holds
    std::string leftOut;  // the tracks a finished task left out, and why
};

class Harness {
public:
    Harness();
    media::TFFEncoder encoder;
    std::vector<Event> events;  // in the order they ran

    // Runs queued events until the batch-end event ran (returns true) or
    // `until` says so after an event.
    void PumpUntilBatchEnd();
    void PumpUntil(const std::function<bool()>& until);

    // Queues one single-input task; returns its index or -1.
    int Queue(const std::string& input, const std::string& inputOptions, const std::string& output,
              const std::string& outputOptions, bool inputHook = false, bool outputHook = false);

    // One task converted start to end; the event of its termination.
    Event RunOne(const std::string& input, const std::string& inputOptions,
                 const std::string& output, const std::string& outputOptions);

    // One task joining `inputs` (each with `inputOptions`) into `output`,
    // converted start to end; the event of its termination.
    Event RunJoined(const std::vector<std::string>& inputs, const std::string& inputOptions,
                    const std::string& output, const std::string& outputOptions);

    const Event* TerminationOf(int task) const;
    bool BatchEnded() const;

private:
    void RunOneEvent(std::unique_lock<std::mutex>& lock);
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};

// Files in `dir`, so a test sees every name a task left behind.
std::set<std::string> Files(const std::string& dir);

// Mean of the luma of the first picture of a file, decoded by ffmpeg.
double FirstFrameLuma(const std::string& path);

}  // namespace enctest
