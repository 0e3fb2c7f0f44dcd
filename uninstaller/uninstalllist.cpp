/*
 * Turns the text of the uninstall list into entries and decides by text alone whether one path
 * lies inside another. ReadUninstallList loads the file up to a size limit and hands it to
 * ParseUninstallList, which checks the header and converts the remaining lines one by one. An
 * unreadable file or a wrong header rejects the whole list, while a bad line only becomes an
 * Invalid entry in its place.
 */
#include "uninstaller/uninstalllist.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace uninstall {

namespace {

constexpr std::string_view kTreeTag = "<SDIR>";
constexpr std::string_view kFolderTag = "<DIR>";

TListEntry EntryOf(std::string_view line) {
    TListEntry entry;
    const bool tree = line.find(kTreeTag) != std::string_view::npos;
    const bool folder = !tree && line.find(kFolderTag) != std::string_view::npos;
    if (tree || folder) {
        const std::string_view tag = tree ? kTreeTag : kFolderTag;
        // "<DIR>/opt/q" gives a Folder with path "/opt/q", while "/opt/<DIR>" returns here with
        // the default kind, Invalid.
        if (line.substr(0, tag.size()) != tag) return entry;  // the tag must lead
        entry.kind = tree ? TListEntry::Kind::FolderUpwards : TListEntry::Kind::Folder;
        entry.path = std::string(line.substr(tag.size()));
    } else {
        entry.kind = TListEntry::Kind::File;
        entry.path = std::string(line);
    }
    // A path the system cannot take: nothing to remove.
    if (entry.path.empty() || entry.path.find('\0') != std::string::npos)
        entry.kind = TListEntry::Kind::Invalid;
    return entry;
}

}  // namespace

std::optional<std::vector<TListEntry>> ParseUninstallList(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // For "a\nb\n" start ends up equal to the size, so no third line appears. An empty line in
        // the middle is kept and becomes an Invalid entry.
        start = end + 1;
    }
    if (lines.empty() || lines.front() != kListHeader) return std::nullopt;
    std::vector<TListEntry> entries;
    entries.reserve(lines.size() - 1);
    for (size_t n = 1; n < lines.size(); ++n) entries.push_back(EntryOf(lines[n]));
    return entries;
}

std::optional<std::vector<TListEntry>> ReadUninstallList(const std::string& file) {
    std::error_code ec;
    // Folders, pipes and devices are refused before opening; opening a pipe could block.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[65536];
    // The last, partly filled read sets the fail state but still delivers bytes, so gcount() must
    // be tested too or the end of the file would be lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxListBytes) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return ParseUninstallList(text);
}

bool LexicallyInside(std::string_view folder, std::string_view path, bool allowSelf) {
    namespace fs = std::filesystem;
    if (folder.empty() || path.empty() || folder.front() != '/' || path.front() != '/')
        return false;
    // Whole path elements are compared, not characters, so "/opt/qv" is not inside "/opt/q".
    // Normalizing first turns "/opt/q/../x" into "/opt/x", which then differs at the second name.
    const fs::path base = fs::path(folder).lexically_normal();
    const fs::path target = fs::path(path).lexically_normal();
    // A trailing '/' leaves an empty last element; it names no folder.
    auto endOf = [](const fs::path& p) {
        auto end = p.end();
        if (p.begin() != end && std::prev(end)->empty()) --end;
        return end;
    };
    auto b = base.begin(), t = target.begin();
    const auto baseEnd = endOf(base), targetEnd = endOf(target);
    for (; b != baseEnd; ++b, ++t)
        if (t == targetEnd || *t != *b) return false;
    if (t == targetEnd) return allowSelf;
    return true;
}

}  // namespace uninstall
