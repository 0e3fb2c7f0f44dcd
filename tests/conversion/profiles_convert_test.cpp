// Every profile of the shipped catalogue converts: a standard source is
// imported with the profile, the option builder writes its options, our
// encoder converts two seconds, and ffprobe compares the result with what the
// ffmpeg tool makes from the same option text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <future>

#include "conversion/optionbuilder.h"
#include "profiles/catalogue.h"
#include "sources/fileimport.h"
#include "sources/itemrules.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::Probe;
using testsupport::ShellQuote;

namespace {

const TCatalogue& Shipped() {
    static const TCatalogue catalogue = LoadCatalogue(std::string(QV_SOURCE_DIR) + "/assets/format.dat").formats;
    return catalogue;
}

std::string StandardSource() {
    return testsupport::MakeMedia(
        "standard_640x480.mp4",
        "-f lavfi -i testsrc=size=640x480:rate=25:duration=3 -f lavfi -i sine=frequency=440:duration=3 "
        "-filter_complex \"[1:a]pan=stereo|c0=c0|c1=c0[a]\" -map 0:v -map \"[a]\" -pix_fmt yuv420p -c:v libx264 "
        "-b:v 800k -c:a aac -b:a 128k -ar 44100");
}

struct Outcome {
    bool failed = false;
    std::string error;
};

Outcome RunTask(const media::TInputOptions& in, const media::TOutputOptions& out) {
    media::TFFEncoder encoder;
    std::promise<Outcome> done;
    Outcome outcome;
    encoder.OnTerminate = [&](const media::TTerminateInfo& t) {
        if (t.TaskIndex >= 0 && t.Failed) outcome = {true, t.ErrorText};
        if (t.TaskIndex < 0) done.set_value(outcome);
    };
    int task = encoder.AddTask(in.FileName, in);
    if (task < 0) return {true, "add task: " + encoder.LastErrorMsg()};
    if (encoder.SetOutput(task, out.FileName, out) < 0) return {true, "set output: " + encoder.LastErrorMsg()};
    auto result = done.get_future();
    encoder.Start(1);
    return result.get();
}

class EveryProfile : public ::testing::TestWithParam<int> {};

TEST_P(EveryProfile, ConvertsLikeTheFfmpegTool) {
    const int index = GetParam();
    TFormat profile = Shipped().at(index);
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, StandardSource(), profile, index, 1);
    ASSERT_TRUE(item);
    item->TrimEnd = 2000000;

    const std::string dir = testsupport::FreshDir("profile_" + std::to_string(index));
    TBatchValues batch;
    batch.OutputFolder = dir + "/ours";
    batch.NormIndex = profile.Norm;
    batch.Processors = 2;
    fs::create_directories(batch.OutputFolder);
    media::TOutputOptions out = BuildOutputOptions(*item, batch);
    media::TInputOptions in = BuildInputOptions(*item);
    SCOPED_TRACE(profile.Name + ":" + out.Options);

    Outcome ours = RunTask(in, out);
    ASSERT_FALSE(ours.failed) << ours.error;

    // The ffmpeg tool, given the same texts, beside it.
    fs::create_directories(dir + "/tool");
    const std::string toolOutput = dir + "/tool/" + fs::path(out.FileName).filename().string();
    std::string log;
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y" + in.Options + " -i " +
                                ShellQuote(in.FileName) + out.Options + " " + ShellQuote(toolOutput) + " 2>&1";
    ASSERT_EQ(testsupport::RunCommand(command, &log), 0) << "the ffmpeg tool refused the options: " << log;

    auto mine = Probe(out.FileName);
    auto tool = Probe(toolOutput);
    ASSERT_TRUE(mine) << "ffprobe can't read " << out.FileName;
    ASSERT_TRUE(tool);
    EXPECT_EQ(mine->formatName, tool->formatName);
    if (tool->duration >= 0) {
        EXPECT_NEAR(mine->duration, 2.0, 0.3);
    } else {
        // Some containers (SWF) state no duration: count the pictures instead.
        ASSERT_TRUE(mine->First("video") && tool->First("video"));
        EXPECT_NEAR(mine->First("video")->frameCount, tool->First("video")->frameCount, 2);
        EXPECT_GT(mine->First("video")->frameCount, 40);
    }
    EXPECT_EQ(mine->Count("video"), tool->Count("video"));
    EXPECT_EQ(mine->Count("audio"), tool->Count("audio"));
    const bool audioOnly = profile.Width + profile.Height == 0;
    EXPECT_EQ(mine->Count("video"), audioOnly ? 0 : 1);
    if (const auto* v = mine->First("video"); v && tool->First("video")) {
        EXPECT_EQ(v->codecName, tool->First("video")->codecName);
        EXPECT_EQ(v->width, tool->First("video")->width);
        EXPECT_EQ(v->height, tool->First("video")->height);
        if (profile.Width > 0 && profile.Height > 0 && profile.Extension != ".psp" &&
            profile.Extension.find("vcd") == std::string::npos && profile.Extension != ".dvd") {
            EXPECT_EQ(v->width, profile.Width);
            EXPECT_EQ(v->height, profile.Height);
        }
    }
    if (const auto* a = mine->First("audio"); a && tool->First("audio")) {
        EXPECT_EQ(a->codecName, tool->First("audio")->codecName);
        EXPECT_EQ(a->sampleRate, tool->First("audio")->sampleRate);
        EXPECT_EQ(a->channels, tool->First("audio")->channels);
    }
}

std::string ProfileTestName(const ::testing::TestParamInfo<int>& info) {
    std::string name = std::to_string(info.param) + "_" + Shipped().at(info.param).IconName;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, EveryProfile,
                         ::testing::Range(0, static_cast<int>(Shipped().size())), ProfileTestName);

}  // namespace
