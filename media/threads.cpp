/*
 * Works out how many processors this process may use, and sets names, priorities and CPU sets of
 * its threads on Linux. UsableProcessors starts from the affinity mask and lowers the count to the
 * CPU quota CgroupCpuLimit finds along the process's cgroup path; in the helpers a zero means no
 * limit or no answer, never zero processors. The thread functions act on the calling thread,
 * except that KeepThreadsInsideOwnSet goes through the whole process and RunBelowCaller starts a
 * thread and waits for it.
 */
#include "media/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace media {

namespace {

// A file that does not open reads as empty, which the callers take as no limit.
std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// CPUs of a quota over a period, rounded up; 0 for no quota.
int QuotaCpus(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    // 150000 over 100000 gives 249999 / 100000 = 2 CPUs.
    return static_cast<int>(std::max(1LL, (quota + period - 1) / period));
}

// "max 100000" or "150000 100000".
int CpuMaxCpus(const std::string& text) {
    std::istringstream in(text);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max") return 0;
    return QuotaCpus(std::atoll(quota.c_str()), period);
}

// Version 1 cgroups keep the two numbers in separate files; a quota of -1 means none and ends as 0
// in QuotaCpus.
int CfsCpus(const std::filesystem::path& dir) {
    const std::string quota = ReadSmallFile(dir / "cpu.cfs_quota_us");
    const std::string period = ReadSmallFile(dir / "cpu.cfs_period_us");
    if (quota.empty() || period.empty()) return 0;
    return QuotaCpus(std::atoll(quota.c_str()), std::atoll(period.c_str()));
}

// The tightest limit `read` finds in `dir` + `path` and its parents.
template <typename Read>
int TightestUpwards(const std::filesystem::path& dir, std::string path, Read read) {
    int limit = 0;
    for (;;) {
        while (!path.empty() && path.back() == '/') path.pop_back();
        // A parent's quota binds its children, so "/a/b" reads dir/a/b, dir/a, then dir itself.
        // The leading slash is cut off because joining an absolute path would replace `dir`;
        // callers must pass a path that starts with one.
        const int here = read(path.empty() ? dir : dir / path.substr(1));
        if (here > 0) limit = limit == 0 ? here : std::min(limit, here);
        if (path.empty()) return limit;
        path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    }
}

// Whole words are compared, so "cpuset" does not pass for "cpu".
bool NamesController(const std::string& list, const std::string& name) {
    std::istringstream in(list);
    for (std::string word; std::getline(in, word, ',');)
        if (word == name) return true;
    return false;
}

int AffinityCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set);
}

}  // namespace

int CgroupCpuLimit(const std::string& root, const std::string& selfCgroup) {
    const std::filesystem::path base(root);
    int limit = 0;
    auto tighten = [&](int found) {
        if (found > 0) limit = limit == 0 ? found : std::min(limit, found);
    };
    std::istringstream lines(selfCgroup);
    for (std::string line; std::getline(lines, line);) {
        // Lines look like "0::/x" (version 2) or "4:cpu,cpuacct:/x" (version 1). Only the first
        // two colons split, as the path may hold more.
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (path.empty() || path[0] != '/') continue;
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            tighten(TightestUpwards(base, path, [](const std::filesystem::path& dir) {
                return CpuMaxCpus(ReadSmallFile(dir / "cpu.max"));
            }));
        } else if (NamesController(controllers, "cpu")) {
            // The mount's name differs between systems; the first that exists is used.
            for (const char* mount : {"cpu,cpuacct", "cpuacct,cpu", "cpu"}) {
                if (!std::filesystem::is_directory(base / mount)) continue;
                tighten(TightestUpwards(base / mount, path, CfsCpus));
                break;
            }
        }
    }
    return limit;
}

int UsableProcessors() {
    int n = AffinityCount();
    if (n <= 0) n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int quota = CgroupCpuLimit("/sys/fs/cgroup", ReadSmallFile("/proc/self/cgroup"));
    // With 16 CPUs in the mask and a quota of 250000 over 100000, the result is 3.
    if (quota > 0) n = std::min(n, quota);
    return std::max(1, n);
}

void KeepThreadsInsideOwnSet() {
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
        cpu_set_t set;
        CPU_ZERO(&set);
        // A thread may end while the list is read; it is skipped.
        if (tid <= 0 || sched_getaffinity(tid, sizeof set, &set) != 0) continue;
        cpu_set_t outside;
        CPU_XOR(&outside, &set, &own);
        // XOR, then AND with the thread's set, leaves the CPUs outside ours: own {0,1} and set
        // {1,2} give {2}. A thread already within our set keeps its narrower choice.
        CPU_AND(&outside, &outside, &set);
        if (CPU_COUNT(&outside) > 0) sched_setaffinity(tid, sizeof own, &own);
    }
}

void ApplyPriority(TThreadPriority priority) {
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (priority == TThreadPriority::Idle) {
        sched_param param{};
        param.sched_priority = 0;
        if (sched_setscheduler(tid, SCHED_IDLE, &param) != 0) setpriority(PRIO_PROCESS, tid, 19);
        return;
    }
    // Indexed by the enumerator's value, so the table must keep TThreadPriority's order and
    // length.
    static const int kNice[] = {19, 19, 10, 0, -5, -10};
    int nice = kNice[static_cast<int>(priority)];
    // A negative nice value usually needs a privilege; when refused, normal priority is tried
    // instead.
    if (setpriority(PRIO_PROCESS, tid, nice) != 0) setpriority(PRIO_PROCESS, tid, 0);
}

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

void RunBelowCaller(const char* name, const std::function<void()>& body) {
    std::exception_ptr thrown;
    std::thread thread([&] {
        NameThisThread(name);
        const auto tid = static_cast<id_t>(syscall(SYS_gettid));
        // -1 is also a valid nice value, so only errno tells a failure. The new thread inherited
        // the caller's nice value, which makes this a step below the caller.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, tid);
        if (errno == 0) setpriority(PRIO_PROCESS, tid, std::min(19, nice + kFeederNiceSteps));
        try {
            body();
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is carried
            // over and thrown again after the join.
            thrown = std::current_exception();
        }
    });
    thread.join();
    if (thrown) std::rethrow_exception(thrown);
}

ThreadName::ThreadName(const char* name) {
    pthread_getname_np(pthread_self(), was_, sizeof was_);
    pthread_setname_np(pthread_self(), name);
}

// Must run on the thread that constructed the object, or another thread gets the old name.
ThreadName::~ThreadName() { pthread_setname_np(pthread_self(), was_); }

}  // namespace media
