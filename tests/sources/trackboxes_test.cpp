// What the track boxes under the list show for an item and what a choice in
// them writes into it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sources/itemrules.h"
#include "sources/tracks.h"

namespace {

// Clearing first and copying at most 63 characters keeps a NUL at the end; strncpy alone writes
// none when the text fills the field.
void SetLanguage(char (&to)[64], const char* text) {
    std::memset(to, 0, sizeof to);
    std::strncpy(to, text, sizeof to - 1);
}

}  // namespace

TEST(TrackBoxes, DvdEntriesAndChoices) {
    TDVDItem item;
    // Without tracks the box has the single entry "N/A", and "Disable" does not appear.
    EXPECT_EQ(DvdSubtitleEntries(item), std::vector<std::string>{"N/A"});
    EXPECT_EQ(DvdAudioEntries(item), std::vector<std::string>{"N/A"});

    item.Info.SubtitleCount = 2;
    // "Disable" takes place 0 in the box, so table slot n is entry n + 1. Choice 2 below therefore
    // means Subtitles[1] and has to write its ID, 0x21.
    item.Info.Subtitles[0].ID = 0x20;
    SetLanguage(item.Info.Subtitles[0].Language, "en");
    item.Info.Subtitles[1].ID = 0x21;
    SetLanguage(item.Info.Subtitles[1].Language, "???");
    EXPECT_EQ(DvdSubtitleEntries(item),
              (std::vector<std::string>{"Disable", "English \u2014 DVD subtitles",
                                        "Unknown \u2014 DVD subtitles"}));

    item.Info.AudioCount = 2;
    item.Info.Audio[0].ID = 0x80;
    item.Info.Audio[0].Channels = 6;
    SetLanguage(item.Info.Audio[0].Language, "de");
    // The ID decides which codec is named: 0x80 is shown as AC-3 and 0xa0 as LPCM.
    item.Info.Audio[1].ID = 0xa0;
    item.Info.Audio[1].Channels = 1;
    // The reader has to stop at the end of the field by itself. The expected text is exactly 64
    // letters, and as they name no known language they are shown as they stand.
    std::memset(item.Info.Audio[1].Language, 'x', 64);  // no NUL at all
    const auto audio = DvdAudioEntries(item);
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[1], "German \u2014 AC-3 5.1");
    EXPECT_EQ(audio[2], std::string(64, 'x') + " \u2014 LPCM mono");

    EXPECT_TRUE(ApplySubtitleChoice(item, 2, true));
    EXPECT_EQ(item.SubtitleIndex, 2);
    EXPECT_EQ(item.SubtitleID, 0x21);
    EXPECT_TRUE(ApplySubtitleChoice(item, 0, true));
    EXPECT_EQ(item.SubtitleIndex, 0);
    EXPECT_EQ(item.SubtitleID, 0);
    // Two tracks and "Disable" make entries 0 to 2. Choice 3 is refused and leaves the earlier
    // choice alone.
    EXPECT_FALSE(ApplySubtitleChoice(item, 3, true));
    EXPECT_EQ(item.SubtitleIndex, 0);

    EXPECT_TRUE(ApplyAudioChoice(item, 1, true));
    EXPECT_EQ(item.AudioIndex, 1);
    EXPECT_EQ(item.AudioID, 0x80);
    EXPECT_EQ(item.AudioChannels, 2);  // six channels are mixed down to two
    EXPECT_TRUE(ApplyAudioChoice(item, 2, true));
    EXPECT_EQ(item.AudioID, 0xa0);
    // One channel stays one; it is not raised to two.
    EXPECT_EQ(item.AudioChannels, 1);
    EXPECT_TRUE(ApplyAudioChoice(item, 0, true));
    EXPECT_EQ(item.AudioIndex, 0);
    // Switching the sound off writes the two kNo... constants, whereas switching the subtitles off
    // above writes a plain 0 as the ID.
    EXPECT_EQ(item.AudioID, kNoAudioID);
    EXPECT_EQ(item.AudioChannels, kNoAudioChannels);
    EXPECT_FALSE(ApplyAudioChoice(item, 3, true));
    EXPECT_FALSE(ApplyAudioChoice(item, -1, true));

    // A damaged count reads no further than the table.
    item.Info.SubtitleCount = 1000;
    // The count of 1000 is cut to DVD_MAX_SUBTITLES, and "Disable" adds one. The last valid choice
    // is thus DVD_MAX_SUBTITLES itself, and the next one must be refused instead of reading behind
    // the table.
    EXPECT_EQ(DvdSubtitleEntries(item).size(), size_t(DVD_MAX_SUBTITLES + 1));
    EXPECT_FALSE(ApplySubtitleChoice(item, DVD_MAX_SUBTITLES + 1, true));
}

