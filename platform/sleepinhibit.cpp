/*
 * Holds off sleep through one of two desktop services, trying logind first and the session's
 * ScreenSaver only if that fails. Whichever answers fills a Hold, whose existence is the held
 * state that Acquire, Release and Held go by. If neither answers there is no Hold, so a later
 * Acquire tries again.
 */
#include "platform/sleepinhibit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

namespace platform {

// Just one of the two members is set in a live Hold, and the cookie tells Release which way to let
// go.
struct DBusSleepInhibitor::Hold {
    QDBusUnixFileDescriptor lock;  // logind: the lock lasts while this is open
    uint cookie = 0;               // ScreenSaver: 0 = none
};

DBusSleepInhibitor::DBusSleepInhibitor() = default;

// Defined here, where Hold is complete, because the header's unique_ptr can't delete a type it
// only knows by name.
DBusSleepInhibitor::~DBusSleepInhibitor() { Release(); }

bool DBusSleepInhibitor::Held() const { return hold_ != nullptr; }

void DBusSleepInhibitor::Acquire(const std::string& why) {
    if (hold_) return;
    const QString reason = QString::fromStdString(why);

    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "Inhibit");
        call << QString("sleep:idle") << QString("Brenlowe") << reason << QString("block");
        QDBusReply<QDBusUnixFileDescriptor> reply = system.call(call, QDBus::Block, 3000);
        if (reply.isValid() && reply.value().isValid()) {
            hold_ = std::make_unique<Hold>();
            // Keeps the descriptor open after the reply is gone; without this the lock would end
            // on return.
            hold_->lock = reply.value();
            return;
        }
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
            "org.freedesktop.ScreenSaver", "Inhibit");
        call << QString("Brenlowe") << reason;
        QDBusReply<uint> reply = session.call(call, QDBus::Block, 3000);
        // A cookie of 0 counts as a failure, since Release would take it for a logind hold and
        // never send UnInhibit.
        if (reply.isValid() && reply.value() != 0) {
            hold_ = std::make_unique<Hold>();
            hold_->cookie = reply.value();
        }
    }
}

void DBusSleepInhibitor::Release() {
    if (!hold_) return;
    if (hold_->cookie != 0) {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (session.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                "org.freedesktop.ScreenSaver", "UnInhibit");
            call << hold_->cookie;
            // Sent without waiting for an answer, so releasing doesn't hold up the caller.
            session.call(call, QDBus::NoBlock);
        }
    }
    hold_.reset();  // closes logind's descriptor, which ends its lock
}

}  // namespace platform
