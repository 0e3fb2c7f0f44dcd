#include "media/partfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace media {

namespace {

constexpr const char* kTag = ".qvpart";
constexpr size_t kProofDigits = 16;
// How many "_(new_n)" names are tried before giving up.
constexpr int kNameTries = 10000;

std::string Hex(unsigned long long v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", v);
    return text;
}

bool ReadHex(const std::string& text, unsigned long long& v) {
    if (text.empty() || text.size() > 16 ||
        text.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    v = std::stoull(text, nullptr, 16);
    return true;
}

// The fields of a temporary's tag after ".qvpart", without the proof.
std::string Fields(const TPartName& part) {
    return Hex(static_cast<unsigned long long>(part.Writer.Pid)) + "-" + Hex(part.Writer.Start) +
           "-" + Hex(part.Serial) + "-" + Hex(part.Placeholder);
}

// FNV-1a over the name the temporary belongs to and its fields: what a
// user's file cannot carry by chance.
std::string Proof(const std::string& stem, const std::string& fields) {
    unsigned long long h = 0xcbf29ce484222325ull;
    const std::string text = std::string("Qovinta temporary") + '\0' + stem + '\0' + fields;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    std::string proof = Hex(h);
    return std::string(kProofDigits - proof.size(), '0') + proof;
}

// The start time of process `pid` from /proc, in clock ticks since boot.
std::optional<unsigned long long> ProcessStart(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return std::nullopt;
    // The command name may hold blanks and brackets: count from the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Fields 3 (state) to 22 (start time).
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field)) return std::nullopt;
    unsigned long long start = 0;
    if (field.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    start = std::stoull(field);
    return start;
}

// An empty regular file of ours at `path` with inode `ino` (on `dev`, when given).
bool OurEmptyFile(const std::string& path, unsigned long long ino, const dev_t* dev) {
    struct stat st {};
    return ino != 0 && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
           st.st_ino == ino && st.st_uid == geteuid() && (!dev || st.st_dev == *dev);
}

// The files RemoveOwnTemporariesNow may remove, in fixed slots a signal
// handler can read: a slot is taken, filled, then marked ready.
struct LiveFile {
    std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 ready
    char path[4096];
    bool placeholder;  // an empty reserved name: removed only while it is still that file
    dev_t dev;
    ino_t ino;
};
constexpr int kLiveFiles = 64;
LiveFile gLive[kLiveFiles];

int Remember(const std::string& path, bool placeholder, dev_t dev, ino_t ino) {
    if (path.size() >= sizeof LiveFile::path) return -1;
    for (int i = 0; i < kLiveFiles; ++i) {
        int free = 0;
        if (!gLive[i].state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(gLive[i].path, path.c_str(), path.size() + 1);
        gLive[i].placeholder = placeholder;
        gLive[i].dev = dev;
        gLive[i].ino = ino;
        gLive[i].state.store(2);
        return i;
    }
    return -1;
}

void ForgetSlot(int slot) {
    if (slot < 0) return;
    gLive[slot].state.store(1);
    gLive[slot].state.store(0);
}

}  // namespace

void RemoveOwnTemporariesNow() {
    for (LiveFile& f : gLive) {
        if (f.state.load() != 2) continue;
        struct stat st {};
        if (f.placeholder && (lstat(f.path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0 ||
                              st.st_ino != f.ino || st.st_dev != f.dev))
            continue;
        unlink(f.path);
    }
}

std::string CutUtf8(const std::string& name, size_t maxBytes) {
    if (name.size() <= maxBytes) return name;
    size_t end = maxBytes;
    // Continuation bytes are 10xxxxxx: step back to the start of a character.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::string OutputNameCandidate(const std::string& folder, const std::string& stem,
                                const std::string& suffix, int n) {
    const std::string tail = n > 0 ? "_(new_" + std::to_string(n) + ")" : "";
    const size_t fixed = tail.size() + suffix.size();
    return folder + CutUtf8(stem, fixed < kFileNameMax ? kFileNameMax - fixed : 0) + tail + suffix;
}

TPartWriter ThisWriter() {
    static const TPartWriter self{static_cast<long>(getpid()),
                                  ProcessStart(static_cast<long>(getpid())).value_or(0)};
    // A forked child is another writer.
    if (self.Pid != getpid()) return {getpid(), ProcessStart(getpid()).value_or(0)};
    return self;
}

bool WriterRuns(const TPartWriter& writer) {
    if (writer.Pid <= 0) return false;
    if (auto start = ProcessStart(writer.Pid)) return *start == writer.Start;
    // No /proc entry to read: ask the kernel. EPERM: it runs, under another user.
    return kill(static_cast<pid_t>(writer.Pid), 0) == 0 || errno == EPERM;
}

std::string PartFilePath(const std::string& path, const TPartName& part) {
    const fs::path p(path);
    const std::string fields = Fields(part);
    const size_t tagSize = std::strlen(kTag) + fields.size() + 1 + kProofDigits;
    const std::string stem =
        CutUtf8(p.filename().string(), kFileNameMax > tagSize ? kFileNameMax - tagSize : 0);
    return (p.parent_path() / (stem + kTag + fields + "-" + Proof(stem, fields))).string();
}

std::optional<TPartName> ReadPartFileName(const std::string& fileName) {
    const size_t at = fileName.rfind(kTag);
    if (at == std::string::npos) return std::nullopt;
    const std::string stem = fileName.substr(0, at);
    const std::string rest = fileName.substr(at + std::strlen(kTag));
    const size_t last = rest.rfind('-');
    if (last == std::string::npos || rest.size() - last - 1 != kProofDigits) return std::nullopt;
    const std::string fields = rest.substr(0, last);
    unsigned long long v[4] = {};
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dash = i < 3 ? fields.find('-', from) : fields.size();
        if (dash == std::string::npos || !ReadHex(fields.substr(from, dash - from), v[i]))
            return std::nullopt;
        from = dash + 1;
    }
    TPartName part;
    part.Writer = {static_cast<long>(v[0]), v[1]};
    part.Serial = static_cast<unsigned>(v[2]);
    part.Placeholder = v[3];
    if (part.Writer.Pid <= 0 || v[2] > 0xffffffffull || Fields(part) != fields ||
        rest.substr(last + 1) != Proof(stem, fields))
        return std::nullopt;
    return part;
}

std::vector<std::string> RemoveStalePartFiles(const std::string& folder,
                                              const std::function<bool(const TPartWriter&)>& runs) {
    std::vector<std::string> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto part = ReadPartFileName(name);
        if (!part) continue;
        struct stat st {};
        const std::string path = it->path().string();
        if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
        if (S_ISDIR(st.st_mode) && part->Placeholder == 0) {
            // The folder of a segmented output's spans, left by a writer that died.
            if (runs(part->Writer)) continue;
            std::error_code gone;
            if (fs::remove_all(it->path(), gone) > 0 && !gone) removed.push_back(path);
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        if (runs(part->Writer)) continue;
        if (unlink(path.c_str()) != 0) continue;
        removed.push_back(path);
        // The name it had reserved, while it is still the empty file made then.
        const std::string reserved =
            (it->path().parent_path() / name.substr(0, name.rfind(kTag))).string();
        if (OurEmptyFile(reserved, part->Placeholder, &st.st_dev)) unlink(reserved.c_str());
    }
    return removed;
}

bool MoveNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // A file system that cannot refuse a rename by itself: a new link can.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

TOutputReservation::TOutputReservation(const std::string& path, const std::string& suffix) {
    const size_t slash = path.rfind('/');
    folder_ = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(folder_.size());
    if (!suffix.empty() && name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        suffix_ = suffix;
    } else if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        suffix_ = name.substr(dot);
    }
    stem_ = name.substr(0, name.size() - suffix_.size());
    for (int n = 0; n < kNameTries; ++n) {
        const std::string candidate =
            n == 0 ? path : OutputNameCandidate(folder_, stem_, suffix_, n);
        if (Create(candidate)) {
            path_ = candidate;
            n_ = n;
            return;
        }
    }
    throw std::runtime_error("no free name for the output " + path);
}

