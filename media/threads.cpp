#include "media/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>

namespace media {

void ApplyPriority(TThreadPriority priority) {
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (priority == TThreadPriority::Idle) {
        sched_param param{};
        param.sched_priority = 0;
        if (sched_setscheduler(tid, SCHED_IDLE, &param) != 0) setpriority(PRIO_PROCESS, tid, 19);
        return;
    }
    static const int kNice[] = {19, 19, 10, 0, -5, -10};
    int nice = kNice[static_cast<int>(priority)];
    if (setpriority(PRIO_PROCESS, tid, nice) != 0) setpriority(PRIO_PROCESS, tid, 0);
}

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

void RunBelowCaller(const char* name, const std::function<void()>& body) {
    std::exception_ptr thrown;
    std::thread thread([&] {
        NameThisThread(name);
        const auto tid = static_cast<id_t>(syscall(SYS_gettid));
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, tid);
        if (errno == 0) setpriority(PRIO_PROCESS, tid, std::min(19, nice + kFeederNiceSteps));
        try {
            body();
        } catch (...) {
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

ThreadName::~ThreadName() { pthread_setname_np(pthread_self(), was_); }

}  // namespace media