TEST(TrackBoxes, BoxesOfTheCurrentItem) {
    TDVDItem item;
    item.Info.SubtitleCount = 1;
    item.Info.Subtitles[0].ID = 0x20;
    SetLanguage(item.Info.Subtitles[0].Language, "fr");
    item.Info.AudioCount = 1;
    item.Info.Audio[0].ID = 0x81;
    // No channel count is set for this track, and its text below ends after "AC-3".
    SetLanguage(item.Info.Audio[0].Language, "???");
    item.SubtitleIndex = 1;
    item.AudioIndex = 1;
    item.Deinterlace = true;
    // The two lengths differ so that the test can tell which one was used. For a title 12.5
    // seconds become 12'500'000 microseconds; for a file Duration is returned as it is.
    item.Info.Length = 12.5;
    item.Duration = 777;

    const TrackBoxes dvd = TrackBoxesFor(item, true);
    EXPECT_EQ(dvd.subtitles, (std::vector<std::string>{"Disable", "French \u2014 DVD subtitles"}));
    EXPECT_EQ(dvd.subtitleIndex, 1);
    EXPECT_EQ(dvd.audio, (std::vector<std::string>{"Disable", "Unknown \u2014 AC-3"}));
    EXPECT_EQ(dvd.audioIndex, 1);
    EXPECT_TRUE(dvd.deinterlace);
    EXPECT_EQ(PreviewDuration(item, true), 12'500'000);

    // A file without tracks has nothing to choose: both boxes stay empty.
    const TrackBoxes file = TrackBoxesFor(item, false);
    EXPECT_TRUE(file.subtitles.empty());
    // -1 means that no entry is selected, which is the only fitting index for an empty box.
    EXPECT_EQ(file.subtitleIndex, -1);
    EXPECT_TRUE(file.audio.empty());
    EXPECT_EQ(PreviewDuration(item, false), 777);
}

// A file with two audio tracks and two subtitles, one of text and one of
// pictures, going into an MKV.
TDVDItem FileWithTracks() {
    TDVDItem item;
    item.SourceFormat = "MKV";
    item.OutputExt = ".mkv";
    item.AudioTracks = {{1, "eng", "aac", "", 2, false, false, false},
                        {2, "ger", "ac3", "", 6, true, false, false}};
    item.SubtitleTracks = {{3, "eng", "subrip", "", 0, false, false, false},
                           {4, "fre", "hdmv_pgs_subtitle", "", 0, false, false, true}};
    // Stream 2 is the German track, and SourceChannels has to agree with its six channels.
    item.AudioStream = 2;
    item.SourceChannels = 6;
    return item;
}

