// Chosen audio tracks, kept subtitles and their timing, as ffprobe and the
// ffmpeg tool's decoding see our outputs.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace {

using testsupport::PacketTimes;

// Encodes clips through the harness with "-map" options and measures the outputs from outside, by
// probe data, packet times, sound frequency and decoded pictures. Where an exact result depends on
// the muxer or the codec, the ffmpeg tool runs the same option text and its output is the
// yardstick. The harness loads one source per task and reports the end as an event, which a test
// must find finished before it looks at the file. The last test runs nothing: it queues tasks and
// judges the return value, the error text and the still empty folder.
TEST(Tracks, EachChosenAudioTrackIsHeardAndCarriesItsLanguage) {
    const std::string source = testsupport::TracksClip();
    struct Case {
        // The index among all streams of the input, as "-map 0:2" counts them, not among the audio
        // streams: stream 2 sounds with kTrackTones[1].
        int stream;
        const char* language;
        double tone;
        const char* file;
    } cases[] = {
        {1, "eng", testsupport::kTrackTones[0], "english.mp4"},
        {2, "ger", testsupport::kTrackTones[1], "german.mkv"},
        {3, "fre", testsupport::kTrackTones[2], "french.m4v"},
    };
    const std::string dir = testsupport::FreshDir("encoder_tracks/audio");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        enctest::Harness h;
        const std::string out = dir + "/" + c.file;
        enctest::Event end =
            h.RunOne(source, " -ss 0", out,
                     " -b:v 200k -ac 2 -c:a aac -c:v libx264 -t 3 -map 0:v:0 -map 0:" +
                         std::to_string(c.stream) + " -metadata:s:a:0 language=" + c.language);
        ASSERT_TRUE(end.finished) << end.error;
        auto probe = testsupport::Probe(out);
        ASSERT_TRUE(probe);
        // One audio stream shows that the map left the other tracks out, and the lines below
        // follow the pointer First() gives.
        ASSERT_EQ(probe->Count("audio"), 1);
        EXPECT_EQ(probe->First("audio")->language, c.language);
        // The language tag is set by the options themselves, so it cannot tell which track was
        // encoded; the tone can. A 1000 Hz tone would pass between 970 and 1030 Hz.
        EXPECT_NEAR(testsupport::ToneFrequency(out), c.tone, c.tone * 0.03);
    }
}

// The tool's output from the same text is the reference: both shift every
// stream alike where the muxer lifts the sound encoder's priming to 0.
TEST(Tracks, KeptSubtitlesKeepTheirTimingToTheMillisecond) {
    const std::string source = testsupport::TracksClip();
    const std::vector<double> english = PacketTimes(source, "s:0");
    const std::vector<double> german = PacketTimes(source, "s:1");
    // The counts are pinned because the loop below compares cue by cue: two empty lists would
    // agree with each other and prove nothing.
    ASSERT_EQ(english.size(), 2u);
    ASSERT_EQ(german.size(), 1u);
    struct Case {
        const char* file;
        const char* subtitleCodec;
    } cases[] = {{"copied.mkv", "copy"}, {"text.mp4", "mov_text"}, {"converted.mkv", "ass"}};
    const std::string dir = testsupport::FreshDir("encoder_tracks/subtitles");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The text starts with a space because the tool's command glues it straight onto the
        // quoted source. "-map 0:s" takes both subtitle streams, and "-c:s" sets the codec for
        // both.
        const std::string options =
            std::string(
                " -b:v 200k -c:a aac -c:v libx264 -t 3 -map 0:v:0 -map 0:a:0 -map 0:s -c:s ") +
            c.subtitleCodec;
        const std::string ours = dir + "/ours_" + c.file;
        const std::string tool = dir + "/tool_" + c.file;
        ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -v error -y -i " +
                                          testsupport::ShellQuote(source) + options + " " +
                                          testsupport::ShellQuote(tool)),
                  0);
        enctest::Harness h;
        enctest::Event end = h.RunOne(source, " -ss 0", ours, options);
        ASSERT_TRUE(end.finished) << end.error;
        for (const char* spec : {"s:0", "s:1"}) {
            SCOPED_TRACE(spec);
            const std::vector<double> a = PacketTimes(ours, spec);
            const std::vector<double> b = PacketTimes(tool, spec);
            const std::vector<double>& from = std::string(spec) == "s:0" ? english : german;
            ASSERT_EQ(a.size(), from.size());
            // Equal lengths are required before the loop, which uses one index for all three
            // lists.
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                // One millisecond of rounding plus a little room for the doubles: 1.000 against
                // 1.001 passes, 1.000 against 1.002 does not.
                EXPECT_NEAR(a[i], b[i], 0.0011);
                // Whatever the shift, cues stay as far apart as in the source.
                EXPECT_NEAR(a[i] - a[0], from[i] - from[0], 0.0011);
            }
        }
    }
}

