#include "media/partfile.h"

#include "media/resumefolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace fs = std::filesystem;

namespace media {

namespace {

constexpr const char* kTag = ".qvpart";
constexpr const char* kReservationTag = ".qvname";
// A 64-bit hash in hex; ReadPartFileName relies on this exact length.
constexpr size_t kProofDigits = 16;
// How many "_(new_n)" names are tried before giving up.
constexpr int kNameTries = 10000;

// Lower case without leading zeros, so each number has a single spelling; ReadPartFileName depends
// on that when it rebuilds the fields and compares them.
std::string Hex(unsigned long long v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", v);
    return text;
}

bool ReadHex(const std::string& text, unsigned long long& v) {
    // At most 16 digits fit 64 bits, so stoull below can neither overflow nor throw. On failure v
    // is left as it was.
    if (text.empty() || text.size() > 16 ||
        text.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    v = std::stoull(text, nullptr, 16);
    return true;
}

// The fields of a temporary's tag after ".qvpart", without the proof.
std::string Fields(const TPartName& part) {
    // Pid 4242, start 1000, serial 1 and no placeholder give "1092-3e8-1-0".
    return Hex(static_cast<unsigned long long>(part.Writer.Pid)) + "-" + Hex(part.Writer.Start) +
           "-" + Hex(part.Serial) + "-" + Hex(part.Placeholder);
}

// FNV-1a over the name the temporary belongs to and its fields: what a
// user's file cannot carry by chance.
std::string Proof(const std::string& stem, const std::string& fields) {
    unsigned long long h = 0xcbf29ce484222325ull;
    // The zero bytes keep stem and fields apart: a file name cannot contain one, so no other split
    // yields the same text.
    const std::string text = std::string("Qovinta temporary") + '\0' + stem + '\0' + fields;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    std::string proof = Hex(h);
    // Padded on the left, since Hex drops leading zeros and the length must be fixed.
    return std::string(kProofDigits - proof.size(), '0') + proof;
}

// The fields of a reservation's text, without the proof.
std::string WriterFields(const TPartWriter& writer) {
    return Hex(static_cast<unsigned long long>(writer.Pid)) + "-" + Hex(writer.Start);
}

std::string ReservationText(const std::string& fileName, const TPartWriter& writer) {
    const std::string fields = WriterFields(writer);
    return fields + "-" + Proof(fileName, fields) + "\n";
}

// The start time of process `pid` from /proc, in clock ticks since boot.
std::optional<unsigned long long> ProcessStart(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return std::nullopt;
    // The command name may hold blanks and brackets: count from the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // The first word after the bracket is field 3, so twenty reads leave field 22 in `field`.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Fields 3 (state) to 22 (start time).
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field)) return std::nullopt;
    unsigned long long start = 0;
    // stoull would throw on a word that does not start with a number, so the digits are checked
    // first.
    if (field.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    start = std::stoull(field);
    return start;
}

// A process killed whose parent has not yet collected it ("Z") writes
// nothing any more.
bool Ended(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return false;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}

// A regular file of ours at `path` with inode `ino` (on `dev`, when given).
bool OurFile(const std::string& path, unsigned long long ino, const dev_t* dev) {
    struct stat st {};
    return ino != 0 && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == ino &&
           st.st_uid == geteuid() && (!dev || st.st_dev == *dev);
}

// The same, empty: the name an earlier version reserved with.
bool OurEmptyFile(const std::string& path, unsigned long long ino, const dev_t* dev) {
    struct stat st {};
    return OurFile(path, ino, dev) && lstat(path.c_str(), &st) == 0 && st.st_size == 0;
}

// The first bytes of a small file; empty when it cannot be read.
std::string SmallFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char text[128];
    in.read(text, sizeof text);
    return std::string(text, static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
}

// The files RemoveOwnTemporariesNow may remove, in fixed slots a signal
// handler can read: a slot is taken, filled, then marked ready.
struct LiveFile {
    std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 ready
    char path[4096];
    bool reservation;  // removed only while it is still the file made then
    bool spans;        // a folder of spans: "span0.mp4", "span1.mp4", ... and itself
    dev_t dev;
    ino_t ino;
};
constexpr int kLiveFiles = 64;
constexpr int kMostSpans = 1024;  // more than any segmented output has
LiveFile gLive[kLiveFiles];

int Remember(const std::string& path, bool reservation, dev_t dev, ino_t ino) {
    if (path.size() >= sizeof LiveFile::path) return -1;
    for (int i = 0; i < kLiveFiles; ++i) {
        int free = 0;
        if (!gLive[i].state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(gLive[i].path, path.c_str(), path.size() + 1);
        gLive[i].reservation = reservation;
        gLive[i].spans = false;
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

int RememberSpanFolder(const std::string& path) {
    const int slot = Remember(path, false, 0, 0);
    if (slot >= 0) {
        gLive[slot].state.store(1);
        gLive[slot].spans = true;
        gLive[slot].state.store(2);
    }
    return slot;
}

void ForgetSpanFolder(int slot) { ForgetSlot(slot); }

// Removes a folder of spans with what is in it, from a signal handler:
// only calls that are safe there.
static void RemoveSpanFolderNow(const char* folder) {
    char path[sizeof LiveFile::path + 32];
    const size_t length = std::strlen(folder);
    std::memcpy(path, folder, length);
    for (int span = 0; span < kMostSpans; ++span) {
        char digits[12];
        int n = 0;
        for (int v = span; n == 0 || v > 0; v /= 10) digits[n++] = char('0' + v % 10);
        size_t at = length;
        for (const char* c = "/span"; *c; ++c) path[at++] = *c;
        while (n > 0) path[at++] = digits[--n];
        for (const char* c = ".mp4"; *c; ++c) path[at++] = *c;
        path[at] = 0;
        unlink(path);
    }
    rmdir(folder);
}

void RemoveOwnTemporariesNow() {
    for (LiveFile& f : gLive) {
        if (f.state.load() != 2 || f.spans) continue;
        struct stat st {};
        if (f.reservation && (lstat(f.path, &st) != 0 || !S_ISREG(st.st_mode) ||
                              st.st_ino != f.ino || st.st_dev != f.dev))
            continue;
        unlink(f.path);
    }
    // The folders last: the spans being written in them are gone by now.
    for (LiveFile& f : gLive)
        if (f.state.load() == 2 && f.spans) RemoveSpanFolderNow(f.path);
}

// With "aé" (three bytes) and a limit of 2, name[2] is a continuation byte, so the cut moves back
// to 1 and leaves "a".
std::string CutUtf8(const std::string& name, size_t maxBytes) {
    if (name.size() <= maxBytes) return name;
    size_t end = maxBytes;
    // Continuation bytes are 10xxxxxx: step back to the start of a character.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::pair<std::string, int> SplitNewNumber(const std::string& stem) {
    const size_t at = stem.rfind("_(new_");
    if (at == std::string::npos || stem.empty() || stem.back() != ')') return {stem, 0};
    const std::string digits = stem.substr(at + 6, stem.size() - at - 7);
    if (digits.empty() || digits.size() > 6 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return {stem, 0};
    return {stem.substr(0, at), std::stoi(digits)};
}

std::string OutputNameCandidate(const std::string& folder, const std::string& stem,
                                const std::string& suffix, int n) {
    const std::string tail = n > 0 ? "_(new_" + std::to_string(n) + ")" : "";
    const size_t fixed = tail.size() + suffix.size();
    // Only the stem is shortened to fit the limit; number and suffix stay whole. Stem "film",
    // suffix ".mkv" and n 2 give "film_(new_2).mkv".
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
    if (auto start = ProcessStart(writer.Pid)) return *start == writer.Start && !Ended(writer.Pid);
    // No /proc entry to read: ask the kernel. EPERM: it runs, under another user.
    return kill(static_cast<pid_t>(writer.Pid), 0) == 0 || errno == EPERM;
}

std::string PartFilePath(const std::string& path, const TPartName& part) {
    const fs::path p(path);
    const std::string fields = Fields(part);
    // The 1 is the dash before the proof.
    const size_t tagSize = std::strlen(kTag) + fields.size() + 1 + kProofDigits;
    const std::string stem =
        CutUtf8(p.filename().string(), kFileNameMax > tagSize ? kFileNameMax - tagSize : 0);
    // The proof covers the stem as cut, so it can be checked from the file name alone. Staying in
    // the same folder lets Publish finish with a plain rename.
    return (p.parent_path() / (stem + kTag + fields + "-" + Proof(stem, fields))).string();
}

std::optional<TPartName> ReadPartFileName(const std::string& fileName) {
    // The last tag counts, because the stem may contain the same text itself.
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
        // The fourth field runs to the end; a further dash in it fails in ReadHex.
        const size_t dash = i < 3 ? fields.find('-', from) : fields.size();
        if (dash == std::string::npos || !ReadHex(fields.substr(from, dash - from), v[i]))
            return std::nullopt;
        from = dash + 1;
    }
    TPartName part;
    part.Writer = {static_cast<long>(v[0]), v[1]};
    part.Serial = static_cast<unsigned>(v[2]);
    part.Placeholder = v[3];
    // Rebuilding the fields rejects other spellings such as "01" for 1, and the range check
    // rejects a serial that the cast would have truncated.
    if (part.Writer.Pid <= 0 || v[2] > 0xffffffffull || Fields(part) != fields ||
        rest.substr(last + 1) != Proof(stem, fields))
        return std::nullopt;
    return part;
}

std::string ReservationPath(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    // The whole name's check sum tells apart names whose start is the same.
    const std::string tag = kReservationTag + Proof(name, "reservation");
    return (p.parent_path() / (CutUtf8(name, kFileNameMax - tag.size()) + tag)).string();
}

std::optional<TPartWriter> ReadReservation(const std::string& fileName,
                                           const std::string& content) {
    const size_t at = fileName.rfind(kReservationTag);
    if (at == std::string::npos ||
        fileName.size() - at - std::strlen(kReservationTag) != kProofDigits)
        return std::nullopt;
    unsigned long long check = 0;
    if (!ReadHex(fileName.substr(at + std::strlen(kReservationTag)), check)) return std::nullopt;
    const size_t first = content.find('-');
    const size_t second = first == std::string::npos ? first : content.find('-', first + 1);
    if (second == std::string::npos || content.size() != second + 1 + kProofDigits + 1 ||
        content.back() != '\n')
        return std::nullopt;
    unsigned long long pid = 0, start = 0;
    if (!ReadHex(content.substr(0, first), pid) ||
        !ReadHex(content.substr(first + 1, second - first - 1), start) || pid == 0 ||
        pid > 0x7fffffffull)
        return std::nullopt;
    const TPartWriter writer{static_cast<long>(pid), start};
    if (ReservationText(fileName, writer) != content) return std::nullopt;
    return writer;
}

std::vector<std::string> RemoveStalePartFiles(const std::string& folder,
                                              const std::function<bool(const TPartWriter&)>& runs) {
    std::vector<std::string> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string path = it->path().string();
        if (!ReadPartFileName(name) && name.find(kReservationTag) != std::string::npos) {
            struct stat st {};
            if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
                st.st_size > 128)
                continue;
            const auto writer = ReadReservation(name, SmallFileText(path));
            if (writer && !runs(*writer) && unlink(path.c_str()) == 0) removed.push_back(path);
            continue;
        }
        const auto part = ReadPartFileName(name);
        if (!part) continue;
        struct stat st {};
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
    for (std::string& path : RemoveStaleResumeFolders(folder)) removed.push_back(std::move(path));
    return removed;
}

// On false, errno tells the reason; Publish goes on to another name only for EEXIST.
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
    int first = 0;
    std::tie(stem_, first) = SplitNewNumber(name.substr(0, name.size() - suffix_.size()));
    for (int n = first; n < first + kNameTries; ++n) {
        const std::string candidate =
            n == first ? path : OutputNameCandidate(folder_, stem_, suffix_, n);
        if (Create(candidate)) {
            path_ = candidate;
            n_ = n;
            return;
        }
    }
    throw std::runtime_error("no free name for the output " + path);
}

TOutputReservation::~TOutputReservation() {
    DropReservation();
    Forget();
}

void TOutputReservation::Forget() {
    for (int slot : slots_) ForgetSlot(slot);
    slots_.clear();
}

bool TOutputReservation::Create(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return false;
    const std::string reservation = ReservationPath(path);
    const std::string text =
        ReservationText(fs::path(reservation).filename().string(), ThisWriter());
    // Whole before it takes its name, so that no one reads half of it.
    static std::atomic<unsigned> serial{0};
    const std::string part = PartFilePath(reservation, {ThisWriter(), ++serial, 0});
    const int slot = Remember(part, false, 0, 0);
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        ForgetSlot(slot);
        throw std::runtime_error("cannot create the output " + path + ": " + std::strerror(errno));
    }
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    const int statted = fstat(fd, &st);
    close(fd);
    bool taken = !written || statted != 0;
    for (int tries = 0; !taken && !MoveNoReplace(part, reservation); ++tries) {
        // A reservation a writer that has ended left behind holds nothing.
        struct stat held {};
        const bool stale = errno == EEXIST && tries == 0 &&
                           lstat(reservation.c_str(), &held) == 0 && held.st_uid == geteuid() &&
                           [&] {
                               const auto writer =
                                   ReadReservation(fs::path(reservation).filename().string(),
                                                   SmallFileText(reservation));
                               return writer && !WriterRuns(*writer);
                           }() &&
                           OurFile(reservation, held.st_ino, &held.st_dev);
        if (!stale || unlink(reservation.c_str()) != 0) taken = true;
    }
    if (taken) {
        unlink(part.c_str());
        ForgetSlot(slot);
        return false;
    }
    ForgetSlot(slot);
    const int reserved = Remember(reservation, true, st.st_dev, st.st_ino);
    // A writer that reserves nothing (the user, another program) may have
    // taken the name meanwhile.
    struct stat now {};
    if (lstat(path.c_str(), &now) == 0) {
        if (OurFile(reservation, st.st_ino, &st.st_dev)) unlink(reservation.c_str());
        ForgetSlot(reserved);
        return false;
    }
    DropReservation();
    reservation_ = reservation;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    slots_.push_back(reserved);
    return true;
}

std::string TOutputReservation::NewPartPath() {
    static std::atomic<unsigned> serial{0};
    std::string part = PartFilePath(path_, {ThisWriter(), ++serial, 0});
    slots_.push_back(Remember(part, false, 0, 0));
    return part;
}

void TOutputReservation::Publish(const std::string& part) {
    for (int n = n_; n < n_ + kNameTries; ++n) {
        const std::string target =
            n == n_ ? path_ : OutputNameCandidate(folder_, stem_, suffix_, n);
        if (n != n_ && !Create(target)) continue;
        if (MoveNoReplace(part, target)) {
            path_ = target;
            n_ = n;
            published_ = true;
            DropReservation();
            Forget();
            return;
        }
        if (errno != EEXIST)
            throw std::runtime_error("cannot rename the finished output " + part + " to " + target +
                                     ": " + std::strerror(errno));
    }
    throw std::runtime_error("no free name for the finished output " + part);
}

void TOutputReservation::DropReservation() {
    if (reservation_.empty()) return;
    // What replaced it meanwhile is someone else's.
    if (OurFile(reservation_, ino_, &dev_)) unlink(reservation_.c_str());
    reservation_.clear();
}

}  // namespace media
