// Every distinct (output type, video encoder, audio encoder) choice the
// shipped profiles offer really converts: the profile is applied to an item
// of a small clip as the profile menu does, the chosen encoders are set as the
// parameter panel does, the option builder writes the options, the ffmpeg
// tool converts half a second with them, and ffprobe checks that the output
// holds what the profile promises.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "conversion/optionbuilder.h"
#include "tests/profiles/shipped_rules.h"
#include "tests/support/testmedia.h"

using namespace shipped;
namespace fs = std::filesystem;

namespace {

struct Choice {
    std::string videoName;  // the chosen video encoder entry; empty without video
    std::string audioName;
    int audioIndex = 0;  // its place in the audio encoder box
    TFormat profile;     // the first profile offering this choice
};

std::vector<Choice> Choices() {
    CatalogueResult catalogue = LoadCatalogue(CataloguePath());
    std::vector<Choice> choices;
    std::set<std::string> seen;
    for (const TFormat& f : catalogue.formats) {
        std::vector<std::string> videos = SplitValueList(f.VideoEnclist);
        if (IsAudioOnly(f) || videos.empty()) videos = {""};
        std::vector<std::string> audios = SplitValueList(f.AudioEnclist);
        for (const auto& v : videos) {
            for (size_t a = 0; a < audios.size(); ++a) {
                if (!seen.insert(f.Extension + "|" + v + "|" + audios[a]).second) continue;
                choices.push_back({v, audios[a], static_cast<int>(a), f});
            }
        }
    }
    return choices;
}

// Shown by GoogleTest instead of the record's bytes.
void PrintTo(const Choice& c, std::ostream* os) {
    *os << c.profile.Name << " (" << c.profile.Extension << ", "
        << (c.videoName.empty() ? "no video" : c.videoName) << ", " << c.audioName << ")";
}

std::string TestName(const ::testing::TestParamInfo<Choice>& info) {
    const Choice& c = info.param;
    std::string name = c.profile.Extension.substr(1) + "_" +
                       (c.videoName.empty() ? "novideo" : c.videoName) + "_" + c.audioName;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// The codec name ffprobe reports for what an encoder writes.
std::string CodecOf(const std::string& encoder) {
    static const std::map<std::string, std::string> names = {
        {"libx264", "h264"},  {"libxvid", "mpeg4"},  {"libtheora", "theora"}, {"libvpx", "vp8"},
        {"flv", "flv1"},      {"libmp3lame", "mp3"}, {"libvorbis", "vorbis"}, {"libx265", "hevc"},
        {"libsvtav1", "av1"}, {"libvpx-vp9", "vp9"}, {"libopus", "opus"}};
    auto it = names.find(encoder);
    return it == names.end() ? encoder : it->second;
}

// One of the names ffprobe gives the container of each output type.
std::string ContainerOf(const std::string& key) {
    static const std::map<std::string, std::string> names = {
        {".mp4", "mp4"},  {".m4v", "mp4"},      {".mov", "mov"},      {".psp", "mp4"},
        {".ipod", "mp4"}, {".3gp", "3gp"},      {".3g2", "3g2"},      {".m4a", "m4a"},
        {".avi", "avi"},  {".mkv", "matroska"}, {".mka", "matroska"}, {".webm", "webm"},
        {".wmv", "asf"},  {".asf", "asf"},      {".wma", "asf"},      {".mpg", "mpeg"},
        {".dvd", "mpeg"}, {".vcd", "mpeg"},     {".ts", "mpegts"},    {".flv", "flv"},
        {".swf", "swf"},  {".ogg", "ogg"},      {".dv", "dv"},        {".aac", "aac"},
        {".ac3", "ac3"},  {".aiff", "aiff"},    {".au", "au"},        {".flac", "flac"},
        {".mp3", "mp3"},  {".wav", "wav"}};
    auto it = names.find(key);
    return it == names.end() ? "?" : it->second;
}

const char* kSourceArgs =
    "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 "
    "-pix_fmt yuv420p -ac 2 -c:v libx264 -preset ultrafast -c:a aac";

// An item of the clip with profile `f` applied and the chosen encoders set.
TDVDItem ItemFor(const Choice& c, const std::string& source) {
    const TFormat& f = c.profile;
    TDVDItem item;
    item.SourceFile = source;
    item.OutputFileName = "clip";
    item.Checked = true;
    item.Duration = 1000000;
    item.SourceWidth = 320;
    item.SourceHeight = 240;
    item.Info.AspectCode = 2;  // unknown: files carry their aspect as text
    item.SourceAspectText = "1.33333333333333";
    item.SourceFrameRate = 25;
    item.SourceVideoBitrate = 500000;
    item.SourceVideoCodec = "h264";
    item.SourceSampleRate = 48000;
    item.SourceChannels = 2;
    item.SourceAudioBitrate = 128000;
    item.AspectChoice = "Auto";

    item.ProfileName = f.Name;
    item.OutputExt = f.Extension;
    item.OutputWidth = f.Width;
    item.OutputHeight = f.Height;
    item.ExtraText = f.ExtraText;
    item.VideoBitrate = f.VideoBitrate;
    item.FrameRate = f.FrameRate;
    item.SampleRate = f.SampleRate;
    item.AudioBitrate = f.AudioBitrate;
    item.Channels = f.Channels;
    item.Norm = f.Norm;
    item.Formate = f.Formate;
    // The panel shows "Default" for an empty encoder list and stores it.
    item.VideoEncoder = c.videoName.empty() ? "Default" : c.videoName;
    item.AudioEncoder = c.audioName;
    item.TrimStart = 0;
    item.TrimEnd = 500000;
    return item;
}

class ShippedChoiceConverts : public ::testing::TestWithParam<Choice> {};

TEST_P(ShippedChoiceConverts, OutputHoldsWhatTheProfilePromises) {
    const Choice& c = GetParam();
    const TFormat& f = c.profile;
    SCOPED_TRACE(f.Name + " with " + c.videoName + " and " + c.audioName);

    std::string source = testsupport::MakeMedia("shipped_catalogue_source.mp4", kSourceArgs);
    std::string dir = testsupport::FreshDir("shipped_catalogue/" + TestName({c, 0}));
    TDVDItem item = ItemFor(c, source);
    TBatchValues batch;
    batch.NormIndex = f.Norm;  // the panel selects the profile's norm
    batch.AudioEncoderIndex = c.audioIndex;
    batch.OutputFolder = dir;
    batch.Processors = 1;
    media::TInputOptions in = BuildInputOptions(item);
    media::TOutputOptions out = BuildOutputOptions(item, batch);
    ASSERT_EQ(out.FileName,
              (fs::path(dir) / ("clip" + OutputSuffix(f.Extension, f.Norm))).string());

    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y" + in.Options + " -i " +
                          testsupport::ShellQuote(in.FileName) + out.Options + " " +
                          testsupport::ShellQuote(out.FileName) + " 2>&1";
    std::string log;
    ASSERT_EQ(testsupport::RunCommand(command, &log), 0) << command << "\n" << log;

    auto probe = testsupport::Probe(out.FileName);
    ASSERT_TRUE(probe) << out.FileName;
    EXPECT_NE(("," + probe->formatName + ",").find("," + ContainerOf(f.Extension) + ","),
              std::string::npos)
        << probe->formatName;
    if (f.Extension != ".swf") {  // a Flash movie states no duration
        EXPECT_GT(probe->duration, 0.2);
    }

    const testsupport::ProbeStream* audio = probe->First("audio");
    ASSERT_TRUE(audio) << command;
    EXPECT_EQ(audio->codecName, CodecOf(AudioEncoderFor(c.audioName))) << command;
    EXPECT_EQ(audio->sampleRate, f.SampleRate) << command;
    EXPECT_EQ(audio->channels, f.Channels) << command;

    const testsupport::ProbeStream* video = probe->First("video");
    if (IsAudioOnly(f)) {
        EXPECT_EQ(video, nullptr) << "an audio profile writes no picture";
        return;
    }
    ASSERT_TRUE(video) << command;
    EXPECT_EQ(video->codecName, CodecOf(VideoEncoderFor(c.videoName))) << command;
    if (c.videoName == "DIVX") {
        EXPECT_EQ(video->codecTag, "DIVX");
    }
    EXPECT_EQ(video->width, f.Width) << command;
    EXPECT_EQ(video->height, f.Height) << command;
    EXPECT_NEAR(testsupport::RateValue(video->realFrameRate), f.FrameRate, 0.02) << command;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedChoiceConverts, ::testing::ValuesIn(Choices()), TestName);

// The encoder names of the catalogue exist in the FFmpeg build on this machine.
TEST(ShippedCatalogueEncoders, ExistInThisFfmpegBuild) {
    std::string listing;
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -hide_banner -encoders 2>/dev/null", &listing), 0);
    CatalogueResult catalogue = LoadCatalogue(CataloguePath());
    ASSERT_TRUE(catalogue.ok) << catalogue.error;
    ASSERT_FALSE(Choices().empty());
    for (const TFormat& f : catalogue.formats) {
        for (const auto& name : SplitValueList(f.VideoEnclist))
            EXPECT_NE(listing.find(" " + VideoEncoderFor(name) + " "), std::string::npos)
                << f.Name << ": " << name;
        for (const auto& name : SplitValueList(f.AudioEnclist))
            EXPECT_NE(listing.find(" " + AudioEncoderFor(name) + " "), std::string::npos)
                << f.Name << ": " << name;
    }
}

}  // namespace
