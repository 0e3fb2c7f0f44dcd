// One running copy per user. The first copy holds a lock file and listens on
// a local socket; a second start finds the lock taken, hands its files (if
// any) to the first copy, asks it to raise its main window, and ends without
// showing anything.
//
// The lock is taken before anything else of the program exists, so a second
// start never builds a window or starts a thread; it needs only a
// QCoreApplication to talk over the socket.
//
// The socket carries lines: "raise", then "file <percent-encoded path>" per
// file, then "end". The first copy reads at most kMaxMessage bytes per call.
#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessage = 4 * 1024 * 1024;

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
    // raise its window. True when the first copy took the message. Waits at
    // most a few seconds in all, however busy the first copy is.
    bool AskFirstToRaise(const QStringList& files = {});

    QString ServerName() const { return serverName_; }

signals:
    // A later start asked for the main window.
    void RaiseRequested();
    // A later start was given these files on its command line.
    void FilesRequested(const QStringList& files);

private:
    void ReadMessage(class QLocalSocket* socket, bool finished);

    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

// The files named on the program's command line, as absolute paths, in
// order. Options (words starting with '-') and the values of Qt's own options
// are passed over; after "--" every word is a file; "file:" URLs are taken as
// their local path. `arguments` includes the program name first.
QStringList FilesFromArguments(const QStringList& arguments);
