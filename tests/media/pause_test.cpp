// A paused batch holds its tasks where they are and goes on from the same
// picture; one task can be stopped while the others run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

using enctest::Event;
using enctest::Harness;
using Clock = std::chrono::steady_clock;

// The 40 s and 25 pictures a second of the clip that Clip() makes, 1000 in all. If either side
// changes, the other must follow, since a test counts and spaces pictures by it.
constexpr int kFrames = 40 * 25;

std::string Clip() {
    return testsupport::MakeMedia(
        "pause_testsrc_40s.mp4",
        "-f lavfi -i testsrc=d=40:s=160x120:r=25 -f lavfi -i sine=d=40:sample_rate=44100 -ac 2 "
        "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
}

// Both rates and the sample rate are fixed here and ultrafast keeps encoding cheap, so the delay
// in the picture hook, not the codec, sets the pace.
const char* kOut = " -b:v 200k -b:a 96k -ac 2 -ar 44100 -c:a aac -c:v libx264 -preset ultrafast";

// Every picture the task filters, with its time; each one takes a few
// milliseconds so the task cannot end before the test has paused it.
struct Pictures {
    // The hook keeps the address of this object, so it has to stay in place while the encoder may
    // still call it. The mutex and the atomic already rule out copying.
    explicit Pictures(media::TFFEncoder& encoder) {
        encoder.OnVideoOutputHook = [this](media::PHookInfo info) {
            {
                // Held for the push alone and dropped before the sleep, so tasks that filter at
                // the same time do not wait out each other's delay.
                std::lock_guard lock(mutex);
                times.push_back(info->Timestamp);
            }
            count = count + 1;
            // At 4 ms each, the 1000 pictures of a whole clip need at least 4 s, which leaves room
            // to pause in the middle.
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        };
    }
    // The count once it has not changed for two seconds (bounded by a minute).
    int Settled() {
        const auto end = Clock::now() + std::chrono::minutes(1);
        int last = count.load();
        auto since = Clock::now();
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Any new picture starts the two quiet seconds again, so pictures still on their way
            // when the pause was asked for are counted too.
            if (count.load() != last) {
                last = count.load();
                since = Clock::now();
            } else if (Clock::now() - since >= std::chrono::seconds(2)) {
                return last;
            }
        }
        // Fails the test without ending it. The caller still gets the last count, and its own
        // checks run on.
        ADD_FAILURE() << "the task never came to rest";
        return last;
    }
    std::atomic<int> count{0};
    std::mutex mutex;
    std::vector<int64_t> times;
};

// A position above zero shows the task is past its start, not merely announced.
bool Reported(const Harness& h, int task) {
    for (const auto& e : h.events)
        if (e.kind == Event::Progress && e.task == task && e.position > 0) return true;
    return false;
}

TEST(Pause, HoldsTheTaskAndResumeGoesOnFromTheSamePicture) {
    Harness h;
    Pictures pictures(h.encoder);
    const std::string dir = testsupport::FreshDir("pause_resume");
    ASSERT_EQ(h.Queue(Clip(), " -ss 0", dir + "/out.mp4", kOut, false, true), 0)
        << h.encoder.LastErrorMsg();
    h.encoder.Start(1);
    h.PumpUntil([&] { return Reported(h, 0); });
    h.encoder.SetPaused(true);
    EXPECT_TRUE(h.encoder.Paused());

    // SetPaused may return while pictures are still in flight, so the count is read only after it
    // has come to rest.
    const int held = pictures.Settled();
    EXPECT_GT(held, 0);
    EXPECT_LT(held, kFrames) << "paused before its end";
    // Held: two more seconds bring no picture.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(pictures.count.load(), held);
    EXPECT_TRUE(h.encoder.Working());

    h.encoder.SetPaused(false);
    h.PumpUntilBatchEnd();
    const Event* end = h.TerminationOf(0);
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->finished) << end->error;

    // Every picture once, in order, none left out at the pause.
    ASSERT_EQ(pictures.times.size(), static_cast<size_t>(kFrames));
    // Timestamps are in microseconds: 1/25 s is 40,000. A picture sent twice would give a step of
    // 0, one left out a step of 80,000.
    for (size_t i = 1; i < pictures.times.size(); ++i)
        ASSERT_EQ(pictures.times[i] - pictures.times[i - 1], 40'000) << "at picture " << i;
    const auto probe = testsupport::Probe(dir + "/out.mp4");
    ASSERT_TRUE(probe);
    ASSERT_NE(probe->First("video"), nullptr);
    EXPECT_EQ(probe->First("video")->frameCount, kFrames);
    ASSERT_NE(probe->First("audio"), nullptr);
    // The pause lasts over four seconds of real time. Had it leaked into the sound's timestamps,
    // the length would be well off 40 s.
    EXPECT_NEAR(probe->First("audio")->duration, 40.0, 0.1);
}

TEST(Pause, OneTaskStopsWhileTheOthersRun) {
    Harness h;
    Pictures pictures(h.encoder);
    const std::string dir = testsupport::FreshDir("pause_stoptask");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(h.Queue(Clip(), " -ss 0 -t 4", dir + "/out" + std::to_string(i) + ".mp4", kOut,
                          false, true),
                  i);
    h.encoder.Start(2);
    h.encoder.StopTask(2);  // queued: ends as stopped when its turn comes
    h.PumpUntil([&] { return Reported(h, 1); });
    h.encoder.StopTask(1);  // running
    h.PumpUntilBatchEnd();
    for (int i = 0; i < 3; ++i) {
        const Event* end = h.TerminationOf(i);
        ASSERT_NE(end, nullptr) << i;
        // A stopped task is a third outcome, neither finished nor failed.
        EXPECT_EQ(end->finished, i == 0) << i;
        EXPECT_FALSE(end->failed) << i << ": " << end->error;
    }
    // Stopped tasks leave no file behind, not even the one that had begun writing.
    EXPECT_EQ(enctest::Files(dir), (std::set<std::string>{"out0.mp4"}));
    const auto probe = testsupport::Probe(dir + "/out0.mp4");
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 4.0, 0.1);
}

TEST(Pause, StopEndsAPausedBatch) {
    Harness h;
    Pictures pictures(h.encoder);
    const std::string dir = testsupport::FreshDir("pause_stop");
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(
            h.Queue(Clip(), " -ss 0", dir + "/out" + std::to_string(i) + ".mp4", kOut, false, true),
            i);
    h.encoder.Start(1);
    h.PumpUntil([&] { return Reported(h, 0); });
    h.encoder.SetPaused(true);
    // The count itself is not needed. The wait makes sure Stop meets a batch at rest and not one
    // still slowing down.
    pictures.Settled();
    h.encoder.Stop(true);
    h.PumpUntilBatchEnd();
    const Event* end = h.TerminationOf(0);
    ASSERT_NE(end, nullptr);
    EXPECT_FALSE(end->finished);
    EXPECT_FALSE(end->failed) << end->error;
    EXPECT_EQ(h.TerminationOf(1), nullptr) << "the queued task never started";
    EXPECT_TRUE(enctest::Files(dir).empty());
}

}  // namespace
