/*
 * Checks how option text in the ffmpeg tool's syntax is cut into words and turned into a
 * ParsedOptions, without opening media. Most tests go through the Parse helper, which hands back
 * the parsed result and, on request, the error text, empty on success. Settings that depend on the
 * stream kind are looked up with MatchSpec for 'v' or 'a'; options passed on to the libraries sit
 * under their name without the dash, with a specifier such as b:v kept in the key. Failing texts
 * are judged by whether the message names the option at fault.
 */
#include "media/optiontext.h"

#include <gtest/gtest.h>

namespace {

using media::ParsedOptions;
using media::ParseOptionText;
using media::SplitOptionWords;
using media::TargetHints;

// Blanks before a word or between words add no empty words. A closing quote does not end the word,
// so "a b"c becomes the single word a bc, while an empty pair of quotes still yields an empty
// word, which keeps the value of -metadata in place.
TEST(OptionWords, SplitAtBlanksAndGroupQuotes) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {" -b:v 1000k -b:a 128k", {"-b:v", "1000k", "-b:a", "128k"}},
        {"-vf \"crop=704:560:8:8,scale=640:480\" -threads 4",
         {"-vf", "crop=704:560:8:8,scale=640:480", "-threads", "4"}},
        {"-vf \"a b\"c  -t 7.5", {"-vf", "a bc", "-t", "7.5"}},
        {"-metadata \"\"", {"-metadata", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitOptionWords(c.text), c.words) << c.text;
}

// The caller's error string is overwritten on every call, so one string can serve several parses.
// Without it a failure goes unnoticed and p comes back as far as it was filled, so tests that
// expect success should pass it.
ParsedOptions Parse(const std::string& text, bool output = true, std::string* error = nullptr,
                    TargetHints hints = {}) {
    ParsedOptions p;
    std::string e;
    bool ok = ParseOptionText(text, output, hints, p, e);
    if (error) *error = ok ? "" : e;
    return p;
}

TEST(OptionText, BuilderOptionsGetTheToolsMeaning) {
    std::string error;
    ParsedOptions p = Parse(
        " -vol 512 -qscale 4 -b:a 128k -ac 2 -ar 44100 -r 25 -c:a aac -astrict experimental"
        " -c:v mpeg4 -tag:v DIVX -vstrict unofficial -aspect 1.33333333333333 -t 10 -sn"
        " -vf \"scale=640:480\" -threads 4",
        true, &error);
    // Stops here on a failed parse, since the checks below would then read a half-filled result.
    ASSERT_EQ(error, "");
    EXPECT_EQ(p.audioVolume, 512);
    EXPECT_EQ(media::MatchSpec(p.qscales, 'v'), "4");
    EXPECT_FALSE(media::MatchSpec(p.qscales, 'a'));  // -qscale is video only, as in the tool
    EXPECT_EQ(p.codecOptions["b:a"], "128k");
    // The leading a or v stays in the key, which keeps the sound's strictness apart from the
    // picture's: experimental for one, unofficial for the other.
    EXPECT_EQ(p.codecOptions["astrict"], "experimental");
    EXPECT_EQ(p.codecOptions["vstrict"], "unofficial");
    EXPECT_EQ(p.codecOptions["threads"], "4");
    EXPECT_EQ(media::MatchSpec(p.codecNames, 'a'), "aac");
    EXPECT_EQ(media::MatchSpec(p.codecNames, 'v'), "mpeg4");
    EXPECT_EQ(media::MatchSpec(p.tags, 'v'), "DIVX");
    EXPECT_EQ(media::MatchSpec(p.frameRates, 'v'), "25");
    EXPECT_EQ(media::MatchSpec(p.filters, 'v'), "scale=640:480");
    // Times are held in microseconds, so -t 10 becomes 10 * 1000000.
    EXPECT_EQ(p.durationUs, 10000000);
    EXPECT_TRUE(p.subtitleDisabled);
}

TEST(OptionText, FpsModeIsReadForTheVideo) {
    std::string error;
    ParsedOptions p = Parse(" -c:v libx264 -crf 23 -fps_mode vfr -t 2", true, &error);
    ASSERT_EQ(error, "");
    // The option has no specifier here and :v below; both have to be found when asking for the
    // video.
    EXPECT_EQ(media::MatchSpec(p.fpsModes, 'v'), "vfr");
    EXPECT_EQ(p.codecOptions["crf"], "23");
    p = Parse(" -fps_mode:v cfr", true, &error);
    EXPECT_EQ(media::MatchSpec(p.fpsModes, 'v'), "cfr");
}

TEST(OptionText, TargetSetsPresetsThatTheTextOverrides) {
    // Options stand on both sides of -target on purpose: the preset must neither overwrite what
    // came before it nor win over what follows.
    ParsedOptions p = Parse(" -b:v 2000k -b:a 128k -target pal-dvd -ac 2 -ar 44100 -c:a aac");
    EXPECT_EQ(p.formatName, "dvd");
    EXPECT_EQ(media::MatchSpec(p.frameSizes, 'v'), "720x576");
    EXPECT_EQ(media::MatchSpec(p.frameRates, 'v'), "25");
    EXPECT_EQ(p.codecOptions["b:v"], "2000k");  // given before -target: kept
    EXPECT_EQ(p.codecOptions["b:a"], "128k");
    // The text gives no maxrate, g, video codec or muxrate, so the target's own values remain for
    // these.
    EXPECT_EQ(p.codecOptions["maxrate:v"], "9000000");
    EXPECT_EQ(p.codecOptions["g"], "15");
    EXPECT_EQ(media::MatchSpec(p.sampleRates, 'a'), "44100");  // given after -target: wins
    EXPECT_EQ(media::MatchSpec(p.codecNames, 'a'), "aac");
    EXPECT_EQ(media::MatchSpec(p.codecNames, 'v'), "mpeg2video");
    EXPECT_EQ(p.formatOptions["muxrate"], "10080000");

    ParsedOptions vcd = Parse(" -target ntsc-vcd");
    EXPECT_EQ(media::MatchSpec(vcd.frameSizes, 'v'), "352x240");
    // The rate is kept as the exact fraction in text form, not rounded to 29.97.
    EXPECT_EQ(media::MatchSpec(vcd.frameRates, 'v'), "30000/1001");
    EXPECT_EQ(vcd.codecOptions["g"], "18");
    EXPECT_NEAR(vcd.muxPreload, 0.44, 1e-9);

    ParsedOptions svcd = Parse(" -target pal-svcd");
    EXPECT_EQ(media::MatchSpec(svcd.frameSizes, 'v'), "480x576");
    EXPECT_EQ(svcd.codecOptions["scan_offset"], "1");
}

TEST(OptionText, TargetWithoutNormLooksAtTheInput) {
    std::string error;
    // The target has no pal- or ntsc- prefix and the default hints settle nothing, so the parse
    // must fail and say that the norm is what it lacks.
    Parse(" -target dvd", true, &error);
    EXPECT_NE(error.find("norm"), std::string::npos);
    TargetHints ntsc;
    // With this hint the same text parses and gives the 480-line picture; pal-dvd above gives 576
    // lines.
    ntsc.normFromFrameRate = 2;
    ParsedOptions p = Parse(" -target dvd", true, &error, ntsc);
    EXPECT_EQ(error, "");
    EXPECT_EQ(media::MatchSpec(p.frameSizes, 'v'), "720x480");
}

// The rows cover an unknown name, a missing value, an unknown target, a value that is no number,
// an output option given for an input, malformed stream specifiers and a word without a dash.
TEST(OptionText, RejectsWhatItDoesNotKnowNamingTheOption) {
    struct Case {
        const char* text;
        bool output;
        const char* named;
    } cases[] = {
        {" -nosuchoption 3", true, "'-nosuchoption'"},
        {" -b:v", true, "'-b:v'"},
        {" -preset", true, "'-preset'"},
        {" -target pal-laserdisc", true, "laserdisc"},
        {" -t abc", true, "-t"},
        {" -vf \"scale=1:1\"", false, "'-vf'"},
        {" -c:v:x libx264", true, "'-c:v:x'"},
        {" -c:d:0 libx264", true, "'-c:d:0'"},
        {" stray", true, "'stray'"},
    };
    for (const auto& c : cases) {
        std::string error;
        Parse(c.text, c.output, &error);
        // This also catches a text that is wrongly accepted: its error is empty, so the search
        // finds nothing.
        EXPECT_NE(error.find(c.named), std::string::npos) << c.text << " -> " << error;
    }
}

// The options land in three places by owner: encoder, container and scaler. Values are passed on
// as written, so the plus sign of +faststart must survive.
TEST(OptionText, FallsBackToLibraryOptionsByName) {
    ParsedOptions p = Parse(" -preset veryfast -crf 23 -movflags +faststart -sws_flags lanczos");
    EXPECT_EQ(p.codecOptions["preset"], "veryfast");
    EXPECT_EQ(p.codecOptions["crf"], "23");
    EXPECT_EQ(p.formatOptions["movflags"], "+faststart");
    EXPECT_EQ(p.scaleOptions["sws_flags"], "lanczos");
}

// The one graph form read: a picture with subtitles painted, then a chain.
TEST(OptionText, FilterComplexPaintsSubtitlesBeforeAChain) {
    // In the first row the text is split at the first comma after overlay: what precedes it is the
    // overlay filter with its options, the rest is the chain. The rejected rows take subtitles
    // from another input, have none, use a labelled second step, or join with a filter other than
    // overlay.
    struct Case {
        const char* text;
        bool read;
        int input = 0, subtitle = 0;
        const char* overlay = "";
        const char* chain = "";
    } cases[] = {
        {R"( -filter_complex "[0:v][0:s:1]overlay=eof_action=pass:format=auto,)"
         R"(crop=8:8:0:0,scale=4:4")",
         true, 0, 1, "overlay=eof_action=pass:format=auto", "crop=8:8:0:0,scale=4:4"},
        {R"( -filter_complex "[1:v:0][1:s:0]overlay")", true, 1, 0, "overlay", ""},
        {R"( -filter_complex "[0:v][1:s:0]overlay")", false},
        {R"( -filter_complex "[0:v]scale=4:4")", false},
        {R"( -filter_complex "[0:v][0:s:0]overlay[x];[x]null")", false},
        {R"( -filter_complex "[0:v][0:s:0]hstack")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        ParsedOptions p = Parse(c.text, true, &error);
        EXPECT_EQ(error.empty(), c.read) << error;
        // Must be an ASSERT, because the checks below dereference the overlay.
        ASSERT_EQ(p.overlay.has_value(), c.read);
        if (!c.read) {
            EXPECT_NE(error.find("-filter_complex"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(p.overlay->input, c.input);
        EXPECT_EQ(p.overlay->subtitle, c.subtitle);
        EXPECT_EQ(p.overlay->overlay, c.overlay);
        EXPECT_EQ(p.overlay->chain, c.chain);
    }
}

// Passing false parses the text as options of an input; 12.5 s becomes 12500000 microseconds.
TEST(OptionText, InputOptions) {
    std::string error;
    ParsedOptions p = Parse(" -vn -ss 12.5", false, &error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(p.videoDisabled);
    EXPECT_EQ(p.startUs, 12500000);
}

}  // namespace
