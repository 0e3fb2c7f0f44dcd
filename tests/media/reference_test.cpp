// Each option text converted once by TFFEncoder and once by the ffmpeg tool
// from the same source; ffprobe must see the same file both times.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "media/optiontext.h"
#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace {

using testsupport::MakeMedia;
using testsupport::Probe;
using testsupport::ProbeResult;
using testsupport::ProbeStream;
using testsupport::ShellQuote;

// Turns the source name of a case into the path of a media file. A name it does not know throws,
// so a misspelt case fails with that name instead of running on the wrong clip.
std::string Source(const std::string& which) {
    const std::string av =
        "-f lavfi -i testsrc=d=2:s=320x240:r=25 -f lavfi -i sine=f=440:d=2:sample_rate=44100 "
        "-ac 2 -pix_fmt yuv420p ";
    if (which == "mp4") return MakeMedia("ref_src.mp4", av + "-c:v libx264 -c:a aac -b:a 128k");
    // Wide differs from mp4 in shape (480x270 is 16:9), picture rate (30000/1001, about 29.97) and
    // sample rate (48000), so cases using it make the encoder pad, change rates or resample.
    if (which == "wide") {
        return MakeMedia(
            "ref_wide.mp4",
            "-f lavfi -i testsrc=d=2:s=480x270:r=30000/1001 -f lavfi -i "
            "sine=f=300:d=2:sample_rate=48000 -ac 2 -pix_fmt yuv420p -c:v libx264 -c:a aac");
    }
    if (which == "subs") {
        std::string srt = testsupport::MediaDir() + "/ref_subs.srt";
        // The stream is a temporary, closed at the end of this statement. The text is therefore on
        // disk before ffmpeg reads it as the third input.
        std::ofstream(srt) << "1\n00:00:00,200 --> 00:00:00,900\nFirst line\n\n"
                              "2\n00:00:01,000 --> 00:00:01,700\nSecond line\n\n";
        return MakeMedia(
            "ref_subs.mkv",
            "-f lavfi -i testsrc=d=2:s=320x240:r=25 -f lavfi -i sine=f=440:d=2:sample_rate=44100 "
            "-i " +
                ShellQuote(srt) +
                " -map 0 -map 1 -map 2 -ac 2 -pix_fmt yuv420p -c:v libx264 -c:a aac -c:s srt");
    }
    if (which == "tracks") return testsupport::TracksClip();
    throw std::runtime_error("no source " + which);
}

// One row of the comparison. Both option texts go unchanged to the encoder and, cut into words, to
// the tool, so a row can only hold options that both understand.
struct Case {
    const char* name;
    const char* source;
    const char* inputOptions;
    const char* fileName;  // output name; its extension picks the container
    const char* outputOptions;
};

