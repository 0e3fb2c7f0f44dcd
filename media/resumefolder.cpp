/*
 * Keeps a half-finished segmented output in a folder beside it, so that a later run can go on with
 * the spans already made. A ResumeFolder finds or makes that folder, holds its lock file for as
 * long as it lives, and records the plan of spans in a manifest. Going on requires the stored
 * manifest to match the new plan exactly; otherwise the folder is cleared and started again.
 * Complete removes the folder, while mere destruction only frees the lock and leaves the files for
 * the next run. The free functions build and parse the folder names and manifest text, and clear
 * out folders that no run will need.
 */
#include "media/resumefolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "media/partfile.h"  // CutUtf8, kFileNameMax

namespace media {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderTag = ".qvresume-";
// Keys are exactly this many lower-case hex digits. HashHex pads to this width, and the folder
// name and manifest parsers refuse other lengths.
constexpr size_t kKeyDigits = 16;
constexpr const char* kManifestHead = "qovinta-resume 1";
// A folder without a manifest this young is still being made.
constexpr std::time_t kMakingSeconds = 3600;

// The tag takes 10 bytes and the key 16, so at most 229 bytes of the output's name stay. Two long
// names can therefore share a prefix, and only the manifest's output line tells them apart.
std::string FolderPrefix(const std::string& outputName) {
    const size_t fixed = std::strlen(kFolderTag) + kKeyDigits;
    return CutUtf8(outputName, kFileNameMax - fixed) + kFolderTag;
}

bool SyncPath(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// The manifest, whole or not at all: a temporary flushed and renamed.
void WriteManifest(const std::string& folder, const ResumeManifest& manifest) {
    const std::string text = ManifestText(manifest);
    const std::string temp = folder + "/manifest.new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        // A short write counts as a failure too; there is no loop to write the rest.
        ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
        // close comes first in the expression so that the descriptor is closed even when the write
        // failed.
        ok = close(fd) == 0 && ok;
    }
    ok = ok && rename(temp.c_str(), (folder + "/manifest").c_str()) == 0;
    if (!ok) {
        const std::string why = std::strerror(errno);
        unlink(temp.c_str());
        throw std::runtime_error("cannot write the manifest of '" + folder + "': " + why);
    }
    // Flushes the folder's entry for the rename; the result is ignored because the manifest is
    // already in place.
    SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

// A file that cannot be opened reads as empty text, which ReadManifest refuses at its first line,
// so callers need no separate check for a missing manifest.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lock of a folder, taken; -1 when another run holds it (or it cannot
// be opened).
int TakeLock(const std::string& folder, bool create) {
    const std::string path = folder + "/lock";
    // O_CLOEXEC matters here: a flock lasts until the last descriptor of the open file is closed,
    // so a child program that inherited it would keep the folder locked after this run ended.
    const int fd = open(path.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether a run holds the folder now.
bool Held(const std::string& folder) {
    const int fd = open((folder + "/lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Tests by trying to take the lock; if that succeeds, the close below gives it back. Only
    // EWOULDBLOCK means another holder, and a folder with no lock file counts as not held.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

std::time_t ChangedAt(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

}  // namespace

// Keeps a value on one manifest line. The percent sign is escaped as well, so a name that really
// contains "%0A" is written as "%250A" and reads back unchanged instead of as a line break.
std::string EscapedLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\t')
            out += "%09";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> UnescapedLine(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // At the end of the text this yields fewer than two characters, which match no code, so a
        // cut-off escape is refused. Only the four codes EscapedLine writes are accepted, in upper
        // case.
        const std::string code = text.substr(i + 1, 2);
        if (code == "25")
            out += '%';
        else if (code == "09")
            out += '\t';
        else if (code == "0A")
            out += '\n';
        else if (code == "0D")
            out += '\r';
        else
            return std::nullopt;
        i += 2;
    }
    return out;
}

// The line order is fixed, since ReadManifest takes the lines one after another. The key goes in
// unescaped and so must be plain hex; an empty stage is written as no line at all.
std::string ManifestText(const ResumeManifest& m) {
    std::ostringstream text;
    text << kManifestHead << "\n";
    text << "output " << EscapedLine(m.output) << "\n";
    text << "key " << m.key << "\n";
    text << "step " << m.stepUs << "\n";
    text << "spans " << m.spans.size() << "\n";
    for (const ResumeSpan& s : m.spans)
        text << s.first << " " << s.frames << " " << s.startUs << " " << s.lengthUs << "\n";
    if (!m.stage.empty()) text << "stage " << EscapedLine(m.stage) << "\n";
    text << "end\n";
    return text.str();
}

std::optional<ResumeManifest> ReadManifest(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    // Reads one line and returns what follows "word ". Each call uses up a line even when it
    // fails, so the calls below must stay in the order ManifestText writes.
    auto next = [&](const std::string& word) -> std::optional<std::string> {
        if (!std::getline(in, line) || line.compare(0, word.size() + 1, word + " ") != 0)
            return std::nullopt;
        return line.substr(word.size() + 1);
    };
    if (!std::getline(in, line) || line != kManifestHead) return std::nullopt;
    ResumeManifest m;
    const auto output = next("output");
    if (!output) return std::nullopt;
    const auto path = UnescapedLine(*output);
    const auto key = next("key");
    const auto step = next("step");
    const auto count = next("spans");
    if (!path || path->empty() || !key || !step || !count) return std::nullopt;
    m.output = *path;
    m.key = *key;
    if (m.key.size() != kKeyDigits || m.key.find_first_not_of("0123456789abcdef") != m.key.npos)
        return std::nullopt;
    try {
        size_t used = 0;
        m.stepUs = std::stoll(*step, &used);
        // stoll stops at the first character it cannot use, so the used count is what refuses
        // "40x". Text with no number, or one out of range, throws and ends in the catch below.
        if (used != step->size() || m.stepUs <= 0) return std::nullopt;
        const long long n = std::stoll(*count, &used);
        if (used != count->size() || n < 0 || n > 100000) return std::nullopt;
        for (long long i = 0; i < n; ++i) {
            if (!std::getline(in, line)) return std::nullopt;
            std::istringstream fields(line);
            ResumeSpan s;
            std::string rest;
            // The extra read into rest must fail: a span line has exactly four numbers. The start
            // time alone has no range check.
            if (!(fields >> s.first >> s.frames >> s.startUs >> s.lengthUs) || (fields >> rest))
                return std::nullopt;
            if (s.first < 0 || s.frames <= 0 || s.lengthUs <= 0) return std::nullopt;
            m.spans.push_back(s);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!std::getline(in, line)) return std::nullopt;
    if (line.rfind("stage ", 0) == 0) {
        const auto stage = UnescapedLine(line.substr(6));
        if (!stage || stage->empty() || !std::getline(in, line)) return std::nullopt;
        m.stage = *stage;
    }
    // Nothing may follow "end", and a text cut short before it is refused, so a partial manifest
    // never passes for a whole one.
    if (line != "end" || std::getline(in, line)) return std::nullopt;
    // A manifest without spans is valid only when it names a stage.
    if (m.spans.empty() && m.stage.empty()) return std::nullopt;
    return m;
}

std::string HashHex(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char digits[17];
    // Zero padding keeps small values at 16 digits; the buffer's 17th byte is the terminator.
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(h));
    return digits;
}

// For "/v/a.mp4" and key "0123456789abcdef" this gives "/v/a.mp4.qvresume-0123456789abcdef", in
// the output's own folder.
std::string ResumeFolderPath(const std::string& outputPath, const std::string& key) {
    const fs::path p(outputPath);
    return (p.parent_path() / (FolderPrefix(p.filename().string()) + key)).string();
}

std::optional<std::string> ResumeFolderKey(const std::string& fileName) {
    // Searches from the end because the output's name may contain the tag itself. A tag at
    // position 0 has no output name before it and is refused.
    const size_t at = fileName.rfind(kFolderTag);
    if (at == std::string::npos || at == 0) return std::nullopt;
    const std::string key = fileName.substr(at + std::strlen(kFolderTag));
    if (key.size() != kKeyDigits || key.find_first_not_of("0123456789abcdef") != key.npos)
        return std::nullopt;
    return key;
}

bool HasResumeFolder(const std::string& outputPath) {
    const fs::path parent = fs::path(outputPath).parent_path();
    const std::string prefix = FolderPrefix(fs::path(outputPath).filename().string());
    std::error_code ec;
    for (fs::directory_iterator it(parent.empty() ? "." : parent, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || !ResumeFolderKey(name)) continue;
        const auto manifest = ReadManifest(FileText((it->path() / "manifest").string()));
        // The paths are compared as text, so the output must be spelled as it was when the
        // manifest was written.
        if (manifest && manifest->output == outputPath) return true;
    }
    return false;
}

ResumeFolder::ResumeFolder(const ResumeManifest& manifest, bool goOn) : manifest_(manifest) {
    path_ = ResumeFolderPath(manifest.output, manifest.key);
    const fs::path parent = fs::path(path_).parent_path();
    const std::string prefix = FolderPrefix(fs::path(manifest.output).filename().string());
    const std::string own = fs::path(path_).filename().string();
    std::error_code ec;
    // The output's other folders: other options, or an earlier run not gone on with.
    for (fs::directory_iterator it(parent.empty() ? "." : parent, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || !ResumeFolderKey(name)) continue;
        // An output itself called "a.mp4.qvresume-x" has a folder that also begins with the prefix
        // of "a.mp4". The exact length keeps that one out.
        if (name.size() != prefix.size() + kKeyDigits) continue;
        // Without goOn the output's own folder is removed here as well, unless a run holds it;
        // create_directory below then reports that it exists.
        if (goOn && name == own) continue;
        if (!it->is_directory(ec) || Held(it->path().string())) continue;
        std::error_code gone;
        fs::remove_all(it->path(), gone);
    }
    if (goOn && fs::is_directory(path_, ec)) {
        lock_ = TakeLock(path_, true);
        if (lock_ < 0)
            throw std::runtime_error("the folder '" + path_ + "' is in use by another conversion");
        const auto found = ReadManifest(FileText(path_ + "/manifest"));
        // Span files are known only by their index, so the whole plan must agree before any is
        // reused: with other spans, span3.mp4 would hold different pictures.
        if (found && found->output == manifest.output && found->key == manifest.key &&
            found->stepUs == manifest.stepUs && found->spans == manifest.spans) {
            // The lock says no other run writes here: the temporaries and
            // reservations are what a killed run left of what it wrote.
            for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name != "manifest.new" && !ReadPartFileName(name) &&
                    name.find(".qvname") == std::string::npos)
                    continue;
                std::error_code gone;
                fs::remove_all(it->path(), gone);
            }
            // The stage reached comes from the earlier run, while the rest of the manifest is the
            // caller's and was just found equal.
            manifest_.stage = found->stage;
            finished_.assign(manifest.spans.size(), false);
            for (size_t i = 0; i < manifest.spans.size(); ++i) {
                struct stat st {};
                // Presence decides: a non-empty regular file under the span's name counts as
                // finished. This relies on a span getting that name only once it is whole.
                finished_[i] =
                    lstat(SpanPath(i).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
            }
            return;
        }
        close(lock_);
        lock_ = -1;
        fs::remove_all(path_, ec);
    }
    // create_directory returns false without an error when the folder is already there, so only
    // the run that really made it goes on.
    if (!fs::create_directory(path_, ec))
        throw std::runtime_error("cannot make the folder '" + path_ + "' for the spans" +
                                 (ec ? ": " + ec.message() : std::string(": it exists")));
    lock_ = TakeLock(path_, true);
    if (lock_ < 0)
        throw std::runtime_error("cannot lock the folder '" + path_ + "': " + std::strerror(errno));
    // Written only once the lock is held. Until then the folder has no manifest, a state
    // RemoveStaleResumeFolders tolerates for kMakingSeconds.
    WriteManifest(path_, manifest);
    finished_.assign(manifest.spans.size(), false);
}

ResumeFolder::~ResumeFolder() {
    if (lock_ >= 0) close(lock_);
}

// The constructor looks for these names to find finished spans, so a changed pattern would make
// the spans of earlier runs go unnoticed.
std::string ResumeFolder::SpanPath(size_t span) const {
    return path_ + "/span" + std::to_string(span) + ".mp4";
}

void ResumeFolder::Forget(size_t span) {
    if (span < finished_.size()) finished_[span] = false;
    unlink(SpanPath(span).c_str());
}

// Rewrites the whole manifest, and throws when that fails. With no spans in the plan the stage
// must not be empty, or ReadManifest would refuse the result.
void ResumeFolder::SetStage(const std::string& stage) {
    manifest_.stage = stage;
    WriteManifest(path_, manifest_);
}

// Drops "-threads" or "-threads:..." with the word after it, and the "pools=" and "lp=" parts of
// colon-separated lists. "-threads 8 -x265-params pools=4:crf=20" becomes "-x265-params crf=20 ".
// Each kept word is followed by one space, whatever spacing the input had.
std::string WithoutThreadCounts(const std::string& text) {
    std::istringstream words(text);
    std::string word, kept;
    bool skipNext = false;
    while (words >> word) {
        if (skipNext) {
            skipNext = false;
            continue;
        }
        if (word == "-threads" || word.rfind("-threads:", 0) == 0) {
            skipNext = true;
            continue;
        }
        std::string clean;
        size_t start = 0;
        while (start <= word.size()) {
            size_t end = word.find(':', start);
            if (end == std::string::npos) end = word.size();
            const std::string pair = word.substr(start, end - start);
            if (pair.rfind("pools=", 0) != 0 && pair.rfind("lp=", 0) != 0)
                clean += (clean.empty() ? "" : ":") + pair;
            start = end + 1;
        }
        kept += clean + " ";
    }
    return kept;
}

void ResumeFolder::Complete() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (lock_ >= 0) close(lock_);
    // Marks the lock as given back, so that the destructor does not close the same number again.
    lock_ = -1;
}

std::vector<std::string> RemoveStaleResumeFolders(const std::string& folder, std::time_t now) {
    std::vector<std::string> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto key = ResumeFolderKey(name);
        if (!key) continue;
        const std::string path = it->path().string();
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link to a folder is skipped, as are
        // folders of other users.
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        if (Held(path)) continue;
        const std::string manifestPath = path + "/manifest";
        const auto manifest = ReadManifest(FileText(manifestPath));
        bool stale = false;
        if (!manifest) {
            // With no readable manifest the folder's own time decides: at 3600 seconds it stays,
            // at 3601 it goes.
            stale = now - st.st_mtime > kMakingSeconds;
        } else if (manifest->key != *key ||
                   fs::path(ResumeFolderPath(manifest->output, *key)).filename() != name) {
            stale = true;
        } else {
            // The later of the two times counts, as adding or removing files changes the folder's
            // time but not the manifest's.
            const std::time_t last = std::max(st.st_mtime, ChangedAt(manifestPath));
            struct stat out {};
            // Two reasons to go: unused for more than kResumeKeepDays, or the output exists as a
            // regular file changed after the manifest was last written. Equal times keep the
            // folder.
            stale = now - last > std::time_t{kResumeKeepDays} * 24 * 3600 ||
                    (stat(manifest->output.c_str(), &out) == 0 && S_ISREG(out.st_mode) &&
                     out.st_mtime > ChangedAt(manifestPath));
        }
        if (!stale) continue;
        std::error_code gone;
        // On failure remove_all returns the largest unsigned value, which is also above 0, so the
        // error code must be checked before the path is reported as removed.
        if (fs::remove_all(it->path(), gone) > 0 && !gone) removed.push_back(path);
    }
    return removed;
}

}  // namespace media
