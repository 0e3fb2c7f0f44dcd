// The uninstall list, Uninstall.txt: the header line "Qovinta Uninstall",
// then one entry per line, processed from top to bottom:
//   "<SDIR>" + folder   remove the folder, then its parents while they are empty
//   "<DIR>" + folder    remove this one folder (when empty)
//   anything else       the full path of a file to delete
// A line is a "<SDIR>" entry when it holds that tag anywhere, else a "<DIR>"
// entry when it holds that one; the tag is cut from the start of the line, so
// a tag elsewhere leaves no usable path and the entry is marked invalid.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uninstall {

inline constexpr std::string_view kListHeader = "Qovinta Uninstall";
inline constexpr std::string_view kListName = "Uninstall.txt";
// A list longer than this is no list the install wrote.
inline constexpr size_t kMaxListBytes = 16 * 1024 * 1024;

struct TListEntry {
    enum class Kind { File, Folder, FolderUpwards, Invalid };
    Kind kind = Kind::Invalid;
    std::string path;  // without its tag
};

// The entries of a list's text, or nothing when the first line is not the
// header (an empty text included). Lines end with "\n" or "\r\n"; a last
// line break adds no entry.
std::optional<std::vector<TListEntry>> ParseUninstallList(std::string_view text);

// Reads and parses `file`; nothing when it cannot be read, is larger than
// kMaxListBytes or has the wrong header.
std::optional<std::vector<TListEntry>> ReadUninstallList(const std::string& file);

// Whether `path` names `folder` itself or something below it, judged on the
// text alone: both absolute, "." and ".." resolved, no symbolic links
// followed. `folder` may end with '/'.
bool LexicallyInside(std::string_view folder, std::string_view path, bool allowSelf);

}  // namespace uninstall
