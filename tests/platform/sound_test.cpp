// The completion sound through SDL's dummy driver: a real WAV plays without
// holding the caller; what can't be played gives the beep instead.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/sound.h"
#include "tests/support/testmedia.h"

namespace {

class Sound : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(Sound, AWavIsStillPlayingWhenPlayReturns) {
    int beeps = 0;
    platform::SdlSoundPlayer player([&] { ++beeps; });
    player.PlayAsync(std::string(QV_SOURCE_DIR) + "/assets/Complete.wav");
    EXPECT_EQ(beeps, 0);
    // 0.9 s of sound is queued; a player that waited for its end would
    // have none left.
    EXPECT_GT(player.PendingBytes(), 0u);
    // The next sound replaces it.
    player.PlayAsync(std::string(QV_SOURCE_DIR) + "/assets/Complete.wav");
    EXPECT_EQ(beeps, 0);
    EXPECT_GT(player.PendingBytes(), 0u);
}

TEST_F(Sound, PlayingLeavesTheTerminationSignalsAlone) {
    platform::SdlSoundPlayer player([] {});
    player.PlayAsync(std::string(QV_SOURCE_DIR) + "/assets/Complete.wav");
    ASSERT_GT(player.PendingBytes(), 0u) << "SDL's audio is up";
    // A session's end or Ctrl-C still ends the program.
    for (int signal : {SIGTERM, SIGINT}) {
        struct sigaction current {};
        ASSERT_EQ(sigaction(signal, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL) << signal;
    }
}

TEST_F(Sound, WhatCannotBePlayedBeeps) {
    const std::string dir = testsupport::FreshDir("sound_bad");
    const std::string notWav = dir + "/not.wav";
    std::FILE* f = std::fopen(notWav.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("RIFF but not really", f);
    std::fclose(f);
    for (const std::string& path : {dir + "/missing.wav", notWav, std::string()}) {
        int beeps = 0;
        platform::SdlSoundPlayer player([&] { ++beeps; });
        player.PlayAsync(path);
        EXPECT_EQ(beeps, 1) << path;
        EXPECT_EQ(player.PendingBytes(), 0u) << path;
    }
}

}  // namespace
