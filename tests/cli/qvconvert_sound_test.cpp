// qvconvert with sound: songs into every sound format with their tags and
// covers, sound passed through, several tracks, surround and its down-mix,
// checked with ffprobe and the ffmpeg tool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "tests/support/testmedia.h"

using testsupport::MakeMedia;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

struct CliRun {
    int status;
    std::string out;  // standard output and error
};

// The arguments go through a shell as one text, so callers have to quote their paths. Both output
// streams are joined, so a message is found whichever one it was printed to.
CliRun Qvconvert(const std::string& args) {
    CliRun r;
    r.status = RunCommand(ShellQuote(std::string(QV_BIN_DIR) + "/qvconvert") + " " + args + " 2>&1",
                          &r.out);
    return r;
}

// The first profile of an output type with this audio encoder (any when
// empty), with pictures or without.
int ProfileOf(const std::string& extension, const std::string& audioEncoder, bool pictures) {
    // The position in the catalogue is the number the tests hand to -p, so it is read from the
    // format.dat that lies beside the tested program.
    auto catalogue = LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat");
    for (size_t i = 0; i < catalogue.formats.size(); ++i) {
        // A width of 0 marks a profile without pictures. The encoder is needed where one extension
        // has several profiles: ".m4a" is asked for with AAC and with ALAC. The first match wins,
        // and -1 means none, which the tests stop on.
        const TFormat& f = catalogue.formats[i];
        if (f.Extension == extension && (f.Width != 0) == pictures &&
            (audioEncoder.empty() || f.AudioEncoder == audioEncoder))
            return static_cast<int>(i);
    }
    return -1;
}

// Gives an empty path when the folder holds no file or more than one, so a leftover temporary is
// not passed over by picking one of the names.
std::string OnlyOutput(const std::string& dir) {
    auto names = testsupport::FileNames(dir);
    return names.size() == 1 ? dir + "/" + names[0] : std::string();
}

std::map<std::string, std::string> FileTags(const std::string& path) {
    std::string out;
    RunCommand("ffprobe -v error -show_entries format_tags -of default=nw=1 " + ShellQuote(path),
               &out);
    std::map<std::string, std::string> tags;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Takes the first equals sign, so a value may contain more of them. For "TAG:TITLE=Song"
        // it is at 9, and the key is the 5 characters from position 4.
        const size_t eq = line.find('=');
        if (line.rfind("TAG:", 0) != 0 || eq == std::string::npos) continue;
        std::string key = line.substr(4, eq - 4);
        // Containers differ in the case of their keys, so keys are lowered for one lookup to fit
        // all formats. The cast is needed because tolower is undefined for negative values.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        tags[key] = line.substr(eq + 1);
    }
    return tags;
}

// The hash of each packet of stream `spec` as the tool copies it out.
std::vector<std::string> PacketHashes(const std::string& path, const std::string& spec) {
    // With -c copy nothing is decoded, so equal hashes mean that the compressed packets themselves
    // are the same. Header lines are dropped and the sixth field, the hash, is kept; times are not
    // compared.
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:" + spec +
                   " -c copy -f framemd5 - | grep -v '^#' | awk -F', *' '{print $6}'",
               &out);
    std::vector<std::string> hashes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) hashes.push_back(line);
    return hashes;
}

// The RMS level (of full scale 1) of one channel of the first sound stream.
double ChannelLevel(const std::string& path, int channel) {
    // The backslash keeps the shell from reading the bar in the pan filter as a pipe. The output
    // is raw 16-bit little-endian samples of the one chosen channel.
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                   " -map 0:a:0 -af pan=mono\\|c0=c" + std::to_string(channel) +
                   " -f s16le - 2>/dev/null",
               &out);
    const size_t count = out.size() / 2;
    // Avoids a division by zero. A file that gives no sound therefore reads as silent and fails
    // the checks that want a tone.
    if (count == 0) return 0;
    std::vector<int16_t> samples(count);
    // Copies the bytes rather than casting the pointer, as text has no alignment for int16_t. The
    // bytes are used in the order they come, which suits a little-endian machine.
    std::memcpy(samples.data(), out.data(), count * 2);
    double sum = 0;
    // Summed as double: a full-scale square is 2^30, so two of them would already overflow an int.
    for (int16_t s : samples) sum += double(s) * s;
    return std::sqrt(sum / double(count)) / 32768.0;
}

