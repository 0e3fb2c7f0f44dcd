// Thread priority and thread names, for every thread the media layer starts.
//
// A task's worker thread takes the encoder's priority (Idle..Highest, as
// per-thread scheduling: Idle SCHED_IDLE, then nice 19, 10, 0, -5, -10; a
// refused raise keeps nice 0). Threads a thread starts inherit its setting,
// so codec and filter threads run at the priority of the stage that opens
// them. The stages feeding a picture encoder run kFeederNiceSteps below it.
// Names (at most 15 characters, "qv-...") show in top and perf whose work a
// thread does; codec threads take the name of the thread that opens the codec.
//
// How many threads to start comes from the CPUs this process may use: its
// affinity mask (taskset, a container's cpuset), capped by the CPU quota of
// its cgroup (cpu.max, or v1's cpu.cfs_quota_us over cpu.cfs_period_us),
// never from the machine's online count.
#pragma once

#include <functional>
#include <string>

#include "media/ffencoder.h"

namespace media {

// How far below the task's own priority the stages feeding the picture
// encoder run. An encoder like x264 keeps its frame threads waiting on each
// other now and then; feeders with the next pictures ready fill exactly
// those gaps, instead of taking turns with the encoder's busiest thread
// (high-motion 720p to 640x480 x264 on two cores: 1.76 cores busy at one
// priority, 1.88 with the feeders lower, for the same work). The feeders
// cannot starve: an encoder without pictures leaves the cores to them.
constexpr int kFeederNiceSteps = 10;

// The CPUs the process may use: the calling thread's affinity count, capped
// by the cgroup's quota; at least 1. Read anew at each call (a few small
// files), so a changed affinity counts from then on.
int UsableProcessors();

// The CPUs a quota allows, rounded up, from the cgroup files under `root`
// (v2: "<root>/<path>/cpu.max" of the "0::<path>" line of `selfCgroup`,
// the text of /proc/self/cgroup; v1: "<root>/cpu,cpuacct/<path>/..." or
// "<root>/cpu/<path>/..." of the line naming the cpu controller). The
// tightest quota of the cgroup and its parents counts; 0 when none is set.
int CgroupCpuLimit(const std::string& root, const std::string& selfCgroup);

// Threads that set their own affinity (x265's pools pin themselves to a
// whole NUMA node) are given back the calling thread's set.
void KeepThreadsInsideOwnSet();

// Gives the calling thread `priority`.
void ApplyPriority(TThreadPriority priority);

// Names the calling thread for good.
void NameThisThread(const char* name);

// Runs `body` on a thread of its own named `name`, kFeederNiceSteps below
// the caller, and waits for it, passing on what it throws. Threads it starts
// (stages, codec and filter threads) inherit that priority.
void RunBelowCaller(const char* name, const std::function<void()>& body);

// Names the calling thread for a while, so the codec threads it opens
// carry that name.
class ThreadName {
public:
    explicit ThreadName(const char* name);
    ~ThreadName();
    ThreadName(const ThreadName&) = delete;
    ThreadName& operator=(const ThreadName&) = delete;

private:
    char was_[16] = "";
};

}  // namespace media
