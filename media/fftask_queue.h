// How the stages of one encoder task meet: each stage runs on its own thread
// and hands its output to the next through a small bounded queue, so a fast
// stage waits for a slow one instead of piling frames up in memory. Every
// wait also watches the task's cancel state: a stop or a failure anywhere
// wakes the waiting stage and ends it with TaskStopped.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "media/fftask_stage.h"

namespace media {

template <typename T>
class StageQueue {
public:
    enum class Popped { item, closed, timeout };

    StageQueue(size_t capacity, const TaskCancel& cancel) : capacity_(capacity), cancel_(cancel) {}

    // Waits for room. Throws TaskStopped once the task is cancelled.
    void Push(T item) {
        std::unique_lock lock(mutex_);
        while (items_.size() >= capacity_) {
            CheckStop(cancel_);
            space_.wait_for(lock, kPoll);
        }
        CheckStop(cancel_);
        items_.push_back(std::move(item));
        ready_.notify_one();
    }

    // Waits at most `wait` for an item; `closed` once Close() was called and
    // everything before it was taken. Throws TaskStopped once cancelled.
    Popped Pop(T& item, std::chrono::milliseconds wait = std::chrono::milliseconds::max()) {
        auto until = wait == std::chrono::milliseconds::max()
                         ? std::chrono::steady_clock::time_point::max()
                         : std::chrono::steady_clock::now() + wait;
        std::unique_lock lock(mutex_);
        for (;;) {
            CheckStop(cancel_);
            if (!items_.empty()) break;
            if (closed_) return Popped::closed;
            auto now = std::chrono::steady_clock::now();
            if (now >= until) return Popped::timeout;
            ready_.wait_for(lock,
                            std::min<std::chrono::steady_clock::duration>(kPoll, until - now));
        }
        item = std::move(items_.front());
        items_.pop_front();
        // A producer waiting for room is woken once half the queue is free,
        // not for every item: one hand-over per few items, not per item.
        if (items_.size() <= capacity_ / 2) space_.notify_one();
        return Popped::item;
    }

    // No more items will come; never waits, so a consumer's own producer can
    // always end the stream.
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }

private:
    // A stop from outside is not signalled to the queues; waits look at it this often.
    static constexpr std::chrono::milliseconds kPoll{20};

    const size_t capacity_;
    const TaskCancel& cancel_;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace media
