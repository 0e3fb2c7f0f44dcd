// Segments: one output's pictures encoded as spans side by side, for the
// encoders that leave cores idle on a long picture stream (libvpx-vp9,
// x265 and SVT-AV1 given many threads). The task's source is cut at
// picture times into spans; each span is an ordinary task of its own
// (pictures only, fewer threads, written to an MP4 file, which keeps the
// encoder's timestamps as they are, in a folder beside
// the output) that starts with a key picture; a few run at once. Meanwhile
// the task itself runs as always for sound, subtitles, chapters and tags,
// but takes its pictures' packets from the finished spans in order, each
// moved on by the pictures before it, instead of from an encoder of its
// own: one sound encode, one muxer, the timestamps a single encode gives.
//
// Threads: RunSegmentedTask (fftask.cpp) runs on the task's worker; its
// span workers ("qv-span") run RunTask for one span after another; the
// task's join thread ("qv-join") waits in SegmentJoin for each span in
// turn. SegmentJoin is shared by them, under its own lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media/fftask_plan.h"
#include "media/fftask_stage.h"
#include "media/resumefolder.h"

namespace media {

// One span of the source's pictures: `frames` pictures from the `first`
// (counted from the task's first picture), the input time of that picture
// and how long the span lasts, µs.
struct SegmentSpan {
    int first = 0;
    int frames = 0;
    int64_t startUs = 0;
    int64_t lengthUs = 0;
};

// How many spans of `plan` to encode at once: 1 when segments do not pay
// or cannot give what a single encode gives (joined inputs, two passes,
// frame hooks, painted subtitles, a disc, a muxer that keeps codec headers
// in the packets, a changed frame rate, an encoder that keeps the cores
// busy alone, too few threads to share).
int SegmentsAtOnce(const TaskPlan& plan);
// Whether `plan` can be written as spans at all (SegmentsAtOnce's reasons
// but the encoder's fit).
bool SpansPossible(const TaskPlan& plan);

// An output at least kResumableFromUs long (resumefolder.h) is written as
// spans also where they are not run side by side, so that a later run can
// go on from the finished ones.
// The length of its spans: 10 s, or a hundredth of the whole for long
// films, never shorter than the encoder's ShortestSpanUs.
int64_t ResumableSpanUs(const TaskPlan& plan, int64_t wholeUs);
// The source's pictures (`times`, `keys` as for ChooseSpans) in spans of
// about ResumableSpanUs, cut as ChooseSpans cuts; the same for the same
// pictures, whatever the cores.
std::vector<SegmentSpan> ResumableSpans(const TaskPlan& plan, const std::vector<int64_t>& times,
                                        int64_t stepUs, const std::vector<int64_t>& keys);
// What makes one output's spans the same as another run's: the output's
// path, the inputs (name, size, time of change, options) and the output's
// options, less the thread counts.
std::string ResumeKey(const TaskPlan& plan);

// The spans `count` workers share for a source whose pictures (input time
// from the file's start, µs, in order, one picture length `stepUs` apart)
// are `times`: at most 3 per worker, none shorter than `shortestUs`, cut
// where the picture count splits evenly, or at the source's key picture
// nearest to that (`keys`, input times as in `times`) when one lies within
// a quarter span of it: sources have them at their scene changes, where a
// span's own key picture costs least, and a span's decoder starts there
// without pictures to throw away. Fewer than two: none.
std::vector<SegmentSpan> ChooseSpans(const std::vector<int64_t>& times, int64_t stepUs, int count,
                                     int64_t shortestUs, const std::vector<int64_t>& keys = {});
// The shortest span that keeps the output's rate (5 s for VP9, 30 s for
// x265, 60 s for SVT-AV1); 0 for an encoder that never runs in spans.
int64_t ShortestSpanUs(const TaskPlan& plan);

// The picture times of the task's only input within what the output takes
// (input time from the file's start, µs, in order), and the picture
// length; empty when they cannot be read or are not evenly spaced (a
// variable-rate source converts in one piece). With `keys`, the times of
// the source's key pictures among them too.
std::vector<int64_t> EvenPictureTimes(const TaskPlan& plan, int64_t& stepUs,
                                      std::vector<int64_t>* keys = nullptr);

// The task of one span: pictures only, `threads` encoder threads, into `path`.
TaskPlan SpanPlan(const TaskPlan& plan, const SegmentSpan& span, int64_t stepUs, bool first,
                  const std::string& path, int threads);

// The encoder threads of one of `atOnce` spans running at once.
int SpanThreads(const TaskPlan& plan, int atOnce);

// The spans' files and who waits for them.
class SegmentJoin {
public:
    SegmentJoin(std::vector<SegmentSpan> spans, std::string folder);
    const std::vector<SegmentSpan>& Spans() const { return spans_; }
    std::string PathOf(size_t span) const;

    // Span workers: a span written, or the first failure.
    void Done(size_t span);
    bool IsDone(size_t span) const;
    void Failed(const std::string& error);
    // Span workers: the output time a running span has reached, µs.
    void Advance(size_t span, int64_t us);
    // How far the spans have come together, µs.
    int64_t Position() const;

    // The join thread: returns when `span` is written; throws TaskFailure
    // with a span's failure, TaskStopped when `cancel` says so.
    void WaitFor(size_t span, const TaskCancel& cancel);

private:
    const std::vector<SegmentSpan> spans_;
    const std::string folder_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;  // guarded by mutex_
    std::string failure_;     // guarded by mutex_
    std::vector<std::atomic<int64_t>> reached_;
};

// A folder for the spans of the output `outputPath`, beside it, with a
// name that says whose it is; removes itself and what is in it.
class SegmentFolder {
public:
    explicit SegmentFolder(const std::string& outputPath);
    ~SegmentFolder();
    SegmentFolder(const SegmentFolder&) = delete;
    SegmentFolder& operator=(const SegmentFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int slot_ = -1;  // for a run ended by a signal
};

}  // namespace media
