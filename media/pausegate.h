// A gate that a paused batch's tasks wait at: each task's demux thread asks
// it before every packet it reads, so a pause stops the intake of pictures
// and sound at once; what is already in the task's queues goes through, and
// the stages then wait on empty queues. Resuming opens the gate and the task
// reads on from the packet it stopped at.
//
// Threads: Set from the encoder's owning thread; Wait from the tasks' demux
// threads. A stop (the task's cancel) also lets a waiting thread go.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace media {

class TPauseGate {
public:
    void Set(bool paused) {
        {
            std::lock_guard lock(mutex_);
            paused_ = paused;
        }
        opened_.notify_all();
    }
    bool Paused() const { return paused_.load(); }

    // Returns at once when open; else when opened, or when `stopped` says
    // the task ends (then false).
    bool Wait(const std::function<bool()>& stopped) const {
        if (!paused_.load()) return true;
        std::unique_lock lock(mutex_);
        while (paused_.load()) {
            if (stopped()) return false;
            // The stop has no way to notify this gate: look again now and then.
            opened_.wait_for(lock, std::chrono::milliseconds(50));
        }
        return !stopped();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable opened_;
    std::atomic<bool> paused_{false};
};

}  // namespace media
