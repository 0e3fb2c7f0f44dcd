/*
 * Decides from file metadata whether a path can be read as a source and words the reason when it
 * cannot. KindOfPath sorts the path into a PathKind, and the other functions turn that kind into
 * text, with an empty string meaning no objection. For a folder, DiscSourceProblem also checks the
 * disc files inside it. None of the checked files is opened; only folders are, to list them.
 */
#include "dvddec/sourcecheck.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace dvddec {
namespace {

bool DiscFileName(const char* name) {
    const size_t n = std::strlen(name);
    // Rejects a bare ".IFO" and keeps name + n - 4 inside the string.
    if (n <= 4) return false;
    for (const char* ext : {".IFO", ".BUP", ".VOB"})
        if (strcasecmp(name + n - 4, ext) == 0) return true;
    return false;
}

// The first disc file in `folder` that is not a regular file, said so.
std::string FolderFilesProblem(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be listed counts as no problem, since the VIDEO_TS folders tried by
    // DiscSourceProblem need not exist.
    if (!dir) return {};
    std::string problem;
    while (const dirent* entry = readdir(dir)) {
        if (!DiscFileName(entry->d_name)) continue;
        // With folderOk false, even a folder named like a disc file is reported.
        problem = SourceProblem(folder + "/" + entry->d_name, false);
        if (!problem.empty()) {
            problem = std::string(entry->d_name) + " " + problem;
            // Leaves the loop rather than the function, so that closedir still runs.
            break;
        }
    }
    closedir(dir);
    return problem;
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file is Readable.
    if (stat(path.c_str(), &st) != 0) {
        // Returns before lstat can overwrite errno, which SourceProblem reads afterwards.
        if (errno != ENOENT) return PathKind::Inaccessible;
        struct stat link {};
        return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? PathKind::DanglingLink
                                                                        : PathKind::Missing;
    }
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return PathKind::Readable;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    if (S_ISFIFO(st.st_mode)) return PathKind::Fifo;
    if (S_ISSOCK(st.st_mode)) return PathKind::Socket;
    if (S_ISCHR(st.st_mode)) return PathKind::CharDevice;
    return PathKind::OtherKind;
}

std::string PathKindText(PathKind kind) {
    switch (kind) {
        case PathKind::Readable:
        case PathKind::Folder:
            return {};
        case PathKind::Missing:
            return "does not exist";
        case PathKind::DanglingLink:
            return "is a symbolic link to something that does not exist";
        case PathKind::Fifo:
            return "is a FIFO, not a file";
        case PathKind::Socket:
            return "is a socket, not a file";
        case PathKind::CharDevice:
            return "is a character device, not a file";
        case PathKind::OtherKind:
            return "is not a file";
        case PathKind::Inaccessible:
            break;
    }
    return "cannot be reached";
}

std::string SourceProblem(const std::string& path, bool folderOk) {
    const PathKind kind = KindOfPath(path);
    if (kind == PathKind::Folder) return folderOk ? std::string() : "is a folder, not a file";
    if (kind == PathKind::Inaccessible) {
        // Still the errno of the failed stat in KindOfPath; saved before building the string can
        // change it.
        const int error = errno;
        return std::string("cannot be reached: ") + std::strerror(error);
    }
    return PathKindText(kind);
}

std::string SpecialFileProblem(const std::string& path) {
    const PathKind kind = KindOfPath(path);
    return kind == PathKind::Fifo || kind == PathKind::Socket || kind == PathKind::CharDevice ||
                   kind == PathKind::OtherKind
               ? PathKindText(kind)
               : std::string();
}

std::string DiscSourceProblem(const std::string& path) {
    std::string problem = SourceProblem(path, true);
    // Drives and images end here with an empty answer.
    if (!problem.empty() || KindOfPath(path) != PathKind::Folder) return problem;
    problem = FolderFilesProblem(path);
    if (problem.empty()) problem = FolderFilesProblem(path + "/VIDEO_TS");
    if (problem.empty()) problem = FolderFilesProblem(path + "/video_ts");
    return problem;
}

}  // namespace dvddec