// Output options for ffmpeg, with a leading space so that they can be put after the codec options.
const char* kTags =
    " -metadata title=Song -metadata artist=Band -metadata album=Record -metadata track=4"
    " -metadata date=1999 -metadata comment=Live";

TEST(QvconvertSound, SongsKeepTheirTagsAndCoverInEverySoundFormat) {
    // Must follow the tone's own -i, as the picture is input 1. One frame marked attached_pic is a
    // cover and not a moving video stream.
    const std::string cover =
        " -f lavfi -i testsrc=s=64x64:d=1 -map 0 -map 1 -frames:v 1 -c:v mjpeg"
        " -disposition:v attached_pic";
    // The two sources store tags and cover in different ways, Vorbis comments in FLAC and ID3v2 in
    // MP3, so both ways of reading them are used.
    const std::vector<std::string> songs = {
        MakeMedia("qv_song.flac",
                  std::string("-f lavfi -i sine=f=440:d=2") + cover + " -c:a flac" + kTags),
        MakeMedia("qv_song.mp3", std::string("-f lavfi -i sine=f=440:d=2") + cover +
                                     " -c:a libmp3lame -id3v2_version 3" + kTags),
    };
    // The encoder is the catalogue's name and picks the profile; the codec is the name ffprobe
    // reports. WAV is the one case expected to come out without the cover.
    struct Case {
        const char* ext;
        const char* encoder;
        const char* codec;
        bool cover;
    } cases[] = {
        {".mp3", "MP3", "mp3", true},
        {".m4a", "AAC", "aac", true},
        {".flac", "FLAC", "flac", true},
        {".m4a", "ALAC", "alac", true},
        {".wav", "PCM_S16LE", "pcm_s16le", false},
    };
    for (const auto& song : songs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(song + " -> " + c.encoder);
            const int profile = ProfileOf(c.ext, c.encoder, false);
            ASSERT_GE(profile, 0);
            // Both songs use the same folder name for a given encoder, so it has to start empty or
            // OnlyOutput would find two files.
            const std::string dir = testsupport::FreshDir(std::string("qv_song_") + c.encoder);
            CliRun r = Qvconvert("-p " + std::to_string(profile) + " --out " + ShellQuote(dir) +
                                 " " + ShellQuote(song));
            ASSERT_EQ(r.status, 0) << r.out;
            const std::string out = OnlyOutput(dir);
            auto probe = testsupport::Probe(out);
            // Has to stop the test on failure, as the lines below look into the probe result.
            ASSERT_TRUE(probe);
            ASSERT_EQ(probe->Count("audio"), 1);
            EXPECT_EQ(probe->First("audio")->codecName, c.codec);
            // Lossy encoders work in whole frames and pad the ends, so the length may differ a
            // little from 2 s.
            EXPECT_NEAR(probe->duration, 2.0, 0.15);
            // Three percent allows about 427 to 453 Hz, enough to show that the tone itself came
            // through.
            EXPECT_NEAR(testsupport::ToneFrequency(out), 440, 440 * 0.03);
            auto tags = FileTags(out);
            // A missing tag is created empty by the lookup, so it fails the comparison instead of
            // throwing.
            EXPECT_EQ(tags["title"], "Song");
            EXPECT_EQ(tags["artist"], "Band");
            EXPECT_EQ(tags["comment"], "Live");
            // Compares the year alone, so a format that stores a longer date still passes.
            EXPECT_EQ(tags["date"].substr(0, 4), "1999");
            if (std::string(c.ext) != ".wav") {  // RIFF INFO holds these as other keys
                EXPECT_EQ(tags["album"], "Record");
                EXPECT_EQ(tags["track"], "4");
            }
            // ffprobe counts an attached cover as a video stream. The equal packet hashes then
            // show that the picture was copied and not compressed again.
            EXPECT_EQ(probe->Count("video"), c.cover ? 1 : 0);
            if (c.cover) EXPECT_EQ(PacketHashes(out, "v:0"), PacketHashes(song, "v:0"));
        }
    }
}

