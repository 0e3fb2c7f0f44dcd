// Loudness normalisation, from the outside: what qvconvert writes, measured
// with the tool's ebur128 filter.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>

#include "catalogue/catalogue.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::MakeMedia;
using testsupport::ShellQuote;

namespace {

// Returns the exit status. `out` receives the standard output and may be left out where the status
// alone matters. Messages are discarded.
int Qvconvert(const std::string& args, std::string* out = nullptr) {
    return testsupport::RunCommand(
        ShellQuote(std::string(QV_BIN_DIR) + "/qvconvert") + " " + args + " 2>/dev/null", out);
}

// A profile's number for -p is its index in the catalogue, so the first .mp4 entry with a picture
// width is looked up in the format.dat beside the tool, and no number is fixed here. The result is
// -1 when none matches.
int Mp4Profile() {
    auto catalogue = LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat");
    for (size_t i = 0; i < catalogue.formats.size(); ++i)
        if (catalogue.formats[i].Extension == ".mp4" && catalogue.formats[i].Width > 0)
            return static_cast<int>(i);
    return -1;
}

// The integrated loudness in LUFS and the peak in dBFS, as Measure reads them from the meter's
// summary.
struct Loudness {
    double integrated = 0, truePeak = 0;
};

// The summary of the tool's R128 meter over `seconds` from `start` (all when 0).
Loudness Measure(const std::string& path, double start = 0, double seconds = 0) {
    std::string span;
    // Placed before -i, these options limit what is read from the input, so the meter sees that
    // stretch alone. With `seconds` at 0 both are left out and `start` has no effect.
    if (seconds > 0) span = " -ss " + std::to_string(start) + " -t " + std::to_string(seconds);
    std::string text;
    // peak=true adds the true peak to the summary. The meter reports through the log, hence the
    // joined outputs.
    testsupport::RunCommand("ffmpeg -hide_banner -nostats" + span + " -i " + ShellQuote(path) +
                                " -af ebur128=peak=true -f null - 2>&1",
                            &text);
    Loudness l;
    std::smatch m;
    // The meter also logs running values with the same labels while it works. Starting at the last
    // "Summary:" keeps the search to the final figures.
    const std::string summary = text.substr(text.rfind("Summary:"));
    EXPECT_TRUE(std::regex_search(summary, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)"))) << text;
    // After a failed search `m` is empty and m[1] would hold no number to convert. The value then
    // stays 0, and the failure is already recorded.
    if (!m.empty()) l.integrated = std::stod(m[1]);
    EXPECT_TRUE(std::regex_search(summary, m, std::regex(R"(Peak:\s+(-?[0-9.]+) dBFS)"))) << text;
    if (!m.empty()) l.truePeak = std::stod(m[1]);
    return l;
}

// A picture with a tone of the given loudness (a 440 Hz sine of full scale
// is 3 dB above its amplitude; lavfi's sine has 1/8).
std::string ToneClip(const std::string& name, double gainDb, int seconds) {
    // By the figures noted at Case, the tone without gain lies near -21.8 LUFS: -13.2 dB brings it
    // to -35 and +13.8 dB to -8. At +13.8 dB the amplitude is about 0.125 * 4.9 = 0.61, so the
    // loud clip does not clip. PCM keeps the source free of coding loss.
    return MakeMedia(
        name, "-f lavfi -i testsrc=size=160x120:rate=10:duration=" + std::to_string(seconds) +
                  " -f lavfi -i sine=f=440:duration=" + std::to_string(seconds) +
                  ":sample_rate=48000,volume=" + std::to_string(gainDb) +
                  "dB -ac 2 -pix_fmt yuv420p -c:v mpeg4 -c:a pcm_s16le -shortest");
}

// Expects exactly one file in the folder. With none it returns an empty path, so that names[0] is
// not read.
std::string OutputOf(const std::string& dir) {
    auto names = testsupport::FileNames(dir);
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : dir + "/" + names[0];
}

// `name` becomes part of file names and of the test's own name, so it must consist of letters,
// digits and underscores.
struct Case {
    const char* name;
    double sourceGainDb;  // -13.2: -35 LUFS; +13.8: -8 LUFS
    int target;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds no state. It exists so that GetParam delivers a Case.
class QvconvertLoudness : public testing::TestWithParam<Case> {};

TEST_P(QvconvertLoudness, TheOutputEndsAtItsTarget) {
    const Case& c = GetParam();
    const std::string source = ToneClip(std::string("loud_") + c.name + ".avi", c.sourceGainDb, 4);
    const double before = Measure(source).integrated;
    // Guards against a test that passes because nothing had to change. The nearest pair is the -8
    // LUFS source and the -16 target, 8 apart.
    ASSERT_GT(std::abs(before - c.target), 5) << "the source is already at the target";
    const std::string out = testsupport::FreshDir(std::string("loudness_") + c.name);
    ASSERT_EQ(
        Qvconvert("-p " + std::to_string(Mp4Profile()) + " --loudness " + std::to_string(c.target) +
                  " --out " + ShellQuote(out) + " " + ShellQuote(source)),
        0);
    const Loudness after = Measure(OutputOf(out));
    EXPECT_NEAR(after.integrated, c.target, 1.0) << "source at " << before;
    EXPECT_LE(after.truePeak, -1.0 + 0.5);  // the AAC encoder's overshoot
}

// Each target is approached from a quieter and from a louder source, so both raising and lowering
// are covered.
INSTANTIATE_TEST_SUITE_P(QuietAndLoud, QvconvertLoudness,
                         testing::Values(Case{"quiet_web", -13.2, -16}, Case{"loud_web", 13.8, -16},
                                         Case{"quiet_broadcast", -13.2, -23},
                                         Case{"loud_broadcast", 13.8, -23}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only what is kept is measured: the quieter start and end trimmed away do not
// make the loud middle louder still (all three are above the meter's gate).
TEST(QvconvertLoudnessSpan, ATrimmedItemIsMeasuredOverItsSpan) {
    // The tone has amplitude 0.5 from 2 to 4 s and 0.2 elsewhere, about 8 dB less. The escaped
    // commas belong to the expression; bare ones would be taken as separators between filters.
    const std::string source =
        MakeMedia("loud_quiet_loud_quiet.avi",
                  "-f lavfi -i testsrc=size=160x120:rate=10:duration=6 -f lavfi -i "
                  "'aevalsrc=if(between(t\\,2\\,4)\\,0.5\\,0.2)*sin(2*PI*440*t):s=48000:d=6' -ac 2 "
                  "-pix_fmt yuv420p -c:v mpeg4 -c:a pcm_s16le -shortest");
    const std::string out = testsupport::FreshDir("loudness_span");
    // The span lies inside the loud stretch, 0.3 s after it begins and 0.2 s before it ends, so no
    // quiet sound is kept.
    ASSERT_EQ(
        Qvconvert("-p " + std::to_string(Mp4Profile()) + " --loudness -16 --trim 2.3,3.8 --out " +
                  ShellQuote(out) + " " + ShellQuote(source)),
        0);
    // Measured over all 6 s, the mean power would be (2 * 0.25 + 4 * 0.04) / 6 = 0.11 against 0.25
    // in the middle, some 3.6 dB lower. The gain would then be that much too high and the result
    // near -12.4, outside the tolerance.
    EXPECT_NEAR(Measure(OutputOf(out)).integrated, -16, 1.0);
}

// Each part of a merge is brought to the target on its own.
TEST(QvconvertLoudnessSpan, EachPartOfAMergeIsBroughtToTheTarget) {
    const std::string quiet = ToneClip("loud_merge_quiet.avi", -13.2, 3);
    const std::string loud = ToneClip("loud_merge_loud.avi", 13.8, 3);
    const std::string out = testsupport::FreshDir("loudness_merge");
    ASSERT_EQ(Qvconvert("-p " + std::to_string(Mp4Profile()) + " --loudness -16 --merge --out " +
                        ShellQuote(out) + " " + ShellQuote(quiet) + " " + ShellQuote(loud)),
              0);
    const std::string merged = OutputOf(out);
    // The parts meet at 3 s. Both windows start 0.2 s into their part and end 0.3 s before its
    // end, so neither hears the other. One measurement over the whole file could hide a part that
    // missed the target.
    EXPECT_NEAR(Measure(merged, 0.2, 2.5).integrated, -16, 1.0);
    EXPECT_NEAR(Measure(merged, 3.2, 2.5).integrated, -16, 1.0);
}

// Silence has no loudness: it stays silence and the output is made.
TEST(QvconvertLoudnessSpan, SilenceStaysSilent) {
    const std::string source = MakeMedia(
        "loud_silent.avi",
        "-f lavfi -i testsrc=size=160x120:rate=10:duration=2 -f lavfi -i "
        "anullsrc=r=48000:cl=stereo -t 2 -pix_fmt yuv420p -c:v mpeg4 -c:a pcm_s16le -shortest");
    const std::string out = testsupport::FreshDir("loudness_silent");
    // Success matters here as much as the sound: a source whose loudness cannot be measured must
    // not stop the conversion.
    ASSERT_EQ(Qvconvert("-p " + std::to_string(Mp4Profile()) + " --loudness -16 --out " +
                        ShellQuote(out) + " " + ShellQuote(source)),
              0);
    std::string text;
    testsupport::RunCommand("ffmpeg -hide_banner -nostats -i " + ShellQuote(OutputOf(out)) +
                                " -af volumedetect -f null - 2>&1",
                            &text);
    // -91 dB is the lowest level volumedetect reports for 16-bit samples, so any noise or gain
    // added to the silence would show.
    EXPECT_NE(text.find("max_volume: -91"), std::string::npos) << text;
}

// Sound passed through as it is keeps its loudness, and the probe says so.
TEST(QvconvertLoudnessSpan, PassedThroughSoundKeepsItsLoudness) {
    const std::string source = MakeMedia(
        "loud_ac3.mkv",
        "-f lavfi -i testsrc=size=160x120:rate=10:duration=2 -f lavfi -i "
        "sine=f=440:duration=2:sample_rate=48000 -ac 2 -pix_fmt yuv420p -c:v mpeg4 -c:a ac3 "
        "-shortest");
    auto catalogue = LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat");
    int mkv = -1;
    // The first .mkv entry with a picture, found as in Mp4Profile. The loop stops once `mkv` is
    // set.
    for (size_t i = 0; i < catalogue.formats.size() && mkv < 0; ++i)
        if (catalogue.formats[i].Extension == ".mkv" && catalogue.formats[i].Width > 0)
            mkv = static_cast<int>(i);
    ASSERT_GE(mkv, 0);
    const std::string p = "-p " + std::to_string(mkv) + " --loudness -16 ";
    // `copy` is also the expected answer in both checks below. Copied sound must have no loudnorm
    // filter and carry the remark in the probe; encoded sound must have the filter and no remark.
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "passed through" : "encoded");
        const std::string way = copy ? "--aencoder copy " : "";
        std::string options, probe;
        ASSERT_EQ(Qvconvert(p + way + "--print-options " + ShellQuote(source), &options), 0);
        EXPECT_EQ(options.find("loudnorm") == std::string::npos, copy) << options;
        ASSERT_EQ(Qvconvert(p + way + "--probe " + ShellQuote(source), &probe), 0);
        EXPECT_EQ(probe.find("passed through, its loudness as it is") != std::string::npos, copy)
            << probe;
    }
}

TEST(QvconvertLoudnessSpan, ATargetOutsideTheScaleIsRefused) {
    const std::string source = ToneClip("loud_refused.avi", 0, 1);
    // Two numbers beyond the ends of the scale, a word and an empty value. The quotes in the
    // command keep the empty value as an argument of its own; without them --loudness would
    // swallow the source path.
    for (const char* value : {"-4", "-71", "loud", ""})
        EXPECT_EQ(Qvconvert("-p 0 --print-options --loudness '" + std::string(value) + "' " +
                            ShellQuote(source)),
                  2)
            << value;
}

}  // namespace
