// Merging clips of any shape into one file: every part looks as its item's
// own conversion with the same output settings looks, and the file lasts
// the sum of the parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "conversion/batchqueue.h"
#include "sources/fileimport.h"
#include "sources/tracks.h"
#include "tests/conversion/runtasks.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::ShellQuote;

namespace {

// These also place the compared pictures: at 25 pictures a second the second part starts at
// picture 25 of the merged file, so its middle is picture 25 + 12 = 37.
constexpr int kWidth = 320, kHeight = 180, kRate = 25;

// Every import here gets this profile, so the merge and the single conversions share one set of
// output settings, and clips of another shape must be fitted into 320 x 180.
TFormat Mp4Profile() {
    TFormat f;
    f.Name = "MP4";
    f.Extension = ".mp4";
    f.Width = kWidth;
    f.Height = kHeight;
    f.VideoBitrate = 1500000;
    f.FrameRate = kRate;
    f.SampleRate = 44100;
    f.AudioBitrate = 128000;
    f.Channels = 2;
    f.AudioEncoder = "AAC";
    f.VideoEncoder = "H264";
    return f;
}

// One second of testsrc: `video` picks size, rate and pixel format, `audio`
// the sound ("" for none).
std::string Clip(const std::string& name, const std::string& video, const std::string& pixelFormat,
                 const std::string& audio) {
    // `video` is joined with a colon, so its size and rate are read as further options of the
    // testsrc source.
    std::string args = "-f lavfi -i testsrc=duration=1:" + video;
    // The sound is a second input. `audio` stands after it and so applies to the output, as "-ac
    // 6" does.
    if (!audio.empty()) args += " -f lavfi -i sine=duration=1:sample_rate=48000 " + audio;
    args += " -pix_fmt " + pixelFormat + " -c:v libx264";
    if (!audio.empty()) args += " -c:a aac";
    return testsupport::MakeMedia("merge_" + name + ".mp4", args);
}

struct Source {
    // It ends up in test and folder names, so it must keep to letters, digits and underscores.
    const char* name;
    // The clip is made when a test calls this, not when the constants below are set up.
    std::function<std::string()> make;
};

const Source kLandscape{
    "landscape", [] { return Clip("landscape", "size=320x180:rate=25", "yuv420p", "-ac 2"); }};
// Odd sizes need yuv444p: libx264 refuses them with yuv420p, whose chroma is halved both ways.
const Source kOdd{"odd", [] { return Clip("odd", "size=241x135:rate=25", "yuv444p", "-ac 2"); }};
const Source kPortrait{"portrait",
                       [] { return Clip("portrait", "size=180x320:rate=25", "yuv420p", "-ac 2"); }};
const Source kFourThree{
    "four_three", [] { return Clip("four_three", "size=160x120:rate=25", "yuv444p", "-ac 1"); }};
const Source kSurround{"surround",
                       [] { return Clip("surround", "size=320x180:rate=30", "yuv420p", "-ac 6"); }};
const Source kFilm{"film",
                   [] { return Clip("film", "size=320x180:rate=24000/1001", "yuv420p", "-ac 2"); }};
const Source kSilent{"silent",
                     [] { return Clip("silent", "size=200x150:rate=25", "yuv420p", ""); }};
const Source kPhone{"phone", [] { return testsupport::MakeTurnedClip(160, 90, 90, false); }};

// A failed import is only recorded here and still returns null, so callers assert the pointer
// before using it.
std::unique_ptr<TDVDItem> Import(const std::string& path, int position) {
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, path, Mp4Profile(), 0, position);
    EXPECT_TRUE(item) << path;
    return item;
}

// Queues the checked items of `list` into `dir` and converts them.
std::string Convert(TJobList& list, const std::string& dir, bool merge) {
    // Returns an empty text on success. Messages from queueing come back before any task runs;
    // otherwise the result is that of running the tasks held by this same encoder.
    TBatchValues batch;
    batch.OutputFolder = dir;
    batch.MergeEnabled = merge;
    batch.Processors = 1;
    media::TFFEncoder encoder;
    const TQueueResult queued = QueueCheckedItems(encoder, list, batch);
    std::string messages;
    for (const auto& m : queued.Messages) messages += m + "\n";
    if (!messages.empty()) return messages;
    return convtest::RunQueuedTasks(encoder);
}

// Gives an empty path for no file and for several, so a merge that leaves its parts beside the
// result fails too.
std::string OnlyFile(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());
    return files.size() == 1 ? files[0] : std::string();
}

class MergedParts : public ::testing::TestWithParam<std::pair<Source, Source>> {};

