// The loudness reading against the tool's own R128 meter, and the chain the
// reading turns into.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "media/loudness.h"
#include "tests/support/testmedia.h"

namespace {

using testsupport::ShellQuote;

// The span goes before -i, so -ss and -t limit what is read from the input. The filter reports on
// stderr, which 2>&1 brings into text. A summary without a readable number gives 0.
double ToolIntegrated(const std::string& path, const std::string& span) {
    std::string text;
    testsupport::RunCommand("ffmpeg -hide_banner -nostats" + span + " -i " + ShellQuote(path) +
                                " -af ebur128 -f null - 2>&1",
                            &text);
    std::smatch m;
    // The meter also logs running values with an I: field, so the search starts at the last
    // summary heading.
    const std::string summary = text.substr(text.rfind("Summary:"));
    if (!std::regex_search(summary, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)"))) return 0;
    return std::stod(m[1]);
}

// The plan checks are EXPECT because ASSERT returns without a value, and this function has to
// return one.
std::optional<media::LoudnessReading> Read(const std::string& path, const std::string& input,
                                           const std::string& output) {
    media::InputPlan in;
    media::OutputPlan out;
    std::string error;
    EXPECT_TRUE(media::PlanInput(path, input, in, error)) << error;
    EXPECT_TRUE(media::PlanOutput({in}, "/dev/null.mp4", output, out, error)) << error;
    std::atomic<bool> stop{false};
    media::TaskCancel cancel(stop);
    AVIOInterruptCB interrupt{nullptr, nullptr};
    // The file's first sound stream.
    int stream = -1;
    // Without a sound stream the index stays -1, the path NoSoundNoReading takes.
    for (const auto& s : in.streams)
        if (stream < 0 && s.type == AVMEDIA_TYPE_AUDIO) stream = s.index;
    // A missing -t becomes INT64_MAX, so nothing is cut off, while -t 2 arrives as 2000000
    // microseconds. An -ss given for the input travels inside the input plan, not in the start
    // argument.
    return media::MeasureLoudness(in, out, out.options.startUs.value_or(0),
                                  out.options.durationUs.value_or(INT64_MAX), stream, interrupt,
                                  cancel);
}

TEST(LoudnessReading, AgreesWithTheToolsMeter) {
    const std::string clip = testsupport::MakeMedia(
        "reading_noise.mkv",
        "-f lavfi -i anoisesrc=d=5:a=0.3:color=pink:sample_rate=44100 -ac 2 -c:a flac");
    auto whole = Read(clip, "", "-c:a aac");
    ASSERT_TRUE(whole);
    EXPECT_NEAR(whole->integratedLufs, ToolIntegrated(clip, ""), 0.2);
    EXPECT_LT(whole->truePeakDb, 0);
    EXPECT_GT(whole->truePeakDb, -20);

    // A span: the input's start and the output's length.
    auto span = Read(clip, "-ss 1", "-c:a aac -t 2");
    ASSERT_TRUE(span);
    // Both sides cover seconds 1 to 3 of the 5 s clip, though Read gets -t with the output and the
    // tool gets it before -i.
    EXPECT_NEAR(span->integratedLufs, ToolIntegrated(clip, " -ss 1 -t 2"), 0.2);
}

TEST(LoudnessReading, NoSoundNoReading) {
    const std::string clip = testsupport::MakeMedia(
        "reading_pictures.mkv",
        "-f lavfi -i testsrc=size=64x48:rate=5:duration=1 -pix_fmt yuv420p -c:v mpeg4");
    EXPECT_FALSE(Read(clip, "", "-c:v mpeg4"));
}

TEST(LoudnessChain, TheReadingGoesIntoTheFilterOnce) {
    const std::string asked = "loudnorm=I=-16:TP=-1:LRA=20,aresample=44100";
    EXPECT_TRUE(media::WantsLoudnessReading(asked));
    EXPECT_FALSE(media::WantsLoudnessReading("volume=2,aresample=44100"));

    // The threshold is derived as 10 below the integrated loudness, -35.5 - 10 = -45.50, and a
    // range of 0 is written as 0.10.
    const std::string measured = media::MeasuredLoudnessChain(asked, {-35.5, 0, -30.25});
    EXPECT_EQ(measured,
              "loudnorm=I=-16:TP=-1:LRA=20:measured_I=-35.50:measured_LRA=0.10:"
              "measured_TP=-30.25:measured_thresh=-45.50:linear=true,aresample=44100");
    EXPECT_FALSE(media::WantsLoudnessReading(measured));
    // A chain that already carries measured values comes back unchanged, even with a different
    // reading.
    EXPECT_EQ(media::MeasuredLoudnessChain(measured, {-20, 3, -5}), measured);

    // Silence is left as it is.
    EXPECT_EQ(media::MeasuredLoudnessChain(asked, {-70, 0, -99}), "aresample=44100");
}

}  // namespace
