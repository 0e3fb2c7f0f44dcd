// Pictures encoded as spans side by side and joined: the file a single
// encode gives, as ffprobe and the ffmpeg tool see it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "media/fftask_segments.h"
#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

// `seconds` of 25 fps moving pictures with a tone and three chapters, one
// key picture in all, so the spans' own key pictures show in the output.
std::string ChapteredClip(int seconds = 20) {
    const int ms = seconds * 1000;
    const std::string chapters = testsupport::MediaText(
        "segments_chapters_" + std::to_string(seconds) + ".txt",
        ";FFMETADATA1\ntitle=Segments\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=" +
            std::to_string(ms * 3 / 10) + "\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=" +
            std::to_string(ms * 3 / 10) + "\nEND=" + std::to_string(ms * 7 / 10) +
            "\ntitle=Two\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(ms * 7 / 10) +
            "\nEND=" + std::to_string(ms) + "\ntitle=Three\n");
    const std::string d = std::to_string(seconds);
    return testsupport::MakeMedia(
        "segments_source_" + d + ".mp4",
        "-f lavfi -i testsrc2=size=320x180:rate=25:duration=" + d +
            " -f lavfi -i sine=frequency=500:duration=" + d + " -i " + ShellQuote(chapters) +
            " -map 0:v -map 1:a -map_metadata 2 -map_chapters 2 -pix_fmt yuv420p -c:v libx264 "
            "-g 5000 -preset ultrafast -c:a aac -ac 2");
}

struct Encoded {
    enctest::Event end;
    std::string file;
};

Encoded Encode(const std::string& source, const std::string& dir, const std::string& name,
               const std::string& options, bool segments, const std::string& inputOptions = "") {
    enctest::Harness h;
    media::TInputOptions in;
    in.FileName = source;
    in.Options = inputOptions;
    Encoded e;
    e.end.failed = true;
    const int task = h.encoder.AddTask(source, in);
    if (task < 0) return e;
    media::TOutputOptions out;
    out.Options = options;
    out.Segments = segments;
    const std::string path = dir + "/" + name;
    if (h.encoder.SetOutput(task, path, out) < 0) {
        e.end.error = h.encoder.LastErrorMsg();
        return e;
    }
    h.encoder.Start(1);
    h.PumpUntilBatchEnd();
    if (const enctest::Event* t = h.TerminationOf(task)) e.end = *t;
    e.file = e.end.output.empty() ? path : e.end.output;
    return e;
}

int CountedFrames(const std::string& file) {
    std::string out;
    RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames -of csv=p=0 " +
            ShellQuote(file),
        &out);
    return out.empty() ? -1 : std::stoi(out);
}

// Key pictures, and whether the pictures' times only ever grow.
void PictureTimes(const std::string& file, int& keys, bool& increasing) {
    std::string out;
    RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=pts,key_frame "
        "-of csv=p=0 " +
            ShellQuote(file),
        &out);
    keys = 0;
    increasing = true;
    long long last = -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        keys += line.substr(0, comma) == "1";
        const long long pts = std::stoll(line.substr(comma + 1));
        if (pts <= last) increasing = false;
        last = pts;
    }
}

std::string DecodeErrors(const std::string& file) {
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -f null - 2>&1", &out);
    return out;
}

// The plan of one task from `source` (read with `inputOptions`) to `output`
// written with `options`.
void PlanTask(const std::string& source, const std::string& inputOptions, const std::string& output,
              const std::string& options, media::TaskPlan& plan) {
    std::string error;
    ASSERT_TRUE(media::PlanInput(source, inputOptions, plan.inputs.emplace_back(), error)) << error;
    ASSERT_TRUE(media::PlanOutput(plan.inputs, output, options, plan.output, error)) << error;
    plan.outputSet = true;
}

struct Case {
    const char* name;
    const char* file;
    const char* options;
    const char* input = "";
    int frames = 500;  // the source's 20 s at 25 fps
    int seconds = 20;  // the source's length
};