TEST(TrackBoxes, AFilesBoxesListItsTracksAndWriteTheChoice) {
    TDVDItem item = FileWithTracks();
    TrackBoxes boxes = TrackBoxesFor(item, false);
    EXPECT_EQ(boxes.audio,
              (std::vector<std::string>{"English \u2014 AAC stereo", "German \u2014 AC-3 5.1"}));
    // A file's sound box has no "Disable" in front, so place 1 is the second track. In a title's
    // box the same place would be the first.
    EXPECT_EQ(boxes.audioIndex, 1);
    // The entries up to 3 are read next, so a shorter list has to stop the test here. The picture
    // track may add more behind them.
    ASSERT_GE(boxes.subtitles.size(), 4u);
    EXPECT_EQ(boxes.subtitles[0], "Keep original");
    EXPECT_EQ(boxes.subtitles[1], "Disable");
    EXPECT_EQ(boxes.subtitles[2], "English \u2014 SubRip, kept as a track");
    EXPECT_EQ(boxes.subtitles[3], "English \u2014 SubRip, burned into the picture");
    EXPECT_EQ(boxes.subtitleIndex, 0);

    // Choosing the English sound takes its channels along.
    EXPECT_TRUE(ApplyAudioChoice(item, 0, false));
    EXPECT_EQ(item.AudioStream, 1);
    EXPECT_EQ(item.SourceChannels, 2);
    EXPECT_EQ(item.AudioID, 0);
    // There are two sound tracks, places 0 and 1, so 2 is refused and the stream stays as it was.
    EXPECT_FALSE(ApplyAudioChoice(item, 2, false));
    EXPECT_EQ(item.AudioStream, 1);

    EXPECT_TRUE(ApplySubtitleChoice(item, 3, false));
    EXPECT_EQ(item.SubtitleStream, 3);
    // SubtitleIndex counts tracks, not entries: 2 plus track 0 gives 2, though entry 3 was chosen.
    // Entries 2 and 3 share that index, and SubtitleBurn is what leads back to entry 3.
    EXPECT_EQ(item.SubtitleIndex, 2);
    EXPECT_TRUE(item.SubtitleBurn);
    EXPECT_EQ(item.SubtitleID, 0);
    EXPECT_EQ(TrackBoxesFor(item, false).subtitleIndex, 3);
    // "Disable" leaves no single track chosen.
    EXPECT_TRUE(ApplySubtitleChoice(item, 1, false));
    EXPECT_EQ(item.SubtitleStream, -1);
    // "Keep original" and "Disable" both go without a stream; the index, 0 or 1, tells them apart.
    EXPECT_EQ(item.SubtitleIndex, 1);
    EXPECT_FALSE(ApplySubtitleChoice(item, int(boxes.subtitles.size()), false));
    EXPECT_EQ(item.SubtitleIndex, 1);
}

TEST(TrackBoxes, DeinterlaceHasTwoStatesForTitlesAndThreeForFiles) {
    struct Case {
        // A title stores the choice in the bool Deinterlace and leaves the mode at Auto. A file
        // stores it in DeinterlaceMode and leaves the bool false. Each row checks both fields, so
        // a choice that writes into the other kind's field fails.
        bool dvdMode;
        // The values are 0 for unchecked, 1 for partially checked and 2 for checked. The partial
        // state occurs only in file mode, where it stands for Auto.
        int clickedTo;  // Qt's check state after the click
        bool deinterlace;
        TDeinterlace mode;
    } cases[] = {
        {true, 2, true, TDeinterlace::Auto},   {true, 0, false, TDeinterlace::Auto},
        {false, 2, false, TDeinterlace::On},   {false, 0, false, TDeinterlace::Off},
        {false, 1, false, TDeinterlace::Auto},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dvdMode) + " " + std::to_string(c.clickedTo));
        TDVDItem item;
        ApplyDeinterlaceChoice(item, c.dvdMode, c.clickedTo);
        EXPECT_EQ(item.Deinterlace, c.deinterlace);
        EXPECT_EQ(item.DeinterlaceMode, c.mode);
        // The box shows again what was chosen.
        const TrackBoxes boxes = TrackBoxesFor(item, c.dvdMode);
        EXPECT_EQ(boxes.deinterlaceThreeStates, !c.dvdMode);
        EXPECT_EQ(boxes.deinterlaceState, c.clickedTo);
    }
}
