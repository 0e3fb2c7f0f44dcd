// The opendvd: reader as its callers see it: the decoder opening, seeking
// and describing a title, and encoder tasks converting titles, checked with
// ffprobe and the ffmpeg tool against what the fixture discs were authored
// with.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/ffdecoder.h"
#include "media/fftask.h"
#include "media/unreadable.h"
#include "tests/support/dvdfixture.h"
#include "tests/support/testmedia.h"

namespace {

using testsupport::Probe;
using testsupport::RunCommand;
using testsupport::ShellQuote;

// Brace lists in the tests fill this by position: title, from, to, audio, subtitle, channels,
// deinterlace. A field put in between would silently shift the values of lists such as {1, 1, 1,
// c.id, 0, c.channels}. The default range, 1 to 99, stands for the whole title, since the reader
// is expected to clamp the end to the last chapter.
struct Choice {
    int title = 1, from = 1, to = 99;
    int audio = 0x80, subtitle = 0, channels = 2, deinterlace = 0;
};

// Audio and subtitle IDs are printed in decimal: path /d/VIDEO_TS with {2} gives
// "opendvd:/d/VIDEO_TS|Title=2,FromChapter=1,ToChapter=99,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0".
// More keys may be appended to the result after a comma, as the film test does with Detelecine.
std::string Locator(const std::string& path, const Choice& c) {
    char text[512];
    // The whole text, path included, has to fit the 512 bytes, for snprintf cuts off what is
    // longer and the last keys would go first.
    std::snprintf(text, sizeof text,
                  "opendvd:%s|Title=%d,FromChapter=%d,ToChapter=%d,AudioID=%d,SubtitleID=%d,"
                  "AudioChannels=%d,Deinterlace=%d",
                  path.c_str(), c.title, c.from, c.to, c.audio, c.subtitle, c.channels,
                  c.deinterlace);
    return text;
}

// Plans the input, then the output, and runs the task without a TFFEncoder, returning when RunTask
// does. The order matters because PlanOutput reads the inputs already in the plan. A refusal while
// planning is returned as a failed outcome with its reason, so callers check planning and running
// failures in the same way.
media::TaskOutcome Convert(const std::string& locator, const std::string& output,
                           const std::string& options, const std::string& inputOptions = "") {
    media::TaskPlan plan;
    media::InputPlan input;
    std::string error;
    media::TaskOutcome refused;
    refused.failed = true;
    if (!media::PlanInput(locator, inputOptions, input, error)) {
        refused.error = error;
        return refused;
    }
    plan.inputs.push_back(input);
    if (!media::PlanOutput(plan.inputs, output, options, plan.output, error)) {
        refused.error = error;
        return refused;
    }
    plan.outputSet = true;
    // Nothing sets this flag during the run, so a conversion ends by finishing or failing and not
    // by being stopped.
    std::atomic<bool> stop{false};
    return media::RunTask(plan, 0, stop, {}, nullptr);
}

// The bytes the ffmpeg tool decodes from `path` in the given raw form.
std::vector<uint8_t> Decoded(const std::string& path, const std::string& form) {
    // The raw data lands beside the input, also when that is a fixture disc's clip. The -y lets a
    // second decoding of the same path replace the first one's data instead of being refused.
    std::string raw = path + ".raw";
    std::string log;
    int status = RunCommand(
        "ffmpeg -v error -y -i " + ShellQuote(path) + " " + form + " " + ShellQuote(raw) + " 2>&1",
        &log);
    // An EXPECT, as ASSERT macros return without a value and cannot be used in a function that
    // returns one. When the tool fails, the caller still gets whatever was written, possibly
    // nothing.
    EXPECT_EQ(status, 0) << log;
    std::ifstream in(raw, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Measured with the steady clock, so setting the system time during a test cannot stretch or
// shrink the result.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// ---------------------------------------------------------------- the decoder

struct RangeCase {
    // The norm selects both the fixture disc and the picture height expected. Title and chapters
    // count from 1, and "to" may lie beyond the last chapter.
    const char* norm;
    int title, from, to;
};

class DvdRange : public testing::TestWithParam<RangeCase> {};

// Opens the range, compares the reported length with the chapter table of the fixture, then
// decodes at the start and again after a seek to the middle, reading the picture's time each time.
TEST_P(DvdRange, OpensWithTheIfoDurationAndSeeks) {
    const RangeCase& c = GetParam();
    const auto& disc = dvdtest::MovieDisc(c.norm);
    const auto& title = disc.titles[size_t(c.title - 1)];
    // Clamps the end as the reader should: with "to" at 99 and three chapters, last is 3 and the
    // range counts as running to the end of the title.
    const int last = std::min(c.to, title.chapters);
    const double start = title.chapterStarts[size_t(c.from - 1)];
    // The table counts from 0, so entry "last" is the start of the chapter after the range. For
    // chapters 2 to 2 the range runs from chapterStarts[1] to chapterStarts[2]; the final chapter
    // has no successor and ends with the title.
    const double end = last < title.chapters ? title.chapterStarts[size_t(last)] : title.seconds;

    media::TFFDecoder decoder;
    Choice choice{c.title, c.from, c.to, title.audio[0].id};
    ASSERT_TRUE(decoder.LoadFile(Locator(disc.videoTs, choice))) << decoder.LastError();
    // dvdauthor puts a chapter mark on the group of pictures nearest to it
    // (0.6 s long: a range may shift by 0.3 s at each end); a whole title lasts what ffprobe finds
    // in its clip.
    auto clip = Probe(title.clip);
    ASSERT_TRUE(clip);
    const double seconds = decoder.FileInfo().Duration / 1e6;
    // A whole title has no chapter mark inside it to shift, hence the tight 0.1 s. Other ranges
    // get 0.3 s for each end plus a hundredth for rounding: 0.61 s.
    if (c.from == 1 && last == title.chapters)
        EXPECT_NEAR(seconds, clip->duration, 0.1);
    else
        EXPECT_NEAR(seconds, end - start, 0.61);
    EXPECT_NE(decoder.FileInfoText().find("bitrate: "), std::string::npos);
    EXPECT_NEAR(double(decoder.FileInfo().BitRate), double(clip->bitRate), clip->bitRate * 0.15);
    auto video = decoder.VideoStreamInfo();
    EXPECT_EQ(video.Width, 352);
    // The norm is a plain C string, so it is wrapped before comparing; == on two pointers would
    // compare addresses, not letters.
    EXPECT_EQ(video.Height, std::string(c.norm) == "PAL" ? 288 : 240);
    auto audio = decoder.AudioStreamInfo();
    EXPECT_TRUE(audio.Found);
    EXPECT_EQ(audio.Channels, 2);
    EXPECT_EQ(audio.SampleRate, 48000);

    ASSERT_TRUE(decoder.Decode());
    // Positions count from the start of the range, not of the title: a range beginning at chapter
    // 2 must report about 0 for its first picture too.
    EXPECT_NEAR(decoder.FramePosition() / 1e6, 0, 0.1);
    const double target = seconds / 2;
    ASSERT_TRUE(decoder.Seek(int64_t(target * 1e6)));
    // The position read next belongs to a decoded picture, so a Decode has to come between the
    // seek and the check.
    ASSERT_TRUE(decoder.Decode());
    EXPECT_NEAR(decoder.FramePosition() / 1e6, target, 0.1);
}

// The cases cover whole titles, ranges from the middle to the end, single chapters inside and at
// the end of a title, and an end of 99 that must be clamped.
INSTANTIATE_TEST_SUITE_P(Titles, DvdRange,
                         testing::Values(RangeCase{"PAL", 1, 1, 3}, RangeCase{"PAL", 1, 2, 3},
                                         RangeCase{"PAL", 1, 2, 2}, RangeCase{"PAL", 3, 2, 2},
                                         RangeCase{"PAL", 2, 1, 1}, RangeCase{"NTSC", 1, 1, 99},
                                         RangeCase{"NTSC", 1, 3, 3}, RangeCase{"NTSC", 3, 1, 1}));

// The locators fail for different reasons: a title the disc lacks, a range starting past the last
// chapter, a folder that does not exist, no parameters at all, a title that is no number, and a
// folder that exists but is empty. One decoder takes them all, so each failure must also replace
// the previous error text.
TEST(DvdReader, BadLocatorsAndMissingTitlesFailWithAReason) {
    const auto& disc = dvdtest::MovieDisc("PAL");
    media::TFFDecoder decoder;
    for (const std::string& locator :
         {Locator(disc.videoTs, {4}), Locator(disc.videoTs, {1, 4, 5}),
          Locator("/nonexistent/VIDEO_TS", {1}), std::string("opendvd:") + disc.videoTs,
          std::string("opendvd:") + disc.videoTs + "|Title=x,FromChapter=1,ToChapter=1",
          Locator(testsupport::FreshDir("dvd_empty"), {1})}) {
        EXPECT_FALSE(decoder.LoadFile(locator)) << locator;
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a "starts with" check.
        EXPECT_EQ(decoder.LastError().rfind("decoder: dvd: ", 0), 0u) << decoder.LastError();
        // The import's words for it are the reader's own.
        EXPECT_EQ(media::UnreadableCause(locator),
                  "cannot be read: " + decoder.LastError().substr(std::strlen("decoder: dvd: ")));
    }
}

// ---------------------------------------------------------------- conversion

TEST(DvdReader, TitlesConvertToMp4LastingTheirDuration) {
    struct Case {
        const char* norm;
        int title;
        std::string source;  // folder or ISO
    };
    const auto& pal = dvdtest::MovieDisc("PAL");
    const auto& ntsc = dvdtest::MovieDisc("NTSC");
    std::string dir = testsupport::FreshDir("dvd_mp4");
    // One title is read from the VIDEO_TS folder and one from the ISO image, so both kinds of
    // source are converted.
    for (const Case& c : {Case{"PAL", 1, pal.videoTs}, Case{"NTSC", 2, ntsc.iso}}) {
        const auto& title = (std::string(c.norm) == "PAL" ? pal : ntsc).titles[size_t(c.title - 1)];
        std::string out = dir + "/" + c.norm + ".mp4";
        auto outcome =
            Convert(Locator(c.source, {c.title, 1, 99, title.audio[0].id}), out,
                    " -c:v libx264 -preset ultrafast -b:v 300k -c:a aac -b:a 64k -s 176x144");
        ASSERT_TRUE(outcome.finished) << outcome.error;
        auto probe = Probe(out);
        ASSERT_TRUE(probe);
        EXPECT_NEAR(probe->duration, title.seconds, 0.15) << c.norm;
        ASSERT_TRUE(probe->First("video"));
        ASSERT_TRUE(probe->First("audio"));
        // Each stream is measured apart from the container, whose duration follows its longest
        // stream and would hide a picture or sound track that ended early.
        EXPECT_NEAR(probe->First("video")->duration, title.seconds, 0.15);
        EXPECT_NEAR(probe->First("audio")->duration, title.seconds, 0.15);
    }
}

TEST(DvdReader, ChaptersOfTheRangeReachTheOutput) {
    const auto& pal = dvdtest::MovieDisc("PAL");
    const auto& title = pal.titles[0];
    // Chapters begin where the disc's cells do, as HandBrake reads them.
    const auto scan = dvdtest::HandBrakeScan(pal.videoTs);
    ASSERT_FALSE(scan.titles.empty());
    // Adding up the lengths turns them into start times, one entry more than there are chapters:
    // lengths of 4, 3 and 3 s give 0, 4, 7, 10. Entry n is thus the start of chapter n + 1.
    std::vector<double> starts{0};
    for (double length : scan.titles[0].chapterSeconds) starts.push_back(starts.back() + length);
    std::string dir = testsupport::FreshDir("dvd_chapters");
    // The whole title goes to Matroska and a range that starts at chapter 2 goes to MP4, so
    // chapters are checked with and without a shift, and in two containers.
    struct Case {
        int from, to;
        const char* file;
    } cases[] = {{1, 99, "whole.mkv"}, {2, 3, "range.mp4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string out = dir + "/" + c.file;
        auto outcome = Convert(Locator(pal.videoTs, {1, c.from, c.to, title.audio[0].id}), out,
                               " -c:v libx264 -preset ultrafast -b:v 200k -c:a aac -s 176x144"
                               " -metadata:s:a:0 language=eng");
        ASSERT_TRUE(outcome.finished) << outcome.error;
        auto probe = Probe(out);
        ASSERT_TRUE(probe);
        const size_t last = std::min<size_t>(size_t(c.to), title.chapterStarts.size());
        // Both ends of the range belong to it: chapters 2 to 3 of three give 3 - 2 + 1 = 2
        // entries.
        ASSERT_EQ(probe->chapters.size(), last - size_t(c.from) + 1);
        // Guards the indexing below, whose highest index is last - 1.
        ASSERT_GE(starts.size(), last);
        for (size_t i = 0; i < probe->chapters.size(); ++i) {
            // Output chapters count from the range's start. With starts of 0, 4 and 7 s and a
            // range from chapter 2, the second output chapter is expected at 7 - 4 = 3 s.
            const double expected = starts[size_t(c.from) - 1 + i] - starts[size_t(c.from) - 1];
            EXPECT_NEAR(probe->chapters[i].start, expected, 0.05);
        }
        EXPECT_NEAR(probe->chapters.back().end, probe->duration, 0.1);
        ASSERT_TRUE(probe->First("audio"));
        EXPECT_EQ(probe->First("audio")->language, "eng");
    }
}

// Zero crossings per second of the first channel: twice the tone's pitch.
double Pitch(const std::vector<uint8_t>& samples, int channels) {
    const auto* s = reinterpret_cast<const int16_t*>(samples.data());
    // Two bytes to a sample, then one sample per channel to a frame; only the first channel of
    // each frame is looked at.
    size_t frames = samples.size() / 2 / size_t(channels);
    int crossings = 0;
    for (size_t i = 1; i < frames; ++i)
        crossings += (s[(i - 1) * channels] < 0) != (s[i * channels] < 0);
    // A tone crosses zero twice per period, so the count is halved before dividing by the seconds:
    // 880 crossings in 48000 frames give 440 Hz. The fixed 48000 holds only for samples decoded at
    // that rate. No samples give 0 instead of a division by zero.
    return frames ? crossings / 2.0 / (double(frames) / 48000) : 0;
}

// Identifies the track by its tone: the two tracks have different pitches, so decoding the wrong
// one fails even when channels and length are right. The 5.1 track is asked for as stereo and as
// mono.
TEST(DvdReader, EachAudioTrackDecodesMixedDownToTheAskedChannels) {
    struct Case {
        int id, channels;
        double pitch;  // as authored: "en" 440 Hz stereo, "fr" 660 Hz 5.1
    };
    const auto& disc = dvdtest::MovieDisc("PAL");
    std::string dir = testsupport::FreshDir("dvd_audio");
    for (const Case& c : {Case{0x80, 2, 440}, Case{0x81, 2, 660}, Case{0x81, 1, 660}}) {
        std::string out =
            dir + "/" + std::to_string(c.id) + "-" + std::to_string(c.channels) + ".wav";
        auto outcome = Convert(Locator(disc.videoTs, {1, 1, 1, c.id, 0, c.channels}), out,
                               " -vn -c:a pcm_s16le");
        ASSERT_TRUE(outcome.finished) << outcome.error;
        auto probe = Probe(out);
        ASSERT_TRUE(probe && probe->First("audio"));
        EXPECT_EQ(probe->First("audio")->channels, c.channels);
        // Chapter 1: its mark sits on a group of pictures near 4 s.
        EXPECT_NEAR(probe->duration, disc.titles[0].chapterStarts[1], 0.35);
        // Resampled to 48000 because Pitch assumes that rate; the channel count stays as
        // converted, so it is handed on.
        auto samples = Decoded(out, "-f s16le -ar 48000");
        EXPECT_NEAR(Pitch(samples, c.channels), c.pitch, 5) << c.id;
    }
    // "No audio": the title converts without a sound stream.
    std::string silent = dir + "/none.mkv";
    // Audio ID 0 together with 0 channels asks for no sound.
    auto outcome = Convert(Locator(disc.videoTs, {1, 1, 1, 0, 0, 0}), silent, " -c:v ffv1");
    ASSERT_TRUE(outcome.finished) << outcome.error;
    auto probe = Probe(silent);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->Count("audio"), 0);
    EXPECT_EQ(probe->Count("video"), 1);
}

// Converts the same moment twice, without and with the subtitle, and compares the two pictures
// pixel by pixel. FFV1 is lossless, so encoding adds no differences of its own.
TEST(DvdReader, SubtitleIsPaintedWhereItStandsAndNowhereElse) {
    const auto& disc = dvdtest::MovieDisc("PAL");
    std::string dir = testsupport::FreshDir("dvd_subtitle");
    const int w = 352, h = 288;
    std::vector<uint8_t> frames[2];
    for (int sub = 0; sub < 2; ++sub) {
        std::string out = dir + "/sub" + std::to_string(sub) + ".mkv";
        // One picture at 1 s, where the subtitle shows (0.5 s to 3.5 s).
        auto outcome = Convert(Locator(disc.videoTs, {1, 1, 1, 0x80, sub ? 0x20 : 0}), out,
                               " -ss 1 -t 0.2 -an -c:v ffv1");
        ASSERT_TRUE(outcome.finished) << outcome.error;
        frames[sub] = Decoded(out, "-frames:v 1 -f rawvideo -pix_fmt gray");
        // Grey output has one byte per pixel, 352 x 288 = 101376 in all; the loops below index by
        // that size.
        ASSERT_EQ(frames[sub].size(), size_t(w * h));
    }
    // The four numbers are left, top, width and height, as the tests on x and y below use them.
    const int* box = dvdtest::kSubtitleBox;
    int inside = 0, changedInside = 0, changedOutside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool changed = frames[0][size_t(y * w + x)] != frames[1][size_t(y * w + x)];
            bool in = x >= box[0] && x < box[0] + box[2] && y >= box[1] && y < box[1] + box[3];
            // The box grown by 2 pixels on each side. Pixels in that margin count as neither
            // inside nor outside, so a slightly soft edge of the subtitle does not count as
            // painting elsewhere.
            bool near = x >= box[0] - 2 && x < box[0] + box[2] + 2 && y >= box[1] - 2 &&
                        y < box[1] + box[3] + 2;
            inside += in;
            changedInside += in && changed;
            changedOutside += !near && changed;
        }
    EXPECT_EQ(changedOutside, 0);
    // More than eight tenths of the box must differ, not all of it, as a painted pixel may happen
    // to have the grey that was there before.
    EXPECT_GT(changedInside, inside * 8 / 10);
}

TEST(DvdReader, DeinterlacedTitleConverts) {
    const auto& disc = dvdtest::MovieDisc("NTSC");
    std::string out = testsupport::FreshDir("dvd_deinterlace") + "/title.mkv";
    Choice choice{2, 1, 1, 0x80};
    choice.deinterlace = 1;
    auto outcome = Convert(Locator(disc.videoTs, choice), out, " -c:v ffv1 -c:a pcm_s16le");
    ASSERT_TRUE(outcome.finished) << outcome.error;
    auto probe = Probe(out);
    ASSERT_TRUE(probe && probe->First("video"));
    EXPECT_NEAR(probe->duration, 3, 0.15);
    // One picture out for each picture in, 29.97 per second; a deinterlacer that made a picture of
    // each field would give 59.94.
    EXPECT_NEAR(testsupport::RateValue(probe->First("video")->avgFrameRate), 30000.0 / 1001, 0.01);
}

// The pictures the tool's interlace detector calls interlaced, judging each
// with those around it (idet's multi-frame count); -1 when it says nothing.
int CombedPictures(const std::string& file) {
    std::string log;
    // The tool logs idet's totals to stderr, so that is merged into the pipe for grep to see.
    RunCommand("ffmpeg -nostdin -hide_banner -i " + ShellQuote(file) +
                   " -vf idet -an -f null - 2>&1 | grep 'Multi frame'",
               &log);
    int tff = -1, bff = -1;
    // Parsing starts at "TFF:" because the tool puts a prefix before it. A log with "TFF: 60 BFF:
    // 2" gives 62, both field orders together.
    const size_t at = log.find("TFF:");
    if (at == std::string::npos) return -1;
    std::sscanf(log.c_str() + at, "TFF: %d BFF: %d", &tff, &bff);
    return tff + bff;
}

// Compares restored film with the tool's own filters byte for byte, then checks the neighbouring
// cases: soft pulldown, a start inside the title, and a PAL title that must stay as it is.
TEST(DvdReader, PulledDownFilmComesBackAsItsFrames) {
    // 96 film frames, 3:2 pulled down to 120 interlaced pictures.
    const auto& disc = dvdtest::FilmDisc();
    const std::string dir = testsupport::FreshDir("dvd_detelecine");
    Choice choice{1, 1, 2, 0x80};
    const std::string film = Locator(disc.iso, choice) + ",Detelecine=1";
    auto outcome = Convert(film, dir + "/film.mkv", " -c:v ffv1 -c:a pcm_s16le");
    ASSERT_TRUE(outcome.finished) << outcome.error;
    auto probe = Probe(dir + "/film.mkv");
    ASSERT_TRUE(probe && probe->First("video") && probe->First("audio"));
    // The running time is unchanged by the restoring: 120 pictures at 30000/1001 and 96 at
    // 24000/1001 both last 4.004 s. That is why picture and sound must still agree in length.
    EXPECT_EQ(probe->First("video")->avgFrameRate, "24000/1001");
    EXPECT_NEAR(probe->First("video")->duration, probe->First("audio")->duration, 0.1);
    // Picture for picture what the tool's film filters make of the clip the
    // title was authored from: one picture per film frame, none combed.
    const std::string filters =
        "-vf fieldmatch=order=auto:combmatch=full,"
        "yadif=mode=send_frame:parity=auto:deint=interlaced,decimate -an -f rawvideo";
    const std::vector<uint8_t> ours = Decoded(dir + "/film.mkv", "-an -f rawvideo");
    const std::vector<uint8_t> tool = Decoded(disc.titles[0].clip, filters);
    // A 4:2:0 picture takes one and a half bytes per pixel: 352 x 240 x 3 / 2 = 126720, times 96
    // frames.
    EXPECT_EQ(ours.size(), 96u * 352 * 240 * 3 / 2);
    EXPECT_TRUE(ours == tool) << ours.size() << " bytes against " << tool.size();
    // Plain pictures of the clip are combed, the film frames are not.
    EXPECT_GT(CombedPictures(disc.titles[0].clip), 60);
    EXPECT_LT(CombedPictures(dir + "/film.mkv"), 10);

    // Film with soft pulldown decodes whole: its pictures at the film's
    // times, none repeated, none dropped, whether restoring is asked or not.
    for (const std::string& ask : {std::string(), std::string(",Detelecine=1")}) {
        SCOPED_TRACE(ask);
        Choice soft{3, 1, 1, 0x80};
        outcome =
            Convert(Locator(disc.iso, soft) + ask, dir + "/soft.mkv", " -c:v ffv1 -c:a pcm_s16le");
        ASSERT_TRUE(outcome.finished) << outcome.error;
        auto softProbe = Probe(dir + "/soft.mkv");
        ASSERT_TRUE(softProbe && softProbe->First("video") && softProbe->First("audio"));
        EXPECT_EQ(softProbe->First("video")->avgFrameRate, "24000/1001");
        EXPECT_NEAR(softProbe->First("video")->duration, softProbe->First("audio")->duration, 0.1);
        // Passthrough keeps the tool from repeating or dropping pictures to even out the rate, so
        // the reference holds just the pictures coded in the clip.
        EXPECT_TRUE(Decoded(dir + "/soft.mkv", "-an -f rawvideo") ==
                    Decoded(disc.titles[2].clip, "-an -fps_mode passthrough -f rawvideo"));
        std::string times;
        RunCommand("ffprobe -v error -select_streams v -show_entries frame=pts_time -of csv=p=0 " +
                       ShellQuote(dir + "/soft.mkv"),
                   &times);
        // ffprobe prints one line per decoded picture, so counting line ends counts pictures.
        EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), 96) << times;
    }

