#include "media/fftask_segments.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>

#include <sys/stat.h>

#include "media/avowners.h"
#include "media/optiontext.h"
#include "media/partfile.h"
#include "media/resumefolder.h"
#include "media/threads.h"

namespace media {

namespace {

namespace fs = std::filesystem;

int PlanThreads(const TaskPlan& plan) {
    auto given = plan.output.videoCodecOptions.find("threads");
    if (given != plan.output.videoCodecOptions.end()) {
        const int n = std::atoi(given->second.c_str());
        if (n > 0) return n;
    }
    return UsableProcessors();
}

// Threads one span's encoder works well with, where the encoder alone
// keeps few cores busy (1080p to 720p on 15 cores: libvpx-vp9 4.9 busy,
// x265 6.9, SVT-AV1 7.9), and the shortest span that keeps the user's
// rate: each span opens with a key picture and a rate control that starts
// afresh (1080p to 720p in two spans of 10 s: VP9 0.9996 of the single
// encode's size, x265 1.068; four of 5 s: VP9 0.993; two of 30 s: x265
// 0.998; SVT-AV1 1.03 with spans of 30 s, 0.992 with 60 s). x264 stays in
// one piece: at 720p in three spans of 20 s it came out no faster than its
// own threads (1.00-1.18 of the single encode's wall) with 1.6 times the
// memory.
struct SpanFit {
    int threads = 0;  // 0: never in spans
    int64_t shortestUs = 0;
};
SpanFit FitFor(const TaskPlan& plan) {
    if (!plan.output.videoCodec) return {};
    const std::string encoder = plan.output.videoCodec->name;
    if (encoder == "libvpx-vp9") return {3, 5 * int64_t{AV_TIME_BASE}};
    if (encoder == "libx265") return {5, 30 * int64_t{AV_TIME_BASE}};
    if (encoder == "libsvtav1") return {5, 60 * int64_t{AV_TIME_BASE}};
    return {};
}

}  // namespace

bool SpansPossible(const TaskPlan& plan) {
    const OutputPlan& out = plan.output;
    if (!plan.segmentsAllowed || plan.inputs.size() != 1 || !out.video || !out.videoCodec)
        return false;
    if (out.videoCopy) return false;
    if (plan.videoInputHook || plan.videoOutputHook || out.videoPass != 0 || out.options.overlay)
        return false;
    if (plan.inputs[0].locator.rfind("opendvd:", 0) == 0) return false;
    // The spans' codec headers must be the stream's, not each packet's.
    return out.format && (out.format->flags & AVFMT_GLOBALHEADER);
}

int SegmentsAtOnce(const TaskPlan& plan) {
    if (!SpansPossible(plan)) return 1;
    const int per = FitFor(plan).threads;
    if (per == 0) return 1;
    return std::max(1, PlanThreads(plan) / per);
}

int SpanThreads(const TaskPlan& plan, int atOnce) {
    return std::max(1, PlanThreads(plan) / std::max(1, atOnce));
}

int64_t ShortestSpanUs(const TaskPlan& plan) { return FitFor(plan).shortestUs; }

namespace {

// `n` spans of about equal length, each cut moved to a key picture of the
// source nearby where one lies close enough.
std::vector<SegmentSpan> CutIntoSpans(const std::vector<int64_t>& times, int64_t stepUs, int n,
                                      int64_t shortestUs, const std::vector<int64_t>& keys) {
    std::vector<SegmentSpan> spans;
    const int frames = static_cast<int>(times.size());
    if (n < 2 || frames < n || stepUs <= 0) return spans;
    // The key pictures as picture numbers.
    std::vector<int> keyPictures;
    for (int64_t k : keys) {
        const auto at = std::lower_bound(times.begin(), times.end(), k - stepUs / 2);
        if (at != times.end() && std::abs(*at - k) <= stepUs / 2)
            keyPictures.push_back(static_cast<int>(at - times.begin()));
    }
    std::sort(keyPictures.begin(), keyPictures.end());
    // Moved by a quarter span at most, and never below the shortest.
    const int64_t slack = (int64_t(frames) / n - shortestUs / stepUs) / 2;
    const int quarter =
        static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(frames / n / 4, slack)));
    std::vector<int> cuts = {0};
    for (int i = 1; i < n; ++i) {
        int cut = static_cast<int>(int64_t(frames) * i / n);
        int best = -1;
        for (int k : keyPictures)
            if (std::abs(k - cut) <= quarter &&
                (best < 0 || std::abs(k - cut) < std::abs(best - cut)))
                best = k;
        if (best > cuts.back()) cut = best;
        cuts.push_back(cut);
    }
    cuts.push_back(frames);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int first = cuts[i], next = cuts[i + 1];
        spans.push_back({first, next - first, times[first], int64_t(next - first) * stepUs});
    }
    return spans;
}

}  // namespace

