#include "app/singleinstance.h"

#include <QDir>
#include <QLocalSocket>
#include <unistd.h>

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), serverName_(name + "-" + QString::number(getuid())) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::TryBecomeFirst() {
    lock_ = std::make_unique<QLockFile>(QDir::temp().filePath(serverName_ + ".lock"));
    lock_->setStaleLockTime(0);  // a crashed copy's lock is found stale by its dead process id
    if (!lock_->tryLock(100)) {
        lock_.reset();
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName_);  // a socket left by a crashed copy
    if (!server_->listen(serverName_)) return true;  // still the only copy; it just can't be called
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith("raise")) emit RaiseRequested();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

bool SingleInstance::AskFirstToRaise() {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(1000)) return false;
    socket.write("raise\n");
    bool sent = socket.waitForBytesWritten(1000);
    socket.waitForDisconnected(1000);
    return sent;
}
