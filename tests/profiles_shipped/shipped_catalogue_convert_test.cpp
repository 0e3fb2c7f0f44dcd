// Every distinct (output type, video encoder, audio encoder) choice the
// shipped profiles offer really converts: a short clip is encoded with the
// ffmpeg tool using the pieces the option builder writes for that output type
// (forced codecs, disc targets, fixed rates) and the first such profile's
// defaults, then checked with ffprobe.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "profiles/catalogue.h"
#include "tests/profiles_shipped/shipped_rules.h"
#include "tests/support/testmedia.h"

using namespace shipped;
namespace fs = std::filesystem;

namespace {

// One parameter of the suite: an output type with one video and one audio encoder name. It owns
// copies of its texts and its profile, so it outlives the catalogue it was taken from.
struct Choice {
    // The profile's Extension with its leading dot. Build compares it with texts such as ".mp4",
    // and TestName cuts the dot off.
    std::string key;
    std::string videoName;  // as the profile names it; empty without video
    std::string audioName;
    // True when audioName is entry 0 of the profile's audio list. Build reads it for .mov alone,
    // where that entry is written as aac.
    bool audioIsFirstEntry = false;
    TFormat profile;  // the first profile offering this choice, for its defaults
};

// Called while GoogleTest registers the suite, before a test body runs, so it cannot assert. The
// encoder test at the end checks that the catalogue loads and that this list is not empty.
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
                // The joined key, such as ".mp4|libx264|aac", goes in once. A later profile with
                // the same three parts is skipped, so the defaults under test are those of the
                // first one in catalogue order.
                if (!seen.insert(f.Extension + "|" + v + "|" + audios[a]).second) continue;
                choices.push_back({f.Extension, v, audios[a], a == 0, f});
            }
        }
    }
    return choices;
}