std::vector<SegmentSpan> ChooseSpans(const std::vector<int64_t>& times, int64_t stepUs, int count,
                                     int64_t shortestUs, const std::vector<int64_t>& keys) {
    std::vector<SegmentSpan> spans;
    const int frames = static_cast<int>(times.size());
    if (count < 2 || frames < 2 || stepUs <= 0) return spans;
    const int64_t whole = int64_t(frames) * stepUs;
    // A picture's rounding in `stepUs` must not cost a span: a minute at
    // 30 fps is 1800 steps of 33333 µs.
    const int64_t most = std::max<int64_t>(1, (whole + stepUs) / std::max<int64_t>(1, shortestUs));
    const int n = static_cast<int>(std::min<int64_t>(3 * int64_t(count), most));
    return CutIntoSpans(times, stepUs, n, shortestUs, keys);
}

int64_t ResumableSpanUs(const TaskPlan& plan, int64_t wholeUs) {
    return std::max({int64_t{10'000'000}, wholeUs / 100, ShortestSpanUs(plan)});
}

std::vector<SegmentSpan> ResumableSpans(const TaskPlan& plan, const std::vector<int64_t>& times,
                                        int64_t stepUs, const std::vector<int64_t>& keys) {
    const int frames = static_cast<int>(times.size());
    if (frames < 2 || stepUs <= 0) return {};
    const int64_t whole = int64_t(frames) * stepUs;
    const int64_t spanUs = ResumableSpanUs(plan, whole);
    // As in ChooseSpans, a picture's rounding must not cost a span.
    const int n = static_cast<int>(
        std::min<int64_t>(frames, std::max<int64_t>(1, (whole + stepUs) / spanUs)));
    return CutIntoSpans(times, stepUs, n, ShortestSpanUs(plan), keys);
}

std::string ResumeKey(const TaskPlan& plan) {
    std::string text = "output " + plan.output.path + "\n" + plan.output.nameSuffix + "\n";
    for (const InputPlan& input : plan.inputs) {
        text += "input " + input.locator + "\n";
        struct stat st {};
        if (stat(input.locator.c_str(), &st) == 0)
            text += std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                    std::to_string(st.st_mtim.tv_nsec) + "\n";
        text += WithoutThreadCounts(input.optionText) + "\n";
    }
    text += WithoutThreadCounts(plan.output.optionText);
    return HashHex(text);
}