TEST_P(MergedParts, LookAsTheirOwnConversions) {
    const auto& [first, second] = GetParam();
    const std::string name = std::string(first.name) + "_then_" + second.name;
    TJobList list;
    list.push_back(Import(first.make(), 1));
    list.push_back(Import(second.make(), 2));
    ASSERT_TRUE(list[0] && list[1]);

    const std::string mergedDir = testsupport::FreshDir("merge/" + name);
    ASSERT_EQ(Convert(list, mergedDir, true), "");
    const std::string merged = OnlyFile(mergedDir);
    ASSERT_FALSE(merged.empty());
    auto probe = testsupport::Probe(merged);
    ASSERT_TRUE(probe && probe->First("video") && probe->First("audio"));
    EXPECT_NEAR(probe->duration, 2.0, 0.15) << "the parts' spans add up";
    EXPECT_EQ(probe->First("video")->width, kWidth);
    EXPECT_EQ(probe->First("video")->height, kHeight);
    const auto mergedPictures = testsupport::ToolPictures(merged, kWidth, kHeight);
    ASSERT_GE(mergedPictures.size(), 2u * kRate - 2);

    // Each item on its own, with the same settings.
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part == 0 ? first.name : second.name);
        for (int i = 0; i < 2; ++i) list[i]->Checked = i == part;
        const std::string ownDir =
            testsupport::FreshDir("merge/" + name + "_own" + std::to_string(part));
        ASSERT_EQ(Convert(list, ownDir, false), "");
        const auto own = testsupport::ToolPictures(OnlyFile(ownDir), kWidth, kHeight);
        ASSERT_GE(own.size(), static_cast<size_t>(kRate) - 1);
        // A picture from the middle of the part, against its neighbours in
        // the own conversion too, since the rates may place it a frame apart.
        const size_t at = kRate / 2;
        double best = 1e9;
        for (size_t k = at - 1; k <= at + 1; ++k)
            best = std::min(best,
                            testsupport::MeanDifference(mergedPictures[part * kRate + at], own[k]));
        EXPECT_LT(best, 4.0);
    }
}

const std::pair<Source, Source> kPairs[] = {
    {kLandscape, kOdd},       {kLandscape, kPortrait}, {kPortrait, kLandscape},
    {kLandscape, kFourThree}, {kFourThree, kSurround}, {kSurround, kFilm},
    {kLandscape, kSilent},    {kSilent, kLandscape},   {kLandscape, kPhone},
};

// The test framework needs unique names without blanks or punctuation, so a new pair must not
// repeat an old one.
std::string PairName(const ::testing::TestParamInfo<std::pair<Source, Source>>& info) {
    return std::string(info.param.first.name) + "_then_" + info.param.second.name;
}

INSTANTIATE_TEST_SUITE_P(Mismatched, MergedParts, ::testing::ValuesIn(kPairs), PairName);

}  // namespace

namespace {

// The same clip goes in twice and differs only in the chosen track, so the tone heard in each half
// tells which track was used.
TEST(MergedTracks, EachPartKeepsItsChosenAudioTrack) {
    TJobList list;
    const char* choices[] = {"eng", "fre"};
    for (const char* language : choices) {
        list.push_back(Import(testsupport::TracksClip(), int(list.size()) + 1));
        ASSERT_TRUE(list.back());
        std::string error;
        ASSERT_TRUE(ChooseAudioTrack(*list.back(), language, error)) << error;
        list.back()->Checked = true;
    }
    const std::string dir = testsupport::FreshDir("merge_tracks");
    ASSERT_EQ(Convert(list, dir, true), "");
    const std::string out = OnlyFile(dir);
    ASSERT_FALSE(out.empty());
    auto probe = testsupport::Probe(out);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 6, 0.2);
    // Each part lasts 3 s. The tone is measured from 0.3 s and from 3.3 s over 2.4 s, which stays
    // clear of the join at 3 s.
    const double first = testsupport::ToneFrequency(out, 0.3, 2.4);
    const double second = testsupport::ToneFrequency(out, 3.3, 2.4);
    EXPECT_NEAR(first, testsupport::kTrackTones[0], testsupport::kTrackTones[0] * 0.03);
    EXPECT_NEAR(second, testsupport::kTrackTones[2], testsupport::kTrackTones[2] * 0.03);
}

