/*
 * Carries Unix signals out of the handler and into Qt's event loop. OnSignal writes one byte into
 * a socket pair, the notifier wakes on the other end, and ReadSignal emits Received for each byte
 * waiting there.
 */
#include "platform/stopsignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace platform {

namespace {

int gPair[2] = {-1, -1};  // [0] written by the handler, [1] read on the UI thread
std::atomic<bool> gInterrupted{false};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnSignal(int sig) {
    // exchange returns the old value, so the first SIGINT passes and the second exits with status
    // 130, running no destructors.
    if (sig == SIGINT && gInterrupted.exchange(true)) _exit(128 + SIGINT);
    const unsigned char number = static_cast<unsigned char>(sig);
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    // A full pipe means a stop is already on its way.
    [[maybe_unused]] ssize_t n = write(gPair[0], &number, 1);
    errno = saved;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) sigaction(sig, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    // Non-blocking ends keep the handler from stalling on a full buffer and let ReadSignal's loop
    // stop at an empty one.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPair) != 0) return;
    gInterrupted = false;
    notifier_ = new QSocketNotifier(gPair[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::ReadSignal);
    // Comes last, when the descriptors the handler needs exist.
    SetHandler(OnSignal);
}

StopSignals::~StopSignals() {
    if (!notifier_) return;
    // Default handling returns before the descriptors close, so no handler writes to a closed one.
    SetHandler(SIG_DFL);
    delete notifier_;
    close(gPair[0]);
    close(gPair[1]);
    gPair[0] = gPair[1] = -1;
}

void StopSignals::ReadSignal() {
    unsigned char number = 0;
    while (read(gPair[1], &number, 1) == 1) emit Received(number);
}

}  // namespace platform
