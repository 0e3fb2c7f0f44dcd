// SIGINT, SIGTERM and SIGHUP reach the program as a Qt signal; a second
// SIGINT ends it at once. Each case runs in a child process of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <functional>

#include "platform/stopsignals.h"

namespace {

// Runs `body` in a child and returns its exit status (-1 when a signal ended it).
int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StopSignals, EachSignalArrivesOnTheEventLoop) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        const int status = InChild([sig] {
            int argc = 1;
            char name[] = "stopsignals";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            platform::StopSignals stop;
            // As the program does: stop, then end with 128 + the signal.
            QObject::connect(&stop, &platform::StopSignals::Received, &app,
                             [](int s) { QCoreApplication::exit(128 + s); });
            QTimer::singleShot(0, [sig] { kill(getpid(), sig); });
            QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });  // a hang guard
            return app.exec();
        });
        EXPECT_EQ(status, 128 + sig) << sig;
    }
}

TEST(StopSignals, ASecondInterruptEndsAtOnce) {
    // No event loop runs: the first SIGINT waits to be handled, the second
    // ends the process with 130.
    EXPECT_EQ(InChild([] {
                  platform::StopSignals stop;
                  kill(getpid(), SIGINT);
                  kill(getpid(), SIGINT);
                  return 0;
              }),
              130);
    EXPECT_EQ(InChild([] {
                  platform::StopSignals stop;
                  kill(getpid(), SIGINT);
                  return 7;
              }),
              7)
        << "one SIGINT only asks";
}

}  // namespace
