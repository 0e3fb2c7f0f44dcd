// The notification at the end of a batch, sent to a stand-in notification
// service on a private session bus; and silence without a service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>
#include <QVariantMap>
#include <chrono>
#include <csignal>
#include <sstream>

#include "platform/notify_dbus.h"
#include "tests/conversion/fakes.h"
#include "tests/support/testmedia.h"

namespace {

// A session bus of the test's own, made before Qt first looks for one.
struct PrivateBus {
    PrivateBus() {
        std::string out;
        if (testsupport::RunCommand("dbus-daemon --session --fork --print-address=1 --print-pid=1",
                                    &out) != 0)
            return;
        std::istringstream lines(out);
        std::getline(lines, address);
        lines >> pid;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~PrivateBus() {
        if (pid > 0) kill(pid, SIGTERM);
    }
    std::string address;
    pid_t pid = 0;
};

PrivateBus& Bus() {
    static PrivateBus* bus =
        new PrivateBus;  // gone with the process; the daemon is stopped at exit
    static bool once = [] {
        std::atexit([] { delete bus; });
        return true;
    }();
    (void)once;
    return *bus;
}

QCoreApplication& App() {
    Bus();
    static int argc = 1;
    static char name[] = "notify_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

using testsupport::RunUntil;

}  // namespace

// The stand-in service: notes each notification and answers with an id.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app, icon, summary, body;
        QStringList actions;
    };
    std::vector<Shown> shown;

public slots:
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int) {
        shown.push_back({app, icon, summary, body, actions});
        return 40 + static_cast<uint>(shown.size());
    }
};

TEST(Notify, TheTextCountsBothWays) {
    EXPECT_EQ(platform::BatchEndText(3, 1), "3 items converted, 1 failed.");
    EXPECT_EQ(platform::BatchEndText(1, 0), "1 item converted.");
    EXPECT_EQ(platform::BatchEndText(0, 2), "0 items converted, 2 failed.");
}

TEST(Notify, ABatchEndReachesTheServiceAndItsActionOpensTheFolder) {
    App();
    ASSERT_FALSE(Bus().address.empty()) << "dbus-daemon did not start";
    runtest::FakeFiles files;
    platform::DBusNotifier notifier(files);

    // No service yet: nothing shown, nothing waits, nothing breaks.
    notifier.BatchEnded(1, 0, "/nowhere/");
    RunUntil([] { return false; }, std::chrono::milliseconds(300));

    QDBusConnection service =
        QDBusConnection::connectToBus(QString::fromStdString(Bus().address), "service");
    ASSERT_TRUE(service.isConnected());
    FakeNotifications fake;
    ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));

    notifier.BatchEnded(3, 1, "/videos/out/");
    ASSERT_TRUE(RunUntil([&] { return !fake.shown.empty(); }));
    ASSERT_EQ(fake.shown.size(), 1u);
    EXPECT_EQ(fake.shown[0].app, "Qovinta");
    EXPECT_EQ(fake.shown[0].body, "3 items converted, 1 failed.");
    ASSERT_EQ(fake.shown[0].actions.size(), 2);

    // The user picks the action: the folder of that batch opens, once the
    // notifier has learnt the notification's id.
    RunUntil([] { return false; }, std::chrono::milliseconds(300));
    auto invoke = [&](uint id, const QString& key) {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << key;
        service.send(signal);
    };
    invoke(99, fake.shown[0].actions[0]);  // another program's notification
    invoke(41, "other");
    invoke(41, fake.shown[0].actions[0]);
    ASSERT_TRUE(RunUntil([&] { return !files.calls.empty(); }));
    RunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(files.calls, std::vector<std::string>{"open /videos/out/"});
    service.unregisterService("org.freedesktop.Notifications");
}

#include "notify_test.moc"