TOutputReservation::~TOutputReservation() {
    if (!published_) DropPlaceholder();
    Forget();
}

void TOutputReservation::Forget() {
    for (int slot : slots_) ForgetSlot(slot);
    slots_.clear();
}

bool TOutputReservation::Create(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw std::runtime_error("cannot create the output " + path + ": " + std::strerror(errno));
    }
    struct stat st {};
    const int statted = fstat(fd, &st);
    close(fd);
    if (statted == 0) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        slots_.push_back(Remember(path, true, dev_, ino_));
    }
    held_ = true;
    return true;
}

std::string TOutputReservation::NewPartPath() {
    static std::atomic<unsigned> serial{0};
    std::string part = PartFilePath(
        path_, {ThisWriter(), ++serial, held_ ? static_cast<unsigned long long>(ino_) : 0});
    slots_.push_back(Remember(part, false, 0, 0));
    return part;
}

void TOutputReservation::Publish(const std::string& part) {
    DropPlaceholder();
    for (int n = n_; n < n_ + kNameTries; ++n) {
        const std::string target =
            n == n_ ? path_ : OutputNameCandidate(folder_, stem_, suffix_, n);
        if (MoveNoReplace(part, target)) {
            path_ = target;
            n_ = n;
            published_ = true;
            Forget();
            return;
        }
        if (errno != EEXIST)
            throw std::runtime_error("cannot rename the finished output " + part + " to " + target +
                                     ": " + std::strerror(errno));
    }
    throw std::runtime_error("no free name for the finished output " + part);
}

void TOutputReservation::DropPlaceholder() {
    if (!held_) return;
    held_ = false;
    // What replaced the empty file meanwhile is someone else's.
    if (OurEmptyFile(path_, ino_, &dev_)) unlink(path_.c_str());
}

}  // namespace media
