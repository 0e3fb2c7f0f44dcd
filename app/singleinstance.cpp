#include "app/singleinstance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>

namespace {
// Per-connection state of the first copy: what has arrived so far.
constexpr char kBufferProperty[] = "qv_message";

// The socket's name: the lock's (guard and user), and a short mark of the
// temporary folder that holds it.
QString ServerNameFor(const QString& lockName) {
    const QByteArray folder = QDir::tempPath().toUtf8();
    const QByteArray mark =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16);
    return lockName + "-" + QString::fromLatin1(mark);
}
}  // namespace

bool PeerIsThisUser(qintptr socketDescriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (socketDescriptor < 0 ||
        getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == getuid();
}

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent),
      lockName_(name + "-" + QString::number(getuid())),
      serverName_(ServerNameFor(lockName_)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::TryLock() {
    lock_ = std::make_unique<QLockFile>(QDir::temp().filePath(lockName_ + ".lock"));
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
    server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server_->listen(serverName_)) {
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            if (!PeerIsThisUser(socket->socketDescriptor())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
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
// was read: the message is acted on once its "end" is in, whenever the line
// closes; a message without its end counts for nothing.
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
    const bool ended = buffer.endsWith("\nend\n");
    if (!ended) {
        // A caller that hung up before its "end" is told it failed: none
        // of its message counts.
        if (finished)
            socket->setProperty("qv_done", true);
        else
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

bool SingleInstance::AskFirstToRaise(const QStringList& files, std::chrono::milliseconds wait) {
    return Deliver(files, wait, false) == THandOver::Delivered;
}

SingleInstance::THandOver SingleInstance::HandOver(const QStringList& files,
                                                   std::chrono::milliseconds wait) {
    return Deliver(files, wait, true);
}

SingleInstance::THandOver SingleInstance::Deliver(const QStringList& files,
                                                  std::chrono::milliseconds wait,
                                                  bool mayTakeLock) {
    QByteArray message = "raise\n";
    for (const QString& file : files) message += "file " + file.toUtf8().toPercentEncoding() + "\n";
    message += "end\n";
    if (message.size() > kMaxMessage) return THandOver::NoAnswer;

    const QDeadlineTimer deadline(wait);
    auto remaining = [&deadline] {
        return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
    };
    // A first copy still starting holds the lock but does not listen yet:
    // try again until it does, or until it has gone and the lock is free.
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    for (;;) {
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(std::min(remaining(), 1000))) break;
        socket.abort();
        if (mayTakeLock && TryLock()) return THandOver::TookOver;
        if (deadline.hasExpired()) return THandOver::NoAnswer;
        QThread::msleep(100);
    }
    // Someone else's socket under our name gets nothing.
    if (!PeerIsThisUser(socket.socketDescriptor())) return THandOver::NoAnswer;
    // A busy first copy still accepts: the system queues the connection and
    // holds the bytes until its event loop reads them.
    socket.write(message);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        if (!socket.waitForBytesWritten(std::max(remaining(), 1))) break;
    if (socket.bytesToWrite() > 0) {
        socket.abort();  // an unfinished message is dropped whole by the first copy
        return THandOver::NoAnswer;
    }
    // The first copy hangs up once it has read everything; not waiting long
    // for that keeps a second start short when the first is slow.
    if (socket.state() == QLocalSocket::ConnectedState) socket.waitForDisconnected(500);
    return THandOver::Delivered;
}

QString UndeliveredText(const QStringList& files) {
    QString text =
        QCoreApplication::translate("SingleInstance", "Qovinta is running but did not answer.");
    if (!files.isEmpty())
        text += QCoreApplication::translate("SingleInstance", " These files were not opened:\n") +
                files.join('\n');
    return text;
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
