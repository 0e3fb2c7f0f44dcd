// Sound passed through unchanged, several sound tracks in one output, and
// a song's cover picture kept, as the ffmpeg tool and ffprobe see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace {

using testsupport::Probe;
using testsupport::RunCommand;
using testsupport::ShellQuote;

// The hash of each packet of stream `spec` ("a:1") as the tool copies
// them out, in order: equal hashes are equal packets. (The sixth column
// of framemd5's lines; side data such as skipped samples may follow it.)
std::vector<std::string> PacketHashes(const std::string& path, const std::string& spec) {
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:" + spec +
                   " -c copy -f framemd5 - | grep -v '^#' | awk -F', *' '{print $6}'",
               &out);
    std::vector<std::string> hashes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) hashes.push_back(line);
    return hashes;
}

TEST(Passthrough, CopiedSoundKeepsEveryPacketAndSitsBesideEncodedSound) {
    const std::string source = testsupport::TracksClip();
    const std::string dir = testsupport::FreshDir("passthrough/tracks");
    struct Case {
        const char* file;
        const char* options;
        int tracks;
        bool ac3Copied;  // the German AC-3 is output track 0, copied
    } cases[] = {
        {"both.mkv", " -map 0:v:0 -map 0:2 -map 0:1 -c:a copy", 2, true},
        {"mixed.mkv", " -map 0:v:0 -map 0:2 -map 0:1 -c:a aac -c:a:0 copy", 2, true},
        {"mp4.mp4", " -map 0:v:0 -map 0:2 -c:a copy", 1, true},
        {"all.mkv", " -map 0:v:0 -map 0:a -c:a aac -t 3", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        enctest::Harness h;
        const std::string out = dir + "/" + c.file;
        enctest::Event end = h.RunOne(source, " -ss 0", out,
                                      std::string(" -b:v 200k -c:v libx264 -b:a 128k") + c.options);
        ASSERT_TRUE(end.finished) << end.error;
        auto probe = Probe(out);
        ASSERT_TRUE(probe);
        ASSERT_EQ(probe->Count("audio"), c.tracks);
        if (c.ac3Copied) {
            EXPECT_EQ(probe->First("audio")->codecName, "ac3");
            EXPECT_EQ(probe->First("audio")->channels, 6);
            EXPECT_EQ(probe->First("audio")->language, "ger");
            const auto copied = PacketHashes(out, "a:0");
            EXPECT_GT(copied.size(), 80u);
            EXPECT_EQ(copied, PacketHashes(source, "a:1"));
        }
        if (std::string(c.file) == "both.mkv")
            EXPECT_EQ(PacketHashes(out, "a:1"), PacketHashes(source, "a:0"));
        if (std::string(c.file) == "all.mkv") {
            std::vector<std::string> languages;
            for (const auto& s : probe->streams)
                if (s.codecType == "audio") languages.push_back(s.language);
            EXPECT_EQ(languages, (std::vector<std::string>{"eng", "ger", "fre"}));
            EXPECT_NEAR(probe->duration, 3.0, 0.2);
        }
    }
}

TEST(Passthrough, CopiedSoundIsCutAtWholePackets) {
    const std::string source = testsupport::TracksClip();
    const std::string dir = testsupport::FreshDir("passthrough/cut");
    enctest::Harness h;
    const std::string out = dir + "/cut.mkv";
    enctest::Event end = h.RunOne(source, " -ss 1", out,
                                  " -b:v 200k -c:v libx264 -t 1.5 -map 0:v:0 -map 0:2 -c:a copy");
    ASSERT_TRUE(end.finished) << end.error;
    auto probe = Probe(out);
    ASSERT_TRUE(probe);
    const auto* a = probe->First("audio");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->codecName, "ac3");
    // AC-3 frames last 32 ms at 48 kHz: 1.5 s is 47 of them, give or take one.
    const std::vector<double> times = testsupport::PacketTimes(out, "a:0");
    EXPECT_GE(times.size(), 46u);
    EXPECT_LE(times.size(), 48u);
    ASSERT_FALSE(times.empty());
    EXPECT_NEAR(times.front(), 0.0, 0.02);
    // The packets are a run of the source's, unchanged, from the one
    // nearest the cut at 1 s (0.992-1.024 in the source).
    const auto ours = PacketHashes(out, "a:0");
    const auto all = PacketHashes(source, "a:1");
    const std::vector<double> sourceTimes = testsupport::PacketTimes(source, "a:1");
    ASSERT_EQ(sourceTimes.size(), all.size());
    // The tone repeats, so packets of equal bytes recur: the run that
    // starts nearest the cut is the one.
    ASSERT_FALSE(ours.empty());
    double nearest = 1e9;
    for (size_t p = 0; p + ours.size() <= all.size(); ++p)
        if (std::equal(ours.begin(), ours.end(), all.begin() + long(p)) &&
            std::abs(sourceTimes[p] - 1.0) < std::abs(nearest - 1.0))
            nearest = sourceTimes[p];
    EXPECT_NEAR(nearest, 1.0, 0.016);
}

TEST(Passthrough, CoverPictureIsKeptWhereTheTargetHoldsIt) {
    const std::string song = testsupport::MakeMedia(
        "covered_song.flac",
        "-f lavfi -i sine=f=440:d=2 -f lavfi -i testsrc=s=64x64:d=1 -map 0 -map 1 -c:v mjpeg "
        "-disposition:v attached_pic -metadata title=Song -metadata artist=Band -c:a flac");
    const std::string dir = testsupport::FreshDir("passthrough/cover");
    struct Case {
        const char* file;
        const char* codec;
    } cases[] = {{"song.mp3", "libmp3lame"}, {"song.m4a", "aac"}, {"song.flac", "flac"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        enctest::Harness h;
        const std::string out = dir + "/" + c.file;
        enctest::Event end = h.RunOne(
            song, " -ss 0", out,
            std::string(" -map 0:a:0 -map 0:v:0 -c:v copy -c:a ") + c.codec + " -b:a 128k");
        ASSERT_TRUE(end.finished) << end.error;
        auto probe = Probe(out);
        ASSERT_TRUE(probe);
        ASSERT_EQ(probe->Count("video"), 1);
        EXPECT_EQ(probe->First("video")->codecName, "mjpeg");
        EXPECT_EQ(PacketHashes(out, "v:0"), PacketHashes(song, "v:0"));
        EXPECT_NEAR(probe->duration, 2.0, 0.15);
    }
}

TEST(Passthrough, MovingPicturesAreNeverCopied) {
    const std::string source = testsupport::TracksClip();
    enctest::Harness h;
    const std::string out = testsupport::FreshDir("passthrough/video") + "/v.mkv";
    enctest::Event end = h.RunOne(source, " -ss 0", out, " -c:v copy -c:a aac");
    EXPECT_FALSE(end.finished);
    EXPECT_NE(end.error.find("stream copy of video is not supported"), std::string::npos)
        << end.error;
}

}  // namespace
