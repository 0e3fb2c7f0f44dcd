// Tracks at import and the user's choice of them.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "sources/fileimport.h"
#include "sources/languages.h"
#include "sources/tracks.h"
#include "tests/support/testmedia.h"

namespace {

// The result can be null, so callers assert it before use. The decoder ends with this function,
// while the item is used afterwards.
std::unique_ptr<TDVDItem> ImportTracksClip() {
    media::TFFDecoder decoder;
    TFormat profile;
    profile.Name = "MKV";
    profile.Extension = ".mkv";
    return ImportVideoFile(decoder, testsupport::TracksClip(), profile, 0, 1);
}

TEST(Tracks, ImportListsEveryTrackAsFfprobeSeesIt) {
    auto item = ImportTracksClip();
    ASSERT_TRUE(item);
    auto probe = testsupport::Probe(testsupport::TracksClip());
    ASSERT_TRUE(probe);
    // These point into probe->streams, so probe has to outlive them and its list must not change.
    std::vector<const testsupport::ProbeStream*> audio, subtitles;
    // Splitting by kind keeps the order within the file, so the i-th entry here has to match the
    // item's i-th track of that kind.
    for (const auto& s : probe->streams) {
        if (s.codecType == "audio") audio.push_back(&s);
        if (s.codecType == "subtitle") subtitles.push_back(&s);
    }
    // Both lists are indexed by the same i below; a differing size has to end the test before
    // that.
    ASSERT_EQ(item->AudioTracks.size(), audio.size());
    for (size_t i = 0; i < audio.size(); ++i) {
        SCOPED_TRACE("audio " + std::to_string(i));
        EXPECT_EQ(item->AudioTracks[i].Language, audio[i]->language);
        EXPECT_EQ(item->AudioTracks[i].Codec, audio[i]->codecName);
        EXPECT_EQ(item->AudioTracks[i].Channels, audio[i]->channels);
        EXPECT_EQ(item->AudioTracks[i].Default, audio[i]->isDefault);
        EXPECT_EQ(item->AudioTracks[i].Title, audio[i]->title);
    }
    ASSERT_EQ(item->SubtitleTracks.size(), subtitles.size());
    for (size_t i = 0; i < subtitles.size(); ++i) {
        SCOPED_TRACE("subtitle " + std::to_string(i));
        EXPECT_EQ(item->SubtitleTracks[i].Language, subtitles[i]->language);
        EXPECT_EQ(item->SubtitleTracks[i].Codec, subtitles[i]->codecName);
        EXPECT_EQ(item->SubtitleTracks[i].Forced, subtitles[i]->forced);
        // The clip's subtitles are all texts, so none may be marked as drawn in pictures.
        EXPECT_FALSE(item->SubtitleTracks[i].Picture);
    }
    EXPECT_EQ(item->SourceChapters, int(probe->chapters.size()));
    // The German track is flagged default, and the German subtitles are forced.
    EXPECT_EQ(item->AudioStream, 2);
    EXPECT_EQ(item->SubtitleStream, 5);
    // Two fixed entries come first and stream 5 is the second subtitle track, so the index is 2 +
    // 1 = 3.
    EXPECT_EQ(item->SubtitleIndex, 3);   // its place in the subtitle box
    EXPECT_EQ(item->SourceChannels, 6);  // the chosen track's
    // The text is language, codec and channel layout; a title follows in brackets and a forced
    // track says so after a comma.
    EXPECT_EQ(TrackText(item->AudioTracks[1]), "German \u2014 AC-3 5.1");
    EXPECT_EQ(TrackText(item->AudioTracks[2]), "French \u2014 AAC mono (Commentary)");
    EXPECT_EQ(TrackText(item->SubtitleTracks[1]), "German \u2014 ASS, forced");
}

TEST(Tracks, ChoicesByPlaceOrLanguage) {
    auto item = ImportTracksClip();
    ASSERT_TRUE(item);
    // A number is the place among the tracks of its kind, counted from 1, and not the stream
    // number: "2" finds stream 5 among the subtitles. "0" and places past the end are refused.
    // Languages may be given as codes of two or three letters or by name.
    struct Case {
        const char* which;
        bool audio;
        // -2 is kept apart from -1, which is a valid result here: "none" and "all" succeed without
        // choosing a single stream.
        int stream;  // -2: refused
    } cases[] = {
        {"1", true, 1},    {"fre", true, 3},    {"de", true, 2},    {"English", true, 1},
        {"4", true, -2},   {"0", true, -2},     {"ita", true, -2},  {"2", false, 5},
        {"eng", false, 4}, {"none", false, -1}, {"all", false, -1}, {"fr", false, -2},
        {"3", false, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        // Each row starts from the imported choice, so no row depends on the one before it.
        TDVDItem copy = *item;
        std::string error;
        bool ok = c.audio ? ChooseAudioTrack(copy, c.which, error)
                          : ChooseSubtitleTrack(copy, c.which, error);
        EXPECT_EQ(ok, c.stream != -2);
        if (!ok) {
            // The message has to repeat what was asked for, so that the user sees which part was
            // not found.
            EXPECT_NE(error.find(c.which), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(c.audio ? copy.AudioStream : copy.SubtitleStream, c.stream);
        if (!c.audio) {
            // Both words leave the stream at -1, so the index has to differ: 1 for "none", 0 for
            // "all". A track gives its place plus 2; the first subtitle is stream 4, so stream 5
            // becomes 5 - 4 + 2 = 3.
            EXPECT_EQ(copy.SubtitleIndex, std::string(c.which) == "none" ? 1
                                          : c.stream < 0                 ? 0
                                                                         : c.stream - 4 + 2);
        }
    }
}

// What each target offers for one subtitle track: kept as a track where its
// container holds the track's kind, burned where there are pictures.
TEST(Tracks, SubtitleEntriesFollowTheTarget) {
    struct Case {
        // One row is written ".MP4", so the case of the ending must not matter.
        const char* ext;
        bool pictures;  // the output has video
        const char* codec;
        bool picture;                   // the track is drawn as pictures
        std::vector<std::string> ways;  // "keep", "burn" after "Keep original", "Disable"
        bool burnedByDefault;
    } cases[] = {
        {".mkv", true, "subrip", false, {"keep", "burn"}, false},
        {".mkv", true, "ass", false, {"keep", "burn"}, false},
        {".MP4", true, "subrip", false, {"keep", "burn"}, false},
        {".webm", true, "ass", false, {"keep", "burn"}, false},
        {".avi", true, "subrip", false, {"burn"}, true},
        {".mkv", true, "mov_text", false, {"keep", "burn"}, false},
        {".dvd", true, "dvd_subtitle", true, {"keep", "burn"}, false},
        {".dvd", true, "hdmv_pgs_subtitle", true, {"burn"}, true},
        {".vob", true, "subrip", false, {"burn"}, true},
        {".mkv", true, "hdmv_pgs_subtitle", true, {"keep", "burn"}, false},
        {".mp4", true, "hdmv_pgs_subtitle", true, {"burn"}, true},
        {".mkv", false, "dvd_subtitle", true, {"keep"}, false},
        {".mp3", false, "subrip", false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.codec);
        TDVDItem item;
        item.OutputExt = c.ext;
        // A size of 0 by 0 means an output without a picture, which takes away every "burn" way.
        // The other rows rely on a fresh item having a size.
        if (!c.pictures) item.OutputWidth = item.OutputHeight = 0;
        item.SubtitleTracks = {{7, "eng", c.codec, "", 0, false, false, c.picture}};
        const auto entries = FileSubtitleEntries(item);
        std::vector<std::string> ways;
        // Entries 0 and 1 are the fixed ones, so the ways of the track start at 2. With an empty
        // list the loop does not run at all.
        for (size_t i = 2; i < entries.size(); ++i) {
            // Both ways belong to the same first track and share index 2; only Burn separates
            // them.
            EXPECT_EQ(entries[i].Index, 2);
            ways.push_back(entries[i].Burn ? "burn" : "keep");
            EXPECT_NE(entries[i].Text.find(entries[i].Burn ? ", burned into the picture"
                                                           : ", kept as a track"),
                      std::string::npos);
        }
        EXPECT_EQ(ways, c.ways);
        if (c.ways.empty()) {
            // Without any way for the track the two fixed entries go as well, so the whole box is
            // empty.
            EXPECT_TRUE(entries.empty()) << "nothing to choose";
            continue;
        }
        EXPECT_EQ(entries[0].Text, "Keep original");
        EXPECT_EQ(entries[1].Text, "Disable");
        // No track has been chosen yet, so "Keep original" is selected.
        EXPECT_EQ(SelectedSubtitleEntry(entries, item), 0);
        // The track chosen without a way: kept where it can be, else burned.
        item.SubtitleStream = 7;
        item.SubtitleIndex = 2;
        // SubRip into .mkv can be kept, so it is not burned. Into .avi it can only be burned, so
        // it is, without anyone having asked for it.
        EXPECT_EQ(SubtitleBurned(item), c.burnedByDefault);
        const int shown = SelectedSubtitleEntry(entries, item);
        // The value becomes a size_t index next, where a negative one would turn into a huge
        // number.
        ASSERT_GE(shown, 2);
        EXPECT_EQ(entries[size_t(shown)].Burn, c.burnedByDefault);
        // Choosing an entry writes it, and the box shows it again.
        for (size_t i = 0; i < entries.size(); ++i) {
            // The entries are applied to the same item one after another, so each has to overwrite
            // all that the one before wrote, the burn choice included.
            ApplySubtitleEntry(item, entries[i]);
            EXPECT_EQ(SelectedSubtitleEntry(entries, item), int(i));
            EXPECT_EQ(item.SubtitleStream, i >= 2 ? 7 : -1);
        }
    }
}

// What a subtitle choice converts, track by track: the chosen one, every
// track of the first kept kind on "Keep original", none on "Disable".
TEST(Tracks, TheConvertedSubtitlesFollowTheChoice) {
    struct Case {
        const char* ext;
        int32_t subtitleIndex;  // 0 "Keep original", 1 "Disable", 2 + k track k
        std::vector<bool> converted;
    } cases[] = {
        {".mkv", 0, {true, true, true}},     // copied, all three
        {".mp4", 0, {true, true, false}},    // the texts as mov_text; pictures cannot stay
        {".avi", 0, {false, false, false}},  // keeps none
        {".mkv", 1, {false, false, false}}, {".mkv", 3, {false, true, false}},
        {".mp4", 4, {false, false, true}},   // painted in
        {".mp3", 2, {false, false, false}},  // no picture to paint on, nowhere to keep
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.subtitleIndex));
        TDVDItem item;
        item.OutputExt = c.ext;
        if (std::string(c.ext) == ".mp3") item.OutputWidth = item.OutputHeight = 0;
        // The streams run from 3 to 5, so the track of index 2 + k is stream 3 + k.
        item.SubtitleTracks = {{3, "eng", "subrip", "", 0, false, false, false},
                               {4, "ger", "webvtt", "", 0, false, false, false},
                               {5, "fre", "hdmv_pgs_subtitle", "", 0, false, false, true}};
        item.SubtitleIndex = c.subtitleIndex;
        // Index 3 gives stream 3 + 3 - 2 = 4, the German track. Below 2 no single track is meant,
        // and the stream is -1.
        item.SubtitleStream = c.subtitleIndex >= 2 ? 3 + c.subtitleIndex - 2 : -1;
        std::vector<bool> converted;
        // No way is set, so the default decides how a chosen track goes out. For ".mp4" with index
        // 4 the picture track cannot be kept and is burned, and that counts as converted too.
        for (const auto& t : item.SubtitleTracks) converted.push_back(SubtitleConverted(item, t));
        EXPECT_EQ(converted, c.converted);
    }
}

// An MP4's WebVTT track is kept as a track; it cannot be painted.
TEST(Tracks, AnMp4sWebVttIsKeptNeverPainted) {
    // Codec and target are the same in both rounds; the source format alone decides whether the
    // track may be painted.
    for (const char* source : {"MP4", "MKV"}) {
        SCOPED_TRACE(source);
        const bool paintable = std::string(source) == "MKV";
        TDVDItem item;
        item.SourceFormat = source;
        item.OutputExt = ".mp4";
        item.SubtitleTracks = {{2, "eng", "webvtt", "", 0, false, false, false}};
        std::vector<bool> burns;
        for (const auto& e : FileSubtitleEntries(item))
            if (e.Index >= 2) burns.push_back(e.Burn);
        // The kept way is listed before the burned one, hence false before true.
        EXPECT_EQ(burns, paintable ? (std::vector<bool>{false, true}) : std::vector<bool>{false});
        item.OutputExt = ".avi";  // keeps no text track
        // For the MP4 source both ways are now gone and the list is empty. The MKV source still
        // has the burned way, so its list stays.
        EXPECT_EQ(FileSubtitleEntries(item).empty(), !paintable);
    }
}

TEST(Tracks, DvdTitlesTakeTheirTracksFromTheTitleRecord) {
    TDVDItem item;
    item.SourceFormat = "DVD";
    item.Info.AudioCount = 2;
    item.Info.Audio[0].ID = 0x80;
    item.Info.Audio[0].Channels = 6;
    std::strcpy(item.Info.Audio[0].Language, "English");
    item.Info.Audio[1].ID = 0xa1;
    item.Info.Audio[1].Channels = 2;
    std::strcpy(item.Info.Audio[1].Language, "French");
    item.Info.SubtitleCount = 1;
    item.Info.Subtitles[0].ID = 0x20;
    std::strcpy(item.Info.Subtitles[0].Language, "German");
    item.Info.ChapterCount = 4;
    // This has to be set before FillDvdTracks, which takes the chosen AudioStream from it. A
    // title's tracks go by their disc ids, so the stream becomes 0x80.
    item.AudioID = 0x80;
    FillDvdTracks(item);
    ASSERT_EQ(item.AudioTracks.size(), 2u);
    EXPECT_EQ(TrackText(item.AudioTracks[0]), "English \u2014 AC-3 5.1");
    EXPECT_EQ(TrackText(item.AudioTracks[1]), "French \u2014 LPCM stereo");
    EXPECT_EQ(item.SourceChapters, 4);
    EXPECT_EQ(item.AudioStream, 0x80);
    EXPECT_EQ(item.SubtitleStream, -1);
    std::string error;
    // The record says "French" and the request "fre"; they meet because languages are compared by
    // one common code.
    ASSERT_TRUE(ChooseAudioTrack(item, "fre", error));
    EXPECT_EQ(item.AudioID, 0xa1);
    // A title's box starts with "Disable" at 0, so the second sound track is 2.
    EXPECT_EQ(item.AudioIndex, 2);
    EXPECT_EQ(item.AudioChannels, 2);
    ASSERT_TRUE(ChooseSubtitleTrack(item, "ger", error));
    EXPECT_EQ(item.SubtitleID, 0x20);
    // Only "Disable" stands in front of a title's subtitles, so the first one is 1; for a file it
    // would be 2, behind "Keep original" as well.
    EXPECT_EQ(item.SubtitleIndex, 1);
}

TEST(Languages, TagsCodesAndNamesMeetInOneCode) {
    struct Case {
        const char* text;
        const char* tag;
        const char* name;
    } cases[] = {
        {"de", "ger", "German"},  {"deu", "ger", "German"},
        {"GER", "ger", "German"}, {"French", "fre", "French"},
        {"fra", "fre", "French"}, {"zh", "chi", "Chinese"},
        {"und", "", "Unknown"},   {"", "", "Unknown"},
        {"???", "", "Unknown"},   {"xx", "", "xx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LanguageTag(c.text), c.tag);
        EXPECT_EQ(LanguageName(c.text), c.name);
    }
    EXPECT_TRUE(SameLanguage("ger", "de"));
    // Two unknown languages do not match, although their tags are equally empty. Otherwise a
    // search for an unknown language would hit any track without one.
    EXPECT_FALSE(SameLanguage("und", "und"));
}

TEST(Tracks, SeveralAudioTracksAreChosenByPlaceLanguageOrAll) {
    auto item = ImportTracksClip();  // streams 1 eng, 2 ger (default), 3 fre
    ASSERT_TRUE(item);
    struct Case {
        const char* which;
        // The list keeps the order asked for, and its first stream is also the chosen one. A track
        // named twice counts once: "fre,French,1" gives 3 and 1. If only one track is left, as
        // with "German,2", the list stays empty and AudioStream alone names it.
        std::vector<int32_t> streams;  // AudioStreams after the choice
        int32_t chosen;
    } cases[] = {
        {"all", {1, 2, 3}, 1}, {"1,3", {1, 3}, 1},  {"ger,eng", {2, 1}, 2},
        {"3", {}, 3},          {"German,2", {}, 2}, {"fre,French,1", {3, 1}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        std::string error;
        // The rows share one item on purpose of the check: "3" comes after "ger,eng" and has to
        // empty the list that row left behind.
        ASSERT_TRUE(ChooseAudioTracks(*item, c.which, error)) << error;
        EXPECT_EQ(item->AudioStreams, c.streams);
        EXPECT_EQ(item->AudioStream, c.chosen);
        std::vector<int32_t> kept;
        for (const TTrack* t : KeptAudioTracks(*item)) kept.push_back(t->Stream);
        // With an empty list the kept tracks are just the chosen one, so callers need not treat a
        // single track differently.
        EXPECT_EQ(kept, c.streams.empty() ? std::vector<int32_t>{c.chosen} : c.streams);
    }
    std::string error;
    // One unknown part refuses the whole choice though "1" is valid, and the message quotes that
    // part.
    EXPECT_FALSE(ChooseAudioTracks(*item, "1,ita", error));
    EXPECT_NE(error.find("\"ita\""), std::string::npos) << error;
    // The comma leaves an empty part behind it, which is refused, not skipped.
    EXPECT_FALSE(ChooseAudioTracks(*item, "1,", error));
}

TEST(Tracks, TheAudioChecksKeepTracksAndNeverNone) {
    auto item = ImportTracksClip();
    ASSERT_TRUE(item);
    // The import chose the default German track alone, so only the second check is set.
    EXPECT_EQ(KeptAudioChecks(*item), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(ApplyAudioChecks(*item, {true, true, false}));
    EXPECT_EQ(item->AudioStreams, (std::vector<int32_t>{2, 1})) << "the chosen track leads";
    EXPECT_FALSE(ApplyAudioChecks(*item, {false, false, false})) << "some sound stays";
    EXPECT_TRUE(ApplyAudioChecks(*item, {true, false, true}));
    EXPECT_EQ(item->AudioStream, 1) << "the first checked leads once the chosen one goes";
    // Stream 2 was leading and is no longer checked; 1 and 3 remain, in the order of the tracks.
    EXPECT_EQ(item->AudioStreams, (std::vector<int32_t>{1, 3}));
    // Choosing a track in the box while several are kept keeps them, it leading.
    EXPECT_TRUE(ApplyAudioChoice(*item, 2, false));
    // Streams 1 and 3 were kept. Place 2 in the box is stream 3, which moves to the front, and
    // stream 1 stays behind it.
    EXPECT_EQ(item->AudioStreams, (std::vector<int32_t>{3, 1}));
    EXPECT_TRUE(ApplyAudioChecks(*item, {false, false, true}));
    // With a single check left the list is emptied, and stream 3 is held by AudioStream alone.
    EXPECT_TRUE(item->AudioStreams.empty());
    // With one kept, a choice replaces it.
    EXPECT_TRUE(ApplyAudioChoice(*item, 0, false));
    // The list was empty, so the first track takes the place of stream 3 instead of joining it.
    EXPECT_EQ(KeptAudioChecks(*item), (std::vector<bool>{true, false, false}));
}

TEST(Tracks, PassthroughWhereTheContainerTakesTheCodecAndTheListSaysSo) {
    // The answer belongs to the pair, not to the codec: .webm takes Vorbis and refuses AC-3, while
    // .mp4 does the opposite.
    struct Case {
        const char* key;
        const char* codec;
        bool taken;
    } cases[] = {
        {".mkv", "ac3", true},        {".mkv", "dts", true},     {".mkv", "truehd", true},
        {".mkv", "pcm_s16le", false}, {".mp4", "ac3", true},     {".mp4", "eac3", true},
        {".mp4", "dts", false},       {".mov", "alac", true},    {".mp4", "vorbis", false},
        {".webm", "opus", true},      {".webm", "vorbis", true}, {".webm", "aac", false},
        {".webm", "ac3", false},      {".mp3", "mp3", true},     {".flac", "flac", true},
        {".avi", "mp3", false},       {".dvd", "ac3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainerTakesAudio(c.key, c.codec), c.taken) << c.key << " " << c.codec;

    auto item = ImportTracksClip();
    ASSERT_TRUE(item);
    // A file's sound entries have no "Disable" in front, so entry 1 is the German track throughout
    // this part.
    item->OutputExt = ".webm";
    EXPECT_EQ(FileAudioEntries(*item)[1], "German \u2014 AC-3 5.1")
        << "nothing asked, nothing said";
    item->AudioPassthrough = true;
    EXPECT_EQ(FileAudioEntries(*item)[1], "German \u2014 AC-3 5.1, converted (WebM takes no AC-3)");
    item->OutputExt = ".mkv";
    EXPECT_EQ(FileAudioEntries(*item)[1], "German \u2014 AC-3 5.1, passed through");
    EXPECT_TRUE(AudioPassedThrough(*item, item->AudioTracks[1]));
    item->Volume = 512;  // a changed volume needs the sound decoded
    EXPECT_FALSE(AudioPassedThrough(*item, item->AudioTracks[1]));
    // The volume goes back to -1 so that the disc source alone has to cause the next refusal.
    item->Volume = -1;
    item->SourceFormat = "DVD";  // the disc reader hands out decoded sound
    EXPECT_FALSE(AudioPassedThrough(*item, item->AudioTracks[1]));
    EXPECT_EQ(AudioTrackFate(*item, item->AudioTracks[1]),
              "converted (a disc's sound is decoded as it is read)");
}

TEST(Tracks, SurroundAsFarAsTheTargetHoldsIt) {
    // Both the encoder and the container set a limit. Within .mkv the answer goes from 8 with
    // LIBOPUS to 6 with AC3 and 2 with MP3, and the same AC3 gets only 2 in .dvd. An empty encoder
    // name is answered as well.
    struct Case {
        const char* ext;
        const char* encoder;
        int most;
    } cases[] = {
        {".mp4", "AAC", 8}, {".mkv", "AC3", 6},   {".mkv", "LIBOPUS", 8}, {".webm", "", 8},
        {".ac3", "AC3", 6}, {".mkv", "MP3", 2},   {".avi", "MP3", 2},     {".dvd", "AC3", 2},
        {".mka", "", 8},    {".flac", "FLAC", 8}, {".wma", "WMAV2", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TargetMaxChannels(c.ext, c.encoder), c.most) << c.ext << " " << c.encoder;
}

}  // namespace

TEST(Tracks, TheShownFaceOfAnEntrySaysKeptOrBurnedFirst) {
    // The way stands at the end of an entry and is moved to the front as a short mark. Texts
    // without such an ending pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"English \u2014 SubRip, kept as a track", "[kept] English \u2014 SubRip"},
        {"English \u2014 SubRip, burned into the picture", "[burned] English \u2014 SubRip"},
        {"Keep original", "Keep original"},
        {"Disable", "Disable"},
        {", kept as a track", ", kept as a track"},  // nothing before the end: left as it is
        {"English \u2014 DVD subtitles", "English \u2014 DVD subtitles"},
    };
    for (const auto& [entry, shown] : cases) EXPECT_EQ(ShownTrackText(entry), shown) << entry;
    // The forms the subtitle box really lists.
    TDVDItem item;
    // Here the texts come from FileSubtitleEntries itself. ShownTrackText recognises the endings
    // by their wording, so a change of wording on one side alone fails here, where the fixed texts
    // above would still pass.
    item.OutputExt = ".mkv";
    item.OutputWidth = 640;
    item.OutputHeight = 360;
    item.SubtitleTracks = {{7, "eng", "subrip", "", 0, false, false, false}};
    int marked = 0;
    for (const auto& e : FileSubtitleEntries(item))
        if (e.Index >= 2) {
            // rfind with position 0 can only match at the very start, so a result of 0 means the
            // text begins with the mark.
            EXPECT_EQ(ShownTrackText(e.Text).rfind(e.Burn ? "[burned] " : "[kept] ", 0), 0u)
                << e.Text;
            ++marked;
        }
    // The count proves that the checks in the loop ran for both ways; an empty list would
    // otherwise pass unnoticed.
    EXPECT_EQ(marked, 2);
}
