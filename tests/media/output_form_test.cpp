// Outputs in the form players take: pictures turned upright as the source's
// display matrix asks (checked against the ffmpeg tool picture by picture),
// 8-bit 4:2:0 whatever the source, and MP4-family files with the index in
// front of the media data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace {

using testsupport::MakeMedia;
using testsupport::Probe;
using testsupport::ShellQuote;

// The options follow -i, so the tool applies them to the output. An empty result means success;
// otherwise the text carries the tool's log, ready for ASSERT_EQ against "".
std::string ToolConvert(const std::string& input, const std::string& options,
                        const std::string& output) {
    std::string log;
    const int status = testsupport::RunCommand(
        "ffmpeg -nostdin -hide_banner -loglevel error -y -i " + ShellQuote(input) + options + " " +
            ShellQuote(output) + " 2>&1",
        &log);
    return status == 0 ? std::string() : "the ffmpeg tool failed: " + log;
}

TEST(OutputForm, TurnedSourcesComeOutAsTheToolTurnsThem) {
    // The first row fails if the chain runs before the turn: the 160x90 clip becomes 90x160
    // upright, and pad adds 15 on both sides, 15 + 90 + 15 = 120, before scaling to 240x320.
    // Unturned, 160 columns would not fit into 120. Without a chain, 90 and 270 degrees swap width
    // and height, while a half turn or a mirror alone keeps them.
    const struct {
        int degrees;
        bool mirror;
        const char* options;
        int width, height;  // of the output
    } cases[] = {
        // A portrait phone picture: the chain's borders are for the upright shape.
        {90, false,
         " -b:v 3000k -an -c:v libx264 -t 1 -vf \"pad=120:160:15:0:black,scale=240:320\"", 240,
         320},
        {270, false, " -b:v 3000k -an -c:v libx264 -t 1", 90, 160},
        {180, false, " -b:v 3000k -an -c:v mpeg4 -t 1 -vf \"scale=160:90\"", 160, 90},
        {0, true, " -b:v 3000k -an -c:v libx264 -t 1", 160, 90},
        {90, true, " -b:v 3000k -an -c:v libx264 -t 1", 90, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + (c.mirror ? " mirrored" : "") + c.options);
        const std::string source = testsupport::MakeTurnedClip(160, 90, c.degrees, c.mirror);
        // The m keeps the mirrored 90 degree case out of the folder of the plain one.
        const std::string dir =
            testsupport::FreshDir("turned_" + std::to_string(c.degrees) + (c.mirror ? "m" : ""));
        // The MPEG-4 row goes into AVI and the H.264 rows into MP4; both converters get the same
        // extension, so they write the same container.
        const std::string ext =
            std::string(c.options).find("mpeg4") != std::string::npos ? ".avi" : ".mp4";
        const std::string ours = dir + "/ours" + ext, tool = dir + "/tool" + ext;
        enctest::Harness h;
        const enctest::Event end = h.RunOne(source, " -ss 0", ours, c.options);
        ASSERT_TRUE(end.finished) << end.error;
        ASSERT_EQ(ToolConvert(source, c.options, tool), "");

        auto probe = Probe(ours);
        ASSERT_TRUE(probe && probe->First("video"));
        EXPECT_EQ(probe->First("video")->width, c.width);
        EXPECT_EQ(probe->First("video")->height, c.height);
        const auto mine = testsupport::ToolPictures(ours, c.width, c.height);
        const auto theirs = testsupport::ToolPictures(tool, c.width, c.height);
        // Equal counts make it valid to index both lists with i, and the check for emptiness keeps
        // the loop from passing without comparing anything.
        ASSERT_EQ(mine.size(), theirs.size());
        ASSERT_FALSE(mine.empty());
        // The two files are separate lossy encodes, so pictures are compared by mean difference
        // and not for equality. A wrong turn or mirror would move the test pattern and go far
        // beyond the limit.
        for (size_t i = 0; i < mine.size(); ++i)
            EXPECT_LT(testsupport::MeanDifference(mine[i], theirs[i]), 2.0) << "picture " << i;
    }
}

