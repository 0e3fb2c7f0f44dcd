// The notification at the end of a batch through the desktop's notification
// service.
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <string>

#include "platform/notify.h"

namespace platform {

class IFileManager;

// org.freedesktop.Notifications on the session bus; silent when there is no
// bus or no notification service. The action opens the folder through
// `files`, which outlives this. UI thread only.
class DBusNotifier : public QObject, public INotifier {
    Q_OBJECT
public:
    explicit DBusNotifier(IFileManager& files, QObject* parent = nullptr);
    ~DBusNotifier() override;
    void BatchEnded(int converted, int failed, const std::string& folder) override;

private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    IFileManager& files_;
    bool connected_ = false;
    std::map<uint, std::string> folders_;  // the folder of each shown notification
};

}  // namespace platform
