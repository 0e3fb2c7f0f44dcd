// Quality-based video through every encoder the profiles offer: the three
// levels of the VBR box give files that grow and pictures that come closer
// to the source (the tool's ssim filter) from Lowest to Highest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "conversion/optionbuilder.h"
#include "sources/fileimport.h"
#include "tests/conversion/runtasks.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

// Moving detail with grain on every picture: what an encoder must spend
// bits on, so each quality step shows. Kept lossless as the reference.
std::string GrainyClip() {
    return testsupport::MakeMedia(
        "grainy_320x240.mkv",
        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1,noise=alls=14:allf=t "
        "-pix_fmt yuv420p -c:v libx264 -qp 0 -preset ultrafast");
}

// The tool's mean SSIM of `path` against `reference`; 0 when it measured none.
double Ssim(const std::string& path, const std::string& reference) {
    std::string log;
    // The filter logs its summary on standard error at the default log level, so the output is
    // redirected and the command sets no quieter level.
    RunCommand("ffmpeg -nostdin -hide_banner -i " + ShellQuote(path) + " -i " +
                   ShellQuote(reference) + " -lavfi \"[0:v][1:v]ssim\" -f null - 2>&1",
               &log);
    // Searching from the end finds the summary, which ffmpeg logs after the banner and stream
    // details. From "All:0.95 (13.0)" the four characters of the label are skipped and atof stops
    // at the space, giving 0.95.
    const size_t at = log.rfind("All:");
    return at == std::string::npos ? 0 : std::atof(log.c_str() + at + 4);
}

std::string VideoCodec(const std::string& path) {
    std::string name;
    // csv=p=0 drops the section name, and the loop below strips the line end, so the result
    // compares equal to a bare name such as "hevc".
    RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 " +
                   ShellQuote(path),
               &name);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

TEST(QualityLevels, SizeAndPictureFallFromHighestToLowestOnEveryEncoder) {
    const struct {
        const char* ext;
        const char* encoder;
        const char* codec;  // as ffprobe names it
    } encoders[] = {
        {".mp4", "H264", "h264"},       {".mkv", "libx265", "hevc"}, {".mkv", "libsvtav1", "av1"},
        {".webm", "libvpx-vp9", "vp9"}, {".webm", "", "vp8"},        {".avi", "MPEG4", "mpeg4"},
    };
    const std::string source = GrainyClip();
    const std::string dir = testsupport::FreshDir("quality_levels");
    const TCatalogue& catalogue = convtest::Shipped();
    // One profile serves as the base for every import. Extension, encoder, size and rate are then
    // overridden on the item, so the cases differ only in container, encoder and level.
    const int mp4 = convtest::ProfileIndex("MP4 - MPEG-4 Video (H.264)");
    ASSERT_GE(mp4, 0);

    struct Output {
        std::string file, options;
    };
    // Indexed by encoder, then by level in the order queued; the comparisons at the end rely on
    // that order.
    std::vector<std::vector<Output>> outputs(std::size(encoders));
    media::TFFEncoder encoder;
    for (size_t e = 0; e < std::size(encoders); ++e) {
        for (int level = 0; level < 3; ++level) {
            media::TFFDecoder decoder;
            auto item = ImportVideoFile(decoder, source, catalogue[mp4], mp4, 1);
            ASSERT_TRUE(item);
            item->OutputExt = encoders[e].ext;
            item->VideoEncoder = encoders[e].encoder;
            // The ssim filter needs both inputs at the same size, so each output must keep the
            // clip's 320x240 frame. The rate below equals the clip's 25, which lets pictures pair
            // up one to one.
            item->OutputWidth = item->OutputHeight = -1;
            item->FrameRate = 25;
            // Encoder and level both go into the name because extensions repeat: libx265 at level
            // 0 writes q1_0.mkv, libsvtav1 q2_0.mkv.
            item->OutputFileName =
                "q" + std::to_string(e) + "_" + std::to_string(level) + encoders[e].ext;
            TBatchValues batch;
            batch.OutputFolder = dir;
            batch.Processors = 2;
            batch.VbrChecked = true;
            batch.VbrIndex = level;
            const media::TOutputOptions out = BuildOutputOptions(*item, batch);
            const media::TInputOptions in = BuildInputOptions(*item);
            const int task = encoder.AddTask(in.FileName, in);
            ASSERT_GE(task, 0) << encoder.LastErrorMsg();
            ASSERT_GE(encoder.SetOutput(task, out.FileName, out), 0) << encoder.LastErrorMsg();
            outputs[e].push_back({out.FileName, out.Options});
        }
    }
    // The loop above only queues the 18 conversions (six encoders, three levels). They must have
    // run before any file is measured.
    ASSERT_EQ(convtest::RunQueuedTasks(encoder), "");

    for (size_t e = 0; e < std::size(encoders); ++e) {
        std::vector<uintmax_t> sizes;
        std::vector<double> ssims;
        std::string table;
        for (const Output& o : outputs[e]) {
            // Stops here if an output is missing, since file_size below would throw.
            ASSERT_TRUE(fs::exists(o.file)) << o.options;
            EXPECT_EQ(VideoCodec(o.file), encoders[e].codec) << o.options;
            sizes.push_back(fs::file_size(o.file));
            ssims.push_back(Ssim(o.file, source));
            table += "\n  " + std::to_string(sizes.back()) + " bytes, SSIM " +
                     std::to_string(ssims.back()) + ":" + o.options;
        }
        // Level 0 is the best quality and 2 the lowest, so size and SSIM must both drop strictly
        // at 0 to 1 and at 1 to 2; a tie fails.
        for (int level = 0; level < 2; ++level) {
            EXPECT_GT(sizes[level], sizes[level + 1]) << encoders[e].codec << table;
            EXPECT_GT(ssims[level], ssims[level + 1]) << encoders[e].codec << table;
        }
        // A failed measurement at level 2 alone would return 0 and still satisfy the falling
        // order, so the last value needs its own floor.
        EXPECT_GT(ssims[2], 0.3) << encoders[e].codec << " measured nothing" << table;
    }
}

}  // namespace
