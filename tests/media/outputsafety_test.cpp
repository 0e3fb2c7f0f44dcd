// An output never replaces a file it did not make, and one far shorter than
// its source is not reported as a success. Outputs are checked with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "media/ffdecoder.h"
#include "media/fftask.h"
#include "media/fftask_plan.h"
#include "media/partfile.h"
#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

using enctest::Event;
using enctest::Files;
using enctest::Harness;
using testsupport::MakeMedia;
using testsupport::Probe;

const char* kOut = " -b:v 200k -b:a 64k -ac 2 -ar 44100 -c:a aac -c:v libx264";

std::string Clip(int seconds) {
    const std::string d = std::to_string(seconds);
    return MakeMedia("safety_" + d + "s.mkv", "-f lavfi -i testsrc=d=" + d +
                                                  ":s=160x120:r=25 -f lavfi -i sine=d=" + d +
                                                  " -ac 2 -pix_fmt yuv420p -c:v mpeg4 -c:a mp2");
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double Duration(const std::string& path) {
    auto probe = Probe(path);
    return probe ? probe->duration : -1;
}

// Two conversions of same-named sources (a/clip.mkv, b/clip.mkv) into one
// folder chose the same output name before either started; each keeps its
// own file.
TEST(OutputSafety, TwoWritersOfOneNameKeepBothOutputs) {
    const std::string dir = testsupport::FreshDir("safety_two_writers");
    fs::create_directories(dir + "/a");
    fs::create_directories(dir + "/b");
    fs::create_directories(dir + "/out");
    fs::copy_file(Clip(1), dir + "/a/clip.mkv");
    fs::copy_file(Clip(2), dir + "/b/clip.mkv");
    const std::string out = dir + "/out/clip_mkv_Output_1.mp4";
    Harness first, second;
    ASSERT_EQ(first.Queue(dir + "/a/clip.mkv", "", out, kOut), 0) << first.encoder.LastErrorMsg();
    ASSERT_EQ(second.Queue(dir + "/b/clip.mkv", "", out, kOut), 0) << second.encoder.LastErrorMsg();
    first.encoder.Start(1);
    second.encoder.Start(1);
    first.PumpUntilBatchEnd();
    second.PumpUntilBatchEnd();

    const std::string renamed = dir + "/out/clip_mkv_Output_1_(new_1).mp4";
    EXPECT_EQ(Files(dir + "/out"),
              (std::set<std::string>{"clip_mkv_Output_1.mp4", "clip_mkv_Output_1_(new_1).mp4"}));
    const Event* a = first.TerminationOf(0);
    const Event* b = second.TerminationOf(0);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->finished && b->finished) << a->error << b->error;
    EXPECT_EQ((std::set<std::string>{a->output, b->output}), (std::set<std::string>{out, renamed}));
    // Each output is the one of its own source.
    EXPECT_NEAR(Duration(a->output), 1.0, 0.2);
    EXPECT_NEAR(Duration(b->output), 2.0, 0.2);
    EXPECT_EQ(first.encoder.TaskOutputOptions(0).FileName, a->output);
    EXPECT_EQ(second.encoder.TaskOutputOptions(0).FileName, b->output);
}

// The user saves a file under the output's name while the task runs.
TEST(OutputSafety, AFileSavedAtTheNameDuringTheRunStays) {
    const std::string dir = testsupport::FreshDir("safety_user_file");
    const std::string out = dir + "/clip.mp4";
    Harness h;
    bool saved = false;
    h.encoder.OnVideoOutputHook = [&](media::PHookInfo) {
        if (saved) return;
        saved = true;
        fs::remove(out);
        std::ofstream(out) << "the user's own";
    };
    ASSERT_EQ(h.Queue(Clip(1), "", out, kOut, false, true), 0) << h.encoder.LastErrorMsg();
    h.encoder.Start(1);
    h.PumpUntilBatchEnd();
    ASSERT_TRUE(saved);
    EXPECT_EQ(ReadAll(out), "the user's own");
    const Event* end = h.TerminationOf(0);
    ASSERT_TRUE(end && end->finished) << (end ? end->error : "");
    EXPECT_EQ(end->output, dir + "/clip_(new_1).mp4");
    EXPECT_NEAR(Duration(end->output), 1.0, 0.2);
    EXPECT_EQ(Files(dir), (std::set<std::string>{"clip.mp4", "clip_(new_1).mp4"}));
}