class SegmentedEncode : public ::testing::TestWithParam<Case> {};

// Twelve threads ask for spans whatever the machine's cores; one key
// picture per 600 lets the spans' own show.
TEST_P(SegmentedEncode, EqualsTheSingleEncode) {
    const Case& c = GetParam();
    const std::string source = ChapteredClip(c.seconds);
    const std::string dir = testsupport::FreshDir(std::string("segments_") + c.name);
    const Encoded single =
        Encode(source, dir, std::string("single_") + c.file, c.options, false, c.input);
    ASSERT_TRUE(single.end.finished) << single.end.error;
    const Encoded joined =
        Encode(source, dir, std::string("joined_") + c.file, c.options, true, c.input);
    ASSERT_TRUE(joined.end.finished) << joined.end.error;
    EXPECT_EQ(enctest::Files(dir).size(), 2u) << "the spans' folder is gone";

    int singleKeys = 0, joinedKeys = 0;
    bool singleUp = false, joinedUp = false;
    PictureTimes(single.file, singleKeys, singleUp);
    PictureTimes(joined.file, joinedKeys, joinedUp);
    EXPECT_EQ(singleKeys, 1);
    EXPECT_GE(joinedKeys, 2) << "each span starts with a key picture";
    EXPECT_TRUE(joinedUp);

    EXPECT_EQ(CountedFrames(joined.file), c.frames);
    EXPECT_EQ(CountedFrames(single.file), c.frames);
    EXPECT_EQ(DecodeErrors(joined.file), "");

    auto a = testsupport::Probe(single.file);
    auto b = testsupport::Probe(joined.file);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(b->duration, a->duration, 0.001);
    ASSERT_EQ(b->streams.size(), a->streams.size());
    for (size_t i = 0; i < a->streams.size(); ++i) {
        EXPECT_EQ(b->streams[i].codecName, a->streams[i].codecName) << i;
        EXPECT_EQ(b->streams[i].codecTag, a->streams[i].codecTag) << i;
        EXPECT_EQ(b->streams[i].width, a->streams[i].width) << i;
        EXPECT_EQ(b->streams[i].avgFrameRate, a->streams[i].avgFrameRate) << i;
        EXPECT_EQ(b->streams[i].channels, a->streams[i].channels) << i;
    }
    ASSERT_EQ(b->chapters.size(), a->chapters.size());
    ASSERT_GE(a->chapters.size(), 2u);
    for (size_t i = 0; i < a->chapters.size(); ++i) {
        EXPECT_NEAR(b->chapters[i].start, a->chapters[i].start, 0.001) << i;
        EXPECT_EQ(b->chapters[i].title, a->chapters[i].title) << i;
    }
    // The rate is the user's: each span aims at it.
    const double ratio = double(fs::file_size(joined.file)) / double(fs::file_size(single.file));
    EXPECT_NEAR(ratio, 1.0, 0.1) << "joined " << fs::file_size(joined.file) << " bytes, single "
                                 << fs::file_size(single.file);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, SegmentedEncode,
    ::testing::Values(
        Case{"vp9", "out.webm",
             "-c:v libvpx-vp9 -g 600 -b:v 400k -deadline good -cpu-used 8 -row-mt 1 -threads 12 "
             "-c:a libopus"},
        // x265's spans are at least 30 s long: 64 s in two.
        Case{"x265", "out.mp4",
             "-c:v libx265 -g 5000 -b:v 400k -preset ultrafast "
             "-x265-params log-level=error:pools=12 -tag:v hvc1 -threads 12 -c:a aac",
             "", 1600, 64},
        // SVT-AV1's spans are at least 60 s long: 2 min in two.
        Case{"av1", "out.webm",
             "-c:v libsvtav1 -g 5000 -b:v 400k -preset 12 -svtav1-params lp=15 -threads 15 "
             "-c:a libopus",
             "", 3000, 120},
        // Trimmed: 1.3 s to 18.3 s, pictures 33 to 457.
        Case{"vp9_trimmed", "out.webm",
             "-c:v libvpx-vp9 -g 600 -b:v 400k -deadline realtime -cpu-used 8 -threads 12 "
             "-c:a libopus -t 17",
             "-ss 1.3", 425}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// 24 s in four spans of 6 s, a source key picture 10 pictures before the
// second even cut: the third span starts there, an output key picture with
// it.
TEST(SegmentedEncode, TheCutMovesToTheSourcesKeyPicture) {
    const std::string source = testsupport::MakeMedia(
        "segments_scene.mp4",
        "-f lavfi -i testsrc2=size=320x180:rate=25:duration=24 -f lavfi -i "
        "sine=frequency=500:duration=24 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 5000 "
        "-x264-params scenecut=0 -force_key_frames 11.6 -c:a aac -ac 2");
    const std::string dir = testsupport::FreshDir("segments_scene");
    const Encoded joined = Encode(source, dir, "out.webm",
                                  "-c:v libvpx-vp9 -g 600 -b:v 400k -deadline realtime -cpu-used 8 "
                                  "-threads 12 -c:a libopus",
                                  true);
    ASSERT_TRUE(joined.end.finished) << joined.end.error;
    std::string out;
    RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=key_frame,pts_time "
        "-of csv=p=0 " +
            ShellQuote(joined.file),
        &out);
    std::vector<double> keys;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("1,", 0) == 0) keys.push_back(std::stod(line.substr(2)));
    ASSERT_EQ(keys.size(), 4u) << out;
    const double expected[] = {0, 6, 11.6, 18};
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_NEAR(keys[i], expected[i], 0.02) << i;
    EXPECT_EQ(CountedFrames(joined.file), 600);
}

