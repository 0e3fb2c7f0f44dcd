// Which files beside a video are its subtitles, and what a track of one says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sources/tracks.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

TEST(SubtitleFiles, TheFilesOfTheSameNameBesideTheVideo) {
    // FreshDir hands back a folder of this test's own, so that only the names written here can
    // turn up in the result.
    const std::string dir = testsupport::FreshDir("side_subtitle_files");
    // Four of these names count, those made of "film", at most one middle part and a subtitle
    // ending. "filmx.srt" only begins like the video, and "film.srt.bak" has its subtitle ending
    // in the wrong place.
    for (const char* name : {"film.mkv", "film.srt", "film.en.srt", "film.fr.ass", "film.vtt",
                             "film.txt", "filmx.srt", "other.srt", "film.srt.bak"})
        std::ofstream(dir + "/" + name) << "x";
    fs::create_directory(dir + "/film.de.srt");  // a folder, not a file
    const auto found = SideSubtitleFiles(dir + "/film.mkv");
    // The vectors are compared in order, so the result has to come sorted: "film.en.srt" before
    // "film.srt", as 'e' is below 's'. A directory walk promises no order by itself.
    EXPECT_EQ(found, (std::vector<std::string>{dir + "/film.en.srt", dir + "/film.fr.ass",
                                               dir + "/film.srt", dir + "/film.vtt"}));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(SideSubtitleFiles(dir + "/missing/film.mkv").empty());
}

TEST(SubtitleFiles, AFileTrackTakesItsKindAndLanguage) {
    const std::string dir = testsupport::FreshDir("side_subtitle_tracks");
    for (const char* name : {"a.en.srt", "a.ass", "a.director.vtt", "a.sub"})
        std::ofstream(dir + "/" + name) << "x";
    TDVDItem item;
    // One track is there already, so the files have to land behind it, at places 1 to 3.
    item.SubtitleTracks.push_back({2, "ger", "subrip"});
    std::string error;
    ASSERT_TRUE(AddSubtitleFile(item, dir + "/a.en.srt", "", error)) << error;
    ASSERT_TRUE(AddSubtitleFile(item, dir + "/a.ass", "fre", error)) << error;
    ASSERT_TRUE(AddSubtitleFile(item, dir + "/a.director.vtt", "", error)) << error;
    ASSERT_EQ(item.SubtitleTracks.size(), 4u);
    const TTrack& en = item.SubtitleTracks[1];
    EXPECT_EQ(en.Stream, kSideStream);
    EXPECT_EQ(en.Codec, "subrip");
    EXPECT_EQ(en.Language, "en");
    EXPECT_EQ(en.File, dir + "/a.en.srt");
    EXPECT_EQ(TrackText(en), "English \u2014 SubRip (a.en.srt)");
    // File tracks are numbered upwards from kSideStream, which keeps the two apart although
    // neither has a stream in the video.
    EXPECT_EQ(item.SubtitleTracks[2].Stream, kSideStream + 1);
    EXPECT_EQ(item.SubtitleTracks[2].Language, "fre");
    EXPECT_EQ(item.SubtitleTracks[3].Codec, "webvtt");
    EXPECT_EQ(item.SubtitleTracks[3].Language, "") << "\"director\" is no language";

    // "a.sub" exists but is of a kind that is refused, while "gone.srt" has a good ending and no
    // file. Each has its own message, and neither leaves a track behind.
    EXPECT_FALSE(AddSubtitleFile(item, dir + "/a.sub", "", error));
    EXPECT_NE(error.find("no subtitle file"), std::string::npos) << error;
    EXPECT_FALSE(AddSubtitleFile(item, dir + "/gone.srt", "", error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    EXPECT_EQ(item.SubtitleTracks.size(), 4u);
}

}  // namespace
