// The option text of an item's chosen tracks, against exact strings.
#include <gtest/gtest.h>

#include "conversion/batchqueue.h"
#include "conversion/trackoptions.h"
#include "profiles/panel.h"
#include "sources/fileimport.h"
#include "sources/tracks.h"
#include "tests/conversion/runtasks.h"
#include "tests/support/testmedia.h"

namespace {

// The tracks of a film's file: video 0; audio 1 English AAC, 2 German AC-3
// 5.1, 3 undetermined; subtitles 4 English SubRip, 5 German ASS, 6 PGS.
TDVDItem FilmFile() {
    TDVDItem item;
    item.SourceFile = "/films/It's [1].mkv";
    item.AudioTracks = {{1, "eng", "aac", "", 2}, {2, "ger", "ac3", "", 6}, {3, "", "aac", "", 2}};
    item.SubtitleTracks = {
        {4, "eng", "subrip", ""}, {5, "ger", "ass", ""}, {6, "fre", "hdmv_pgs_subtitle", ""}};
    item.SubtitleTracks[2].Picture = true;
    item.AudioStream = 2;
    return item;
}

TEST(TrackOptions, ChosenTracksAsTheToolsOptions) {
    struct Case {
        const char* name;
        const char* key;
        int audio;
        int subtitle;
        int subtitleIndex;
        bool burn;
        bool video;
        const char* options;
        const char* filter;
        const char* overlay = "";
    } cases[] = {
        {"keep every track mkv", ".mkv", 2, -1, 0, false, true,
         " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger -map 0:4 -map 0:5 -map 0:6 -c:s copy",
         ""},
        {"keep the text tracks mp4", ".mp4", 1, -1, 0, false, true,
         " -map 0:v:0 -map 0:1 -metadata:s:a:0 language=eng -map 0:4 -map 0:5 -c:s mov_text", ""},
        {"keep webvtt", ".webm", 1, -1, 0, false, true,
         " -map 0:v:0 -map 0:1 -metadata:s:a:0 language=eng -map 0:4 -map 0:5 -c:s webvtt", ""},
        {"avi keeps none", ".avi", 3, -1, 0, false, true, " -map 0:v:0 -map 0:3", ""},
        {"disabled", ".mkv", 2, -1, 1, false, true,
         " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger", ""},
        {"one kept", ".mp4", 2, 5, 3, false, true,
         " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger -map 0:5 -c:s mov_text"
         " -disposition:s:0 +default",
         ""},
        {"burned", ".mkv", 2, 4, 2, true, true, " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger",
         R"(subtitles=filename=/films/It\\\'s \[1\].mkv:si=0)"},
        {"burned where it cannot be kept", ".avi", 2, 5, 3, false, true,
         " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger",
         R"(subtitles=filename=/films/It\\\'s \[1\].mkv:si=1)"},
        {"audio only", ".mp3", 1, 4, 2, true, false, " -map 0:1 -metadata:s:a:0 language=eng", ""},
        {"no audio", ".mkv", -1, -1, 1, false, true, " -map 0:v:0", ""},
        // Picture subtitles are painted by the graph that gives the picture.
        {"pictures painted where they cannot be kept", ".mp4", 2, 6, 4, false, true,
         " -map 0:2 -metadata:s:a:0 language=ger", "",
         "[0:v][0:s:2]overlay=eof_action=pass:format=auto"},
        {"pictures painted", ".mkv", 2, 6, 4, true, true, " -map 0:2 -metadata:s:a:0 language=ger",
         "", "[0:v][0:s:2]overlay=eof_action=pass:format=auto"},
        {"pictures kept", ".mkv", 2, 6, 4, false, true,
         " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger -map 0:6 -c:s copy"
         " -disposition:s:0 +default",
         ""},
        {"pictures on no picture", ".mp3", 2, 6, 4, true, false,
         " -map 0:2 -metadata:s:a:0 language=ger", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDVDItem item = FilmFile();
        item.AudioStream = c.audio;
        item.SubtitleStream = c.subtitle;
        item.SubtitleIndex = c.subtitleIndex;
        item.SubtitleBurn = c.burn;
        TTrackOptions o = TrackOptions(item, c.key, c.video, false);
        EXPECT_EQ(o.Options, c.options);
        EXPECT_EQ(o.Filter, c.filter);
        EXPECT_EQ(o.Overlay, c.overlay);
    }
    // An MP4's text goes into Matroska as SubRip.
    TDVDItem mp4;
    mp4.AudioTracks = {{1, "eng", "aac", ""}};
    mp4.SubtitleTracks = {{2, "eng", "mov_text", ""}, {3, "fre", "mov_text", ""}};
    mp4.AudioStream = 1;
    EXPECT_EQ(TrackOptions(mp4, ".mkv", true, false).Options,
              " -map 0:v:0 -map 0:1 -metadata:s:a:0 language=eng -map 0:2 -map 0:3 -c:s srt");
    // A merged output's parts go through their own chains: nothing painted.
    TDVDItem item = FilmFile();
    item.SubtitleStream = 6;
    item.SubtitleIndex = 4;
    item.SubtitleBurn = true;
    TTrackOptions merged = TrackOptions(item, ".mp4", true, false, true);
    EXPECT_EQ(merged.Overlay, "");
    EXPECT_EQ(merged.Options, " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger");
}

TEST(TrackOptions, TrimmedBurnShiftsThePicturesToTheCues) {
    TDVDItem item = FilmFile();
    item.SourceFile = "/films/a.mkv";
    item.SubtitleStream = 4;
    item.SubtitleBurn = true;
    item.TrimStart = 12500000;
    EXPECT_EQ(TrackOptions(item, ".mp4", true, false).Filter,
              "setpts=PTS+12.5/TB,subtitles=filename=/films/a.mkv:si=0,setpts=PTS-12.5/TB");
}

TEST(TrackOptions, ItemsWithoutTrackListsAndDvdTitles) {
    TDVDItem old;
    EXPECT_EQ(TrackOptions(old, ".mkv", true, false).Options, "");
    TDVDItem title;
    title.AudioTracks = {{0x80, "English", "ac3", "", 2}, {0x81, "French", "ac3", "", 6}};
    title.AudioID = 0x81;  // as the window's audio box sets it
    EXPECT_EQ(TrackOptions(title, ".mp4", true, true).Options, " -metadata:s:a:0 language=fre");
    title.AudioTracks[1].Language = "???";
    EXPECT_EQ(TrackOptions(title, ".mp4", true, true).Options, "");
}

// A file of several video streams (a motion photo's video and still) maps
// the one the item describes, with or without other tracks.
TEST(TrackOptions, TheDescribedVideoOfSeveral) {
    TDVDItem photo;
    photo.SourceVideoPlace = 0;
    EXPECT_EQ(TrackOptions(photo, ".mp4", true, false).Options, " -map 0:v:0");
    EXPECT_EQ(TrackOptions(photo, ".mp3", false, false).Options, "");
    TDVDItem film = FilmFile();
    film.SourceVideoPlace = 1;
    film.SubtitleIndex = 1;  // "Disable"
    EXPECT_EQ(TrackOptions(film, ".mp4", true, false).Options,
              " -map 0:v:1 -map 0:2 -metadata:s:a:0 language=ger");
}

}  // namespace

namespace {

// "6 Channels" chosen in the panel of a profile that offers it writes 5.1
// from a 5.1 track; ffprobe reads the channels and the language.
TEST(TrackOptions, SixChannelsKeepA51Track) {
    TFormat profile;
    profile.Name = "MKV";
    profile.Extension = ".mkv";
    profile.Width = 160;
    profile.Height = 120;
    profile.ChannelsList = "2 Channels Stereo,6 Channels";
    profile.AudioEnclist = profile.AudioEncoder = "AC3";
    profile.AudioBitrate = 192000;
    profile.Channels = 2;
    media::TFFDecoder decoder;
    TJobList list;
    list.push_back(ImportVideoFile(decoder, testsupport::TracksClip(), profile, 0, 1));
    ASSERT_TRUE(list.back());
    TDVDItem& item = *list.back();
    std::string error;
    ASSERT_TRUE(ChooseAudioTrack(item, "German", error));
    TPanelTexts texts;
    TFilledPanel filled = FillPanel(profile, item);
    texts.Size = filled.Size.Text();
    texts.AudioEncoder = filled.AudioEncoder.Text();
    texts.Channels = "6 Channels";
    ASSERT_EQ(filled.Channels.Entries.back(), texts.Channels);
    ApplyPanelTexts(item, texts);
    TBatchValues batch;
    batch.OutputFolder = testsupport::FreshDir("tracks_surround");
    media::TFFEncoder encoder;
    const TQueueResult queued = QueueCheckedItems(encoder, list, batch);
    ASSERT_TRUE(queued.Messages.empty()) << queued.Messages.front();
    ASSERT_EQ(convtest::RunQueuedTasks(encoder), "");
    const auto names = testsupport::FileNames(batch.OutputFolder);
    ASSERT_EQ(names.size(), 1u);
    auto probe = testsupport::Probe(batch.OutputFolder + "/" + names[0]);
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->First("audio"));
    EXPECT_EQ(probe->First("audio")->channels, 6);
    EXPECT_EQ(probe->First("audio")->codecName, "ac3");
    EXPECT_EQ(probe->First("audio")->language, "ger");
}

}  // namespace
