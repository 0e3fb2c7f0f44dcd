// "Same as source": the output keeps the source's frame (never enlarged,
// within the profile's largest, portrait kept portrait) and its frame rate
// (50 and 60 kept, a variable rate kept where the container stores frame
// times). The rules as option text, then real clips through the shipped
// profiles read back with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "conversion/optionbuilder.h"
#include "sources/fileimport.h"
#include "sources/itemrules.h"
#include "tests/conversion/runtasks.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::ShellQuote;

namespace {

// Builds an item that follows its source in both frame and rate. Everything not set here keeps its
// default, so callers add the crop or the rates they test. A largest frame of 0 x 0 sets no limit,
// as the last row of the size table shows.
TDVDItem Following(int width, int height, int largestW, int largestH) {
    TDVDItem item;
    item.SizeAsSource = item.RateAsSource = true;
    item.SourceWidth = width;
    item.SourceHeight = height;
    item.LargestWidth = largestW;
    item.LargestHeight = largestH;
    return item;
}

// The picture shrinks by one factor until both sides fit. 4096x2160 into 1920 wide scales by
// 0.46875, giving a height of 1012.5, expected as the even 1012. 1440x1080 into 1280x720 is
// limited by its height instead: two thirds gives 960x720. For a portrait source the largest frame
// is turned first, so 2160x3840 is measured against 1080x1920 and halved.
TEST(SameAsSource, TheFrameIsTheSourcesWithinTheLargest) {
    const struct {
        int w, h, largestW, largestH;
        int expectedW, expectedH;
        const char* what;
    } cases[] = {
        {640, 480, 1920, 1080, 640, 480, "smaller: kept, never enlarged"},
        {1920, 1080, 1920, 1080, 1920, 1080, "as large: kept"},
        {3840, 2160, 1920, 1080, 1920, 1080, "4K into 1080p"},
        {1080, 1920, 1920, 1080, 1080, 1920, "portrait stays portrait"},
        {2160, 3840, 1920, 1080, 1080, 1920, "4K portrait into 1080p"},
        {2160, 3840, 3840, 2160, 2160, 3840, "4K portrait kept on a 4K target"},
        {4096, 2160, 1920, 1080, 1920, 1012, "wider than 16:9 keeps its shape"},
        {1440, 1080, 1280, 720, 960, 720, "4:3 into 720p"},
        {720, 576, 0, 0, 720, 576, "no largest frame: as it is"},
    };
    for (const auto& c : cases) {
        const TDVDItem item = Following(c.w, c.h, c.largestW, c.largestH);
        EXPECT_EQ(SameAsSourceSize(item), std::make_pair(c.expectedW, c.expectedH)) << c.what;
    }
    // A crop is the source's picture from then on.
    TDVDItem cropped = Following(1920, 1080, 1920, 1080);
    // The size comes from the crop, not the full frame: the first pair of CropRect spans the
    // width, 1920 - 0, and the second the height, 948 - 132 = 816.
    cropped.CropEnabled = true;
    cropped.CropRect = {0, 1920, 132, 948};
    EXPECT_EQ(SameAsSourceSize(cropped), std::make_pair(1920, 816));
}

// A source within the limit gets no -r in .mp4 and .mkv, while .avi, .flv and .mpg need it spelled
// out. A faster source is divided by a whole number until it fits, whatever the container: 240
// becomes 60 by four, and 100 becomes 50 rather than the permitted 60. A fastest rate of 0 sets no
// limit.
TEST(SameAsSource, TheRateIsTheSourcesWithinTheFastest) {
    const struct {
        double source, fastest;
        const char* key;
        const char* expected;  // "" no -r: the frame times stay
    } cases[] = {
        {60, 60, ".mp4", ""},
        {29.97, 60, ".mkv", ""},
        {60000.0 / 1001, 60, ".avi", "60000/1001"},
        {50, 60, ".flv", "50"},
        {25, 0, ".mpg", "25"},
        {120, 60, ".mp4", "60"},
        {240, 60, ".mov", "60"},
        {100, 60, ".webm", "50"},
        {60, 30, ".mp4", "30"},
    };
    for (const auto& c : cases) {
        TDVDItem item = Following(640, 480, 0, 0);
        item.SourceFrameRate = c.source;
        item.FastestRate = c.fastest;
        EXPECT_EQ(SameAsSourceRate(item, c.key), c.expected) << c.source << " " << c.key;
    }
}

// "Smart Fit" halves a fast source only where the target cannot play it.
TEST(SameAsSource, SmartFitKeepsARateTheTargetPlays) {
    // Here a fastest rate of 0 does not mean unlimited: 50 is still halved to 25, unlike in the
    // table for following the source.
    const struct {
        double source, fastest;
        const char* expected;
    } cases[] = {
        {50, 60, "-r 50"}, {59.94, 60, "-r 60000/1001"}, {60, 30, "-r 30"}, {50, 0, "-r 25"}};
    for (const auto& c : cases) {
        TDVDItem item = Following(640, 480, 640, 480);
        item.SizeAsSource = item.RateAsSource = false;
        item.OutputWidth = 640;
        item.OutputHeight = 480;
        item.OutputExt = ".mp4";
        item.ProfileName = "MP4";
        item.OutputFileName = "clip";
        item.VideoEncoder = "libx264";
        // No fixed rate is asked for, so the expected -r follows from SourceFrameRate and
        // FastestRate alone.
        item.FrameRate = -1;
        item.SourceFrameRate = c.source;
        item.FastestRate = c.fastest;
        TBatchValues batch;
        batch.OutputFolder = testsupport::FreshDir("same_smartfit");
        // The added space lets the search below match a whole option even at the very end of the
        // text, so that "-r 50" cannot be found inside a longer number.
        const std::string text = BuildOutputOptions(item, batch).Options + " ";
        EXPECT_NE(text.find(std::string(" ") + c.expected + " "), std::string::npos)
            << c.source << ": " << text;
    }
}

// Both strings are empty when the profile is unknown or the import fails. The options are kept so
// that a failed check can print them.
struct Converted {
    std::string file, options;
};

// `source` through the shipped profile as the window imports and converts it.
Converted Convert(const std::string& source, const std::string& profileName, double seconds) {
    const int index = convtest::ProfileIndex(profileName);
    // ASSERT macros work only in functions returning void, so each precondition is an EXPECT
    // followed by an early return.
    EXPECT_GE(index, 0) << profileName;
    if (index < 0) return {};
    const TFormat& profile = convtest::Shipped()[index];
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, source, profile, index, 1);
    EXPECT_TRUE(item) << source;
    if (!item) return {};
    EXPECT_TRUE(item->SizeAsSource && item->RateAsSource) << profileName;
    // Microseconds, so 0.5 becomes 500000; 0 keeps the whole clip. It has to be set before the
    // options are built from the item.
    if (seconds > 0) item->TrimEnd = static_cast<int64_t>(seconds * 1e6);
    TBatchValues batch;
    // Named after the source alone, so conversions of one clip share a folder name; callers read
    // each result before converting again.
    batch.OutputFolder = testsupport::FreshDir("same_" + fs::path(source).stem().string());
    batch.Processors = 2;
    const media::TOutputOptions out = BuildOutputOptions(*item, batch);
    const media::TInputOptions in = BuildInputOptions(*item);
    media::TFFEncoder encoder;
    // The task number is needed to attach the output, and both must be in place before the queue
    // is run.
    const int task = encoder.AddTask(in.FileName, in);
    EXPECT_GE(task, 0) << encoder.LastErrorMsg();
    EXPECT_GE(encoder.SetOutput(task, out.FileName, out), 0) << encoder.LastErrorMsg();
    EXPECT_EQ(convtest::RunQueuedTasks(encoder), "") << out.Options;
    return {out.FileName, out.Options};
}

