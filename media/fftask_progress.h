// How far a task has come. The picture's filter thread and the worker's
// sound move the position forward (Advance, lock-free) and the filter thread
// counts the pictures it hands to the encoder; only the worker thread
// reports, about every 500 ms, to the callback the encoder gave the task.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace media {

// Position and whole (µs), pictures a second, the output's name.
using ProgressCallback = std::function<void(int64_t, int64_t, double, const std::string&)>;

class TaskProgress {
public:
    explicit TaskProgress(const ProgressCallback& callback) : callback_(callback) {}

    // Before the task starts: the whole length (µs, 0 unknown).
    void SetTotal(int64_t total) { total_ = total; }
    int64_t Total() const { return total_; }
    // The worker, once the output's name is reserved.
    void SetOutput(const std::string& path) { output_ = path; }
    // The worker, as the output opens: the clock for the frame rate starts.
    void Start() {
        started_ = std::chrono::steady_clock::now();
        lastReport_ = started_;
    }

    // Any stage: the output has reached `us`.
    void Advance(int64_t us) {
        int64_t was = position_.load();
        while (us > was && !position_.compare_exchange_weak(was, us)) {
        }
    }
    // The filter thread: one more picture on its way to the encoder.
    void CountFrame() { ++framesEncoded_; }

    // The worker: calls back when the last report is 500 ms old.
    void Report() {
        auto now = std::chrono::steady_clock::now();
        if (now - lastReport_ < std::chrono::milliseconds(500)) return;
        lastReport_ = now;
        double seconds = std::chrono::duration<double>(now - started_).count();
        // Never past the whole: a source whose clock misleads still ends at 100 %.
        int64_t position = total_ > 0 ? std::min<int64_t>(position_, total_) : position_.load();
        if (callback_)
            callback_(position, total_, seconds > 0 ? double(framesEncoded_) / seconds : 0,
                      output_);
    }

private:
    const ProgressCallback& callback_;
    int64_t total_ = 0;
    std::string output_;                                          // the worker's
    std::chrono::steady_clock::time_point started_, lastReport_;  // the worker's
    std::atomic<int64_t> position_{0};
    std::atomic<int64_t> framesEncoded_{0};
};

}  // namespace media