std::vector<int64_t> EvenPictureTimes(const TaskPlan& plan, int64_t& stepUs,
                                      std::vector<int64_t>* keys) {
    std::vector<int64_t> times;
    stepUs = 0;
    if (keys) keys->clear();
    std::vector<int64_t> keyPts;  // the key pictures' own times, in the stream's ticks
    const InputPlan& input = plan.inputs[0];
    const StreamChoice choice = ChooseStreams(input.streams, 0, input.options, plan.output);
    if (choice.video < 0) return times;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, input.locator.c_str(), nullptr, nullptr) < 0) return times;
    InputFormatPtr fmt(raw);
    if (avformat_find_stream_info(fmt.get(), nullptr) < 0) return times;
    if (choice.video >= int(fmt->nb_streams)) return times;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != choice.video) fmt->streams[i]->discard = AVDISCARD_ALL;
    AVStream* st = fmt->streams[choice.video];
    std::vector<int64_t> pts;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return times;
    // An MP4's index holds every picture's decoding time: evenly spaced,
    // the pictures' own times are the same grid from the earliest of the
    // first pictures on, and the file need not be read through.
    const int indexed = avformat_index_get_entries_count(st);
    const bool fromIndex = indexed > 1 && indexed == st->nb_frames;
    if (fromIndex) {
        std::vector<int64_t> dts, keyDts;
        for (int i = 0; i < indexed; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(st, i);
            dts.push_back(e->timestamp);
            if (e->flags & AVINDEX_KEYFRAME) keyDts.push_back(e->timestamp);
        }
        std::sort(dts.begin(), dts.end());
        int64_t first = INT64_MAX;
        for (int read = 0; read < 64 && av_read_frame(fmt.get(), pkt.get()) >= 0;) {
            if (pkt->stream_index == choice.video) {
                if (pkt->pts == AV_NOPTS_VALUE) return times;
                first = std::min(first, pkt->pts);
                ++read;
            }
            av_packet_unref(pkt.get());
        }
        if (first == INT64_MAX) return times;
        for (int64_t d : dts) pts.push_back(d - dts.front() + first);
        // A key picture shows at its place in decoding order: nothing
        // decoded before it shows after it.
        for (int64_t d : keyDts) keyPts.push_back(d - dts.front() + first);
    }
    while (!fromIndex && av_read_frame(fmt.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == choice.video) {
            if (pkt->pts == AV_NOPTS_VALUE) return times;
            pts.push_back(pkt->pts);
            if (pkt->flags & AV_PKT_FLAG_KEY) keyPts.push_back(pkt->pts);
        }
        av_packet_unref(pkt.get());
    }
    std::sort(pts.begin(), pts.end());
    if (pts.size() < 2) return times;
    // Evenly spaced at the stream's own rate, each time within a tick of
    // its place (Matroska keeps milliseconds: 29.97 fps reads 33, 34, 33).
    const AVRational rate = av_guess_frame_rate(fmt.get(), st, nullptr);
    if (rate.num <= 0 || rate.den <= 0) return times;
    const double tick = av_q2d(st->time_base);
    const double step = 1 / (av_q2d(rate) * tick);  // in ticks
    for (size_t i = 0; i < pts.size(); ++i)
        if (std::abs(double(pts[i] - pts[0]) - double(i) * step) > 1.001) return times;
    // The output's picture rate must be the source's ("-r 29.97" of a
    // 30000/1001 source is, within a picture in hours): a span then gives
    // exactly its pictures, each on the single encode's grid.
    const AVRational out = plan.output.frameRate;
    if (out.num > 0 && out.den > 0 && std::abs(av_q2d(out) / av_q2d(rate) - 1) > 1e-4) return times;
    const int64_t fileStart = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
    const int64_t from = input.options.startUs.value_or(0);
    int64_t span = INT64_MAX;
    if (plan.output.options.durationUs) span = *plan.output.options.durationUs;
    if (input.options.durationUs) span = std::min(span, *input.options.durationUs);
    const double firstUs = double(av_rescale_q(pts[0], st->time_base, AV_TIME_BASE_Q) - fileStart);
    const double stepExactUs = 1e6 / av_q2d(rate);
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto t = static_cast<int64_t>(std::llround(firstUs + double(i) * stepExactUs));
        if (t < from) continue;
        if (span != INT64_MAX && t - from >= span) break;
        times.push_back(t);
    }
    stepUs = std::llround(stepExactUs);
    if (keys && !times.empty())
        for (int64_t k : keyPts) {
            const auto i = std::llround(double(k - pts[0]) / step);
            const auto t = static_cast<int64_t>(std::llround(firstUs + double(i) * stepExactUs));
            if (t >= times.front() && t <= times.back()) keys->push_back(t);
        }
    if (keys) std::sort(keys->begin(), keys->end());
    return times;
}