// Sound far longer than the pictures: the spans are through while the
// task still reads the input for its sound, and the join still ends.
TEST(SegmentedEncode, SpansDoneBeforeTheSound) {
    const std::string source = testsupport::MakeMedia(
        "segments_long_sound.mkv",
        "-f lavfi -i testsrc2=size=320x180:rate=25:duration=20 -f lavfi -i "
        "sine=frequency=500:duration=120 -pix_fmt yuv420p -c:v libx264 -preset ultrafast "
        "-c:a flac");
    const std::string dir = testsupport::FreshDir("segments_long_sound");
    const Encoded joined = Encode(
        source, dir, "out.mkv",
        "-c:v libvpx-vp9 -g 600 -deadline realtime -cpu-used 8 -threads 12 -c:a libopus", true);
    ASSERT_TRUE(joined.end.finished) << joined.end.error;
    int keys = 0;
    bool increasing = false;
    PictureTimes(joined.file, keys, increasing);
    EXPECT_GE(keys, 2) << "made of spans";
    EXPECT_EQ(CountedFrames(joined.file), 500);
    auto probe = testsupport::Probe(joined.file);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 120, 0.1);
}

// SVT-AV1 under two of its 60 s spans, and x264, which keeps its cores busy
// itself: one piece, one key picture. Under a minute, so not written in
// spans for a later run either (resume_test.cpp).
TEST(SegmentedEncode, ShortAv1AndX264StayInOnePiece) {
    const std::string source = ChapteredClip(50);
    for (const std::string options :
         {"-c:v libsvtav1 -g 5000 -b:v 400k -preset 12 -svtav1-params lp=15 -threads 15",
          "-c:v libx264 -g 5000 -crf 30 -preset ultrafast -threads 15"}) {
        SCOPED_TRACE(options);
        const std::string dir = testsupport::FreshDir("segments_one_piece");
        const Encoded e = Encode(source, dir, "out.mkv", options + " -c:a aac", true);
        ASSERT_TRUE(e.end.finished) << e.end.error;
        int keys = 0;
        bool increasing = false;
        PictureTimes(e.file, keys, increasing);
        EXPECT_EQ(keys, 1);
        EXPECT_EQ(CountedFrames(e.file), 1250);
    }
}

