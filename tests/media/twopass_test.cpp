// Two-pass encoding with the tool's -pass and -passlogfile: the first pass
// leaves "<prefix>-0.log", the second reads it and lands near the asked
// rate, as the ffmpeg tool's passes do from the same option text.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <filesystem>

#include "media/avowners.h"
#include "media/optiontext.h"
#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace {

using testsupport::ShellQuote;

// A path as one word of option text.
std::string Word(const std::string& path) { return "\"" + path + "\""; }

std::string Source() {
    // Moving detail with noise: a rate control that ignores its target shows.
    return testsupport::MakeMedia(
        "twopass_src.mkv",
        "-f lavfi -i testsrc2=d=3:s=320x240:r=25 -f lavfi -i sine=f=440:d=3:sample_rate=44100 "
        "-vf noise=alls=12:allf=t -ac 2 -pix_fmt yuv420p -c:v ffv1 -c:a pcm_s16le");
}

struct Case {
    const char* name;
    const char* fileName;
    const char* options;  // without -pass and -passlogfile
    int64_t videoRate;    // the -b:v of `options`
};

const Case kCases[] = {
    {"x264", "out.mp4", "-c:v libx264 -b:v 200k -c:a aac -b:a 64k", 200000},
    {"mpeg4", "out.avi", "-c:v mpeg4 -b:v 300k -c:a libmp3lame -b:a 64k", 300000},
    {"vp8", "out.webm", "-c:v libvpx -cpu-used 4 -b:v 250k -c:a libvorbis -b:a 64k", 250000},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string ToolRun(const std::string& source, const std::string& options, const std::string& out,
                    const std::string& folder) {
    std::string cmd =
        "cd " + ShellQuote(folder) + " && ffmpeg -nostdin -v error -y -i " + ShellQuote(source);
    for (const auto& w : media::SplitOptionWords(options)) cmd += " " + ShellQuote(w);
    std::string log;
    int status = testsupport::RunCommand(cmd + " " + ShellQuote(out) + " 2>&1", &log);
    return status == 0 ? std::string() : "ffmpeg failed: " + log;
}

int64_t VideoBytesPerSecond(const std::string& path) {
    auto p = testsupport::Probe(path);
    if (!p || !p->First("video") || p->duration <= 0) return 0;
    // Whole file less the sound's share: the video rate as the tool aimed it.
    const auto* a = p->First("audio");
    return int64_t(std::filesystem::file_size(path) * 8 / p->duration) - (a ? a->bitRate : 0);
}

class TwoPassTest : public ::testing::TestWithParam<Case> {};

TEST_P(TwoPassTest, PassesShareTheToolsLogAndReachTheRate) {
    const Case& c = GetParam();
    const std::string source = Source();
    const std::string dir = testsupport::FreshDir(std::string("twopass/") + c.name);
    const std::string opts = c.options;

    // Ours, both passes; the first writes nothing but its log.
    const std::string ours = dir + "/ours_" + c.fileName;
    enctest::Harness first;
    auto end = first.RunOne(source, "", "/dev/null",
                            opts + " -pass 1 -passlogfile " + Word(dir + "/ours") + " -an -f null");
    ASSERT_TRUE(end.finished) << end.error;
    ASSERT_TRUE(std::filesystem::exists(dir + "/ours-0.log"));
    enctest::Harness second;
    end = second.RunOne(source, "", ours, opts + " -pass 2 -passlogfile " + Word(dir + "/ours"));
    ASSERT_TRUE(end.finished) << end.error;

    // The tool's, from the same text.
    const std::string tool = dir + "/tool_" + c.fileName;
    ASSERT_EQ(ToolRun(source, opts + " -pass 1 -passlogfile tool -an -f null", "/dev/null", dir),
              "");
    ASSERT_TRUE(std::filesystem::exists(dir + "/tool-0.log"));
    ASSERT_EQ(ToolRun(source, opts + " -pass 2 -passlogfile tool", tool, dir), "");

    // Our second pass from the tool's first: the same log, read the same way.
    const std::string mixed = dir + "/mixed_" + c.fileName;
    enctest::Harness third;
    end = third.RunOne(source, "", mixed, opts + " -pass 2 -passlogfile " + Word(dir + "/tool"));
    ASSERT_TRUE(end.finished) << end.error;

    const int64_t ourRate = VideoBytesPerSecond(ours);
    const int64_t toolRate = VideoBytesPerSecond(tool);
    const int64_t mixedRate = VideoBytesPerSecond(mixed);
    EXPECT_NEAR(double(ourRate), double(c.videoRate), 0.2 * double(c.videoRate));
    EXPECT_NEAR(double(ourRate), double(toolRate), 0.1 * double(toolRate));
    EXPECT_NEAR(double(mixedRate), double(toolRate), 0.1 * double(toolRate));
    auto probed = testsupport::Probe(ours);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->Count("audio"), 1);
}

INSTANTIATE_TEST_SUITE_P(Encoders, TwoPassTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TwoPassOptions, ASecondPassWithoutItsLogOrABadPassIsRefused) {
    const std::string source = Source();
    const std::string dir = testsupport::FreshDir("twopass/refused");
    struct Refusal {
        const char* options;
        const char* says;
    };
    const Refusal table[] = {
        {"-c:v mpeg4 -b:v 300k -pass 2 -passlogfile missing", "missing-0.log"},
        {"-c:v mpeg4 -b:v 300k -pass 4", "invalid pass number: 4"},
        {"-c:v mpeg4 -b:v 300k -pass x", "invalid pass number: x"},
    };
    for (const auto& r : table) {
        SCOPED_TRACE(r.options);
        std::string options = r.options;
        if (auto at = options.find("missing"); at != std::string::npos)
            options.replace(at, 7, Word(dir + "/missing"));
        enctest::Harness h;
        EXPECT_EQ(h.Queue(source, "", dir + "/out.avi", options), -1);
        EXPECT_NE(h.encoder.LastErrorMsg().find(r.says), std::string::npos)
            << h.encoder.LastErrorMsg();
    }
    EXPECT_TRUE(testsupport::FileNames(dir).empty());
}

// The second pass's log lives in the codec context until it closes: its
// owner must free it (a leak of a whole log per two-pass task otherwise).
TEST(TwoPassOptions, TheSecondPassLogIsFreedWithItsEncoder) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool kGlibcHeap = false;  // the sanitizer's allocator: mallinfo2 says nothing
#else
    constexpr bool kGlibcHeap = true;
#endif
    constexpr size_t kLogBytes = size_t{64} << 20;  // far above malloc's mmap threshold
    auto mapped = [] { return mallinfo2().hblkhd; };
    const size_t before = mapped();
    {
        media::CodecContextPtr ctx(avcodec_alloc_context3(avcodec_find_encoder_by_name("mpeg4")));
        ASSERT_TRUE(ctx);
        ctx->stats_in = static_cast<char*>(av_malloc(kLogBytes));
        ASSERT_TRUE(ctx->stats_in);
        std::memset(ctx->stats_in, 'x', kLogBytes - 1);
        ctx->stats_in[kLogBytes - 1] = '\0';
        if (kGlibcHeap) ASSERT_GE(mapped(), before + kLogBytes);
    }
    // Under AddressSanitizer its leak check at exit tells instead.
    if (!kGlibcHeap) GTEST_SKIP() << "no glibc heap to measure";
    EXPECT_LT(mapped(), before + kLogBytes);
}

}  // namespace
