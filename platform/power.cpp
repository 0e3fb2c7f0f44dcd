/*
 * Asks logind to restart or shut down the computer. The call waits up to five seconds for an
 * answer and then drops it, so the caller may be held that long and learns nothing.
 */
#include "platform/power.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform {
namespace {

void CallLogin1(const char* method) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", method);
    call << false;  // not interactive: no password prompt
    bus.call(call, QDBus::Block, 5000);
}

}  // namespace

void LogindPower::Reboot() { CallLogin1("Reboot"); }

void LogindPower::PowerOff() { CallLogin1("PowerOff"); }

}  // namespace platform
