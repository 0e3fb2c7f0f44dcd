// What a source path is, before anything opens it. A FIFO, a socket or a
// character device would block an open (or a read) for ever, so only
// regular files, block devices (optical drives) and folders are read; and a
// missing file, a folder and a link to nothing each get their own words.
#pragma once

#include <string>

namespace dvddec {

enum class PathKind {
    Readable,  // a regular file or a block device
    Folder,
    Missing,
    DanglingLink,  // a symbolic link to something that does not exist
    Fifo,
    Socket,
    CharDevice,
    OtherKind,
    Inaccessible,  // the system refused to say (permissions, a path too long, ...)
};

PathKind KindOfPath(const std::string& path);

// "does not exist", "is a FIFO, not a file", ...; empty for Readable and Folder.
std::string PathKindText(PathKind kind);

// Why `path` cannot be read as a source, or empty when it is a regular file,
// a block device or, with `folderOk`, a folder.
std::string SourceProblem(const std::string& path, bool folderOk);

// Only what would block: empty unless `path` exists and is a FIFO, a
// socket or a character device.
std::string SpecialFileProblem(const std::string& path);

// The same for a disc (a drive, an image or a folder); for a folder also
// each of its disc files (VIDEO_TS.IFO, ...), in it or in its VIDEO_TS:
// "VIDEO_TS.IFO is a FIFO, not a file".
std::string DiscSourceProblem(const std::string& path);

}  // namespace dvddec
