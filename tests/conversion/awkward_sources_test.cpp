// Files people have that the ffmpeg tool converts, through import and
// conversion as the window runs them: files whose header gives no length,
// an AVI with a damaged index, a recording whose clock jumps, and merges
// into targets whose sound encoder takes frames of one size only.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/catalogue.h"
#include "conversion/batchqueue.h"
#include "sources/fileimport.h"
#include "tests/conversion/runtasks.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::MakeMedia;
using testsupport::Probe;
using testsupport::ShellQuote;

namespace {

using convtest::ProfileIndex;
using convtest::Shipped;

// Import looks this up by name among the shipped profiles and fails the test if the name is not
// there.
const char kMp4[] = "MP4 - MPEG-4 Video (H.264)";

std::unique_ptr<TDVDItem> Import(const std::string& path, const std::string& profile,
                                 int position = 1, TThumbnails* thumbnails = nullptr) {
    const int index = ProfileIndex(profile);
    EXPECT_GE(index, 0) << profile;
    if (index < 0) return nullptr;
    media::TFFDecoder decoder;
    TLeftOut why = TLeftOut::None;
    auto item = ImportVideoFile(decoder, path, Shipped()[index], index, position, &why, thumbnails);
    EXPECT_TRUE(item) << path << ": " << LeftOutReason(why);
    return item;
}

// The result of one run. Tests check `errors` first, because `output` stays empty when the run
// failed or did not leave exactly one file.
struct Outcome {
    std::string errors;  // empty when every task finished
    std::string output;  // the only file in the folder
    int highestPercent = 0;
};

// Queues the checked items into `dir` as the run does and converts them.
Outcome Convert(TJobList& list, const std::string& dir, bool merge, int norm = 0) {
    TBatchValues batch;
    batch.OutputFolder = dir;
    batch.MergeEnabled = merge;
    batch.NormIndex = norm;
    batch.Processors = 2;
    media::TFFEncoder encoder;
    Outcome run;
    const TQueueResult queued = QueueCheckedItems(encoder, list, batch);
    // Any message from queueing counts as an error, and the run stops before a task is started.
    for (const auto& m : queued.Messages) run.errors += m + "\n";
    if (!run.errors.empty()) return run;
    // Atomic so that the progress callback may run on another thread than the one reading the
    // result.
    std::atomic<int> highest{0};
    encoder.OnProgress = [&](media::PProgressInfo p) {
        // The encoder's own figures, before the list clamps them.
        if (p->TotalDuration <= 0) return;
        // Not clamped on purpose: a position of 4.5 s in a total of 3 s gives 150, which the
        // tests' limit of 100 then catches.
        const int percent = int(p->CurrentDuration * 100 / p->TotalDuration);
        // Keeps the maximum without a lock. A failed exchange reloads `was`, so the loop ends once
        // this percentage is stored or one at least as high is already there.
        int was = highest.load();
        while (percent > was && !highest.compare_exchange_weak(was, percent)) {
        }
    };
    run.errors = convtest::RunQueuedTasks(encoder, std::chrono::minutes(5));
    run.highestPercent = highest;
    const auto names = testsupport::FileNames(dir);
    // Only a single file can be told to be the output, so each conversion needs a folder with
    // nothing else in it.
    if (names.size() == 1) run.output = dir + "/" + names[0];
    return run;
}

// A name fit for a test case and a folder.
std::string Plain(std::string name) {
    // GoogleTest allows only letters, digits and underscores in parameter names, so "DVD Video -
    // PAL" becomes "DVD_Video___PAL". The cast is needed because isalnum is undefined for negative
    // char values.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// A failed probe gives -1, which lies outside the tolerance around any real length and so fails
// the comparison.
double ProbedSeconds(const std::string& path) {
    auto probe = Probe(path);
    return probe ? probe->duration : -1;
}

// ------------------------------------------------------ unknown length

struct Source {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. The media is thus made
    // when its case runs, not when the table is initialised.
    std::string (*make)();
    double seconds;
};

// The trailing space matters, as further arguments are appended directly to this text and the
// next.
const char kVideo3s[] = "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 ";
const char kSine3s[] = "-f lavfi -i sine=frequency=440:duration=3 ";

const Source kUnknownLength[] = {
    {"raw_h264",
     [] {
         return MakeMedia("raw3s.h264", std::string(kVideo3s) + "-pix_fmt yuv420p -c:v libx264");
     },
     3},
    {"browser_webm",
     [] {
         // With "-live 1" the WebM muxer writes the file as a live stream, without a duration in
         // its header.
         return MakeMedia("recorder.webm", std::string(kVideo3s) + kSine3s +
                                               "-pix_fmt yuv420p -c:v libvpx -b:v 200k "
                                               "-c:a libopus -live 1");
     },
     3},
    {"avi_without_lengths",
     [] { return testsupport::MakeDamagedAvi(testsupport::AviDamage::IndexAndLengths); }, 3},
    {"avi_with_zeroed_index",
     [] { return testsupport::MakeDamagedAvi(testsupport::AviDamage::Index); }, 3},
};

// Adds nothing to the base; it exists so the cases below can be bound to this suite by name.
class AwkwardSource : public ::testing::TestWithParam<Source> {};

TEST_P(AwkwardSource, ConvertsToTheEndOfItsStream) {
    const Source& source = GetParam();
    const std::string path = source.make();
    TJobList list;
    TThumbnails thumbnails;
    list.push_back(Import(path, kMp4, 1, &thumbnails));
    ASSERT_TRUE(list[0]);
    EXPECT_NEAR(list[0]->Duration / 1e6, source.seconds, 0.15);
    EXPECT_FALSE(thumbnails.Of(*list[0]).isNull());

    const std::string dir = testsupport::FreshDir(std::string("awkward_") + source.name);
    const Outcome run = Convert(list, dir, false);
    ASSERT_EQ(run.errors, "");
    EXPECT_NEAR(ProbedSeconds(run.output), source.seconds, 0.2);
    EXPECT_LE(run.highestPercent, 100);
}

INSTANTIATE_TEST_SUITE_P(Files, AwkwardSource, ::testing::ValuesIn(kUnknownLength),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------ clock jumps

// A transport stream of two 2 s recordings whose clocks stand `first` and
// `second` seconds apart, as broadcast and IPTV recordings are joined.
std::string JumpingStream(int first, int second) {
    // Makes one 2 s recording whose timestamps start at `offset` seconds. The offset is part of
    // the file name so that the pieces do not share a file.
    auto piece = [](int offset) {
        return MakeMedia("ts_piece_at_" + std::to_string(offset) + ".ts",
                         "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
                         "-f lavfi -i sine=frequency=440:duration=2 -pix_fmt yuv420p "
                         "-c:v libx264 -preset ultrafast -c:a mp2 -output_ts_offset " +
                             std::to_string(offset));
    };
    const std::string second_ = piece(second);
    // A transport stream is a run of self-contained packets with no overall header, so appending
    // the second file's bytes gives a playable stream whose clock jumps at the join.
    return testsupport::MakePatchedMedia(
        "ts_jump_" + std::to_string(first) + "_" + std::to_string(second) + ".ts", piece(first),
        [&](std::string& bytes) {
            std::ifstream in(second_, std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        });
}

struct Jump {
    const char* name;
    int first, second;  // the pieces' clocks, seconds
};

class ClockJump : public ::testing::TestWithParam<Jump> {};

// No fixed length is expected, because how a jump is handled is up to ffmpeg. The tool converts
// the same file limited to the item's length, and the two results must agree within 0.2 s.
TEST_P(ClockJump, ConvertsAsTheToolDoesAndNeverPastTheItem) {
    const Jump& c = GetParam();
    const std::string path = JumpingStream(c.first, c.second);
    TJobList list;
    list.push_back(Import(path, kMp4));
    ASSERT_TRUE(list[0]);
    const double itemSeconds = list[0]->Duration / 1e6;

    const std::string dir = testsupport::FreshDir(std::string("clock_jump_") + c.name);
    // Our output gets a subfolder because Convert needs to find exactly one file, and the tool's
    // file is written beside it.
    fs::create_directories(dir + "/ours");
    const Outcome run = Convert(list, dir + "/ours", false);
    ASSERT_EQ(run.errors, "");
    EXPECT_LE(run.highestPercent, 100);
    const double ours = ProbedSeconds(run.output);

    // The tool, asked for the item's span of the same file.
    const std::string tool = dir + "/tool.mp4";
    std::string log;
    // The error output is joined to the log, so a failing command shows ffmpeg's own message.
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(path) +
                                          " -t " + std::to_string(itemSeconds) +
                                          " -c:v libx264 -preset ultrafast -c:a aac " +
                                          ShellQuote(tool) + " 2>&1",
                                      &log),
              0)
        << log;
    EXPECT_NEAR(ours, ProbedSeconds(tool), 0.2);
    // Checked on its own, since agreeing with the tool within 0.2 s would still allow a file that
    // runs past the item.
    EXPECT_LE(ours, itemSeconds + 0.1);
}

// Forward, the clock goes from about 12 s, the end of the first piece, to 50 s. Back, it falls
// from about 52 s to 10 s.
INSTANTIATE_TEST_SUITE_P(Pieces, ClockJump,
                         ::testing::Values(Jump{"forward", 10, 50}, Jump{"back", 50, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the list shows of a task's figures: never past done, never below nothing.
// One packet whose time is damaged far past the end (2^31 ms and nearly
// 2^32 ms in an FLV, 40000 s in a TS): converted at once, as the tool
// converts it, and never longer than the item (plus a frame).
struct Damage {
    const char* name;
    testsupport::DamagedTime which;
    double seconds;
};

class DamagedTime : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedTime, NothingRunsPastTheItem) {
    const Damage& c = GetParam();
    const std::string path = testsupport::MakeDamagedTime(c.which, c.seconds);
    TJobList list;
    list.push_back(Import(path, kMp4));
    ASSERT_TRUE(list[0]);
    const double itemSeconds = list[0]->Duration / 1e6;
    EXPECT_LT(itemSeconds, 3.2) << "the item is as long as its streams";

    const std::string dir = testsupport::FreshDir(std::string("damaged_time_") + c.name);
    fs::create_directories(dir + "/ours");
    const Outcome run = Convert(list, dir + "/ours", false);
    ASSERT_EQ(run.errors, "");
    const double ours = ProbedSeconds(run.output);
    // 29.97 frames a second in the MP4 profile.
    EXPECT_LE(ours, itemSeconds + 0.035);
    EXPECT_GT(ours, itemSeconds - 0.2);

    const std::string tool = dir + "/tool.mp4";
    std::string log;
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(path) +
                                          " -c:v libx264 -preset ultrafast -c:a aac " +
                                          ShellQuote(tool) + " 2>&1",
                                      &log),
              0)
        << log;
    EXPECT_NEAR(ours, ProbedSeconds(tool), 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, DamagedTime,
    ::testing::Values(Damage{"flv_picture", testsupport::DamagedTime::FlvVideo, 2147486},
                      Damage{"flv_sound", testsupport::DamagedTime::FlvAudio, 4294967},
                      Damage{"ts_picture", testsupport::DamagedTime::TsVideo, 40000}),
    [](const auto& info) { return std::string(info.param.name); });

// A motion photo: a short video and, as a second video track, one large
// still picture; no sound. The item describes the video, and the video is
// what is converted (the still's size would make its padding wrong).
TEST(MotionPhoto, ConvertsTheVideoTheItemDescribes) {
    const std::string path =
        MakeMedia("motion_photo.mp4",
                  "-f lavfi -i testsrc=size=320x180:rate=25:duration=2 -f lavfi -i "
                  "testsrc2=size=1280x960:rate=25:duration=0.04 -map 0:v -map 1:v "
                  "-pix_fmt yuv420p -c:v libx264 -preset ultrafast");
    TJobList list;
    list.push_back(Import(path, kMp4));
    ASSERT_TRUE(list[0]);
    EXPECT_EQ(list[0]->SourceWidth, 320);
    const std::string dir = testsupport::FreshDir("motion_photo");
    const Outcome run = Convert(list, dir, false);
    ASSERT_EQ(run.errors, "");
    auto probe = Probe(run.output);
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->Count("video"), 1);
    EXPECT_NEAR(probe->duration, 2, 0.2);
    // The moving pictures, not the one still held.
    EXPECT_GT(probe->First("video")->frameCount, 40);
    // The profile follows the source: the video's own frame, not the still's.
    EXPECT_EQ(probe->First("video")->width, 320);
    EXPECT_EQ(probe->First("video")->height, 180);
}

TEST(ClockJump, ProgressNeverShowsMoreThanDone) {
    const struct {
        int64_t position, total;
        int percent;
    } cases[] = {{0, 0, 0},       {5, 0, 0},        {50, 100, 50},
                 {100, 100, 100}, {2544, 100, 100}, {-7, 100, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercent(c.position, c.total), c.percent) << c.position << "/" << c.total;
}

// ------------------------------------------------------ fixed sound frames

// Two parts whose lengths end in the middle of a sound frame of any encoder.
std::string Part(const std::string& name, const std::string& seconds, int sampleRate) {
    // The length is passed as text so that it enters the ffmpeg arguments exactly as written. At
    // 44100 Hz, 1.3 s is 57330 samples, which is no whole number of AAC (1024), MP2 (1152) or AC-3
    // (1536) frames; 1.1 s at 48000 Hz is 52800, which is none either.
    return MakeMedia("merge_part_" + name + ".mp4",
                     "-f lavfi -i testsrc=size=320x240:rate=25:duration=" + seconds +
                         " -f lavfi -i sine=frequency=440:duration=" + seconds +
                         ":sample_rate=" + std::to_string(sampleRate) +
                         " -pix_fmt yuv420p -c:v libx264 -c:a aac -ac 2");
}

class FixedFrameMerge : public ::testing::TestWithParam<const char*> {};

TEST_P(FixedFrameMerge, JoinsWholeSoundFrames) {
    const std::string profile = GetParam();
    TJobList list;
    list.push_back(Import(Part("a", "1.3", 44100), profile, 1));
    list.push_back(Import(Part("b", "1.1", 48000), profile, 2));
    ASSERT_TRUE(list[0] && list[1]);
    const std::string dir = testsupport::FreshDir("fixed_frame_merge_" + Plain(profile));
    const Outcome run = Convert(list, dir, true, Shipped()[ProfileIndex(profile)].Norm);
    ASSERT_EQ(run.errors, "");
    auto probe = Probe(run.output);
    ASSERT_TRUE(probe && probe->First("audio"));
    EXPECT_NEAR(probe->duration, 2.4, 0.2);
    EXPECT_NEAR(
        probe->First("audio")->duration > 0 ? probe->First("audio")->duration : probe->duration,
        2.4, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Targets, FixedFrameMerge,
                         ::testing::Values("DVD Video - PAL", "Video CD - NTSC",
                                           "MPG - MPEG-1 Video", "WMV - Windows Media Video",
                                           "AC3 - Dolby Digital Audio",
                                           "HD TS - MPEG Transport Stream (H.264)"),
                         [](const auto& info) { return Plain(info.param); });

// ------------------------------------------------------ disc and tape norms

// A 30 fps source into PAL DV: the DV muxer takes 25 frames a second only.
TEST(Norms, ThirtyFramesASecondIntoPalDv) {
    const std::string source =
        MakeMedia("dv_source_30fps.mp4",
                  "-f lavfi -i testsrc=size=320x240:rate=30:duration=2 "
                  "-f lavfi -i sine=frequency=440:duration=2:sample_rate=44100 "
                  "-pix_fmt yuv420p -c:v libx264 -c:a aac -ac 2");
    TJobList list;
    list.push_back(Import(source, "DV - Digital Video (PAL)"));
    ASSERT_TRUE(list[0]);
    const std::string dir = testsupport::FreshDir("norms_dv_30fps");
    const Outcome run = Convert(list, dir, false);
    ASSERT_EQ(run.errors, "");
    auto probe = Probe(run.output);
    ASSERT_TRUE(probe && probe->First("video") && probe->First("audio"));
    EXPECT_EQ(probe->First("video")->codecName, "dvvideo");
    EXPECT_EQ(probe->First("video")->width, 720);
    EXPECT_EQ(probe->First("video")->height, 576);
    EXPECT_DOUBLE_EQ(testsupport::RateValue(probe->First("video")->avgFrameRate), 25);
    EXPECT_NEAR(probe->duration, 2.0, 0.15);
}

// "MPG - MPEG-1 Video" with a norm is MPEG-1 at that norm's Video CD size.
TEST(Norms, MpegOneWithANormIsAVideoCd) {
    const std::string source = MakeMedia("mpeg1_norm_source.mp4",
                                         "-f lavfi -i testsrc=size=640x480:rate=25:duration=2 "
                                         "-f lavfi -i sine=frequency=440:duration=2 "
                                         "-pix_fmt yuv420p -c:v libx264 -c:a aac -ac 2");
    const struct {
        int norm;
        int height;
        double rate;
    } cases[] = {{1, 288, 25}, {2, 240, 30000.0 / 1001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.norm == 1 ? "PAL" : "NTSC");
        TJobList list;
        list.push_back(Import(source, "MPG - MPEG-1 Video"));
        ASSERT_TRUE(list[0]);
        const std::string dir = testsupport::FreshDir("norms_mpeg1_" + std::to_string(c.norm));
        const Outcome run = Convert(list, dir, false, c.norm);
        ASSERT_EQ(run.errors, "");
        auto probe = Probe(run.output);
        ASSERT_TRUE(probe && probe->First("video"));
        EXPECT_EQ(probe->First("video")->codecName, "mpeg1video");
        EXPECT_EQ(probe->First("video")->width, 352);
        EXPECT_EQ(probe->First("video")->height, c.height);
        EXPECT_NEAR(testsupport::RateValue(probe->First("video")->avgFrameRate), c.rate, 0.01);
    }
}

}  // namespace
