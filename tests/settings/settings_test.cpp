#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            testsupport::FreshDir(std::string("settings_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "/";
    }
    std::string dir;
};

TEST_F(SettingsTest, NoFileGivesEveryDefault) {
    Settings s(dir);
    EXPECT_EQ(s.Snap(), "JPEG");
    EXPECT_EQ(s.SnapDir(), dir);
    EXPECT_EQ(s.OutputDir(), dir);
    EXPECT_EQ(s.MergeTip(), "0");
    EXPECT_FALSE(s.LoadDVDTip());
    EXPECT_TRUE(s.LoadDVDMode());
    EXPECT_EQ(s.SoundFile(), dir + "Complete.wav");
    EXPECT_TRUE(s.Sound());
    EXPECT_EQ(s.BatchCount(), "5");
    EXPECT_EQ(s.ThreadMode(), 3);
    EXPECT_TRUE(s.Updata());
    EXPECT_EQ(s.Autoupdata(), 1);
    EXPECT_EQ(s.DefaultProfile(), 0);
    for (int slot = 1; slot <= Settings::kRecentSlots; ++slot) EXPECT_EQ(s.Recent(slot), -1);
    EXPECT_FALSE(fs::exists(dir + "Se001.ini"));
}

TEST_F(SettingsTest, FolderDefaultsUseTheSubfoldersWhenTheyExist) {
    fs::create_directories(dir + "OutputVideo");
    fs::create_directories(dir + "OutputPicture");
    Settings s(dir);
    EXPECT_EQ(s.OutputDir(), dir + "OutputVideo/");
    EXPECT_EQ(s.SnapDir(), dir + "OutputPicture/");
}

TEST_F(SettingsTest, ValuesRoundTripWithTheirStoredForms) {
    Settings s(dir);
    s.SetSnap("BMP");
    s.SetLoadDVDTip(true);
    s.SetLoadDVDMode(false);
    s.SetSound(false);
    s.SetBatchCount("8");
    s.SetThreadMode(0);
    s.SetAutoupdata(2);
    s.SetDefaultProfile(17);
    s.SetRecent(1, 7);
    s.SetRecent(16, 3);
    s.SetLastClick("Apple", 17);
    s.SetMergeTip("1");

    Settings again(dir);
    EXPECT_EQ(again.Snap(), "BMP");
    EXPECT_TRUE(again.LoadDVDTip());
    EXPECT_FALSE(again.LoadDVDMode());
    EXPECT_FALSE(again.Sound());
    EXPECT_EQ(again.BatchCount(), "8");
    EXPECT_EQ(again.ThreadMode(), 0);
    EXPECT_EQ(again.Autoupdata(), 2);
    EXPECT_EQ(again.DefaultProfile(), 17);
    EXPECT_EQ(again.Recent(1), 7);
    EXPECT_EQ(again.Recent(16), 3);
    EXPECT_EQ(again.Recent(2), -1);
    EXPECT_EQ(again.MergeTip(), "1");
    IniFile raw(dir + "Se001.ini");
    EXPECT_EQ(raw.ReadString("Setup", "LoadDVDTip", ""), "1");
    EXPECT_EQ(raw.ReadString("Setup", "Sound", ""), "0");
    EXPECT_EQ(raw.ReadString("LastClick", "Root", ""), "Apple");
    EXPECT_EQ(raw.ReadInteger("LastClick", "Subitem", -1), 17);
}

}  // namespace