TEST(QvconvertSound, ASongWithAVideoProfileAsksForAnAudioProfile) {
    const std::string song =
        MakeMedia("qv_song_plain.mp3", "-f lavfi -i sine=f=440:d=1 -c:a libmp3lame");
    const int video = ProfileOf(".mp4", "", true);
    const int mp3 = ProfileOf(".mp3", "MP3", false);
    ASSERT_GE(video, 0);
    ASSERT_GE(mp3, 0);
    const std::string dir = testsupport::FreshDir("qv_song_video");
    CliRun refused = Qvconvert("-p " + std::to_string(video) + " --out " + ShellQuote(dir) + " " +
                               ShellQuote(song));
    // The refusal needs three things: exit status 1, the message that tells the user what to
    // choose, and no file left in the folder.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("has sound only: choose an audio profile"), std::string::npos)
        << refused.out;
    EXPECT_TRUE(testsupport::FileNames(dir).empty());
    // The same song and folder with a sound profile must work, which shows that the refusal came
    // from the choice of profile and not from the song.
    CliRun done = Qvconvert("-p " + std::to_string(mp3) + " --out " + ShellQuote(dir) + " " +
                            ShellQuote(song));
    EXPECT_EQ(done.status, 0) << done.out;
    EXPECT_EQ(testsupport::FileNames(dir).size(), 1u);
}

TEST(QvconvertSound, SongsMergeIntoOneSoundFile) {
    // The two songs differ in format, pitch and length, so a merge that drops one, swaps them or
    // joins them without decoding can be noticed.
    const std::string a = MakeMedia("qv_merge_a.flac", "-f lavfi -i sine=f=440:d=2 -c:a flac");
    const std::string b =
        MakeMedia("qv_merge_b.mp3", "-f lavfi -i sine=f=700:d=1.5 -c:a libmp3lame");
    const int mp3 = ProfileOf(".mp3", "MP3", false);
    ASSERT_GE(mp3, 0);
    const std::string dir = testsupport::FreshDir("qv_song_merge");
    CliRun r = Qvconvert("-p " + std::to_string(mp3) + " --merge --out " + ShellQuote(dir) + " " +
                         ShellQuote(a) + " " + ShellQuote(b));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string out = OnlyOutput(dir);
    auto probe = testsupport::Probe(out);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->Count("video"), 0);
    // 2 s and 1.5 s make 3.5 s, with a margin for the padding of the MP3 frames.
    EXPECT_NEAR(probe->duration, 3.5, 0.2);
    // The first window covers 0.2 to 1.7 s and the second 2.3 to 3.3 s. Both keep clear of the
    // seam at 2 s, so each hears a single tone and the order of the songs is proved.
    EXPECT_NEAR(testsupport::ToneFrequency(out, 0.2, 1.5), 440, 440 * 0.03);
    EXPECT_NEAR(testsupport::ToneFrequency(out, 2.3, 1.0), 700, 700 * 0.03);
}

// TracksClip: English AAC stereo, German AC-3 5.1, French AAC mono.
TEST(QvconvertSound, PassthroughKeepsTheSourcesPacketsWhereTheContainerTakesThem) {
    const std::string clip = testsupport::TracksClip();
    // The number of codecs is also the number of sound tracks expected. A "?" means that the sound
    // has to be encoded, with a choice of codecs accepted.
    struct Case {
        const char* ext;
        const char* tracks;
        std::vector<std::string> codecs;
    } cases[] = {
        {".mkv", "ger,eng", {"ac3", "aac"}},
        {".mp4", "ger", {"ac3"}},
        {".webm", "ger", {"?"}},  // WebM takes no AC-3: the profile's encoder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        const int profile = ProfileOf(c.ext, "", true);
        ASSERT_GE(profile, 0);
        const std::string dir = testsupport::FreshDir(std::string("qv_copy") + c.ext);
        // The pictures are still converted, at a small size to save time; --aencoder copy concerns
        // the sound.
        CliRun r =
            Qvconvert("-p " + std::to_string(profile) + " --size 160x120 --aencoder copy --audio " +
                      c.tracks + " --out " + ShellQuote(dir) + " " + ShellQuote(clip));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string out = OnlyOutput(dir);
        auto probe = testsupport::Probe(out);
        ASSERT_TRUE(probe);
        std::vector<const testsupport::ProbeStream*> audio;
        for (const auto& s : probe->streams)
            if (s.codecType == "audio") audio.push_back(&s);
        ASSERT_EQ(audio.size(), c.codecs.size());
        // The profile may encode to either of the two codecs that WebM takes, so the test accepts
        // both and skips the packet comparison, which could not hold for encoded sound.
        if (c.codecs[0] == "?") {
            EXPECT_TRUE(audio[0]->codecName == "opus" || audio[0]->codecName == "vorbis")
                << audio[0]->codecName;
            continue;
        }
        // In both remaining cases German is asked for first, so it must be output track 0 although
        // it is the second in the clip.
        EXPECT_EQ(audio[0]->codecName, "ac3");
        EXPECT_EQ(audio[0]->channels, 6);
        EXPECT_EQ(audio[0]->language, "ger");
        const auto copied = PacketHashes(out, "a:0");
        // Two empty lists would be equal, so a minimum number of packets is asked for before they
        // are compared.
        EXPECT_GT(copied.size(), 80u);
        EXPECT_EQ(copied, PacketHashes(clip, "a:1"));
        // Holds for the Matroska case, where "ger,eng" reverses the clip's order: output track 1
        // must be the clip's track 0.
        if (audio.size() > 1) {
            EXPECT_EQ(audio[1]->codecName, "aac");
            EXPECT_EQ(audio[1]->language, "eng");
            EXPECT_EQ(PacketHashes(out, "a:1"), PacketHashes(clip, "a:0"));
        }
    }
}

