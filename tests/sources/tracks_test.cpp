// Tracks at import and the user's choice of them.
#include <gtest/gtest.h>

#include <cstring>

#include "sources/fileimport.h"
#include "sources/languages.h"
#include "sources/tracks.h"
#include "tests/support/testmedia.h"

namespace {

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
    std::vector<const testsupport::ProbeStream*> audio, subtitles;
    for (const auto& s : probe->streams) {
        if (s.codecType == "audio") audio.push_back(&s);
        if (s.codecType == "subtitle") subtitles.push_back(&s);
    }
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
        EXPECT_FALSE(item->SubtitleTracks[i].Picture);
    }
    EXPECT_EQ(item->SourceChapters, int(probe->chapters.size()));
    // The German track is flagged default, and the German subtitles are forced.
    EXPECT_EQ(item->AudioStream, 2);
    EXPECT_EQ(item->SubtitleStream, 5);
    EXPECT_EQ(item->SourceChannels, 6);  // the chosen track's
    EXPECT_EQ(TrackText(item->AudioTracks[1]), "German \u2014 AC-3 5.1");
    EXPECT_EQ(TrackText(item->AudioTracks[2]), "French \u2014 AAC mono (Commentary)");
    EXPECT_EQ(TrackText(item->SubtitleTracks[1]), "German \u2014 ASS, forced");
}

TEST(Tracks, ChoicesByPlaceOrLanguage) {
    auto item = ImportTracksClip();
    ASSERT_TRUE(item);
    struct Case {
        const char* which;
        bool audio;
        int stream;  // -2: refused
    } cases[] = {
        {"1", true, 1},      {"fre", true, 3},     {"de", true, 2},         {"English", true, 1},
        {"4", true, -2},     {"0", true, -2},      {"ita", true, -2},       {"2", false, 5},
        {"eng", false, 4},   {"none", false, -1},  {"all", false, -1},      {"fr", false, -2},
        {"3", false, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        TDVDItem copy = *item;
        std::string error;
        bool ok = c.audio ? ChooseAudioTrack(copy, c.which, error)
                          : ChooseSubtitleTrack(copy, c.which, error);
        EXPECT_EQ(ok, c.stream != -2);
        if (!ok) {
            EXPECT_NE(error.find(c.which), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(c.audio ? copy.AudioStream : copy.SubtitleStream, c.stream);
        if (!c.audio)
            EXPECT_EQ(copy.SubtitleIndex, std::string(c.which) == "none" ? 1
                                          : c.stream < 0          ? 0
                                                                  : c.stream - 4 + 2);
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
    item.AudioID = 0x80;
    FillDvdTracks(item);
    ASSERT_EQ(item.AudioTracks.size(), 2u);
    EXPECT_EQ(TrackText(item.AudioTracks[0]), "English \u2014 AC-3 5.1");
    EXPECT_EQ(TrackText(item.AudioTracks[1]), "French \u2014 LPCM stereo");
    EXPECT_EQ(item.SourceChapters, 4);
    EXPECT_EQ(item.AudioStream, 0x80);
    EXPECT_EQ(item.SubtitleStream, -1);
    std::string error;
    ASSERT_TRUE(ChooseAudioTrack(item, "fre", error));
    EXPECT_EQ(item.AudioID, 0xa1);
    EXPECT_EQ(item.AudioIndex, 2);
    EXPECT_EQ(item.AudioChannels, 2);
    ASSERT_TRUE(ChooseSubtitleTrack(item, "ger", error));
    EXPECT_EQ(item.SubtitleID, 0x20);
    EXPECT_EQ(item.SubtitleIndex, 1);
}

TEST(Languages, TagsCodesAndNamesMeetInOneCode) {
    struct Case {
        const char* text;
        const char* tag;
        const char* name;
    } cases[] = {
        {"de", "ger", "German"},   {"deu", "ger", "German"}, {"GER", "ger", "German"},
        {"French", "fre", "French"}, {"fra", "fre", "French"}, {"zh", "chi", "Chinese"},
        {"und", "", "Unknown"},    {"", "", "Unknown"},      {"???", "", "Unknown"},
        {"xx", "", "xx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LanguageTag(c.text), c.tag);
        EXPECT_EQ(LanguageName(c.text), c.name);
    }
    EXPECT_TRUE(SameLanguage("ger", "de"));
    EXPECT_FALSE(SameLanguage("und", "und"));
}

}  // namespace
