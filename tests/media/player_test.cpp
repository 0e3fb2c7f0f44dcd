// The preview player opening DVD titles the way it opens files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media/ffplayer.h"
#include "tests/support/dvdfixture.h"

namespace {

// Set during static initialisation, before any test can open sound. The last argument 0 keeps a
// driver already chosen in the environment, and setenv returns 0 in that case too.
const bool kDummySound = setenv("SDL_AUDIODRIVER", "dummy", 0) == 0;

// Only source, title and first chapter vary: title 1 from chapter 2 gives
// "|Title=1,FromChapter=2,ToChapter=99" and so on.
std::string Title(const std::string& source, int title, int from) {
    return "opendvd:" + source + "|Title=" + std::to_string(title) +
           ",FromChapter=" + std::to_string(from) +
           ",ToChapter=99,AudioID=128,SubtitleID=32,AudioChannels=2,Deinterlace=0";
}

TEST(DvdPlayer, OpensATitleWithItsLengthAndSeeksInIt) {
    ASSERT_TRUE(kDummySound);
    const auto& disc = dvdtest::MovieDisc("PAL");
    media::TFFPlayer player;
    ASSERT_TRUE(player.Open(Title(disc.iso, 1, 1), nullptr, true)) << player.LastError();
    // The player counts in microseconds, so 1e6 turns its times into seconds.
    EXPECT_NEAR(player.Duration() / 1e6, disc.titles[0].seconds, 0.1);
    player.Seek(6000000, 4, true);
    EXPECT_NEAR(player.Clock() / 1e6, 6, 0.25);
    media::TFrameBitmap frame;
    ASSERT_TRUE(player.CurrentFrame(frame));
    EXPECT_EQ(frame.Width, 352);
    player.Stop(true);
}

TEST(DvdPlayer, AnUnreadableFirstChapterFailsToOpenAndTheSecondPlays) {
    const auto& disc = dvdtest::DamagedMovieDisc();
    media::TFFPlayer player;
    EXPECT_FALSE(player.Open(Title(disc.videoTs, 1, 1), nullptr, true));
    EXPECT_FALSE(player.LastError().empty());
    // The same player is used again on purpose: a failed Open must leave it able to open something
    // else.
    EXPECT_TRUE(player.Open(Title(disc.videoTs, 1, 2), nullptr, true)) << player.LastError();
    player.Stop(true);
}

}  // namespace