// Picture subtitles painted by "-filter_complex": the VobSub box stands on
// the pictures of its cue only, cropped and scaled with them, as the tool
// paints it from the same text.
TEST(Tracks, PictureSubtitlesArePaintedWhereTheToolPaintsThem) {
    const std::string source = testsupport::PictureSubtitleClip();
    const std::string dir = testsupport::FreshDir("encoder_tracks/painted");
    // The crop comes first, so its numbers are in source pixels: 600x500 from x = 60, then shrunk
    // to 320x240. The box corners below are worked out in the same order.
    const std::string chain = "crop=600:500:60:0,scale=320:240";
    const std::string common = " -b:v 2000k -c:v libx264 -c:a aac -map 0:a:0 ";
    // The filter's output has no label, so it joins the output by itself and only the sound is
    // mapped. A "-map 0:v:0" here would add the unpainted picture as a second video stream.
    const std::string painted =
        common + "-filter_complex \"[0:v][0:s:0]overlay=eof_action=pass:format=auto," + chain +
        "\"";
    struct Run {
        const char* name;
        std::string options;
        bool tool;
    } runs[] = {{"ours.mp4", painted, false},
                {"tool.mp4", painted, true},
                {"plain.mp4", common + "-map 0:v:0 -vf " + chain, false}};
    // Indexed by run, then by picture, then by byte; the runs keep the order of the table above.
    std::vector<std::vector<std::vector<uint8_t>>> pictures;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        const std::string out = dir + "/" + r.name;
        if (r.tool) {
            ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -v error -y -i " +
                                              testsupport::ShellQuote(source) + r.options + " " +
                                              testsupport::ShellQuote(out)),
                      0);
        } else {
            enctest::Harness h;
            enctest::Event end = h.RunOne(source, " -ss 0", out, r.options);
            ASSERT_TRUE(end.finished) << end.error;
        }
        auto probe = testsupport::Probe(out);
        ASSERT_TRUE(probe);
        // The subtitle is part of the picture now and must not be carried along as a stream too.
        EXPECT_EQ(probe->Count("subtitle"), 0);
        ASSERT_EQ(probe->Count("video"), 1);
        EXPECT_EQ(probe->First("video")->width, 320);
        pictures.push_back(testsupport::ToolPictures(out, 320, 240));
        // The latest picture looked at below is number 65 (2.6 s at 25 a second), so 70 cover each
        // index used.
        ASSERT_GE(pictures.back().size(), 70u);
    }
    // The box (160..560 x 440..500 of 720x576) after the crop and the scale.
    const testsupport::PaintedBox b = testsupport::kPaintedBox;
    // The box moves left by the cropped 60 and shrinks by 320/600: 160..560 becomes 53..266, and 2
    // pixels less on each side, where scaling blurs the edge, leave 55..264. Down the picture
    // 440..500 becomes 211..240, then 213..238.
    const int x0 = (b.x - 60) * 320 / 600 + 2, x1 = (b.x + b.w - 60) * 320 / 600 - 2;
    const int y0 = b.y * 240 / 500 + 2, y1 = (b.y + b.h) * 240 / 500 - 2;
    // Cuts the box out of a picture of 320 pixels a row and 3 bytes a pixel, row by row; x1 and y1
    // are just outside.
    auto box = [&](const std::vector<uint8_t>& p) {
        std::vector<uint8_t> inside;
        for (int y = y0; y < y1; ++y)
            inside.insert(inside.end(), p.begin() + (y * 320 + x0) * 3,
                          p.begin() + (y * 320 + x1) * 3);
        return inside;
    };
    // The share of bytes above 220, counted over the three colour bytes alike, so only near-white
    // scores high: pure yellow would reach just two thirds.
    auto white = [](const std::vector<uint8_t>& p) {
        return std::count_if(p.begin(), p.end(), [](uint8_t v) { return v > 220; }) /
               double(p.size());
    };
    const auto &ours = pictures[0], &tool = pictures[1], &plain = pictures[2];
    ASSERT_EQ(ours.size(), plain.size());
    // One time before the cue, two inside it and two after it, none close to its edges at 0.5 and
    // 1.5 s, so a picture more or less does not matter.
    for (double t : {0.3, 1.0, 1.4, 2.0, 2.6}) {
        SCOPED_TRACE(t);
        const size_t at = size_t(t * 25);
        const bool shown = t > 0.5 && t < 1.5;
        if (shown) {
            EXPECT_GT(white(box(ours[at])), 0.95);
            // White alone could come from the source; the distance from the unpainted run shows
            // that the subtitle brought it.
            EXPECT_GT(testsupport::MeanDifference(box(ours[at]), box(plain[at])), 30);
        } else {
            // Both files went through a lossy encoder separately, so outside the cue they are
            // close but need not be equal.
            EXPECT_LT(testsupport::MeanDifference(box(ours[at]), box(plain[at])), 2);
        }
        if (at < tool.size()) {
            EXPECT_LT(testsupport::MeanDifference(ours[at], tool[at]), 3);
        }
    }
}