TEST(SameAsSourceConverts, APortraitPhoneClipAt60StaysPortraitAt60) {
    const std::string stored = testsupport::MakeMedia(
        "portrait_1080x1920_60.mp4",
        "-f lavfi -i testsrc2=size=1080x1920:rate=60:duration=1 -pix_fmt yuv420p "
        "-c:v libx264 -preset ultrafast");
    // Phones store portrait as a landscape picture turned by the display matrix.
    const std::string turned = testsupport::MakeTurnedClip(1920, 1080, 90, false);
    const struct {
        std::string source, profile;
        double rate;
    } cases[] = {{stored, "MP4 - MPEG-4 Video (H.264)", 60},
                 {turned, "MP4 - MPEG-4 Video (H.264)", 25},
                 {turned, "iPhone 15", 25}};
    for (const auto& c : cases) {
        const Converted out = Convert(c.source, c.profile, 0.5);
        // Adds the options to every failure in this round, including those of the ASSERT lines.
        SCOPED_TRACE(out.options);
        auto probe = testsupport::Probe(out.file);
        ASSERT_TRUE(probe) << out.file;
        const testsupport::ProbeStream* v = probe->First("video");
        ASSERT_TRUE(v);
        EXPECT_EQ(v->width, 1080);
        EXPECT_EQ(v->height, 1920);
        EXPECT_NEAR(testsupport::RateValue(v->realFrameRate), c.rate, 0.01);
        // Half a second is converted: 30 frames at 60 fps, and 12 or 13 at 25.
        EXPECT_NEAR(v->frameCount, c.rate / 2, 1);
    }
}

