// One running copy per user. The first copy holds a lock file and listens on
// a local socket; a second start finds the lock taken, asks the first copy to
// raise its main window, and ends without showing anything.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` is the guard's name ("Marrowick"); the user id is added to it.
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy, which then listens for later starts.
    bool TryBecomeFirst();
    // A later copy: asks the first to raise its window. True when it answered.
    bool AskFirstToRaise();

    QString ServerName() const { return serverName_; }

signals:
    // A later start asked for the main window.
    void RaiseRequested();

private:
    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};