    // From a point in the title on (a trim): the film frames from there,
    // at their times.
    outcome = Convert(film, dir + "/from1.mkv", " -c:v ffv1 -an", "-ss 1");
    ASSERT_TRUE(outcome.finished) << outcome.error;
    const size_t picture = 352 * 240 * 3 / 2;
    const std::vector<uint8_t> from1 = Decoded(dir + "/from1.mkv", "-f rawvideo");
    // The comparison below reads one whole picture from this buffer, so it must hold at least that
    // much.
    ASSERT_GE(from1.size(), picture);
    // One second at 23.976 per second is 24 frames, which leaves 72 of the 96, give or take one at
    // the cut.
    EXPECT_NEAR(double(from1.size()) / picture, 96 - 24, 1);
    // Its first picture is the film frame shown at 1 s (frame 24), or one
    // beside it.
    bool found = false;
    // Tries frames 23, 24 and 25 at their byte offsets in the reference. The second condition
    // keeps the comparison inside the buffer should the reference be shorter.
    for (size_t frame = 23; frame <= 25 && (frame + 1) * picture <= tool.size(); ++frame)
        found = found ||
                std::equal(from1.begin(), from1.begin() + picture, tool.begin() + frame * picture);
    EXPECT_TRUE(found);

    // A PAL title has no pulldown: it keeps its 25 fps.
    const auto& pal = dvdtest::MovieDisc("PAL");
    Choice short2{2, 1, 1, 0x80};
    outcome = Convert(Locator(pal.videoTs, short2) + ",Detelecine=1", dir + "/pal.mkv",
                      " -c:v ffv1 -c:a pcm_s16le");
    ASSERT_TRUE(outcome.finished) << outcome.error;
    auto palProbe = Probe(dir + "/pal.mkv");
    ASSERT_TRUE(palProbe && palProbe->First("video"));
    EXPECT_EQ(palProbe->First("video")->avgFrameRate, "25/1");
    EXPECT_NEAR(palProbe->duration, 3, 0.15);
}