// Queue() gives a negative number for a refusal, so a bad map is caught before any encoding
// starts. One harness takes all the tasks, which shows that a refusal does not block the ones
// after it.
TEST(Tracks, AMapThatNamesNoStreamIsRefusedUnlessOptional) {
    const std::string source = testsupport::TracksClip();
    const std::string dir = testsupport::FreshDir("encoder_tracks/maps");
    enctest::Harness h;
    EXPECT_LT(h.Queue(source, " -ss 0", dir + "/none.mkv", " -c:v libx264 -map 0:v:0 -map 0:a:7"),
              0);
    // The message must name the map at fault, since option text can hold several.
    EXPECT_NE(h.encoder.LastErrorMsg().find("0:a:7"), std::string::npos)
        << h.encoder.LastErrorMsg();
    // Every sound stream a map names goes into the output.
    EXPECT_GE(h.Queue(source, " -ss 0", dir + "/two.mkv", " -c:v libx264 -map 0:v:0 -map 0:a"), 0)
        << h.encoder.LastErrorMsg();
    // The task has one input, number 0, so a map into input 1 has nothing to point at.
    EXPECT_LT(h.Queue(source, " -ss 0", dir + "/input.mkv", " -c:v libx264 -map 1:v:0"), 0);
    // The "?" lets the absent track 7 be passed over, while the map after it still finds its
    // track.
    EXPECT_GE(h.Queue(source, " -ss 0", dir + "/optional.mkv",
                      " -c:v libx264 -c:a aac -map 0:v:0 -map 0:a:7? -map 0:a:2"),
              0)
        << h.encoder.LastErrorMsg();
    // Neither a refused nor a merely queued task may leave an output file behind.
    EXPECT_TRUE(testsupport::FileNames(dir).empty());
}

}  // namespace
