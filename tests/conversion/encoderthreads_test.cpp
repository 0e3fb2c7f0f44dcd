// Threads per task and the encoders' own thread parameters, as option text.
#include <gtest/gtest.h>

#include "conversion/encoderthreads.h"

namespace {

// The divisor is the number of tasks that really run together, the smaller of `atOnce` and
// `tasks`, and the share is rounded up: 15 processors over 4 tasks give 4 each. The result is at
// least 1, even with 0 processors or more tasks than processors.
TEST(EncoderThreads, TasksShareTheProcessors) {
    struct Case {
        int processors, atOnce, tasks, expected;
    };
    const Case cases[] = {
        {15, 5, 6, 3},  // five at once share fifteen
        {15, 5, 2, 8},  // only two run: half each, rounded up
        {15, 5, 1, 15}, {15, 4, 4, 4}, {2, 5, 6, 1},
        {1, 1, 1, 1},   {4, 10, 0, 4},  // nothing checked yet: the whole set
        {0, 3, 3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcessorsPerTask(c.processors, c.atOnce, c.tasks), c.expected)
            << c.processors << " processors, " << c.atOnce << " at once, " << c.tasks << " tasks";
}

TEST(EncoderThreads, ParametersMergeIntoTheEncodersOwn) {
    struct Case {
        const char* name;
        const char* codec;
        TOptionList given;
        int threads;
        std::string expected;
    };
    // The expected texts are exact, so they also fix the order. A parameter list already given
    // keeps its place and gains the count at its end, while an earlier `pools` is dropped:
    // "pools=16:crf=20" with 2 threads becomes "crf=20:pools=2". A list that was absent is added
    // after -threads.
    const std::vector<Case> cases = {
        {"x264 takes -threads alone", "libx264", TOptionList().Add("-c:v", {"libx264"}), 3,
         " -c:v libx264 -threads 3"},
        {"one CPU is one thread", "libvpx-vp9", TOptionList(), 1, " -threads 1"},
        {"x265 pools join its parameters in place", "libx265",
         TOptionList().Add("-x265-params", {"log-level=error"}).Add("-tag:v", {"hvc1"}), 4,
         " -x265-params log-level=error:pools=4 -tag:v hvc1 -threads 4"},
        {"x265 pools replace a count there", "libx265",
         TOptionList().Add("-x265-params", {"pools=16:crf=20"}), 2,
         " -x265-params crf=20:pools=2 -threads 2"},
        {"x265 without parameters gets them", "libx265", TOptionList(), 5,
         " -threads 5 -x265-params pools=5"},
        {"SVT-AV1 gets its processor count", "libsvtav1", TOptionList().Add("-preset", {"8"}), 6,
         " -preset 8 -threads 6 -svtav1-params lp=6"},
        {"SVT-AV1 parameters already there", "libsvtav1",
         TOptionList().Add("-svtav1-params", {"tune=0"}), 2,
         " -svtav1-params tune=0:lp=2 -threads 2"},
    };
    for (const auto& c : cases) {
        // AddEncoderThreads changes the list it is given, so it works on a copy of the constant
        // case.
        TOptionList options = c.given;
        AddEncoderThreads(options, c.codec, c.threads);
        EXPECT_EQ(RenderOptions(options), c.expected) << c.name;
    }
}

}  // namespace