TEST(OutputSafety, AReservedNameIsPublishedWithoutReplacingAnything) {
    struct Case {
        const char* what;
        bool takenBefore;  // a file had the name before the reservation
        bool takenDuring;  // the placeholder was replaced by another file
        const char* published;
    };
    for (const Case& c : {Case{"free", false, false, "v_psp.mp4"},
                          Case{"taken before", true, false, "v_(new_1)_psp.mp4"},
                          Case{"taken during", false, true, "v_(new_1)_psp.mp4"}}) {
        SCOPED_TRACE(c.what);
        const std::string dir = testsupport::FreshDir(std::string("safety_publish_") + c.what);
        const std::string path = dir + "/v_psp.mp4";
        if (c.takenBefore) std::ofstream(path) << "earlier";
        {
            media::TOutputReservation reservation(path, "_psp.mp4");
            EXPECT_FALSE(fs::exists(reservation.Path()))
                << "nothing stands under the name before the output";
            EXPECT_TRUE(fs::exists(media::ReservationPath(reservation.Path())));
            if (c.takenDuring) {
                fs::remove(path);
                std::ofstream(path) << "meanwhile";
            }
            const std::string part = reservation.NewPartPath();
            std::ofstream(part) << "made";
            reservation.Publish(part);
            EXPECT_EQ(reservation.Path(), dir + "/" + c.published);
            EXPECT_FALSE(fs::exists(part));
        }
        EXPECT_EQ(ReadAll(dir + "/" + c.published), "made");
        if (c.takenBefore) {
            EXPECT_EQ(ReadAll(path), "earlier");
        }
        if (c.takenDuring) {
            EXPECT_EQ(ReadAll(path), "meanwhile");
        }
    }
    // Given back unused: the empty placeholder goes, nothing else.
    const std::string dir = testsupport::FreshDir("safety_publish_unused");
    { media::TOutputReservation unused(dir + "/w.mp4", ""); }
    EXPECT_TRUE(Files(dir).empty());
}

// A name taken after the task was queued: the output takes the next name,
// and its progress already says which.
TEST(OutputSafety, ProgressNamesTheOutputItReallyGets) {
    const std::string dir = testsupport::FreshDir("safety_progress_name");
    const std::string out = dir + "/clip.mp4";
    Harness h;
    std::mutex mutex;
    std::condition_variable seen;
    bool reported = false;
    std::string taskName;  // TaskOutputOptions while the task runs
    h.encoder.OnProgress = [&](media::PProgressInfo p) {
        h.events.push_back({Event::Progress, p->TaskIndex, false, false, "", p->CurrentDuration,
                            p->TotalDuration, false, p->OutputFile});
        std::lock_guard lock(mutex);
        taskName = h.encoder.TaskOutputOptions(0).FileName;
        reported = true;
        seen.notify_all();
    };
    // The first picture waits for a report, so that one comes before the end.
    h.encoder.OnVideoOutputHook = [&](media::PHookInfo) {
        std::unique_lock lock(mutex);
        seen.wait_for(lock, std::chrono::seconds(60), [&] { return reported; });
    };
    ASSERT_EQ(h.Queue(Clip(1), "", out, kOut, false, true), 0) << h.encoder.LastErrorMsg();
    std::ofstream(out) << "the user's own";
    h.encoder.Start(1);
    h.PumpUntilBatchEnd();
    const std::string renamed = dir + "/clip_(new_1).mp4";
    const Event* end = h.TerminationOf(0);
    ASSERT_TRUE(end && end->finished) << (end ? end->error : "");
    EXPECT_EQ(end->output, renamed);
    int progress = 0;
    for (const Event& e : h.events)
        if (e.kind == Event::Progress) {
            ++progress;
            EXPECT_EQ(e.output, renamed);
        }
    EXPECT_GE(progress, 1);
    EXPECT_EQ(taskName, renamed);
    EXPECT_EQ(ReadAll(out), "the user's own");
}

