// The encoder's events, posted from its tasks' threads and run on the one
// thread that owns the batch (a window-less run has no Qt event loop).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class EventQueue {
public:
    void Post(std::function<void()> f) {
        std::lock_guard lock(m_);
        q_.push_back(std::move(f));
        cv_.notify_one();
    }
    // Runs what has arrived, waiting at most `wait` for the first event.
    void RunPending(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
        std::unique_lock lock(m_);
        if (wait.count() > 0) cv_.wait_for(lock, wait, [&] { return !q_.empty(); });
        std::deque<std::function<void()>> ready;
        ready.swap(q_);
        lock.unlock();
        for (auto& f : ready) f();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
};