TEST(QvconvertSound, EveryTrackKeepsItsLanguage) {
    const std::string clip = testsupport::TracksClip();
    const int mkv = ProfileOf(".mkv", "", true);
    ASSERT_GE(mkv, 0);
    const std::string dir = testsupport::FreshDir("qv_all_tracks");
    CliRun r = Qvconvert("-p " + std::to_string(mkv) + " --size 160x120 --audio all --out " +
                         ShellQuote(dir) + " " + ShellQuote(clip));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string output = OnlyOutput(dir);
    auto probe = testsupport::Probe(output);
    ASSERT_TRUE(probe);
    std::vector<std::string> languages, titles;
    for (const auto& s : probe->streams)
        if (s.codecType == "audio") languages.push_back(s.language), titles.push_back(s.title);
    // With "all" the tracks keep the clip's order, unlike the test above, where the order asked
    // for counts.
    EXPECT_EQ(languages, (std::vector<std::string>{"eng", "ger", "fre"}));
    EXPECT_EQ(titles[2], "Commentary");
    // Each track carries its own sound.
    for (int k = 0; k < 3; ++k) {
        // Each track is copied to a file of its own so that its tone can be measured, as labels
        // alone would not reveal swapped sound. -y replaces the file of the round before. The
        // output's path was taken earlier, since OnlyOutput would now find two files.
        std::string out;
        RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(output) + " -map 0:a:" +
                       std::to_string(k) + " -c copy -y " + ShellQuote(dir + "/track.mka"),
                   &out);
        EXPECT_NEAR(testsupport::ToneFrequency(dir + "/track.mka"), testsupport::kTrackTones[k],
                    testsupport::kTrackTones[k] * 0.03);
    }
}