// ---------------------------------------------------------------- damage

TEST(DvdReader, UnreadableFirstChapterFailsQuicklyAndTheSecondOpens) {
    const auto& disc = dvdtest::DamagedMovieDisc();
    media::TFFDecoder decoder;
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(decoder.LoadFile(Locator(disc.videoTs, {1, 1, 3})));
    // Bounds the time spent on the unreadable chapter, so that endless retrying would show up as a
    // failure.
    EXPECT_LT(Seconds(started), 10);
    // Goes through the same decoder, which therefore has to be usable again after a failed load.
    ASSERT_TRUE(decoder.LoadFile(Locator(disc.videoTs, {1, 2, 3}))) << decoder.LastError();
    EXPECT_TRUE(decoder.Decode());
}

TEST(DvdReader, DamagedCopyConvertsWhatCanBeReadAndNeverHangs) {
    const auto& disc = dvdtest::DamagedMovieDisc();
    std::string dir = testsupport::FreshDir("dvd_damaged");
    auto started = std::chrono::steady_clock::now();
    // Chapters 2 and 3 of title 1: the file ends two seconds into chapter 3.
    auto outcome = Convert(Locator(disc.videoTs, {1, 2, 3}), dir + "/title1.mp4",
                           " -c:v libx264 -preset ultrafast -c:a aac -s 176x144");
    ASSERT_TRUE(outcome.finished) << outcome.error;
    auto probe = Probe(dir + "/title1.mp4");
    ASSERT_TRUE(probe);
    // Being cut short is not a failure here: the task finishes with chapter 2 and the readable
    // part of chapter 3. The lower bound demands that this part is really written, the upper one
    // that the lost rest is not made up.
    EXPECT_GT(probe->duration, 4.5);
    EXPECT_LT(probe->duration, 7.5);
    // Title 2 lies past the cut, title 3's tables are garbled: each fails.
    for (int title : {2, 3}) {
        auto failed =
            Convert(Locator(disc.videoTs, {title, 1, 99}), dir + "/bad.mp4", " -c:v libx264");
        EXPECT_TRUE(failed.failed);
        EXPECT_NE(failed.error.find("dvd: "), std::string::npos) << failed.error;
    }
    // Both failing titles were given this name, and neither may leave anything under it.
    EXPECT_FALSE(std::ifstream(dir + "/bad.mp4").good());
    // One limit for all three conversions together.
    EXPECT_LT(Seconds(started), 90);
}

}  // namespace
