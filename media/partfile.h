// The temporaries an output is written to before it is renamed into place:
// "<output name>.qvpart<pid>-<serial>" beside the output. The pid names the
// writing process, so a later batch can tell the leftovers of a process that
// died (killed, power cut) from the files of one that still writes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace media {

// The longest file name (not path) the file systems we write to take, in bytes.
constexpr size_t kFileNameMax = 255;

// The temporary of `path` for process `pid`; its name is cut (on a UTF-8
// character boundary) so that it stays within the file system's 255 bytes.
std::string PartFilePath(const std::string& path, long pid, unsigned serial);

// The writing process of a temporary's file name, or -1 when the name is
// none of ours.
long PartFileOwner(const std::string& fileName);

// Whether process `pid` still runs (also when it belongs to someone else).
bool ProcessRuns(long pid);

// Removes the temporaries in `folder` (not below it) whose process no longer
// runs, and returns their paths. `runs` stands in for ProcessRuns in tests.
std::vector<std::string> RemoveStalePartFiles(const std::string& folder,
                                              const std::function<bool(long)>& runs = ProcessRuns);

// `name` cut to at most `maxBytes` bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& name, size_t maxBytes);

}  // namespace media