TEST(SegmentedEncode, StoppedLeavesNothing) {
    const std::string source = ChapteredClip();
    const std::string dir = testsupport::FreshDir("segments_stop");
    enctest::Harness h;
    const int task = h.Queue(source, "", dir + "/out.webm",
                             "-c:v libvpx-vp9 -deadline good -cpu-used 0 -threads 12");
    ASSERT_GE(task, 0);
    h.encoder.Start(1);
    h.PumpUntil([&] {
        for (const auto& e : h.events)
            if (e.kind == enctest::Event::Progress && e.position > 0) return true;
        return h.BatchEnded();
    });
    h.encoder.Stop(true);
    h.PumpUntilBatchEnd();
    const enctest::Event* end = h.TerminationOf(task);
    ASSERT_NE(end, nullptr);
    EXPECT_FALSE(end->finished);
    EXPECT_FALSE(end->failed) << end->error;
    EXPECT_TRUE(enctest::Files(dir).empty());
}

// The pictures' times as ffprobe shows them, from an MP4's index (its
// decoding times, pictures reordered) and from a Matroska file's packets
// (29.97 fps in milliseconds: not quite even, still one grid).
TEST(SegmentSpans, PictureTimesAreTheSourcesOwn) {
    for (const std::string ext : {"mp4", "mkv"}) {
        SCOPED_TRACE(ext);
        const std::string source = testsupport::MakeMedia(
            "segments_times." + ext,
            "-f lavfi -i testsrc2=size=160x90:rate=30000/1001:duration=3 -pix_fmt yuv420p "
            "-c:v libx264 -preset ultrafast -x264-params bframes=3");
        media::TaskPlan plan;
        ASSERT_NO_FATAL_FAILURE(PlanTask(source, "-ss 1",
                                         testsupport::FreshDir("segments_times") + "/o.mkv",
                                         "-c:v libx264 -t 1.5", plan));
        int64_t step = 0;
        const std::vector<int64_t> times = media::EvenPictureTimes(plan, step);
        EXPECT_EQ(step, 33367);
        std::string out;
        RunCommand(
            "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " +
                ShellQuote(source),
            &out);
        std::vector<int64_t> probed;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            line = line.substr(0, line.find(','));
            if (line.empty()) continue;  // a line of side data
            const auto us = static_cast<int64_t>(std::llround(std::stod(line) * 1e6));
            if (us >= 1000000 && us < 2500000) probed.push_back(us);
        }
        ASSERT_EQ(times.size(), probed.size());
        ASSERT_EQ(times.size(), 45u);
        // Matroska keeps milliseconds; ours are the grid's own.
        const double within = ext == "mkv" ? 501 : 1;
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], probed[i], within) << i;
    }
}

TEST(SegmentSpans, CutWhereThePicturesSplitEvenly) {
    auto times = [](int n, int64_t step) {
        std::vector<int64_t> t;
        for (int i = 0; i < n; ++i) t.push_back(i * step);
        return t;
    };
    struct Row {
        int frames, count;
        std::vector<int> firsts;
    };
    const Row rows[] = {
        {500, 2, {0, 250}},                           // 20 s at 25: no span under 8 s
        {250, 2, {}},                                 // 10 s: too short to share
        {3000, 2, {0, 500, 1000, 1500, 2000, 2500}},  // 2 min: three per worker
        {75, 4, {}},                                  // 3 s: nothing to share
        {3000, 1, {}},                                // one worker: one piece
    };
    // A minute at 30 fps, each picture 33333 µs: three spans of 20 s.
    EXPECT_EQ(media::ChooseSpans(times(1800, 33333), 33333, 3, 20000000).size(), 3u);
    EXPECT_EQ(media::ChooseSpans(times(1799, 33333), 33333, 3, 20000000).size(), 2u);
    for (const Row& r : rows) {
        const auto spans = media::ChooseSpans(times(r.frames, 40000), 40000, r.count, 8000000);
        std::vector<int> firsts;
        int frames = 0;
        for (const auto& s : spans) {
            firsts.push_back(s.first);
            frames += s.frames;
            EXPECT_EQ(s.startUs, s.first * 40000);
            EXPECT_EQ(s.lengthUs, s.frames * 40000);
        }
        EXPECT_EQ(firsts, r.firsts) << r.frames << " pictures, " << r.count << " workers";
        if (!spans.empty()) EXPECT_EQ(frames, r.frames);
    }
}