// Each name becomes a test name and a directory, so it must be unique and hold only letters,
// digits and underscores. Filter numbers in a row depend on its source: for crop_pad_scale,
// 480x270 is cropped by 8 on each side to 464x254, then padded to 464x348 with (348 - 254) / 2 =
// 47 black lines above, which is 4:3 and scales to 320x240 without distortion. In avi_xvid the bar
// is (360 - 270) / 2 = 45.
const Case kCases[] = {
    {"mp4_h264_aac", "mp4", " -ss 0", "mp4.mp4",
     " -b:v 400k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a aac -astrict experimental -c:v libx264"
     " -aspect 1.33333333333333 -t 2 -vf \"scale=320:240\" -threads 2"},
    {"avi_mpeg4_mp3", "mp4", " -ss 0", "mpeg4.avi",
     " -b:v 500k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a libmp3lame -c:v mpeg4 -aspect 4:3 -t 2"
     " -vf \"scale=320:240\""},
    {"avi_xvid", "wide", " -ss 0", "xvid.avi",
     " -b:v 500k -b:a 128k -ac 2 -ar 44100 -r 29.97 -c:a libmp3lame -c:v libxvid -aspect "
     "1.33333333333333"
     " -t 2 -vf \"pad=480:360:0:45:black,scale=320:240\""},
    {"divx", "mp4", " -ss 0", "divx.avi",
     " -b:v 500k -b:a 128k -ac 2 -ar 44100 -c:a libmp3lame -c:v mpeg4 -tag:v DIVX -vstrict "
     "unofficial"
     " -r 15000/1001 -aspect 4:3 -t 2 -vf \"scale=320:240\""},
    {"mkv_subtitles_copied", "subs", " -ss 0", "subs.mkv",
     " -b:v 400k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a aac -astrict experimental -c:v libx264 -t 2"
     " -c:s copy -vf \"scale=320:240\""},
    {"mp4_subtitles_converted", "subs", " -ss 0", "subs.mp4",
     " -b:v 300k -b:a 128k -ac 2 -ar 44100 -c:a aac -c:v libx264 -t 2"},
    {"mkv_subtitles_converted", "subs", " -ss 0", "subs_ass.mkv",
     " -b:v 300k -c:a aac -c:v libx264 -t 1.5"},
    {"subtitles_disabled", "subs", " -ss 0", "nosubs.mp4",
     " -b:v 300k -c:a aac -c:v libx264 -t 2 -sn"},
    {"mkv_rate_up", "mp4", " -ss 0", "up.mkv", " -b:v 300k -r 30 -c:a aac -c:v libx264 -t 2"},
    {"avi_rate_down", "wide", " -ss 0", "down.avi",
     " -b:v 300k -r 20 -c:a libmp3lame -c:v mpeg4 -t 2"},
    {"mp4_rate_up", "mp4", " -ss 0", "up.mp4", " -b:v 300k -r 30 -c:a aac -c:v libx264 -t 2"},
    {"webm", "mp4", " -ss 0", "vp8.webm",
     " -b:v 400k -b:a 128k -f webm -ac 2 -ar 44100 -r 25 -c:a libvorbis -c:v libvpx -t 2"
     " -vf \"scale=320:240\""},
    {"wmv", "mp4", " -ss 0", "wmv2.wmv",
     " -b:v 500k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a wmav2 -c:v wmv2 -aspect 4:3 -t 2"
     " -vf \"scale=320:240\""},
    {"flv", "wide", " -ss 0", "flash.flv",
     " -b:v 400k -b:a 64k -ac 2 -ar 22050 -r 25 -t 2 -vf \"scale=320:180\""},
    {"3gp", "mp4", " -ss 0", "phone.3gp",
     " -b:v 200k -b:a 128k -ac 1 -ar 8000 -b:a 12.2k -r 15 -c:a aac -astrict experimental -c:v "
     "mpeg4"
     " -t 2 -vf \"scale=176:144\""},
    {"psp", "mp4", " -ss 0", "clip_psp.mp4",
     " -b:v 500k -b:a 128k -f psp -ac 2 -ar 24000 -r 15000/1001 -c:a aac -astrict experimental"
     " -c:v mpeg4 -aspect 4:3 -t 2 -vf \"scale=320:240\""},
    {"pal_dvd", "wide", " -ss 0", "clip_pal_dvd.mpg",
     " -b:v 3000k -b:a 192k -target pal-dvd -ac 2 -ar 48000 -c:a ac3 -aspect 16:9 -t 2"
     " -vf \"scale=720:576\""},
    {"ntsc_vcd", "mp4", " -ss 0", "clip_ntsc_vcd.mpg", " -b:a 224k -target ntsc-vcd -ac 2 -t 2"},
    {"pal_svcd", "mp4", " -ss 0", "clip_pal_svcd.mpg",
     " -b:a 192k -target pal-svcd -ac 2 -aspect 4:3 -t 2"},
    {"mpg", "mp4", " -ss 0", "plain.mpg",
     " -b:v 800k -b:a 128k -ac 2 -ar 44100 -c:a mp2 -c:v mpeg1video -t 2 -vf \"scale=320:240\""},
    {"mp3_audio_only", "mp4", " -ss 0", "song.mp3",
     " -b:a 128k -ac 2 -ar 44100 -c:a libmp3lame -vn -t 2"},
    {"wav", "mp4", " -vn -ss 0", "song.wav", " -b:a 128k -ac 1 -ar 22050 -vn -t 2"},
    {"aac", "mp4", " -ss 0", "song.aac",
     " -b:a 96k -ac 2 -ar 44100 -c:a aac -astrict experimental -vn -t 2"},
    {"ac3", "wide", " -ss 0", "song.ac3", " -b:a 192k -ac 2 -ar 48000 -c:a ac3 -vn -t 2"},
    {"flac", "mp4", " -ss 0", "song.flac", " -b:a 128k -ac 2 -ar 44100 -c:a flac -vn -t 2"},
    {"trim", "mp4", " -ss 0.48", "trim.mp4",
     " -b:v 300k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a aac -c:v libx264 -t 1.2 -vf "
     "\"scale=320:240\""},
    {"input_trim", "mp4", " -ss 0.5 -t 1", "intrim.mp4",
     " -b:v 300k -b:a 128k -ac 2 -ar 44100 -c:a aac -c:v libx264"},
    {"crop_pad_scale", "wide", " -ss 0", "crop.mp4",
     " -b:v 300k -b:a 128k -ac 2 -ar 44100 -r 23.97 -c:a aac -c:v libx264 -aspect 1.33333333333333 "
     "-t 2"
     " -vf \"crop=464:254:8:8,pad=464:348:0:47:black,scale=320:240\""},
    {"aspect", "mp4", " -ss 0", "aspect.mp4",
     " -b:v 300k -b:a 128k -c:a aac -c:v libx264 -aspect 16:9 -t 2 -vf \"scale=352:288\""},
    {"qscale", "mp4", " -ss 0", "qscale.avi",
     " -qscale 4 -b:a 128k -ac 2 -ar 44100 -r 25 -c:a libmp3lame -c:v mpeg4 -t 2 -vf "
     "\"scale=320:240\""},
    {"quality_crf", "mp4", " -ss 0", "crf.mp4",
     " -b:a 128k -ac 2 -ar 44100 -c:a aac -c:v libx264 -crf 28 -preset veryfast -fps_mode vfr"
     " -t 2"},
    {"quality_q", "mp4", " -ss 0", "q.avi",
     " -b:a 128k -ac 2 -ar 44100 -r 25 -c:a libmp3lame -c:v mpeg4 -q:v 5 -t 2"},
    {"quality_vp9", "mp4", " -ss 0", "vp9.webm",
     " -b:a 128k -c:a libopus -c:v libvpx-vp9 -crf 40 -b:v 0 -deadline good -cpu-used 6 -t 1"},
    {"vol", "mp4", " -ss 0", "vol.mp4",
     " -vol 512 -b:v 300k -b:a 128k -ac 2 -ar 44100 -c:a aac -c:v libx264 -t 2"},
    // Chosen tracks, their languages, subtitles kept or converted, chapters.
    {"map_audio_language", "tracks", " -ss 0", "german.mkv",
     " -b:v 200k -ac 2 -c:a aac -c:v libx264 -t 3 -map 0:v:0 -map 0:3"
     " -metadata:s:a:0 language=fre -sn"},
    {"map_every_subtitle_kept", "tracks", " -ss 0", "keep.mkv",
     " -b:v 200k -c:a aac -c:v libx264 -t 3 -map 0:v:0 -map 0:a:0 -map 0:s -c:s copy"},
    {"map_subtitles_mov_text", "tracks", " -ss 0", "subs.mp4",
     " -b:v 200k -ac 2 -c:a aac -c:v libx264 -t 3 -map 0:v:0 -map 0:1 -map 0:s -c:s mov_text"
     " -metadata:s:s:1 language=deu -disposition:s:0 default"},
    {"map_subtitles_webvtt", "tracks", " -ss 0", "subs.webm",
     " -b:v 200k -f webm -c:a libvorbis -c:v libvpx -t 3 -map 0:v:0 -map 0:a:2 -map 0:s:0"
     " -c:s webvtt"},
    {"chapters_trimmed", "tracks", " -ss 0.5", "cut.mp4",
     " -b:v 200k -ac 2 -c:a aac -c:v libx264 -t 2 -map 0:v:0 -map 0:a:1? -map_chapters 0"},
    {"chapters_dropped", "tracks", " -ss 0", "nochapters.mkv",
     " -b:v 200k -c:a aac -c:v libx264 -t 3 -map 0:v:0 -map 0:a:1 -map_chapters -1"},
    {"chapters_mp3", "tracks", " -ss 0", "song.mp3",
     " -b:a 128k -ac 2 -c:a libmp3lame -vn -t 3 -map 0:a:0"},
    {"six_channels_ac3", "tracks", " -ss 0", "surround.mkv",
     " -b:v 200k -b:a 192k -ac 6 -c:a ac3 -c:v libx264 -t 3 -map 0:v:0 -map 0:a:1"},
    {"six_channels_aac", "tracks", " -ss 0", "surround.mp4",
     " -b:v 200k -ac 6 -c:a aac -c:v libx264 -t 3 -map 0:v -map 0:2"},
};