TEST(SameAsSourceConverts, A1080pHlgClipStays1080pInTheHdrProfile) {
    const Converted out = Convert(testsupport::MakeHdrClip(1920, 1080, "arib-std-b67"),
                                  "HD MP4 - HDR (HEVC 10-bit)", 0.4);
    auto probe = testsupport::Probe(out.file);
    ASSERT_TRUE(probe) << out.options;
    const testsupport::ProbeStream* v = probe->First("video");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->width, 1920) << out.options;
    EXPECT_EQ(v->height, 1080) << out.options;
    EXPECT_EQ(v->codecName, "hevc");
}

TEST(SameAsSourceConverts, AVariableRateClipKeepsItsFrameTimes) {
    // A second at 30 fps, then two at 15: the frame times a phone writes
    // when the light drops.
    const std::string source = testsupport::MakeMedia(
        "vfr_30_15.mp4",
        "-f lavfi -i testsrc2=size=320x240:rate=30:duration=2 "
        "-vf \"setpts='if(lt(N,30),N/30,1+(N-30)/15)/TB'\" -fps_mode passthrough "
        "-pix_fmt yuv420p -c:v libx264 -preset ultrafast");
    // Frames 0 to 29 fall at N/30 and the other 30 at 1 + (N - 30)/15, the last at about 2.93 s.
    // The count of 60 confirms that making the clip neither dropped nor repeated a frame.
    const std::vector<double> before = testsupport::PacketTimes(source, "v:0");
    ASSERT_EQ(before.size(), 60u);
    for (const char* profile : {"MP4 - MPEG-4 Video (H.264)", "MKV - Matroska Video"}) {
        const Converted out = Convert(source, profile, 0);
        std::vector<double> after = testsupport::PacketTimes(out.file, "v:0");
        std::vector<double> expected = before;
        // Packets come in decoding order, which B-frames make differ from display order, so both
        // lists are sorted before they are compared.
        std::sort(after.begin(), after.end());
        std::sort(expected.begin(), expected.end());
        // Must stop here on a mismatch, since the loop indexes both lists by the same counter.
        ASSERT_EQ(after.size(), expected.size()) << profile << ": " << out.options;
        // Times are taken from each file's first frame, so a start offset does not count. The 2 ms
        // leaves room for timestamp rounding, yet a constant 30 fps would already be 33 ms off at
        // frame 31.
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_NEAR(after[i] - after[0], expected[i] - expected[0], 0.002)
                << profile << " frame " << i << ": " << out.options;
    }
}

}  // namespace