std::string TestName(const ::testing::TestParamInfo<Choice>& info) {
    // For ".mp4" with libx264 and aac this gives "mp4_libx264_aac". The key must not be empty, or
    // substr(1) throws.
    std::string name = info.param.key.substr(1) + "_" + (info.param.videoName.empty() ? "novideo" : info.param.videoName) +
                       "_" + info.param.audioName;
    // GoogleTest takes only letters, digits and underscores in a case name. The cast matters
    // because isalnum is undefined for negative char values.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The codec name ffprobe reports for what an encoder writes.
std::string CodecOf(const std::string& encoder) {
    static const std::map<std::string, std::string> names = {
        {"libx264", "h264"},    {"libxvid", "mpeg4"}, {"libtheora", "theora"},
        {"libvpx", "vp8"},      {"flv", "flv1"},      {"libmp3lame", "mp3"},
        {"libvorbis", "vorbis"}};
    auto it = names.find(encoder);
    // An encoder outside the table is taken to be named like its codec, as with mpeg4, wmv2 and
    // aac.
    return it == names.end() ? encoder : it->second;
}

// The demuxer ffprobe names for each output type.
std::string ContainerOf(const std::string& key) {
    static const std::map<std::string, std::string> names = {
        {".mp4", "mp4"}, {".m4v", "mp4"}, {".mov", "mov"},    {".psp", "mp4"},  {".ipod", "mp4"},
        {".3gp", "3gp"}, {".3g2", "3g2"}, {".m4a", "m4a"},    {".avi", "avi"},  {".mkv", "matroska"},
        {".mka", "matroska"}, {".webm", "webm"}, {".wmv", "asf"}, {".asf", "asf"}, {".wma", "asf"},
        {".mpg", "mpeg"}, {".dvd", "mpeg"}, {".vcd", "mpeg"}, {".ts", "mpegts"}, {".flv", "flv"},
        {".swf", "swf"}, {".ogg", "ogg"}, {".dv", "dv"},      {".aac", "aac"},  {".ac3", "ac3"},
        {".aiff", "aiff"}, {".au", "au"}, {".flac", "flac"},  {".mp3", "mp3"},  {".wav", "wav"}};
    auto it = names.find(key);
    // No demuxer is called "?", so an output type without an entry fails the container check
    // instead of slipping through.
    return it == names.end() ? "?" : it->second;
}

// The lavfi inputs never end by themselves, so -t 1 bounds the clip. It has to stay longer than
// the half second that Build asks for.
std::string Source() {
    return testsupport::MakeMedia("shipped_catalogue_source.mkv",
                                  "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                                  "sine=frequency=440:sample_rate=48000 -t 1 -pix_fmt yuv420p -ac 2 "
                                  "-c:v libx264 -preset ultrafast -c:a aac");
}

// The command options together with what ffprobe should then report. Build fills both from the
// same variables, so an override for an output type changes the request and the expectation alike.
struct Expected {
    std::string options;
    std::string videoCodec, audioCodec;
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
};

// The option pieces the builder writes for this choice with the profile's
// defaults and a norm of the profile's own.
Expected Build(const Choice& c) {
    const TFormat& f = c.profile;
    const bool video = !IsAudioOnly(f);
    std::string venc = video ? VideoEncoderFor(c.videoName) : "";
    std::string aenc = AudioEncoderFor(c.audioName);
    int width = f.Width, height = f.Height;
    // More than two channels are cut to two, so a profile with 6 is tested as stereo.
    std::string channels = std::to_string(f.Channels > 2 ? 2 : f.Channels);
    std::string sampleRate = std::to_string(f.SampleRate);
    std::string frameRate = video ? ShortestDecimal(f.FrameRate) : "";
    std::string pieces;
    auto add = [&](const std::string& piece) { pieces += " " + piece; };

    if (video) add("-b:v " + std::to_string(f.VideoBitrate / 1000) + "k");
    // Rates from 64000 to 192000, both included, are used as they are: 192000 gives 192k, while
    // 320000 falls back to 128k.
    add(f.AudioBitrate >= 64000 && f.AudioBitrate <= 192000 ? "-b:a " + std::to_string(f.AudioBitrate / 1000) + "k"
                                                            : "-b:a 128k");
    const std::string& key = c.key;
    const bool divx = c.videoName == "DIVX" || c.videoName == "divx";
    if (key == ".flv" || key == ".swf") {
        // Only these three rates are kept; 48000, for instance, is requested and expected as
        // 44100.
        if (sampleRate != "11025" && sampleRate != "22050" && sampleRate != "44100") sampleRate = "44100";
    } else if (key == ".ogg") {
        aenc = "libvorbis", venc = "libtheora";
    } else if (key == ".psp") {
        add("-f psp");
        // Everything here is fixed, so the profile's own size, rates and encoders do not count for
        // this type.
        venc = "mpeg4", aenc = "aac", width = 320, height = 240, sampleRate = "24000", frameRate = "15000/1001";
    } else if (key == ".ipod") {
        venc = "mpeg4", aenc = "aac", width = 320, height = 240;
    } else if (key == ".mp4" || key == ".m4v") {
        aenc = "aac";
        // An empty encoder becomes libx264, except for DIVX, which gets its encoder in the step
        // near the end.
        if (key == ".mp4" && venc.empty() && !divx) venc = "libx264";
    } else if (key == ".mov") {
        if (c.audioIsFirstEntry) aenc = "aac";
    } else if (key == ".webm") {
        add("-f webm");
        venc = "libvpx", aenc = "libvorbis";
    } else if (key == ".wmv") {
        venc = "wmv2", aenc = "wmav2";
    } else if (key == ".mkv") {
        venc = "libx264";
    } else if (key == ".wma") {
        add("-vn");
        aenc = "wmav2";
    } else if (key == ".3gp" || key == ".3g2") {
        channels = "1", sampleRate = "8000";
        // This second -b:a follows the general one above, and ffmpeg uses the last value given.
        add("-b:a 12.2k");
    } else if (key == ".dv") {
        // An empty rate leaves out -r further down.
        frameRate.clear();
    } else if (key == ".vcd" || key == ".dvd") {
        frameRate.clear();
        std::string target = key == ".vcd" ? "vcd" : "dvd";
        if (target == "dvd" && aenc == "mp2") aenc = "aac";
        // Norm 1 is PAL and a higher value NTSC; below 1 the profile's size and the bare target
        // stay. A .dvd with Norm 1 becomes 720x576 with "-target pal-dvd", a .vcd with Norm 2
        // 352x240 with "-target ntsc-vcd".
        const bool pal = f.Norm == 1;
        if (f.Norm >= 1) {
            width = target == "vcd" ? 352 : 720;
            height = target == "vcd" ? (pal ? 288 : 240) : (pal ? 576 : 480);
            target = (pal ? "pal-" : "ntsc-") + target;
        }
        // A target presets codecs and rates of its own, so it is added before the explicit -ac,
        // -ar and codec options, which then win.
        add("-target " + target);
    }
    if (!channels.empty()) add("-ac " + channels);
    add("-ar " + sampleRate);
    if (!frameRate.empty()) add("-r " + frameRate);
    if (!aenc.empty()) add("-c:a " + aenc);
    if (aenc == "aac") add("-astrict experimental");
    // DIVX overrides whatever encoder a branch above chose: in .mkv it is written as mpeg4, not
    // libx264. Setting venc as well keeps the expected codec in step.
    if (divx) {
        add("-c:v mpeg4 -tag:v DIVX -vstrict unofficial");
        venc = "mpeg4";
    } else if (!venc.empty()) {
        add("-c:v " + venc);
    }
    // A branch may have set a video encoder for an audio profile too; -vn still drops the picture,
    // and videoCodec below stays empty.
    if (!video) add("-vn");
    if (video) add("-vf \"scale=" + std::to_string(width) + ":" + std::to_string(height) + "\"");
    add("-t 0.5");

    Expected e;
    e.options = pieces;
    e.videoCodec = video ? CodecOf(venc) : "";
    e.audioCodec = CodecOf(aenc);
    e.width = width, e.height = height;
    e.sampleRate = std::stoi(sampleRate);
    e.channels = std::stoi(channels);
    return e;
}

class ShippedChoiceConverts : public ::testing::TestWithParam<Choice> {};

TEST_P(ShippedChoiceConverts, WritesAPlayableFileWithTheChosenCodecs) {
    const Choice& c = GetParam();
    // The case name lacks the profile, so a failure prints it from here.
    SCOPED_TRACE(c.profile.Name);
    Expected e = Build(c);
    // TestName ignores the index, so 0 will do. The name gives each case a folder of its own.
    std::string dir = testsupport::FreshDir("shipped_catalogue/" + TestName({c, 0}));
    std::string out = (fs::path(dir) / ("clip" + OutputSuffix(c.key))).string();
    // The options stand after the input and so apply to the output. Joining stderr to stdout puts
    // ffmpeg's errors into the log shown on failure.
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i " + testsupport::ShellQuote(Source()) +
                          e.options + " " + testsupport::ShellQuote(out) + " 2>&1";
    std::string log;
    ASSERT_EQ(testsupport::RunCommand(command, &log), 0) << command << "\n" << log;

    auto probe = testsupport::Probe(out);
    ASSERT_TRUE(probe) << out;
    // ffprobe may report several names, such as "mov,mp4,m4a". Commas on both sides make the
    // search match a whole name, so "mpeg" is not found in "mpegts".
    EXPECT_NE(("," + probe->formatName + ",").find("," + ContainerOf(c.key) + ","), std::string::npos)
        << probe->formatName;
    const testsupport::ProbeStream* audio = probe->First("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codecName, e.audioCodec);
    EXPECT_EQ(audio->sampleRate, e.sampleRate);
    EXPECT_EQ(audio->channels, e.channels);
    const testsupport::ProbeStream* video = probe->First("video");
    if (e.videoCodec.empty()) {
        EXPECT_EQ(video, nullptr) << "an audio profile writes no picture";
    } else {
        ASSERT_TRUE(video);
        EXPECT_EQ(video->codecName, e.videoCodec);
        EXPECT_EQ(video->width, e.width);
        EXPECT_EQ(video->height, e.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedChoiceConverts, ::testing::ValuesIn(Choices()), TestName);

// The encoder names of the catalogue exist in the FFmpeg build on this machine.
TEST(ShippedCatalogueEncoders, ExistInThisFfmpegBuild) {
    std::string listing;
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -hide_banner -encoders 2>/dev/null", &listing), 0);
    CatalogueResult catalogue = LoadCatalogue(CataloguePath());
    ASSERT_TRUE(catalogue.ok) << catalogue.error;
    ASSERT_FALSE(Choices().empty());
    // Spaces around the name demand a whole word in the listing; otherwise "aac" would also be
    // satisfied by a longer name that contains it.
    for (const TFormat& f : catalogue.formats) {
        for (const auto& name : SplitValueList(f.VideoEnclist))
            EXPECT_NE(listing.find(" " + VideoEncoderFor(name) + " "), std::string::npos) << f.Name << ": " << name;
        for (const auto& name : SplitValueList(f.AudioEnclist))
            EXPECT_NE(listing.find(" " + AudioEncoderFor(name) + " "), std::string::npos) << f.Name << ": " << name;
    }
}

}  // namespace
