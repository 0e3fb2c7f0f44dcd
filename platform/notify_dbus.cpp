/*
 * Sends a batch's result to the desktop as a notification and opens the output folder when its
 * action is chosen. BatchEnded sends without waiting; the reply brings the notification's id,
 * under which the folder is kept. ActionInvoked looks the folder up by that id, and
 * NotificationClosed drops it.
 */
#include "platform/notify_dbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "platform/filemanager.h"

namespace platform {

namespace {
const QString kService = "org.freedesktop.Notifications";
const QString kPath = "/org/freedesktop/Notifications";
const QString kInterface = "org.freedesktop.Notifications";
const QString kOpenAction = "open-folder";
}  // namespace

DBusNotifier::DBusNotifier(IFileManager& files, QObject* parent) : QObject(parent), files_(files) {}

DBusNotifier::~DBusNotifier() = default;

void DBusNotifier::BatchEnded(int converted, int failed, const std::string& folder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribed once, on the first batch that finds a bus, and before the Notify call goes out.
    if (!connected_) {
        connected_ = true;
        bus.connect(kService, kPath, kInterface, "ActionInvoked", this,
                    SLOT(ActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, "NotificationClosed", this,
                    SLOT(NotificationClosed(uint, uint)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    const QStringList actions = {kOpenAction, "Open Folder"};
    call << QString("Qovinta") << uint(0) << QString("qovinta") << QString("Conversion finished")
         << QString::fromStdString(BatchEndText(converted, failed)) << actions << QVariantMap()
         << int(-1);
    // No service, or one that is slow: the answer comes later or never, and
    // the window does not wait for it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* w) {
                // An error reply, as when no service runs, stores nothing. The lambda holds its
                // own copy of the folder, so overlapping batches keep theirs apart.
                QDBusPendingReply<uint> reply = *w;
                if (reply.isValid()) folders_[reply.value()] = folder;
                w->deleteLater();
            });
}

void DBusNotifier::ActionInvoked(uint id, const QString& action) {
    auto found = folders_.find(id);
    // Signals can concern other programs' notifications, so an id without an entry is ignored.
    if (found == folders_.end() || action != kOpenAction) return;
    files_.OpenFolder(found->second);
}

void DBusNotifier::NotificationClosed(uint id, uint) { folders_.erase(id); }

}  // namespace platform