// The effects hook paints the picture as it is shown, upright.
TEST(OutputForm, InputHookSeesTurnedPicturesUpright) {
    const std::string source = testsupport::MakeTurnedClip(160, 90, 90, false);
    const std::string dir = testsupport::FreshDir("turned_hook");
    enctest::Harness h;
    std::vector<std::pair<int, int>> sizes;
    // The hook only records sizes; they are checked after the batch has ended. It must be set
    // before Start so that the first picture is seen too.
    h.encoder.OnVideoInputHook = [&](media::PHookInfo info) {
        sizes.emplace_back(info->Width, info->Height);
    };
    // Queue gives the task's index, 0 for the first task, which TerminationOf takes below.
    ASSERT_GE(h.Queue(source, " -ss 0", dir + "/out.mp4", " -b:v 1000k -an -c:v libx264 -t 1", true,
                      false),
              0);
    h.encoder.Start(1);
    h.PumpUntilBatchEnd();
    ASSERT_TRUE(h.TerminationOf(0) && h.TerminationOf(0)->finished)
        << (h.TerminationOf(0) ? h.TerminationOf(0)->error : "");
    // Without this check a hook that was never called would pass the loop below.
    ASSERT_FALSE(sizes.empty());
    for (const auto& size : sizes) EXPECT_EQ(size, std::make_pair(90, 160));
    auto probe = Probe(dir + "/out.mp4");
    ASSERT_TRUE(probe && probe->First("video"));
    EXPECT_EQ(probe->First("video")->width, 90);
    EXPECT_EQ(probe->First("video")->height, 160);
}

// FFV1 is lossless and stores these pixel formats as they are, so the source really has the richer
// format. The format is part of the file name, which keeps the sources apart.
std::string RichSource(const char* pixelFormat) {
    return MakeMedia(std::string("rich_") + pixelFormat + ".mkv",
                     "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -pix_fmt " +
                         std::string(pixelFormat) + " -c:v ffv1");
}

// Every source format is run through every output row. Some rows ask for yuv420p and others do
// not, and the .mov row does not even name a video codec; the result must be the same for all of
// them.
TEST(OutputForm, EveryVideoIsEightBitFourTwoZero) {
    const struct {
        const char* file;
        const char* options;
        const char* profile;  // as ffprobe names it; empty: not checked
        int maxLevel;         // 0: not checked
    } outputs[] = {
        {"file.mp4", " -b:v 500k -c:v libx264 -t 1", "High", 0},
        {"phone.mp4", " -b:v 500k -c:v libx264 -pix_fmt yuv420p -profile:v high -level 4.1 -t 1",
         "High", 41},
        {"old_phone.mp4",
         " -b:v 500k -c:v libx264 -pix_fmt yuv420p -profile:v baseline -level 3.0 -t 1",
         "Constrained Baseline", 30},
        {"file.mkv", " -b:v 500k -c:v libx264 -t 1", "High", 0},
        {"file.avi", " -b:v 500k -c:v mpeg4 -t 1", "", 0},
        {"file.webm", " -b:v 500k -f webm -c:v libvpx -t 1", "", 0},
        {"file.mov", " -b:v 500k -t 1", "", 0},
    };
    for (const char* pixelFormat : {"yuv444p", "yuv422p", "yuv420p10le"}) {
        const std::string source = RichSource(pixelFormat);
        const std::string dir = testsupport::FreshDir(std::string("pixfmt_") + pixelFormat);
        for (const auto& o : outputs) {
            SCOPED_TRACE(std::string(pixelFormat) + " -> " + o.file + o.options);
            enctest::Harness h;
            const std::string path = dir + "/" + o.file;
            const enctest::Event end = h.RunOne(source, " -ss 0", path, o.options);
            ASSERT_TRUE(end.finished) << end.error;
            std::string text;
            testsupport::RunCommand(
                "ffprobe -v error -select_streams v:0 -show_entries "
                "stream=pix_fmt,profile,level -of default=nw=1 " +
                    ShellQuote(path),
                &text);
            // The line end is part of the search: without it yuv420p10le would match as well.
            EXPECT_NE(text.find("pix_fmt=yuv420p\n"), std::string::npos) << text;
            if (*o.profile) {
                // Here too the line end matters, as High alone would also match a longer profile
                // name such as High 10.
                EXPECT_NE(text.find(std::string("profile=") + o.profile + "\n"), std::string::npos)
                    << text;
            }
            if (o.maxLevel) {
                const size_t at = text.find("level=");
                ASSERT_NE(at, std::string::npos) << text;
                // Skips the 6 characters of "level=" and reads the number. ffprobe gives level 4.1
                // as 41, so that row allows up to 41; a lower level passes too.
                EXPECT_LE(std::atoi(text.c_str() + at + 6), o.maxLevel) << text;
            }
        }
    }
}

