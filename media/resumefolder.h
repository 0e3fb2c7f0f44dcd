// The spans of a long output, kept where a later run can go on from them.
//
// Beside the output, one folder per output and option text:
//   "<output name>.qvresume-<key>"   (key: 16 hex digits, ResumeKey)
// holding
//   "manifest"      what it is for: the output, the key, the spans
//   "lock"          held (flock) by the run that uses the folder
//   "span<N>.mp4"   a finished span: only ever there complete, written under
//                   a temporary, flushed to disk and renamed (MuxerStage)
// and, while a span is written, that span's temporary and reservation.
// A size cap's encodes keep their pass logs and attempts there instead of
// spans, and the manifest says which attempt and pass they had reached.
// A normal end removes the folder; a stop, a failure or a kill leaves it,
// and a run of the same output with the same options goes on from it.
// Clean-up (RemoveStaleResumeFolders) removes a folder no run holds whose
// manifest is missing or does not match its name, that is older than
// kResumeKeepDays, or whose output exists, newer than its manifest.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace media {

// A text on one line of a kept file, '%', tabs and line ends escaped, and
// back; nullopt for an escape no writer makes.
std::string EscapedLine(const std::string& text);
std::optional<std::string> UnescapedLine(const std::string& text);

// `text` without what only says how many threads do the work ("-threads N",
// x265's "pools=", SVT-AV1's "lp="): a run on other cores goes on all the same.
std::string WithoutThreadCounts(const std::string& text);

// Outputs at least this long (µs) are written so that a later run can go
// on with them: in spans, or a size cap's attempts and pass logs kept. A
// minute: below it a lost run costs little, and each span's own key
// picture and fresh rate control cost size.
constexpr int64_t kResumableFromUs = 60'000'000;

// Days an unfinished output's spans wait for a run that goes on with them.
constexpr int kResumeKeepDays = 14;

struct ResumeSpan {
    int first = 0;
    int frames = 0;
    int64_t startUs = 0;
    int64_t lengthUs = 0;
    bool operator==(const ResumeSpan&) const = default;
};

struct ResumeManifest {
    std::string output;  // the output's path as the task was given it
    std::string key;
    int64_t stepUs = 0;
    std::vector<ResumeSpan> spans;
    // Where a run of several encodes is (a size cap's attempt and pass); no
    // spans then. Not part of what must match to go on.
    std::string stage;
};

std::string ManifestText(const ResumeManifest& manifest);
// Nothing when `text` is not a whole manifest of this version.
std::optional<ResumeManifest> ReadManifest(const std::string& text);

// 16 hex digits of a 64-bit FNV-1a hash of `text`.
std::string HashHex(const std::string& text);

// The folder of `outputPath`'s spans for `key`; the name is cut (on a UTF-8
// character boundary) to the file system's 255 bytes.
std::string ResumeFolderPath(const std::string& outputPath, const std::string& key);
// The key in a folder's name ("x.mp4.qvresume-0123456789abcdef"), or nothing
// when the name is not one of ours.
std::optional<std::string> ResumeFolderKey(const std::string& fileName);

// Whether a folder of `outputPath`'s spans is there for a run to go on
// from (a manifest that reads and names that output).
bool HasResumeFolder(const std::string& outputPath);

// One run's hold on the folder of an output's spans.
class ResumeFolder {
public:
    // Takes the folder for `manifest`: with `goOn`, one whose manifest is the
    // same is kept with its finished spans; any other folder of the output
    // that no run holds is removed (without `goOn` also the same one), and
    // a fresh one made. Throws std::runtime_error naming the folder, also
    // when another run holds it.
    ResumeFolder(const ResumeManifest& manifest, bool goOn);
    // Lets go of the folder and leaves it for a later run.
    ~ResumeFolder();
    ResumeFolder(const ResumeFolder&) = delete;
    ResumeFolder& operator=(const ResumeFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string SpanPath(size_t span) const;
    // Whether the span was finished by an earlier run.
    bool Finished(size_t span) const { return span < finished_.size() && finished_[span]; }
    // Its finished file does not read back: encoded again.
    void Forget(size_t span);
    // The output is published: the folder goes.
    void Complete();
    // The stage an earlier run reached (when it was gone on with), else the
    // manifest's; SetStage writes a new one into the manifest.
    const std::string& Stage() const { return manifest_.stage; }
    void SetStage(const std::string& stage);

private:
    ResumeManifest manifest_;
    std::string path_;
    int lock_ = -1;
    std::vector<bool> finished_;
};

// Removes from `folder` (not below it) the span folders described above
// that no run holds and that cannot be gone on with; returns their paths.
std::vector<std::string> RemoveStaleResumeFolders(const std::string& folder,
                                                  std::time_t now = std::time(nullptr));

}  // namespace media