TaskPlan SpanPlan(const TaskPlan& plan, const SegmentSpan& span, int64_t stepUs, bool first,
                  const std::string& path, int threads) {
    TaskPlan sub = plan;
    sub.segmentsAllowed = false;
    InputPlan& in = sub.inputs[0];
    // A quarter picture early, so the span's first picture is taken
    // whatever the rounding of its time, and lands on the grid's 0.
    if (!first) in.options.startUs = std::max<int64_t>(0, span.startUs - stepUs / 4);
    in.options.durationUs.reset();
    // Its decoder's share too: libavcodec's own count is the machine's, and
    // each frame thread holds pictures; two keep ahead of a span's encoder
    // (1080p to VP9 720p in two spans: 617 MB with 7 decoder threads each,
    // 534 MB with 2, as fast).
    in.options.codecOptions["threads"] = std::to_string(std::clamp(threads, 1, 2));
    const int64_t from = in.options.startUs.value_or(0);
    OutputPlan& out = sub.output;
    out.path = path;
    out.nameSuffix.clear();
    out.format = av_guess_format("mp4", nullptr, nullptr);
    out.audio = false;
    out.audioCodec = nullptr;
    out.subtitles = 0;
    out.subtitleCopy = false;
    out.subtitleCodec = nullptr;
    out.videoTag = 0;
    // Up to a quarter picture before the next span's first: its pictures only.
    out.options.durationUs = span.startUs + span.lengthUs - from - stepUs / 4;
    out.options.mapChapters = -1;
    out.options.metadata.clear();
    out.options.dispositions.clear();
    out.options.formatOptions.clear();
    const std::string n = std::to_string(std::max(1, threads));
    out.videoCodecOptions["threads"] = n;
    for (auto& [key, value] : out.videoCodecOptions) {
        if (key == "x265-params") value = WithParam(value, "pools", n);
        if (key == "svtav1-params") value = WithParam(value, "lp", n);
    }
    return sub;
}

SegmentJoin::SegmentJoin(std::vector<SegmentSpan> spans, std::string folder)
    : spans_(std::move(spans)),
      folder_(std::move(folder)),
      done_(spans_.size(), false),
      reached_(spans_.size()) {}

std::string SegmentJoin::PathOf(size_t span) const {
    return folder_ + "/span" + std::to_string(span) + ".mp4";
}

void SegmentJoin::Done(size_t span) {
    {
        std::lock_guard lock(mutex_);
        done_[span] = true;
    }
    reached_[span] = spans_[span].lengthUs;
    changed_.notify_all();
}

bool SegmentJoin::IsDone(size_t span) const {
    std::lock_guard lock(mutex_);
    return done_[span];
}

void SegmentJoin::Failed(const std::string& error) {
    {
        std::lock_guard lock(mutex_);
        if (failure_.empty()) failure_ = error;
    }
    changed_.notify_all();
}

void SegmentJoin::Advance(size_t span, int64_t us) {
    reached_[span] = std::min(us, spans_[span].lengthUs);
}

int64_t SegmentJoin::Position() const {
    int64_t sum = 0;
    for (const auto& r : reached_) sum += r.load();
    return sum;
}

void SegmentJoin::WaitFor(size_t span, const TaskCancel& cancel) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!failure_.empty()) throw TaskFailure{failure_};
        if (done_[span]) return;
        if (cancel()) throw TaskStopped{};
        changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

SegmentFolder::SegmentFolder(const std::string& outputPath) {
    static std::atomic<unsigned> serial{0x80000000u};
    path_ = PartFilePath(outputPath, {ThisWriter(), ++serial, 0});
    std::error_code ec;
    if (!fs::create_directory(path_, ec))
        Fail("encoder: cannot make the folder '" + path_ + "' for the segments" +
             (ec ? ": " + ec.message() : std::string()));
    // A run ended by a signal takes it along.
    slot_ = RememberSpanFolder(path_);
}

SegmentFolder::~SegmentFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    ForgetSpanFolder(slot_);
}

}  // namespace media
