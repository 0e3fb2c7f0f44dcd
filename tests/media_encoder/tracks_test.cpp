// Chosen audio tracks, kept subtitles and their timing, as ffprobe and the
// ffmpeg tool's decoding see our outputs.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/media_encoder/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace {

using testsupport::PacketTimes;

// Encodes a clip with several audio and subtitle tracks through the harness and checks what the
// "-map" options picked. Sound is judged by its measured tone and subtitles by their packet times,
// compared both with the source and with the ffmpeg tool's output from the same option text. A
// test reads an output only after the end event says the task finished. The map test stops at
// queueing and judges the return value, the error text and the folder.
TEST(Tracks, EachChosenAudioTrackIsHeardAndCarriesItsLanguage) {
    const std::string source = testsupport::TracksClip();
    struct Case {
        // Counted over all streams of the input, so the first audio track is 1 and its tone is
        // kTrackTones[0].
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
        // A second audio stream would mean that the map let another track through; none at all
        // would leave First() below without a stream to give.
        ASSERT_EQ(probe->Count("audio"), 1);
        EXPECT_EQ(probe->First("audio")->language, c.language);
        // The tag checked above only repeats what the options asked for; the tone tells which
        // track was really encoded. The margin is 3 percent either way.
        EXPECT_NEAR(testsupport::ToneFrequency(out), c.tone, c.tone * 0.03);
    }
}

// The tool's output from the same text is the reference: both shift every
// stream alike where the muxer lifts the sound encoder's priming to 0.
TEST(Tracks, KeptSubtitlesKeepTheirTimingToTheMillisecond) {
    const std::string source = testsupport::TracksClip();
    const std::vector<double> english = PacketTimes(source, "s:0");
    const std::vector<double> german = PacketTimes(source, "s:1");
    // Fixed counts keep the comparison below from passing on empty lists.
    ASSERT_EQ(english.size(), 2u);
    ASSERT_EQ(german.size(), 1u);
    struct Case {
        const char* file;
        const char* subtitleCodec;
    } cases[] = {{"copied.mkv", "copy"}, {"text.mp4", "mov_text"}, {"converted.mkv", "ass"}};
    const std::string dir = testsupport::FreshDir("encoder_tracks/subtitles");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // One text serves our encoder and the tool, so any difference comes from the encoding. The
        // leading space parts it from the source's name in the tool's command.
        const std::string options =
            std::string(" -b:v 200k -c:a aac -c:v libx264 -t 3 -map 0:v:0 -map 0:a:0 -map 0:s -c:s ") +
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
            // The loop reads both lists with one index, so a missing cue has to end the test here.
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                // Compares absolute times with the tool's, within one millisecond and a little
                // rounding. The German track has a single cue, so for it this is the check that
                // counts: its distance from itself is 0.
                EXPECT_NEAR(a[i], b[i], 0.0011);
                // Whatever the shift, cues stay as far apart as in the source.
                EXPECT_NEAR(a[i] - a[0], from[i] - from[0], 0.0011);
            }
        }
    }
}

// A negative result from Queue() is a refusal, and it comes before anything is encoded. The error
// text is read right after the refusal it belongs to.
TEST(Tracks, AMapThatNamesNoStreamIsRefusedUnlessOptional) {
    const std::string source = testsupport::TracksClip();
    const std::string dir = testsupport::FreshDir("encoder_tracks/maps");
    enctest::Harness h;
    EXPECT_LT(h.Queue(source, " -ss 0", dir + "/none.mkv", " -c:v libx264 -map 0:v:0 -map 0:a:7"),
              0);
    EXPECT_NE(h.encoder.LastErrorMsg().find("0:a:7"), std::string::npos)
        << h.encoder.LastErrorMsg();
    // "0:a" names every sound stream of the clip, and more than one is refused here, with a
    // message that says how many are taken.
    EXPECT_LT(h.Queue(source, " -ss 0", dir + "/two.mkv", " -c:v libx264 -map 0:v:0 -map 0:a"), 0);
    EXPECT_NE(h.encoder.LastErrorMsg().find("one audio stream"), std::string::npos);
    EXPECT_LT(h.Queue(source, " -ss 0", dir + "/input.mkv", " -c:v libx264 -map 1:v:0"), 0);
    // The "?" turns the absent track into a map that is passed over; the next map still supplies
    // the sound.
    EXPECT_GE(h.Queue(source, " -ss 0", dir + "/optional.mkv",
                      " -c:v libx264 -c:a aac -map 0:v:0 -map 0:a:7? -map 0:a:2"),
              0)
        << h.encoder.LastErrorMsg();
    // Queueing alone, accepted or refused, must not create output files.
    EXPECT_TRUE(testsupport::FileNames(dir).empty());
}

}  // namespace
