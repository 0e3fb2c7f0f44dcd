// The session's own work: the old-film clip beside the program.
#include "conversion/session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Session, OpensTheFilmClipBesideTheProgram) {
    TSession session;
    ASSERT_TRUE(session.OpenFilmClip(std::string(QV_BIN_DIR) + "/"));
    ASSERT_TRUE(session.EffectState().Clip);
    EXPECT_TRUE(session.EffectState().Clip->Decode());
}

TEST(Session, AFolderWithoutTheClipLeavesOldFilmWithoutIt) {
    TSession session;
    EXPECT_FALSE(session.OpenFilmClip("/nonexistent/"));
    EXPECT_FALSE(session.EffectState().Clip);
}

}  // namespace