// Which outputs go in spans, and how many at once: the encoders that leave
// cores idle, each span with its share of the threads.
TEST(SegmentSpans, WhichEncodersRunInSpans) {
    const std::string source = ChapteredClip();
    const std::string dir = testsupport::FreshDir("segments_which");
    struct Row {
        const char* file;
        const char* options;
        int atOnce;
        int spanThreads;  // each of atOnce spans
        int64_t shortestUs;
    } rows[] = {
        {"o.webm", "-c:v libvpx-vp9 -threads 12", 4, 3, 5000000},
        {"o.webm", "-c:v libvpx-vp9 -threads 2", 1, 0, 5000000},
        {"o.mp4", "-c:v libx265 -threads 15", 3, 5, 30000000},
        {"o.mp4", "-c:v libx265 -threads 4", 1, 0, 30000000},
        {"o.mp4", "-c:v libx264 -threads 15 -vf scale=1280:720", 1, 0, 0},
        {"o.webm", "-c:v libsvtav1 -threads 15", 3, 5, 60000000},
        {"o.webm", "-c:v libsvtav1 -threads 8", 1, 0, 60000000},
        {"o.mp4", "-c:v mpeg4 -threads 15", 1, 0, 0},
        {"o.mp4", "-c:v libx265 -threads 15 -b:v 1M -pass 1", 1, 0, 30000000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.options);
        media::TaskPlan plan;
        ASSERT_NO_FATAL_FAILURE(PlanTask(source, "", dir + "/" + r.file, r.options, plan));
        EXPECT_EQ(media::SegmentsAtOnce(plan), r.atOnce);
        EXPECT_EQ(media::ShortestSpanUs(plan), r.shortestUs);
        if (r.atOnce > 1) EXPECT_EQ(media::SpanThreads(plan, r.atOnce), r.spanThreads);
    }
}

// Cuts move to the source's key pictures near them, never making a span
// shorter than the shortest.
// A long output's spans for a later run: about ResumableSpanUs each, a
// picture's rounding costing none (two minutes at 30 fps is 3600 steps of
// 33333 µs, 0.0012 s short of 120 s).
TEST(SegmentSpans, ResumableSpansOfALongOutput) {
    const std::string source = ChapteredClip();
    const std::string dir = testsupport::FreshDir("segments_resumable");
    auto times = [](int n, int64_t step) {
        std::vector<int64_t> t;
        for (int i = 0; i < n; ++i) t.push_back(i * step);
        return t;
    };
    struct Row {
        const char* file;
        const char* options;
        int frames;
        int64_t step;
        size_t spans;
    } rows[] = {
        {"o.webm", "-c:v libsvtav1 -threads 15", 3600, 33333, 2},  // spans of 60 s
        {"o.webm", "-c:v libsvtav1 -threads 15", 3000, 40000, 2},
        {"o.mp4", "-c:v libx264 -threads 15", 3600, 33333, 12},  // of 10 s
        {"o.mp4", "-c:v libx264 -threads 15", 1800, 33333, 6},
        {"o.mp4", "-c:v libx265 -threads 15", 1800, 33333, 2},  // of 30 s
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.options) + " " + std::to_string(r.frames));
        media::TaskPlan plan;
        ASSERT_NO_FATAL_FAILURE(PlanTask(source, "", dir + "/" + r.file, r.options, plan));
        const auto spans = media::ResumableSpans(plan, times(r.frames, r.step), r.step, {});
        ASSERT_EQ(spans.size(), r.spans);
        int next = 0;
        for (const auto& span : spans) {
            EXPECT_EQ(span.first, next);
            next += span.frames;
        }
        EXPECT_EQ(next, r.frames) << "every picture in one span";
    }
}