// A name that is itself a second name counts on from its stem: never
// "_(new_2)_(new_1)".
TEST(OutputSafety, SecondNamesCountOnWithoutNesting) {
    struct Case {
        const char* asked;
        std::vector<const char*> taken;
        const char* reserved;
    } cases[] = {
        {"c.mp4", {}, "c.mp4"},
        {"c.mp4", {"c.mp4", "c_(new_1).mp4"}, "c_(new_2).mp4"},
        {"c_(new_2).mp4", {"c.mp4", "c_(new_1).mp4", "c_(new_2).mp4"}, "c_(new_3).mp4"},
        {"c_(new_2)_psp.mp4", {"c_(new_2)_psp.mp4", "c_(new_3)_psp.mp4"}, "c_(new_4)_psp.mp4"},
        {"c_(new_0).mp4", {"c_(new_0).mp4"}, "c_(new_0)_(new_1).mp4"},  // not one of ours
        {"c_(new_x).mp4", {"c_(new_x).mp4"}, "c_(new_x)_(new_1).mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const std::string dir = testsupport::FreshDir("safety_second_names");
        for (const char* t : c.taken) std::ofstream(dir + "/" + t) << "x";
        const std::string suffix =
            std::string(c.asked).find("_psp") != std::string::npos ? "_psp.mp4" : "";
        media::TOutputReservation reservation(dir + "/" + c.asked, suffix);
        EXPECT_EQ(reservation.Path(), dir + "/" + c.reserved);
    }
    EXPECT_EQ(media::SplitNewNumber("a_b_(new_12)"), (std::pair<std::string, int>{"a_b", 12}));
    EXPECT_EQ(media::SplitNewNumber("a_(new_)"), (std::pair<std::string, int>{"a_(new_)", 0}));
}

TEST(OutputSafety, MovingNeverReplaces) {
    const std::string dir = testsupport::FreshDir("safety_move");
    std::ofstream(dir + "/from") << "new";
    std::ofstream(dir + "/to") << "old";
    EXPECT_FALSE(media::MoveNoReplace(dir + "/from", dir + "/to"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadAll(dir + "/to"), "old");
    EXPECT_TRUE(media::MoveNoReplace(dir + "/from", dir + "/free"));
    EXPECT_EQ(ReadAll(dir + "/free"), "new");
    EXPECT_FALSE(fs::exists(dir + "/from"));
}

TEST(OutputSafety, AnOutputFarShorterThanItsItemIsIncomplete) {
    struct Case {
        int64_t written, expected;
        bool incomplete;
    };
    const int64_t s = 1000000;
    // Allowed: 2 % of the length, at most 1 s, at least 0.5 s.
    for (const Case& c : {Case{30 * s, 30 * s, false}, Case{29 * s + s / 2, 30 * s, false},
                          Case{29 * s, 30 * s, true}, Case{4 * s + s / 10, 30 * s, true},
                          Case{5 * s + s / 2, 6 * s, false}, Case{5 * s + s / 10, 6 * s, true},
                          Case{3 * s, 4 * s, true}, Case{s / 20, 6 * s, true},
                          Case{3599 * s + s / 2, 3600 * s, false}, Case{3598 * s, 3600 * s, true},
                          Case{0, 0, false}, Case{s, 0, false}}) {
        const std::string reason = media::ShortOutputReason(c.written, c.expected);
        EXPECT_EQ(!reason.empty(), c.incomplete) << c.written << " of " << c.expected;
    }
    EXPECT_EQ(media::ShortOutputReason(4100000, 30000000),
              "only 4.1 s of 30.0 s could be read and written");
}

// A source cut in half after it was made: its header still promises 6 s.
TEST(OutputSafety, ASourceCutShortEndsIncomplete) {
    const std::string dir = testsupport::FreshDir("safety_cut_source");
    const std::string whole = Clip(6);
    const std::string half = testsupport::HalfCopy(whole);
    Harness h;
    ASSERT_EQ(h.Queue(half, "", dir + "/half.mp4", kOut), 0) << h.encoder.LastErrorMsg();
    ASSERT_EQ(h.Queue(whole, "", dir + "/whole.mp4", kOut), 1) << h.encoder.LastErrorMsg();
    h.encoder.Start(2);
    h.PumpUntilBatchEnd();
    const Event* cut = h.TerminationOf(0);
    const Event* full = h.TerminationOf(1);
    ASSERT_TRUE(cut && full);
    EXPECT_TRUE(cut->finished);
    EXPECT_TRUE(cut->incomplete);
    EXPECT_NE(cut->error.find("of 6.0 s"), std::string::npos) << cut->error;
    EXPECT_LT(Duration(dir + "/half.mp4"), 4.5) << "the file kept is what could be read";
    EXPECT_TRUE(full->finished);
    EXPECT_FALSE(full->incomplete) << full->error;
    EXPECT_NEAR(Duration(dir + "/whole.mp4"), 6.0, 0.2);
}

// Whole outputs of sources whose header promises more than their streams
// hold, or counts time before their first picture: complete, as long as
// what the streams hold, and starting with a picture.
std::string WrongHeaderFragments() {
    const std::string plain = MakeMedia(
        "safety_fragments.mp4",
        "-f lavfi -i testsrc=d=1.1:s=160x120:r=25 -f lavfi -i sine=d=1.1 -ac 2 -pix_fmt yuv420p "
        "-c:v libx264 -preset ultrafast -c:a aac -video_track_timescale 30000 "
        "-movflags frag_keyframe+empty_moov -frag_duration 300000");
    return testsupport::MakePatchedMedia(
        "safety_fragments_39h.mp4", plain, [&](std::string& bytes) {
            // The video track's media header (version 0): its duration, all
            // ones, reads as 143165.6 s at 30000 a second.
            const size_t box = bytes.find("mdhd");
            if (box == std::string::npos || bytes[box + 4] != 0)
                throw std::runtime_error("no media header in " + plain);
            std::fill_n(bytes.begin() + box + 20, 4, '\xff');
        });
}

std::string LatePictures(const std::string& container) {
    return MakeMedia("safety_late_pictures." + container,
                     "-f lavfi -i testsrc=d=4:s=160x120:r=25 -pix_fmt yuv420p -c:v libx264 "
                     "-preset ultrafast -output_ts_offset 10");
}

// A recording whose clock jumps 40 s between two 2 s pieces.
std::string JumpingRecording() {
    auto piece = [](int at) {
        return MakeMedia("safety_piece_" + std::to_string(at) + ".ts",
                         "-f lavfi -i testsrc=d=2:s=160x120:r=25 -f lavfi -i sine=d=2 -ac 2 "
                         "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a mp2 "
                         "-output_ts_offset " +
                             std::to_string(at));
    };
    const std::string second = piece(50);
    return testsupport::MakePatchedMedia("safety_jump.ts", piece(10), [&](std::string& bytes) {
        std::ifstream in(second, std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
}

// A TS whose stream left out (a mono track; the stereo one is taken) begins
// 0.7 s before the pictures and their sound, as broadcast cues do.
std::string EarlyOtherStream() {
    return MakeMedia("safety_early_other.ts",
                     "-f lavfi -i sine=d=1.5:f=300 -itsoffset 0.7 -f lavfi -i "
                     "testsrc=d=0.8:s=160x120:r=25 -itsoffset 0.7 -f lavfi -i sine=d=0.8 "
                     "-map 1:v -map 0:a -map 2:a -ac:a:1 2 -pix_fmt yuv420p -c:v libx264 "
                     "-preset ultrafast -c:a mp2");
}

// A fragmented movie whose header claims 39 h, and a recording whose clock
// jumps 40 s, read as long as their packets are, for the list and its trim,
// not as the header or the first and last times say.
TEST(OutputSafety, AnEstimatedLengthReadsAsLongAsThePackets) {
    const struct {
        const char* name;
        std::string (*make)();
        double claimed;  // at least, as ffprobe reads it
        double seconds;
        const char* shown;
    } table[] = {
        {"fragments_39h", WrongHeaderFragments, 100000, 1.1, "Duration: 00:00:01.1"},
        {"clock_jump", JumpingRecording, 40, 4, "Duration: 00:00:04"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const std::string source = row.make();
        auto probe = testsupport::Probe(source);
        ASSERT_TRUE(probe);
        EXPECT_GT(probe->duration, row.claimed) << "the fixture no longer claims more";
        media::TFFDecoder decoder;
        ASSERT_TRUE(decoder.LoadFile(source)) << decoder.LastError();
        EXPECT_NEAR(decoder.FileInfo().Duration / 1e6, row.seconds, 0.1);
        EXPECT_NE(decoder.FileInfoText().find(row.shown), std::string::npos)
            << decoder.FileInfoText();
        // The task counts its progress against the same length.
        media::InputPlan plan;
        std::string error;
        ASSERT_TRUE(media::PlanInput(source, "", plan, error)) << error;
        EXPECT_NEAR(plan.durationUs / 1e6, row.seconds, 0.1);
    }
}

TEST(OutputSafety, AWholeOutputOfAHeaderThatPromisesMoreIsComplete) {
    const struct {
        const char* name;
        std::string (*make)();
        double seconds;
    } table[] = {
        {"fragments_39h", WrongHeaderFragments, 1.1},
        {"late_mp4", [] { return LatePictures("mp4"); }, 4},
        {"late_mkv", [] { return LatePictures("mkv"); }, 4},
        {"clock_jump", JumpingRecording, 4},
        {"early_other_stream", EarlyOtherStream, 0.8},
        {"scte35_cues", testsupport::MakeScte35Clip, 0.8},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const std::string source = row.make();
        const std::string dir = testsupport::FreshDir(std::string("safety_whole_") + row.name);
        Harness h;
        const Event end = h.RunOne(source, "", dir + "/out.mp4", kOut);
        ASSERT_TRUE(end.finished) << end.error;
        EXPECT_FALSE(end.incomplete) << end.error;
        EXPECT_NEAR(Duration(dir + "/out.mp4"), row.seconds, 0.25);
        // The first picture at the start, not after a stretch of nothing.
        const auto times = testsupport::PacketTimes(dir + "/out.mp4", "v:0");
        ASSERT_FALSE(times.empty());
        EXPECT_LT(*std::min_element(times.begin(), times.end()), 0.1);
    }
}

}  // namespace
