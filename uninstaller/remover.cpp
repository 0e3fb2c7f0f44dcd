#include "uninstaller/remover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLockFile>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace uninstall {

namespace {

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The program a process runs, "" when it cannot be read.
std::string ExecutableOf(long pid) {
    std::error_code ec;
    std::string exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
    if (ec) return {};
    // A program deleted while running still shows its old name.
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted))
        exe.resize(exe.size() - kDeleted.size());
    return exe;
}

}  // namespace

TRemover::TRemover(std::string programDir, std::string dataHome)
    : programDir_(WithSlash(fs::path(programDir).lexically_normal().string())),
      resolvedDir_(WithSlash(Resolved(programDir_))),
      dataHome_(std::move(dataHome)) {}

std::string TRemover::Resolved(const std::string& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return {};
    return resolved.string();
}

bool TRemover::InsideResolved(const std::string& path, bool allowSelf) const {
    const std::string resolved = Resolved(path);
    return !resolved.empty() && LexicallyInside(resolvedDir_, resolved, allowSelf);
}

bool TRemover::Allowed(const TListEntry& entry) const {
    using Kind = TListEntry::Kind;
    if (entry.kind == Kind::Invalid) return false;
    const bool folder = entry.kind != Kind::File;
    const std::string path = WithoutSlash(fs::path(entry.path).lexically_normal().string());
    if (!LexicallyInside(programDir_, path, folder)) return false;
    // Following every link, it must stay inside; and the folders on the way
    // must too, since a link is deleted itself and never followed.
    if (!InsideResolved(path, folder)) return false;
    if (path == WithoutSlash(programDir_)) return true;
    return InsideResolved(fs::path(path).parent_path().string(), true);
}

bool TRemover::Remove(const TListEntry& entry) {
    if (!Allowed(entry)) return false;
    const std::string path = WithoutSlash(fs::path(entry.path).lexically_normal().string());
    switch (entry.kind) {
        case TListEntry::Kind::File:
            RemoveFile(path);
            break;
        case TListEntry::Kind::Folder:
            ::rmdir(path.c_str());
            break;
        case TListEntry::Kind::FolderUpwards:
            RemoveFoldersUpwards(path);
            break;
        case TListEntry::Kind::Invalid:
            break;
    }
    return true;
}

// Emptied first, then deleted; only a plain file with no other name is
// emptied, so no data reachable by another path is lost.
void TRemover::RemoveFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) return;
    if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    ::unlink(path.c_str());
}

void TRemover::RemoveFoldersUpwards(const std::string& start) {
    // Never above the program folder's parent, the install prefix's parent.
    const std::string top =
        WithoutSlash(fs::path(WithoutSlash(programDir_)).parent_path().string());
    std::string path = start;
    while (LexicallyInside(top, path, true)) {
        ::rmdir(path.c_str());
        if (path == top) break;
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) break;
        path.resize(slash);
    }
}

std::string TRemover::DesktopEntryPath() const {
    return WithSlash(dataHome_) + "applications/" + kDesktopEntryName;
}

bool TRemover::RemoveDesktopEntry() {
    if (dataHome_.empty()) return false;
    const std::string entry = DesktopEntryPath();
    // Another copy installed elsewhere keeps its entry.
    std::ifstream in(entry);
    if (!in) return false;
    const std::string ours = "TryExec=" + programDir_ + "Brenlowe";
    bool mine = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == ours) mine = true;
    }
    in.close();
    if (!mine) return false;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::unlink(entry.c_str()) != 0) return false;
    const std::string icons = WithSlash(dataHome_) + "icons/hicolor/";
    for (const char* size : kIconSizes) {
        const std::string apps = icons + size + "/apps/";
        const std::string icon = apps + kIconName + ".png";
        if (::lstat(icon.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(icon.c_str());
        // The theme folders the install made, when nothing else is in them.
        ::rmdir(apps.c_str());
        ::rmdir((icons + size).c_str());
    }
    ::rmdir(icons.c_str());
    ::rmdir((WithSlash(dataHome_) + "icons").c_str());
    ::rmdir((WithSlash(dataHome_) + "applications").c_str());
    return true;
}

bool ConverterRunning(const std::string& programDir) {
    std::error_code resolveError;
    const std::string dir = WithSlash(fs::weakly_canonical(programDir, resolveError).string());
    auto fromHere = [&](long pid) {
        const std::string exe = ExecutableOf(pid);
        return !exe.empty() && fs::path(exe).parent_path().string() + "/" == dir &&
               fs::path(exe).filename() == "Brenlowe";
    };
    // The converter's lock, as its single-instance guard names it.
    QLockFile lock(QDir::temp().filePath("Marrowick-" + QString::number(::getuid()) + ".lock"));
    qint64 pid = 0;
    if (lock.getLockInfo(&pid, nullptr, nullptr) && pid > 0 && fromHere(pid)) return true;
    // A copy started with another temporary folder holds another lock.
    std::error_code ec;
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fromHere(std::stol(name))) return true;
    }
    return false;
}

}  // namespace uninstall
