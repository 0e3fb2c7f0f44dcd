#include "media/partfile.h"

#include <signal.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace media {

namespace {

constexpr const char* kTag = ".qvpart";

bool AllDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string CutUtf8(const std::string& name, size_t maxBytes) {
    if (name.size() <= maxBytes) return name;
    size_t end = maxBytes;
    // Continuation bytes are 10xxxxxx: step back to the start of a character.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::string PartFilePath(const std::string& path, long pid, unsigned serial) {
    const fs::path p(path);
    const std::string tag = kTag + std::to_string(pid) + "-" + std::to_string(serial);
    const std::string name = p.filename().string();
    const std::string cut =
        CutUtf8(name, kFileNameMax > tag.size() ? kFileNameMax - tag.size() : 0);
    return (p.parent_path() / (cut + tag)).string();
}

long PartFileOwner(const std::string& fileName) {
    const size_t at = fileName.rfind(kTag);
    if (at == std::string::npos) return -1;
    const std::string rest = fileName.substr(at + std::char_traits<char>::length(kTag));
    const size_t dash = rest.find('-');
    if (dash == std::string::npos) return -1;
    const std::string pid = rest.substr(0, dash);
    if (!AllDigits(pid) || !AllDigits(rest.substr(dash + 1)) || pid.size() > 9) return -1;
    const long owner = std::stol(pid);
    return owner > 0 ? owner : -1;
}

bool ProcessRuns(long pid) {
    if (pid <= 0) return false;
    // EPERM: it runs, under another user.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::vector<std::string> RemoveStalePartFiles(const std::string& folder,
                                              const std::function<bool(long)>& runs) {
    std::vector<std::string> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long owner = PartFileOwner(it->path().filename().string());
        if (owner < 0 || runs(owner)) continue;
        std::error_code statError;
        if (!it->is_regular_file(statError)) continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) removed.push_back(it->path().string());
    }
    return removed;
}

}  // namespace media
