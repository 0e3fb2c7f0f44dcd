// A task's stages run on their own threads: a failure in any of them must end
// the task with that stage's message and no output, and a stop at any moment
// must end every stage without a hang, a crash or a file left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "media/fftask_stage.h"
#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

using enctest::Event;
using enctest::Files;
using enctest::Harness;
using media::TaskStage;
using testsupport::MakeMedia;
using testsupport::Probe;

const char* kMp4 = " -b:v 300k -b:a 96k -ac 2 -c:a aac -c:v libx264 -vf \"scale=160:120\"";

std::string Clip() {
    return MakeMedia(
        "stages_2s_160x120.mp4",
        "-f lavfi -i testsrc=d=2:s=160x120:r=25 -f lavfi -i sine=d=2:sample_rate=44100 "
        "-ac 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
}

// Injected failures stay within the test that set them.
struct InjectedFailure {
    InjectedFailure(TaskStage stage, int64_t after) { media::InjectStageFailure(stage, after); }
    ~InjectedFailure() { media::InjectStageFailure(std::nullopt); }
};

TEST(EncoderStages, AFailureInAnyStageEndsItsTaskWithThatStagesMessage) {
    std::string dir = testsupport::FreshDir("stages_failure");
    struct Case {
        TaskStage stage;
        int64_t after;  // items the stage handles first (2 s: 50 pictures, ~90 sound packets)
        const char* message;
        bool joined;  // fail in the second input of a joined task
    } cases[] = {
        {TaskStage::demux, 10, "input: failure injected", false},
        {TaskStage::decode, 10, "decoder: failure injected", false},
        {TaskStage::filter, 10, "filter: failure injected", false},
        {TaskStage::encode, 10, "encoder: failure injected", false},
        {TaskStage::mux, 3, "muxer: failure injected", false},
        {TaskStage::filter, 60, "filter: failure injected", true},
        {TaskStage::demux, 200, "input: failure injected", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + std::string(c.joined ? " (joined)" : ""));
        InjectedFailure failure(c.stage, c.after);
        Harness h;
        std::string out = dir + "/out" + std::to_string(n++) + ".mp4";
        int task = h.Queue(Clip(), "", out, kMp4);
        ASSERT_GE(task, 0) << h.encoder.LastErrorMsg();
        if (c.joined) {
            ASSERT_GE(h.encoder.AddInput(task, Clip(), media::TInputOptions{}), 0);
            media::TOutputOptions o = h.encoder.TaskOutputOptions(task);
            o.Join = true;
            ASSERT_GE(h.encoder.SetOutput(task, out, o), 0) << h.encoder.LastErrorMsg();
        }
        h.encoder.Start(1);
        h.PumpUntilBatchEnd();
        const Event* end = h.TerminationOf(task);
        ASSERT_TRUE(end);
        EXPECT_TRUE(end->failed);
        EXPECT_FALSE(end->finished);
        EXPECT_NE(end->error.find(c.message), std::string::npos) << end->error;
        EXPECT_TRUE(Files(dir).empty());
    }
    // With nothing injected the same task converts.
    Harness h;
    auto end = h.RunOne(Clip(), "", dir + "/clean.mp4", kMp4);
    EXPECT_TRUE(end.finished) << end.error;
    EXPECT_EQ(Files(dir), (std::set<std::string>{"clean.mp4"}));
}

// Tasks of a few shapes started and stopped at random moments; seeded, so a
// failure can be replayed.
TEST(EncoderStages, StopsAtRandomMomentsLeaveNoHangCrashOrFile) {
    std::string dir = testsupport::FreshDir("stages_stress");
    const std::string clip = Clip();
    const char* outputs[][2] = {
        {".mp4", kMp4},
        {".mp3", " -vn -b:a 128k -c:a libmp3lame"},
        {".mpg", " -target pal-dvd -b:v 1000k"},
        {".avi", " -an -c:v mpeg4 -b:v 300k"},
    };
    std::mt19937 random(20261215);
    int finished = 0, stopped = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        Harness h;
        int tasks = 1 + int(random() % 3);
        for (int t = 0; t < tasks; ++t) {
            const auto& o = outputs[random() % std::size(outputs)];
            std::string out = dir + "/c" + std::to_string(cycle) + "t" + std::to_string(t) + o[0];
            ASSERT_GE(h.Queue(clip, "", out, o[1]), 0) << h.encoder.LastErrorMsg();
        }
        h.encoder.Start(1 + int(random() % 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
        h.encoder.Stop(true);
        h.PumpUntilBatchEnd();
        for (int t = 0; t < tasks; ++t) {
            std::string out = h.encoder.TaskOutputOptions(t).FileName;
            const Event* end = h.TerminationOf(t);
            if (end && end->finished) {
                // A finished output is whole (probing every one would slow the run).
                if (finished++ % 8 == 0) {
                    auto p = Probe(out);
                    ASSERT_TRUE(p) << out;
                    EXPECT_NEAR(p->duration, 2.0, 0.15) << out;
                }
                fs::remove(out);
            } else {
                ++stopped;
                EXPECT_FALSE(end && end->failed) << end->error;
            }
        }
        ASSERT_TRUE(Files(dir).empty()) << "left behind: " << *Files(dir).begin();
    }
    // The moments spread over the whole run: some tasks ended, some were cut.
    std::printf("%d tasks finished, %d stopped\n", finished, stopped);
    EXPECT_GT(finished, 0);
    EXPECT_GT(stopped, 0);
}

}  // namespace