// Test names in listings show the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Input options must stand before -i and output options after it, because ffmpeg applies options
// to the file that follows them. Each word is quoted again for the shell, so characters such as
// the ? in "0:a:1?" reach the tool as written. Errors are sent to standard output, where the
// caller can collect them.
std::string ToolCommand(const std::string& source, const Case& c, const std::string& out) {
    // Without -nostdin the tool could read the terminal of the test run, and without -y it would
    // not overwrite a file that is there.
    std::string cmd = "ffmpeg -nostdin -v error -y";
    for (const auto& w : media::SplitOptionWords(c.inputOptions)) cmd += " " + ShellQuote(w);
    cmd += " -i " + ShellQuote(source);
    for (const auto& w : media::SplitOptionWords(c.outputOptions)) cmd += " " + ShellQuote(w);
    return cmd + " " + ShellQuote(out) + " 2>&1";
}

// Length of one picture in seconds, used as slack when durations are compared: 25 a second gives
// 0.04. Sound-only files and files with no usable rate get 0.05.
double FrameDuration(const ProbeResult& p) {
    const ProbeStream* v = p.First("video");
    double rate = v ? testsupport::RateValue(v->avgFrameRate) : 0;
    return rate > 0 ? 1.0 / rate : 0.05;
}

// Empty, but needed: it ties the Case parameter to the TEST_P below.
class ReferenceTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceTest, MatchesTheTool) {
    const Case& c = GetParam();
    std::string source = Source(c.source);
    std::string dir = testsupport::FreshDir(std::string("encoder_ref/") + c.name);
    // The prefix goes in front so that the extension, which picks the container, stays the same
    // for both files.
    std::string ours = dir + "/ours_" + c.fileName;
    std::string tool = dir + "/tool_" + c.fileName;

