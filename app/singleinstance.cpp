#include "app/singleinstance.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QUrl>

namespace {
// Per-connection state of the first copy: what has arrived so far.
constexpr char kBufferProperty[] = "qv_message";
}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), serverName_(name + "-" + QString::number(getuid())) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::TryLock() {
    lock_ = std::make_unique<QLockFile>(QDir::temp().filePath(serverName_ + ".lock"));
    lock_->setStaleLockTime(0);  // a crashed copy's lock is found stale by its dead process id
    if (!lock_->tryLock(100)) {
        lock_.reset();
        return false;
    }
    return true;
}

bool SingleInstance::Listen() {
    if (!lock_ || server_) return server_ && server_->isListening();
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName_);  // a socket left by a crashed copy
    if (!server_->listen(serverName_)) return false;
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this,
                    [this, socket] { ReadMessage(socket, false); });
            connect(socket, &QLocalSocket::disconnected, this,
                    [this, socket] { ReadMessage(socket, true); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

void SingleInstance::Close() { server_.reset(); }

bool SingleInstance::TryBecomeFirst() {
    if (!TryLock()) return false;
    Listen();
    return true;
}

// Lines may arrive in pieces and the caller may hang up before everything
// was read: the message is acted on at "end" or when the line closes.
void SingleInstance::ReadMessage(QLocalSocket* socket, bool finished) {
    if (socket->property("qv_done").toBool()) return;
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    buffer += socket->readAll();
    if (buffer.size() > kMaxMessage) {
        socket->setProperty("qv_done", true);
        socket->abort();
        return;
    }
    const qsizetype lastBreak = buffer.lastIndexOf('\n');
    const bool ended = buffer.endsWith("\nend\n") || finished;
    if (!ended) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    socket->setProperty("qv_done", true);
    bool raise = false;
    QStringList files;
    for (const QByteArray& line : buffer.left(lastBreak + 1).split('\n')) {
        if (line == "raise") {
            raise = true;
        } else if (line.startsWith("file ")) {
            const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
            if (!path.isEmpty()) files.append(path);
        }
    }
    if (!finished) socket->disconnectFromServer();
    if (raise) emit RaiseRequested();
    if (!files.isEmpty()) emit FilesRequested(files);
}

bool SingleInstance::AskFirstToRaise(const QStringList& files) {
    QByteArray message = "raise\n";
    for (const QString& file : files) message += "file " + file.toUtf8().toPercentEncoding() + "\n";
    message += "end\n";
    if (message.size() > kMaxMessage) return false;

    // A busy first copy still accepts: the system queues the connection and
    // holds the bytes until its event loop reads them.
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(1000)) return false;
    socket.write(message);
    QDeadlineTimer deadline(3000);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) break;
    const bool sent = socket.bytesToWrite() == 0;
    // The first copy hangs up once it has read everything; not waiting long
    // for that keeps a second start short when the first is slow.
    if (sent && socket.state() == QLocalSocket::ConnectedState) socket.waitForDisconnected(500);
    return sent;
}

QStringList FilesFromArguments(const QStringList& arguments) {
    // Qt's own options that take a value (QGuiApplication's list).
    static const QStringList kValueOptions = {"-platform",
                                              "-platformpluginpath",
                                              "-platformtheme",
                                              "-plugin",
                                              "-qwindowgeometry",
                                              "-geometry",
                                              "-qwindowicon",
                                              "-icon",
                                              "-qwindowtitle",
                                              "-title",
                                              "-display",
                                              "-style",
                                              "-stylesheet",
                                              "-session",
                                              "-name"};
    QStringList files;
    bool onlyFiles = false;
    for (qsizetype n = 1; n < arguments.size(); ++n) {
        QString word = arguments[n];
        if (!onlyFiles && word == "--") {
            onlyFiles = true;
            continue;
        }
        if (!onlyFiles && word.startsWith('-')) {
            QString option = word.startsWith("--") ? word.mid(1) : word;
            if (kValueOptions.contains(option) && !option.contains('=')) ++n;
            continue;
        }
        if (word.isEmpty()) continue;
        if (word.startsWith("file:")) {
            const QUrl url(word);
            if (!url.isLocalFile()) continue;
            word = url.toLocalFile();
        } else if (word.contains("://") && !QUrl(word).scheme().isEmpty()) {
            continue;  // a web address: nothing to add
        }
        files.append(QFileInfo(word).absoluteFilePath());
    }
    return files;
}