// A subtitled MKV joined with an MPEG-2 file and a MOV into an MP4, first
// or among the others: its text track is kept in the MP4's own text form,
// its cue where its part is, and the file holds all three parts.
TEST(MergedTracks, APartsSubtitlesAreKeptInTheJoinedFile) {
    const std::string mpeg2 =
        testsupport::MakeMedia("merge_part.mpg",
                               "-f lavfi -i testsrc=duration=1:size=320x180:rate=25 -f lavfi -i "
                               "sine=duration=1:sample_rate=48000 -ac 2 -c:v mpeg2video -c:a mp2");
    const std::string mov = testsupport::MakeMedia(
        "merge_part.mov",
        "-f lavfi -i testsrc=duration=1:size=320x180:rate=25 -f lavfi -i "
        "sine=duration=1:sample_rate=48000 -ac 2 -pix_fmt yuv420p -c:v libx264 "
        "-c:a aac");
    const std::string subtitled = testsupport::TracksClip();
    const struct {
        const char* name;
        std::vector<std::string> parts;
        double cue;  // the German cue at 0.8 s of its part
    } cases[] = {
        {"first", {subtitled, mpeg2, mov}, 0.8},
        {"second", {mpeg2, subtitled, mov}, 1.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TJobList list;
        for (const std::string& path : c.parts) {
            list.push_back(Import(path, int(list.size()) + 1));
            ASSERT_TRUE(list.back());
            list.back()->Checked = true;
        }
        const std::string dir = testsupport::FreshDir(std::string("merge_subtitled_") + c.name);
        ASSERT_EQ(Convert(list, dir, true), "");
        const std::string out = OnlyFile(dir);
        ASSERT_FALSE(out.empty());
        auto probe = testsupport::Probe(out);
        ASSERT_TRUE(probe);
        EXPECT_NEAR(probe->duration, 5, 0.3);
        // The forced German track goes with the German sound the import chose.
        ASSERT_EQ(probe->Count("subtitle"), 1);
        EXPECT_EQ(probe->First("subtitle")->codecName, "mov_text");
        const std::vector<double> cues = testsupport::PacketTimes(out, "s:0");
        ASSERT_EQ(cues.size(), 1u);
        EXPECT_NEAR(cues[0], c.cue, 0.08);
    }
}

}  // namespace

namespace {

// Two seconds of pictures, with a tone when `tone`.
std::string TwoSeconds(bool tone) {
    std::string args = "-f lavfi -i testsrc=duration=2:size=320x180:rate=25";
    if (tone) args += " -f lavfi -i sine=frequency=440:duration=2:sample_rate=48000 -ac 2";
    args += " -pix_fmt yuv420p -c:v libx264";
    if (tone) args += " -c:a aac";
    return testsupport::MakeMedia(tone ? "merge_tone2s.mp4" : "merge_mute2s.mp4", args);
}

// The root mean square of the first audio stream's samples (full scale 1)
// from `start` for `seconds`, as the ffmpeg tool decodes them to mono.
double SoundLevel(const std::string& path, double start, double seconds) {
    std::string out;
    testsupport::RunCommand("ffmpeg -nostdin -v error -ss " + std::to_string(start) + " -t " +
                                std::to_string(seconds) + " -i " + ShellQuote(path) +
                                " -map 0:a:0 -ac 1 -ar 16000 -f s16le - 2>/dev/null",
                            &out);
    const size_t count = out.size() / 2;
    if (count == 0) return -1;
    std::vector<int16_t> samples(count);
    std::memcpy(samples.data(), out.data(), count * 2);
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return std::sqrt(sum / double(count)) / 32768.0;
}

struct JoinedSound {
    const char* name;
    bool firstTone;
};

void PrintTo(const JoinedSound& joined, std::ostream* os) { *os << joined.name; }

class MergedSound : public ::testing::TestWithParam<JoinedSound> {};

// Any part with sound gives the whole file sound; a part without it is
// silence for its own length, so the sound stays with the pictures.
TEST_P(MergedSound, PartWithoutSoundIsSilence) {
    const bool firstTone = GetParam().firstTone;
    TJobList list;
    list.push_back(Import(TwoSeconds(firstTone), 1));
    list.push_back(Import(TwoSeconds(!firstTone), 2));
    ASSERT_TRUE(list[0] && list[1]);
    const std::string dir = testsupport::FreshDir(std::string("merge_sound_") + GetParam().name);
    ASSERT_EQ(Convert(list, dir, true), "");
    const std::string out = OnlyFile(dir);
    ASSERT_FALSE(out.empty());
    auto probe = testsupport::Probe(out);
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->Count("video"), 1);
    ASSERT_EQ(probe->Count("audio"), 1);
    EXPECT_NEAR(probe->First("video")->duration, 4.0, 0.3);
    EXPECT_NEAR(probe->First("audio")->duration, 4.0, 0.3);

    const double tone = SoundLevel(out, firstTone ? 0.3 : 2.3, 1.4);
    const double quiet = SoundLevel(out, firstTone ? 2.3 : 0.3, 1.4);
    // sine's tone is at 1/8 of full scale: an RMS of about 0.088.
    EXPECT_GT(tone, 0.05);
    EXPECT_GE(quiet, 0);
    EXPECT_LT(quiet, 0.005);
    EXPECT_NEAR(testsupport::ToneFrequency(out, firstTone ? 0.3 : 2.3, 1.4), 440, 440 * 0.03);
}

const JoinedSound kJoinedSounds[] = {{"silent_then_tone", false}, {"tone_then_silent", true}};

INSTANTIATE_TEST_SUITE_P(Parts, MergedSound, ::testing::ValuesIn(kJoinedSounds),
                         [](const ::testing::TestParamInfo<JoinedSound>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