// The top-level boxes of an MP4-family file, in order.
std::vector<std::string> TopLevelBoxes(const std::string& path) {
    // A box starts with a 4-byte big-endian size and a 4-byte type. The loop reads this header,
    // notes the type and jumps over the content, so boxes nested inside are not listed. It ends
    // when no full header can be read.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> boxes;
    for (;;) {
        // Room for the 8-byte header and the 8-byte long size that may follow it.
        unsigned char head[16];
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        // The first byte is widened before the shift: as an int, a value of 128 or more shifted by
        // 24 would not fit. The other bytes stay within an int.
        uint64_t size = (uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        // The type is noted before the size is judged, so a last box that runs to the end of the
        // file is still listed.
        boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        uint64_t header = 8;
        // A size of 1 says that the real size follows as 64 bits, which makes the header 16 bytes
        // long.
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
            header = 16;
        }
        if (size == 0) break;  // to the end of the file
        // The size counts the header itself, so a smaller one would move the position backwards
        // and could loop forever. The returned list holds neither moov nor mdat, so the caller's
        // checks fail.
        if (size < header) return {"broken"};
        // The header has been read already: for a box of 32 bytes with a short header, 24 are
        // skipped.
        in.seekg(static_cast<std::streamoff>(size - header), std::ios::cur);
    }
    return boxes;
}

TEST(OutputForm, QuickTimeFamilyHasItsIndexFirst) {
    const std::string source =
        MakeMedia("faststart_src.mp4",
                  "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                  "sine=duration=1 -pix_fmt yuv420p -c:v libx264 -c:a aac");
    // All outputs share this one folder, which the file count at the end of the loop relies on.
    const std::string dir = testsupport::FreshDir("faststart");
    const struct {
        const char* file;
        const char* options;
    } outputs[] = {
        {"a.mp4", " -b:v 300k -c:a aac -c:v libx264 -t 1"},
        {"a.m4v", " -b:v 300k -c:a aac -c:v libx264 -t 1"},
        {"a.mov", " -b:v 300k -c:a aac -c:v libx264 -t 1"},
        {"a.3gp", " -b:v 300k -ac 1 -ar 8000 -b:a 12.2k -c:a aac -c:v libx264 -t 1"},
        {"a_psp.mp4", " -f psp -b:v 300k -c:a aac -c:v mpeg4 -t 1 -vf \"scale=320:240\""},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.file);
        enctest::Harness h;
        const std::string path = dir + "/" + o.file;
        const enctest::Event end = h.RunOne(source, " -ss 0", path, o.options);
        ASSERT_TRUE(end.finished) << end.error;
        const auto boxes = TopLevelBoxes(path);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        // Both must be found before their positions are compared; a missing mdat would be the end
        // iterator, and any moov would count as being in front of it.
        ASSERT_NE(moov, boxes.end());
        ASSERT_NE(mdat, boxes.end());
        EXPECT_LT(moov, mdat) << "the index must come before the media data";
        auto probe = Probe(path);
        ASSERT_TRUE(probe);
        EXPECT_NEAR(probe->duration, 1.0, 0.15);
        // Nothing of the temporary file stays behind.
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
        // The reference o points into the array, so the subtraction gives the row's index. After
        // a.mov, index 2, exactly 3 files must exist; a leftover temporary file would make it 4.
        // Taking o by value would break this.
        EXPECT_EQ(files, static_cast<int>(&o - outputs) + 1);
    }
}

}  // namespace
