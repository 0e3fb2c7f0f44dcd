// The option text of an item's chosen tracks, against exact strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "conversion/batchqueue.h"
#include "conversion/optionbuilder.h"
#include "conversion/trackoptions.h"
#include "media/dvdreader.h"
#include "profiles/panel.h"
#include "sources/fileimport.h"
#include "sources/itemrules.h"
#include "sources/tracks.h"
#include "tests/conversion/runtasks.h"
#include "tests/support/testmedia.h"

namespace {

// The tracks of a film's file: video 0; audio 1 English AAC, 2 German AC-3
// 5.1, 3 undetermined; subtitles 4 English SubRip, 5 German ASS, 6 PGS.
TDVDItem FilmFile() {
    // The first number of each track is its stream number in the file. The name has an apostrophe,
    // a space and brackets so that the burn cases have something to escape. German is the chosen
    // audio, which the table below overrides case by case.
    TDVDItem item;
    item.SourceFile = "/films/It's [1].mkv";
    item.AudioTracks = {{1, "eng", "aac", "", 2}, {2, "ger", "ac3", "", 6}, {3, "", "aac", "", 2}};
    item.SubtitleTracks = {
        {4, "eng", "subrip", ""}, {5, "ger", "ass", ""}, {6, "fre", "hdmv_pgs_subtitle", ""}};
    // Marks the PGS track as images. Images can't become a text format such as mov_text, so this
    // track is copied, painted or left out, but never converted.
    item.SubtitleTracks[2].Picture = true;
    item.AudioStream = 2;
    return item;
}

TEST(TrackOptions, ChosenTracksAsTheToolsOptions) {
    // `subtitle` is a stream number and `subtitleIndex` the matching panel row: 0 keeps every
    // track, 1 disables them, and the tracks follow from 2, so stream 5 goes with row 3. `video`
    // is false for sound-only outputs, where even a requested burn yields nothing.
    struct Case {
        const char* name;
        const char* key;
        int audio;
        int subtitle;
        int subtitleIndex;
        bool burn;
        bool video;
        const char* options;
        // The filter reads the file by itself and counts subtitle streams from 0, so stream 4
        // becomes si=0 and stream 5 si=1. The path is escaped twice, once for the filter's option
        // and once for the graph: the apostrophe ends up with three backslashes, the brackets,
        // special only to the graph, with one.
        const char* filter;
        // Defaults to empty so that only the painting cases name it. Stream 6 is the third
        // subtitle, hence [0:s:2]. Where an overlay is expected, the options have no "-map 0:v:0":
        // the graph delivers the picture, and mapping the source too would add a second video
        // stream.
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
        // Each case starts from a fresh item, so no choice leaks into the next.
        TDVDItem item = FilmFile();
        item.AudioStream = c.audio;
        item.SubtitleStream = c.subtitle;
        item.SubtitleIndex = c.subtitleIndex;
        item.SubtitleBurn = c.burn;
        // The fourth argument is false for files and true in the DVD title tests below.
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
    // The subtitle choice is left at its default, which keeps both tracks.
    EXPECT_EQ(TrackOptions(mp4, ".mkv", true, false).Options,
              " -map 0:v:0 -map 0:1 -metadata:s:a:0 language=eng -map 0:2 -map 0:3 -c:s srt");
    // A merged output's parts go through their own chains: nothing painted.
    TDVDItem item = FilmFile();
    item.SubtitleStream = 6;
    item.SubtitleIndex = 4;
    item.SubtitleBurn = true;
    // The fifth argument marks a merge. The same choice for a single MP4 gives an overlay and no
    // video map, as the table shows; here the plain video map comes back.
    TTrackOptions merged = TrackOptions(item, ".mp4", true, false, true);
    EXPECT_EQ(merged.Overlay, "");
    EXPECT_EQ(merged.Options, " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger");
}

TEST(TrackOptions, TrimmedBurnShiftsThePicturesToTheCues) {
    TDVDItem item = FilmFile();
    item.SourceFile = "/films/a.mkv";
    item.SubtitleStream = 4;
    item.SubtitleBurn = true;
    // Trim points are in microseconds, so this is 12.5 seconds. Pictures of a trimmed input start
    // again near 0, while the subtitles filter looks up cues by the file's own times. The first
    // setpts moves the pictures 12.5 seconds on for the lookup, the second moves them back;
    // dividing by TB turns seconds into timestamp units.
    item.TrimStart = 12500000;
    EXPECT_EQ(TrackOptions(item, ".mp4", true, false).Filter,
              "setpts=PTS+12.5/TB,subtitles=filename=/films/a.mkv:si=0,setpts=PTS-12.5/TB");
}

TEST(TrackOptions, ItemsWithoutTrackListsAndDvdTitles) {
    TDVDItem old;
    // An item without track lists gets no maps at all, which leaves the choice of streams to
    // ffmpeg.
    EXPECT_EQ(TrackOptions(old, ".mkv", true, false).Options, "");
    TDVDItem title;
    title.AudioTracks = {{0x80, "English", "ac3", "", 2}, {0x81, "French", "ac3", "", 6}};
    title.AudioID = 0x81;  // as the window's audio box sets it
    // A title's single audio track needs no map, only its language, turned from the name "French"
    // into the code "fre".
    EXPECT_EQ(TrackOptions(title, ".mp4", true, true).Options, " -metadata:s:a:0 language=fre");
    title.AudioTracks[1].Language = "???";
    EXPECT_EQ(TrackOptions(title, ".mp4", true, true).Options, "");
}

// A title's chosen subpictures: kept as they are where Matroska holds them,
// painted by the reader elsewhere or when asked to.
TEST(TrackOptions, ADvdSubtitleIsKeptInMatroskaOnly) {
    TDVDItem title;
    title.SourceFormat = "DVD";
    title.SourceFile = "opendvd:/disc/|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=33";
    title.AudioTracks = {{0x80, "English", "ac3", "", 2}};
    title.AudioID = 0x80;
    title.SubtitleTracks = {{0x20, "fr", "dvd_subtitle"}, {0x21, "es", "dvd_subtitle"}};
    // 0x21 is 33, the SubtitleID in the locator above, and belongs to the Spanish track.
    title.SubtitleID = 0x21;
    struct Case {
        const char* ext;
        bool burn;
        bool kept;
    };
    // ".MKV" is there because DvdSubtitleKept reads the extension from the item as it stands,
    // while TrackOptions is handed a lower-cased key. Both must come to the same answer.
    for (const Case& c :
         {Case{".mkv", false, true}, Case{".MKV", false, true}, Case{".mkv", true, false},
          Case{".mp4", false, false}, Case{".vob", false, false}}) {
        SCOPED_TRACE(std::string(c.ext) + (c.burn ? " burned" : ""));
        title.OutputExt = c.ext;
        title.SubtitleBurn = c.burn;
        EXPECT_EQ(DvdSubtitleKept(title), c.kept);
        std::string key = c.ext;
        for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        const std::string options = TrackOptions(title, key, true, true).Options;
        // The same decision shows in three places: the rule itself, the encoder's options and the
        // reader's locator. If they disagreed, the options would copy a subtitle stream that the
        // reader doesn't deliver, or the subtitle would be lost.
        EXPECT_EQ(options.find(" -c:s copy -metadata:s:s:0 language=spa") != std::string::npos,
                  c.kept)
            << options;
        const std::string input = BuildInputOptions(title).FileName;
        // ",KeepSubtitle=1" is 15 characters long. The size test comes first because substr throws
        // when its start lies beyond the text.
        EXPECT_EQ(input.size() > 15 && input.substr(input.size() - 15) == ",KeepSubtitle=1", c.kept)
            << input;
    }
    title.OutputExt = ".mkv";
    // The title still lists its tracks; the 0 alone means that no subtitle is kept.
    title.SubtitleID = 0;  // none chosen
    EXPECT_FALSE(DvdSubtitleKept(title));
}

// A file of several video streams (a motion photo's video and still) maps
// the one the item describes, with or without other tracks.
TEST(TrackOptions, TheDescribedVideoOfSeveral) {
    TDVDItem photo;
    photo.SourceVideoPlace = 0;
    // Setting the place is enough to get an explicit map; the item without one, above, gave an
    // empty text.
    EXPECT_EQ(TrackOptions(photo, ".mp4", true, false).Options, " -map 0:v:0");
    EXPECT_EQ(TrackOptions(photo, ".mp3", false, false).Options, "");
    TDVDItem film = FilmFile();
    film.SourceVideoPlace = 1;
    film.SubtitleIndex = 1;  // "Disable"
    // The place counts video streams only, so 1 gives 0:v:1, whatever that stream's number in the
    // file is.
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
    // The profile itself says stereo, so six channels in the output can come only from the panel
    // choice made below.
    profile.Channels = 2;
    media::TFFDecoder decoder;
    TJobList list;
    list.push_back(ImportVideoFile(decoder, testsupport::TracksClip(), profile, 0, 1));
    ASSERT_TRUE(list.back());
    TDVDItem& item = *list.back();
    std::string error;
    // The track must be chosen before FillPanel runs, because the panel is filled from the item as
    // it is then.
    ASSERT_TRUE(ChooseAudioTrack(item, "German", error));
    TPanelTexts texts;
    TFilledPanel filled = FillPanel(profile, item);
    // The other texts go back as the panel gave them, so applying them changes the channels alone.
    texts.Size = filled.Size.Text();
    texts.AudioEncoder = filled.AudioEncoder.Text();
    texts.Channels = "6 Channels";
    const auto& offered = filled.Channels.Entries;
    // Makes sure the panel really offers this entry; otherwise the test would apply a text that a
    // user could never pick.
    ASSERT_NE(std::find(offered.begin(), offered.end(), texts.Channels), offered.end());
    ApplyPanelTexts(item, texts);
    TBatchValues batch;
    batch.OutputFolder = testsupport::FreshDir("tracks_surround");
    media::TFFEncoder encoder;
    const TQueueResult queued = QueueCheckedItems(encoder, list, batch);
    // GoogleTest evaluates the streamed part only on failure, so front() is never called on an
    // empty list.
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

// Several kept tracks, each with its language; passthrough where the
// output type takes the codec, the output's encoder for the rest.
TEST(TrackOptions, KeptTracksArePassedThroughWhereTheTypeTakesThem) {
    struct Case {
        const char* key;
        // The order counts: the first stream becomes output track a:0. With {2, 1}, German is a:0
        // and English a:1, and the language and copy options use these output numbers, not the
        // file's. Stream 3 has no language and gets no tag, but still takes its number.
        std::vector<int32_t> streams;
        // Applies track by track and only where the container takes the codec: Matroska copies
        // both AC-3 and AAC, WebM takes neither, so its expected text has no copy option.
        bool passthrough;
        bool merged;
        const char* options;
    } cases[] = {
        {".mkv",
         {2, 1},
         true,
         false,
         " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger -c:a:0 copy -map 0:1"
         " -metadata:s:a:1 language=eng -c:a:1 copy"},
        {".webm",
         {2, 1},
         true,
         false,
         " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger -map 0:1 -metadata:s:a:1 language=eng"},
        {".mp4",
         {1, 2, 3},
         false,
         false,
         " -map 0:v:0 -map 0:1 -metadata:s:a:0 language=eng -map 0:2"
         " -metadata:s:a:1 language=ger -map 0:3"},
        {".mp4",
         {2, 3},
         true,
         false,
         " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger -c:a:0 copy -map 0:3 -c:a:1 copy"},
        // A merge keeps the chosen track, encoded.
        {".mkv", {2, 1}, true, true, " -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.merged ? " merged" : ""));
        TDVDItem item = FilmFile();
        // Without subtitles, the expected strings hold only video and audio.
        item.SubtitleTracks.clear();
        item.OutputExt = c.key;
        item.AudioStreams = c.streams;
        // The chosen track is also the first of the kept ones, and it is the one a merge falls
        // back to.
        item.AudioStream = c.streams.front();
        item.AudioPassthrough = c.passthrough;
        EXPECT_EQ(TrackOptions(item, c.key, true, false, c.merged).Options, c.options);
    }
}

// A song's cover picture goes along where the sound file type holds one.
TEST(TrackOptions, ASongsCoverIsCopiedWhereTheTypeHoldsIt) {
    TDVDItem song;
    song.SourceFile = "/music/song.flac";
    song.AudioOnly = true;
    // The cover is stream 1 and the sound stream 0, yet the cover is mapped first. It is copied,
    // as a still picture needs no encoding, even though the call says the output has no video.
    song.CoverStream = 1;
    song.AudioTracks = {{0, "", "flac", "", 2}};
    song.AudioStream = 0;
    song.OutputWidth = song.OutputHeight = 0;
    for (const char* key : {".mp3", ".flac", ".m4a", ".wav", ".ogg"}) {
        SCOPED_TRACE(key);
        song.OutputExt = key;
        // Each key begins with its dot, so a plain search in the joined text finds whole
        // extensions only.
        const bool holds = std::string(".mp3.flac.m4a").find(key) != std::string::npos;
        EXPECT_EQ(TrackOptions(song, key, false, false).Options,
                  holds ? " -map 0:1 -c:v copy -map 0:0" : " -map 0:0");
        // A sound file's input leaves its pictures out, unless the cover goes along.
        EXPECT_EQ(BuildInputOptions(song).Options, holds ? " -ss 0" : " -vn -ss 0");
    }
}

// With a video profile a song is refused, saying why; an audio profile takes it.
TEST(TrackOptions, ASongWaitsForAnAudioProfile) {
    const std::string path =
        testsupport::MakeMedia("tracks_song.mp3", "-f lavfi -i sine=f=440:d=1 -c:a libmp3lame");
    TFormat video;
    video.Name = "MP4";
    video.Extension = ".mp4";
    video.Width = 320;
    video.Height = 240;
    video.AudioEncoder = "AAC";
    TFormat mp3;
    mp3.Name = "MP3";
    mp3.Extension = ".mp3";
    mp3.AudioEncoder = "MP3";
    mp3.Channels = 2;
    media::TFFDecoder decoder;
    TJobList list;
    list.push_back(ImportVideoFile(decoder, path, video, 0, 1));
    ASSERT_TRUE(list.back());
    TBatchValues batch;
    batch.OutputFolder = testsupport::FreshDir("tracks_song");
    media::TFFEncoder encoder;
    TQueueResult queued = QueueCheckedItems(encoder, list, batch);
    // A refused item must not leave a task behind: the same encoder is used again below, and its
    // run should hold the song alone.
    EXPECT_EQ(encoder.TasksCount(), 0);
    ASSERT_EQ(queued.RefusedItems.size(), 1u);
    EXPECT_EQ(queued.RefusedItems[0].Reason, "sound only, choose an audio profile");
    ASSERT_EQ(queued.Messages.size(), 1u);
    EXPECT_NE(queued.Messages[0].find("tracks_song"), std::string::npos) << queued.Messages[0];
    EXPECT_NE(queued.Messages[0].find("choose an audio profile"), std::string::npos);

    // The imported item is kept and only its profile changes, so the refusal was not final.
    ApplyProfile(*list.back(), mp3, 1);
    queued = QueueCheckedItems(encoder, list, batch);
    ASSERT_TRUE(queued.RefusedItems.empty());
    ASSERT_EQ(convtest::RunQueuedTasks(encoder), "");
    const auto names = testsupport::FileNames(batch.OutputFolder);
    ASSERT_EQ(names.size(), 1u);
    auto probe = testsupport::Probe(batch.OutputFolder + "/" + names[0]);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->Count("video"), 0);
    ASSERT_EQ(probe->Count("audio"), 1);
    EXPECT_EQ(probe->First("audio")->codecName, "mp3");
}

// A title's several audio tracks: the reader hands them out in the
// locator's order (AudioID, then MoreAudioIDs), each mapped with its language.
TEST(TrackOptions, ATitlesSeveralAudioTracks) {
    TDVDItem title;
    title.SourceFormat = "DVD";
    title.Title = 1;
    title.FromChapter = title.ToChapter = 1;
    title.AudioTracks = {{0x80, "English", "ac3", "", 2}, {0x81, "French", "ac3", "", 6}};
    title.AudioID = title.AudioStream = 0x81;
    title.AudioChannels = 2;
    EXPECT_EQ(TrackOptions(title, ".mkv", true, true).Options, " -metadata:s:a:0 language=fre");
    EXPECT_EQ(DvdLocator("/disc", title, 1).find("MoreAudioIDs"), std::string::npos);
    // 0x81 comes first, so French is a:0 and English a:1, although the title lists them the other
    // way round.
    title.AudioStreams = {0x81, 0x80};
    // With several tracks, maps become necessary, and they go by position because the reader fixes
    // the order. The question mark makes a map optional, so a track that never turns up doesn't
    // stop the conversion.
    EXPECT_EQ(TrackOptions(title, ".mkv", true, true).Options,
              " -map 0:v:0 -map 0:a:0? -metadata:s:a:0 language=fre -map 0:a:1?"
              " -metadata:s:a:1 language=eng");
    EXPECT_EQ(TrackOptions(title, ".mkv", true, true, true).Options,
              " -map 0:v:0 -map 0:a:0? -metadata:s:a:0 language=fre");
    // The locator writes ids in decimal: 0x81 is 129 and 0x80 is 128. The first track stands in
    // AudioID and isn't repeated in MoreAudioIDs.
    EXPECT_EQ(DvdLocator("/disc", title, 1),
              "opendvd:/disc|Title=1,FromChapter=1,ToChapter=1,AudioID=129,SubtitleID=0,"
              "AudioChannels=2,Deinterlace=0,MoreAudioIDs=128");
    std::string error;
    media::DvdLocator parsed;
    // Reads back what was just written, so writer and parser can't drift apart unnoticed.
    ASSERT_TRUE(media::ParseDvdLocator(DvdLocator("/disc", title, 1), parsed, error)) << error;
    EXPECT_EQ(parsed.audioId, 0x81);
    EXPECT_EQ(parsed.moreAudioIds, (std::vector<int>{0x80}));
    // A number with trailing letters must be refused as a whole, not read as 12.
    EXPECT_FALSE(
        media::ParseDvdLocator("opendvd:/d|Title=1,FromChapter=1,ToChapter=1,"
                               "MoreAudioIDs=12x",
                               parsed, error));
}

}  // namespace