// 7.1 where the codec holds it (AAC), 5.1 when asked for.
TEST(QvconvertSound, SevenOneStaysSevenOneInAac) {
    // The one tone is put into all eight channels, and FLAC is used because it can hold 7.1. The
    // backslashes keep the shell from taking the bars for pipes.
    const std::string clip =
        MakeMedia("qv_seven_one.mkv",
                  "-f lavfi -i testsrc=s=160x120:r=25:d=2 -f lavfi -i sine=f=500:d=2 -af "
                  "pan=7.1\\|FL=c0\\|FR=c0\\|FC=c0\\|LFE=c0\\|BL=c0\\|BR=c0\\|SL=c0\\|SR=c0 "
                  "-pix_fmt yuv420p -c:v mpeg4 -c:a flac -shortest");
    const int mp4 = ProfileOf(".mp4", "", true);
    ASSERT_GE(mp4, 0);
    // "8" and "same" must agree for a 7.1 source, while "6" checks that the option can still
    // reduce the channels.
    struct Case {
        const char* channels;
        int expected;
    } cases[] = {{"8", 8}, {"same", 8}, {"6", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        const std::string dir = testsupport::FreshDir(std::string("qv_seven_one_") + c.channels);
        CliRun r = Qvconvert("-p " + std::to_string(mp4) + " --size 160x120 --channels " +
                             c.channels + " --out " + ShellQuote(dir) + " " + ShellQuote(clip));
        ASSERT_EQ(r.status, 0) << r.out;
        auto probe = testsupport::Probe(OnlyOutput(dir));
        ASSERT_TRUE(probe);
        ASSERT_EQ(probe->Count("audio"), 1);
        EXPECT_EQ(probe->First("audio")->channels, c.expected);
    }
}

// Beside a 5.1 track a stereo or mono one keeps its own channels.
TEST(QvconvertSound, EachTrackKeepsItsOwnChannels) {
    const std::string clip = testsupport::TracksClip();
    const int mkv = ProfileOf(".mkv", "", true);
    ASSERT_GE(mkv, 0);
    const std::string dir = testsupport::FreshDir("qv_track_channels");
    // Asking for the 5.1 track first would show up a layout taken from the first track and applied
    // to the rest.
    CliRun r = Qvconvert("-p " + std::to_string(mkv) +
                         " --size 160x120 --channels same --audio ger,eng,fre --out " +
                         ShellQuote(dir) + " " + ShellQuote(clip));
    ASSERT_EQ(r.status, 0) << r.out;
    auto probe = testsupport::Probe(OnlyOutput(dir));
    ASSERT_TRUE(probe);
    std::vector<int> channels;
    for (const auto& s : probe->streams)
        if (s.codecType == "audio") channels.push_back(s.channels);
    // Follows the order asked for: German 5.1, English stereo, French mono.
    EXPECT_EQ(channels, (std::vector<int>{6, 2, 1}));
}

// With the tone in the centre alone, a down-mix that dropped that channel would be silent, and a
// surround output with its channels mixed up would sound in the wrong place.
TEST(QvconvertSound, SurroundStaysSurroundAndTheDownMixKeepsTheCentre) {
    // Pictures and a 5.1 AC-3 whose only sound is a tone in the centre channel.
    const std::string clip = MakeMedia(
        "qv_centre.mkv",
        "-f lavfi -i testsrc=s=160x120:r=25:d=2 -f lavfi -i sine=f=1000:d=2 -af pan=5.1\\|FC=c0 "
        "-pix_fmt yuv420p -c:v mpeg4 -c:a ac3 -b:a 384k -shortest");
    const int mp4 = ProfileOf(".mp4", "", true);
    ASSERT_GE(mp4, 0);
    // The source has six channels, so "6" and "same" must leave them, and "2" brings in the
    // down-mix.
    struct Case {
        const char* channels;
        int expected;
    } cases[] = {{"6", 6}, {"same", 6}, {"2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        const std::string dir = testsupport::FreshDir(std::string("qv_surround_") + c.channels);
        CliRun r = Qvconvert("-p " + std::to_string(mp4) + " --size 160x120 --channels " +
                             c.channels + " --out " + ShellQuote(dir) + " " + ShellQuote(clip));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string out = OnlyOutput(dir);
        auto probe = testsupport::Probe(out);
        ASSERT_TRUE(probe);
        ASSERT_EQ(probe->Count("audio"), 1);
        EXPECT_EQ(probe->First("audio")->codecName, "aac");
        EXPECT_EQ(probe->First("audio")->channels, c.expected);
        // At -3 dB the level is about 0.088 x 0.71 = 0.062, so 0.04 leaves room for encoding
        // losses, while a lost centre would give about 0.
        if (c.expected == 2) {
            // The tone (sine's 1/8 of full scale, RMS 0.088) at -3 dB in each side.
            for (int side : {0, 1}) EXPECT_GT(ChannelLevel(out, side), 0.04) << side;
        } else {
            // Channels of a 5.1 stream come in the order FL, FR, FC, so the centre is index 2. Its
            // tone should stay near 0.088, well above the limit, and the limit for the left
            // channel allows for a little coding noise.
            EXPECT_GT(ChannelLevel(out, 2), 0.06);  // FC
            EXPECT_LT(ChannelLevel(out, 0), 0.01);  // FL stays silent
        }
    }
}

}  // namespace