    std::string log;
    // The tool goes first. If it rejects the options, the case ends here with the tool's own
    // message, before the encoder is tried.
    ASSERT_EQ(testsupport::RunCommand(ToolCommand(source, c, tool), &log), 0) << log;

    enctest::Harness h;
    // The encoder gets the option texts whole and does its own splitting, so its parsing is part
    // of what is compared.
    enctest::Event end = h.RunOne(source, c.inputOptions, ours, c.outputOptions);
    ASSERT_TRUE(end.finished) << end.error;
    ASSERT_FALSE(end.failed);

    auto a = Probe(ours);
    auto b = Probe(tool);
    ASSERT_TRUE(a) << "ffprobe cannot read our output";
    ASSERT_TRUE(b);
    EXPECT_EQ(a->formatName, b->formatName);
    // Ends the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(a->streams.size(), b->streams.size());
    for (size_t i = 0; i < a->streams.size(); ++i) {
        const ProbeStream& x = a->streams[i];
        const ProbeStream& y = b->streams[i];
        SCOPED_TRACE("stream " + std::to_string(i) + " " + y.codecType);
        EXPECT_EQ(x.codecType, y.codecType);
        EXPECT_EQ(x.codecName, y.codecName);
        EXPECT_EQ(x.codecTag, y.codecTag);
        EXPECT_EQ(x.width, y.width);
        EXPECT_EQ(x.height, y.height);
        EXPECT_EQ(x.displayAspect, y.displayAspect);
        // Compared as numbers, so two fractions for the same rate agree. The slack of 0.01 still
        // tells 29.97 from 30.
        EXPECT_NEAR(testsupport::RateValue(x.avgFrameRate), testsupport::RateValue(y.avgFrameRate),
                    0.01);
        EXPECT_EQ(x.sampleRate, y.sampleRate);
        EXPECT_EQ(x.channels, y.channels);
        if (y.codecType == "video") {
            // One picture more or less is allowed, as rounding at the cut or in a rate change can
            // fall either way. Other stream types are not held to a count.
            EXPECT_NEAR(double(x.frameCount), double(y.frameCount), 1);
        }
        EXPECT_EQ(x.language, y.language);
        EXPECT_EQ(x.title, y.title);
        EXPECT_EQ(x.isDefault, y.isDefault);
        EXPECT_EQ(x.forced, y.forced);
    }
    ASSERT_EQ(a->chapters.size(), b->chapters.size());
    for (size_t i = 0; i < a->chapters.size(); ++i) {
        SCOPED_TRACE("chapter " + std::to_string(i));
        // Chapter times are in seconds and must agree to a millisecond.
        EXPECT_NEAR(a->chapters[i].start, b->chapters[i].start, 1e-3);
        EXPECT_NEAR(a->chapters[i].end, b->chapters[i].end, 1e-3);
        EXPECT_EQ(a->chapters[i].title, b->chapters[i].title);
    }
    // The slack is one picture of the tool's file plus a millisecond: 0.041 s at 25 a second,
    // 0.051 s for sound alone.
    EXPECT_NEAR(a->duration, b->duration, FrameDuration(*b) + 1e-3);
    // Checked only where ffprobe gives a rate for the tool's file. The two encodes need not match
    // byte for byte, so 10% is allowed: 40 kb/s either way on 400.
    if (b->bitRate > 0) {
        EXPECT_NEAR(double(a->bitRate), double(b->bitRate), 0.10 * double(b->bitRate));
    }
}