TEST(SegmentSpans, CutAtTheSourcesKeyPicturesNearTheEvenCut) {
    auto times = [](int n) {
        std::vector<int64_t> t;
        for (int i = 0; i < n; ++i) t.push_back(i * 40000);
        return t;
    };
    auto at = [](std::vector<int> pictures) {
        std::vector<int64_t> t;
        for (int p : pictures) t.push_back(p * 40000);
        return t;
    };
    struct Row {
        const char* what;
        int frames, count;
        std::vector<int> keys, firsts;
    };
    const Row rows[] = {
        {"within a quarter span",
         3000,
         2,
         {0, 480, 1130, 1700, 2010, 2600},
         {0, 480, 1000, 1500, 2010, 2600}},
        {"the nearest of two", 3000, 2, {440, 530}, {0, 530, 1000, 1500, 2000, 2500}},
        {"spans kept at 8 s", 500, 2, {230}, {0, 230}},
        {"too near the start for 8 s", 500, 2, {215}, {0, 250}},
        {"no key pictures", 500, 2, {}, {0, 250}},
    };
    for (const Row& r : rows) {
        const auto spans = media::ChooseSpans(times(r.frames), 40000, r.count, 8000000, at(r.keys));
        std::vector<int> firsts;
        int frames = 0;
        for (const auto& s : spans) {
            firsts.push_back(s.first);
            frames += s.frames;
            EXPECT_EQ(s.startUs, s.first * 40000);
            EXPECT_GE(s.lengthUs, 8000000) << r.what;
        }
        EXPECT_EQ(firsts, r.firsts) << r.what;
        EXPECT_EQ(frames, r.frames) << r.what;
    }
}

// The key pictures' times, from an MP4's index and from a Matroska file's
// packets, are where ffprobe finds them.
TEST(SegmentSpans, KeyPicturesAreTheSourcesOwn) {
    for (const std::string ext : {"mp4", "mkv"}) {
        SCOPED_TRACE(ext);
        const std::string source = testsupport::MakeMedia(
            "segments_keys." + ext,
            "-f lavfi -i testsrc2=size=160x90:rate=25:duration=8 -pix_fmt yuv420p -c:v libx264 "
            "-preset ultrafast -g 1000 -x264-params scenecut=0:bframes=2 "
            "-force_key_frames 2.4,5.2");
        media::TaskPlan plan;
        ASSERT_NO_FATAL_FAILURE(PlanTask(
            source, "", testsupport::FreshDir("segments_keys") + "/o.mkv", "-c:v libx264", plan));
        int64_t step = 0;
        std::vector<int64_t> keys;
        const std::vector<int64_t> times = media::EvenPictureTimes(plan, step, &keys);
        ASSERT_EQ(times.size(), 200u);
        std::string out;
        RunCommand(
            "ffprobe -v error -select_streams v:0 -skip_frame nokey -show_entries frame=pts_time "
            "-of csv=p=0 " +
                ShellQuote(source),
            &out);
        std::vector<int64_t> probed;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            line = line.substr(0, line.find(','));
            if (!line.empty()) probed.push_back(std::llround(std::stod(line) * 1e6));
        }
        ASSERT_EQ(probed.size(), 3u);
        ASSERT_EQ(keys.size(), probed.size());
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_NEAR(keys[i], probed[i], 1000) << i;
    }
}

}  // namespace
