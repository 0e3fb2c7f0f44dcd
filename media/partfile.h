// An output's way into its folder. When its task starts, the output's name
// is reserved, so that no other writer of ours (another task, another
// qvconvert) takes it: a small reservation file beside it,
//   "<output name>.qvname<hash of the whole name>"   (hex)
// made exclusively, says which process holds the name. Nothing is put
// under the output's own name until the end. The file is written under a
// temporary name beside it,
//   "<output name>.qvpart<pid>-<start>-<serial>-<inode>-<proof>"   (hex)
// and published onto the reserved name at the end without replacing
// anything: a file that appeared there meanwhile stays, and the output takes
// the next free "_(new_n)" name instead.
//
// A temporary and a reservation name their writer (process number and start
// time, so a later process with the same number is not taken for it); the
// proof is a check sum over the name and those numbers. Clean-up removes
// only names whose proof holds, owned by this user, whose writer no longer
// runs: a user's "notes.txt.qvpart999999-1" is never ours. (The inode field
// is that of an empty file that held the name in earlier versions; 0 now.)
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace media {

// The longest file name (not path) the file systems we write to take, in bytes.
constexpr size_t kFileNameMax = 255;

// `name` cut to at most `maxBytes` bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& name, size_t maxBytes);

// A stem without its "_(new_n)" (n > 0) and that n; n is 0 when it has none.
std::pair<std::string, int> SplitNewNumber(const std::string& stem);

// "<folder><stem><suffix>", or with "_(new_n)" before the suffix for n > 0;
// the stem is cut so that the name fits the file system's 255 bytes.
// `folder` ends with its separator.
std::string OutputNameCandidate(const std::string& folder, const std::string& stem,
                                const std::string& suffix, int n);

// A process, told apart from a later one with the same number by its start
// time (clock ticks since boot).
struct TPartWriter {
    long Pid = 0;
    unsigned long long Start = 0;
};
TPartWriter ThisWriter();
// Whether that very process still runs (also when it belongs to someone else).
bool WriterRuns(const TPartWriter& writer);

struct TPartName {
    TPartWriter Writer;
    unsigned Serial = 0;
    unsigned long long Placeholder = 0;  // inode of the reserved output name; 0 none
};

// The temporary of `path` (the reserved output); its name is cut (on a UTF-8
// character boundary) so that it stays within the file system's 255 bytes.
std::string PartFilePath(const std::string& path, const TPartName& part);

// What the name of one of our temporaries says, or nothing when the name is
// not one this program made.
std::optional<TPartName> ReadPartFileName(const std::string& fileName);

// The reservation file of an output name, and its writer when `fileName`
// (no path) is a reservation this program made and `content` its text.
std::string ReservationPath(const std::string& path);
std::optional<TPartWriter> ReadReservation(const std::string& fileName, const std::string& content);

// Removes from `folder` (not below it) the temporaries and reservations this
// program made, owned by this user, whose writer no longer runs (with the
// empty names earlier versions reserved with), and the folders of spans such
// a writer left (a temporary's name with no reserved name in it:
// SegmentFolder); returns their paths. `runs` stands in for WriterRuns in tests.
std::vector<std::string> RemoveStalePartFiles(
    const std::string& folder, const std::function<bool(const TPartWriter&)>& runs = WriterRuns);

// For a process that must end at once (a second Ctrl-C): removes the
// temporaries and reservations of this process. Async-signal-safe.
void RemoveOwnTemporariesNow();
// A folder of a segmented output's spans, for RemoveOwnTemporariesNow to take
// along; the slot to give back with ForgetSpanFolder once it is gone.
int RememberSpanFolder(const std::string& path);
void ForgetSpanFolder(int slot);

// Moves `from` to `to` unless `to` exists; false with errno set (EEXIST when
// it does). Nothing at `to` is ever replaced.
bool MoveNoReplace(const std::string& from, const std::string& to);

// An output's name from the start of its task until the finished file holds
// it. Used by one thread at a time.
class TOutputReservation {
public:
    // Reserves `path`, or when that is taken the next free "_(new_n)" name
    // of its stem (before `suffix` when the name ends with it, else before
    // the extension; a "_(new_n)" the stem has is counted on, never nested).
    // Throws std::runtime_error naming the path.
    TOutputReservation(const std::string& path, const std::string& suffix);
    // Gives the name back unless a file was published onto it.
    ~TOutputReservation();
    TOutputReservation(const TOutputReservation&) = delete;
    TOutputReservation& operator=(const TOutputReservation&) = delete;

    // The name held; once published, the finished file's.
    const std::string& Path() const { return path_; }
    // A fresh temporary name beside it, for this process.
    std::string NewPartPath();
    // Gives the finished temporary `part` the reserved name without
    // replacing anything; when another file took the name meanwhile, the
    // next free one. Throws std::runtime_error naming both paths.
    void Publish(const std::string& part);

private:
    // Reserves `path` when it is free; false when it or its reservation is
    // taken.
    bool Create(const std::string& path);
    void DropReservation();
    void Forget();  // out of the list RemoveOwnTemporariesNow works through

    std::string folder_, stem_, suffix_;
    int n_ = 0;  // the "_(new_n)" of path_
    std::string path_;
    std::string reservation_;  // the reservation file of path_ while held
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    bool published_ = false;
    std::vector<int> slots_;  // this reservation's entries in that list
};

}  // namespace media