// Names each test after its case in place of a number, as in
// Options/ReferenceTest.MatchesTheTool/webm, so one case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Options, ReferenceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// ffprobe's chapter list and title of a file, as text to compare.
std::string ChaptersAndTitle(const std::string& path) {
    // Times and titles come back as ffprobe prints them, so comparing two results demands equality
    // to the last printed digit, stricter than the millisecond allowed in MatchesTheTool.
    std::string text;
    testsupport::RunCommand(
        "ffprobe -v error -show_entries chapter=start_time,end_time:chapter_tags=title"
        ":format_tags=title -of csv " +
            ShellQuote(path),
        &text);
    return text;
}

TEST(Reference, ChaptersAndTagsCarryOverAsTheToolCopiesThem) {
    std::string meta = testsupport::MediaDir() + "/ref_chapters.txt";
    // With a time base of 1/1000 the marks are milliseconds: One runs from 0 to 1 s, Two from 1 to
    // 2 s. The first line is the signature by which ffmpeg knows the format.
    std::ofstream(meta) << ";FFMETADATA1\ntitle=Chaptered clip\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n";
    // The text file is the second input. -map_metadata 1 takes the title from it, -map 0 takes
    // streams from the first input only, and the chapters come from the one input that has some.
    std::string source = MakeMedia("ref_chapters.mkv",
                                   "-f lavfi -i testsrc=d=2:s=160x120:r=25 -i " + ShellQuote(meta) +
                                       " -map_metadata 1 -map 0 -pix_fmt yuv420p -c:v libx264");
    std::string dir = testsupport::FreshDir("encoder_ref/chapters");
    // Cuts 0.5 s to 1.7 s out of the source, through both chapters: One shrinks to 0-0.5 s and Two
    // to 0.5-1.2 s. Only the two option texts are read from this Case; source and output paths are
    // passed separately.
    Case c{"chapters", "", " -ss 0.5", "chapters.mp4", " -b:v 200k -c:v libx264 -t 1.2"};
    std::string tool = dir + "/tool.mp4";
    ASSERT_EQ(testsupport::RunCommand(ToolCommand(source, c, tool)), 0);
    enctest::Harness h;
    enctest::Event end = h.RunOne(source, c.inputOptions, dir + "/ours.mp4", c.outputOptions);
    ASSERT_TRUE(end.finished) << end.error;
    std::string expected = ChaptersAndTitle(tool);
    // Makes sure the tool's file really carries the second chapter. Otherwise two results without
    // chapters would compare equal and prove nothing.
    EXPECT_NE(expected.find("Two"), std::string::npos);
    EXPECT_EQ(ChaptersAndTitle(dir + "/ours.mp4"), expected);
}

}  // namespace
