// One running copy per user. The first copy holds a lock file and listens on
// a local socket; a second start finds the lock taken, hands its files (if
// any) to the first copy, asks it to raise its window, and ends without
// showing anything.
//
// The lock is taken before anything else of the program exists, so a second
// start never builds a window or starts a thread; it needs only a
// QCoreApplication to talk over the socket.
//
// The lock file lives in the temporary folder; the socket is an abstract one
// (no file, so no length limit of a socket path however long the temporary
// folder's name, and nothing left behind by a crash), named from the guard's
// name, the user id and the temporary folder, so the pair stays one identity.
// An abstract socket has no file permissions: each side checks that the
// other runs as the same user and hangs up on anyone else.
//
// The socket carries lines: "raise", then "file <percent-encoded path>" per
// file, then "end". The first copy reads at most kMaxMessage bytes per call
// and acts only on a message that arrived whole, so a later start that could
// not finish knows that nothing of its message was taken.
#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessage = 4 * 1024 * 1024;
    // How long a later start keeps trying to reach the first copy: long
    // enough for a first copy still starting on a loaded machine.
    static constexpr std::chrono::milliseconds kHandOverWait{20000};

    enum class THandOver {
        Delivered,  // the first copy has the message
        TookOver,   // there was no first copy any more: this one holds the lock now
        NoAnswer    // the first copy could not be reached; nothing was taken
    };

    // `name` is the guard's name ("Marrowick"); the user id is added to it.
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock; true for the first copy. Needs no application object.
    bool TryLock();
    // The first copy listens for later starts (needs the application object).
    // False when the socket could not be made: still the only copy, it just
    // cannot be called.
    bool Listen();
    // Stops listening; the lock stays until this object goes.
    void Close();
    // TryLock() and, when it succeeded, Listen().
    bool TryBecomeFirst();
    // A later copy: hands `files` (absolute paths) to the first and asks it to
    // raise its window. While the first copy does not listen yet (it is still
    // starting) it tries again, for at most `wait` in all. When the lock
    // comes free meanwhile, this copy takes it and becomes the first.
    THandOver HandOver(const QStringList& files, std::chrono::milliseconds wait = kHandOverWait);
    // HandOver without taking the lock: true when the first copy took it.
    bool AskFirstToRaise(const QStringList& files = {},
                         std::chrono::milliseconds wait = kHandOverWait);

    QString ServerName() const { return serverName_; }

signals:
    // A later start asked for the main window.
    void RaiseRequested();
    // A later start was given these files on its command line.
    void FilesRequested(const QStringList& files);

private:
    void ReadMessage(class QLocalSocket* socket, bool finished);
    THandOver Deliver(const QStringList& files, std::chrono::milliseconds wait, bool mayTakeLock);

    QString lockName_;
    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

// The files named on the program's command line, as absolute paths, in
// order. Options (words starting with '-') and the values of Qt's own options
// are passed over; after "--" every word is a file; "file:" URLs are taken as
// their local path. `arguments` includes the program name first.
QStringList FilesFromArguments(const QStringList& arguments);

// What a later start says when its files could not be handed over: the
// files, one a line, so nothing is lost without a word.
QString UndeliveredText(const QStringList& files);

// True when the socket's other end runs as this user.
bool PeerIsThisUser(qintptr socketDescriptor);
