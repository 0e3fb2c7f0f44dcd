#include "platform/filemanager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace platform {
namespace {

// How long xdg-open may take to tell whether a program took the folder. One
// still busy by then has started a program that keeps it in the foreground,
// so the folder is being shown.
constexpr int kOpenerVerdictMs = 4000;

// A file manager on the session bus shows `items` (org.freedesktop.FileManager1
// ShowFolders or ShowItems) and answers; false when none answers.
bool AskFileManager(const char* method, const QUrl& item) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", method);
    call << QStringList{item.toString()} << QString();
    return session.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
}

// xdg-open's exit status says whether a program took the folder (0) or none
// was found or it failed; merely starting it, as QDesktopServices does,
// says nothing.
bool RunOpener(const QUrl& folder) {
    auto* opener = new QProcess;
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->start(QStringLiteral("xdg-open"), {folder.toString()});
    if (!opener->waitForStarted(kOpenerVerdictMs)) {
        delete opener;
        return false;
    }
    if (!opener->waitForFinished(kOpenerVerdictMs)) {
        // Left to end on its own; the object goes with it.
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        return true;
    }
    const bool shown = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
    delete opener;
    return shown;
}

}  // namespace

bool DesktopFileManager::OpenFolder(const std::string& path) {
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(path));
    return AskFileManager("ShowFolders", folder) || RunOpener(folder);
}

bool DesktopFileManager::RevealFile(const std::string& path) {
    const QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    if (AskFileManager("ShowItems", QUrl::fromLocalFile(file))) return true;
    return OpenFolder(QFileInfo(file).absolutePath().toStdString());
}

}  // namespace platform
