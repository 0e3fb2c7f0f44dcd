/*
 * Checks what choosing a profile does to the job list, the current profile and the stored
 * settings. Catalogue and Items build fixtures whose values depend on their index, so an assertion
 * can tell which profile an item took and that its own trim, crop and volume survived. The first
 * two tests apply profiles to the list directly; the rest go through ChooseProfile, which also
 * updates the recent list, the default and the last click.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "profiles/recent.h"
#include "settings/settings.h"
#include "sources/itemrules.h"
#include "tests/support/testmedia.h"

namespace {

std::string TestDir() {
    return testsupport::FreshDir(std::string("pmc_") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           "/";
}

// Most fields are derived from the index so that a mix-up of profiles shows: profile 4 has width
// 324, extension .e4 and ExtraInt3 12. Category and Norm repeat every three profiles, and the
// audio fields are the same in all of them, so those can't tell every profile apart.
TCatalogue Catalogue() {
    TCatalogue cat(10);
    for (int i = 0; i < 10; ++i) {
        TFormat& f = cat[i];
        f.Name = "Profile " + std::to_string(i);
        f.Extension = ".e" + std::to_string(i);
        f.Category = 1 + i % 3;
        f.Width = 320 + i;
        f.Height = 240 + i;
        f.VideoBitrate = 1000000 + i;
        f.AudioBitrate = 128000;
        f.FrameRate = 25;
        f.SampleRate = 44100;
        f.Channels = 2;
        f.ExtraText = "x" + std::to_string(i);
        f.ExtraInt1 = i;
        f.ExtraInt2 = 2 * i;
        f.ExtraInt3 = 3 * i;
        f.AudioEncoder = "AAC";
        f.VideoEncoder = "H264";
        f.Norm = i % 3;
        f.Formate = i;
    }
    return cat;
}

TJobList Items(int n) {
    TJobList list;
    for (int i = 0; i < n; ++i) {
        auto item = std::make_unique<TDVDItem>();
        // Each item gets its own length and a trim end at half of it, so size estimates differ
        // between items.
        item->Duration = (i + 1) * 100000000LL;
        // Starts at a status other than Ready, so the tests can see whether applying a profile
        // reset it.
        item->StatusText = "Done";
        item->TrimStart = 5;
        item->TrimEnd = (i + 1) * 50000000LL;
        item->CropEnabled = true;
        item->Brightness = 12;
        item->Volume = 300;
        item->AspectChoice = "16:9";
        list.push_back(std::move(item));
    }
    return list;
}

// The set of ids limits which items change, but when it is empty, or none of its ids is in the
// list, every item takes the profile.
TEST(ProfileChoice, PickedItemsAloneTakeTheProfile) {
    TCatalogue cat = Catalogue();
    struct Case {
        const char* what;
        std::vector<int> picked;  // positions; 9: an item no longer listed
        std::vector<int> taking;
    };
    const std::vector<Case> cases = {
        {"none picked", {}, {0, 1, 2}},
        {"two picked", {0, 2}, {0, 2}},
        {"one picked", {1}, {1}},
        {"only gone items picked", {9}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TJobList list = Items(3);
        // Puts all items on profile 2 first, so an item that was left out is recognised by still
        // having 2 and .e2 after profile 4 is applied.
        ApplyProfileToAll(list, cat, 2);
        std::set<TItemId> only;
        // Position 9 is past the three items, so it becomes a newly made id that stands for an
        // item gone from the list.
        for (int n : c.picked) only.insert(n < 3 ? list[n]->Id : NewItemId());
        ApplyProfileTo(list, cat, 4, only);
        for (int n = 0; n < 3; ++n) {
            const bool takes = std::count(c.taking.begin(), c.taking.end(), n) > 0;
            EXPECT_EQ(list[n]->ProfileIndex, takes ? 4 : 2) << n;
            EXPECT_EQ(list[n]->OutputExt, takes ? ".e4" : ".e2") << n;
        }
    }
}

TEST(ProfileChoice, EveryItemTakesTheProfileAndKeepsItsOwnSettings) {
    TCatalogue cat = Catalogue();
    TJobList list = Items(3);
    ApplyProfileToAll(list, cat, 4);
    for (size_t i = 0; i < list.size(); ++i) {
        const TDVDItem& it = *list[i];
        EXPECT_EQ(it.ProfileIndex, 4);
        EXPECT_EQ(it.ProfileName, "Profile 4");
        EXPECT_EQ(it.OutputExt, ".e4");
        EXPECT_EQ(it.OutputWidth, 324);
        EXPECT_EQ(it.OutputHeight, 244);
        EXPECT_EQ(it.VideoBitrate, 1000004);
        EXPECT_EQ(it.ExtraText, "x4");
        EXPECT_EQ(it.ExtraInt3, 12);
        EXPECT_EQ(it.Norm, 1);
        EXPECT_EQ(it.Formate, 4);
        EXPECT_EQ(it.StatusText, "Ready");
        // The estimate is of the trimmed span.
        EXPECT_EQ(it.OutputSizeText, SizeText(128000, 1000004, it.TrimEnd - it.TrimStart));
        EXPECT_EQ(it.TrimStart, 5);
        EXPECT_EQ(it.TrimEnd, static_cast<int64_t>(i + 1) * 50000000);
        EXPECT_TRUE(it.CropEnabled);
        EXPECT_EQ(it.Brightness, 12);
        EXPECT_EQ(it.Volume, 300);
        EXPECT_EQ(it.AspectChoice, "16:9");
    }
    // The trimmed spans are 49999995 and 99999995, so equal texts would mean one estimate had been
    // shared by all items.
    EXPECT_NE(list[0]->OutputSizeText, list[1]->OutputSizeText);
}

TEST(ProfileChoice, ChoosingAnotherProfileRecordsItEverywhere) {
    Settings s(TestDir());
    s.SetRecent(1, 3);
    s.SetRecent(2, 7);
    s.SetRecent(3, 5);
    s.SetDefaultProfile(3);
    TCatalogue cat = Catalogue();
    TJobList list = Items(2);
    int current = 3;
    // ChooseProfile changes current in place, so the caller's variable holds 7 afterwards.
    TProfileChoice done = ChooseProfile(s, list, cat, "Audio", current, 7);
    EXPECT_TRUE(done.applied);
    EXPECT_TRUE(done.recentChanged);
    EXPECT_EQ(current, 7);
    EXPECT_EQ(s.DefaultProfile(), 7);
    EXPECT_EQ(RecentPageProfiles(s, cat), (std::vector<int>{7, 3, 5}));
    EXPECT_EQ(s.File().ReadString("LastClick", "Root", ""), "Audio");
    // The fallback of -9 differs from the expected 7, so a missing key fails the check.
    EXPECT_EQ(s.File().ReadInteger("LastClick", "Subitem", -9), 7);
    EXPECT_EQ(list[1]->ProfileIndex, 7);
}

// Choosing the current profile again still resets the item to Ready and records the click; only
// the recent list stays as it was.
TEST(ProfileChoice, ChoosingTheCurrentProfileAppliesItButKeepsTheRecentList) {
    Settings s(TestDir());
    s.SetRecent(1, 3);
    s.SetRecent(2, 7);
    s.SetDefaultProfile(3);
    TCatalogue cat = Catalogue();
    TJobList list = Items(1);
    int current = 3;
    TProfileChoice done = ChooseProfile(s, list, cat, "Recent", current, 3);
    EXPECT_TRUE(done.applied);
    EXPECT_FALSE(done.recentChanged);
    EXPECT_EQ(list[0]->ProfileIndex, 3);
    EXPECT_EQ(list[0]->StatusText, "Ready");
    EXPECT_EQ(RecentPageProfiles(s, cat), (std::vector<int>{3, 7}));
    EXPECT_EQ(s.File().ReadString("LastClick", "Root", ""), "Recent");
}

TEST(ProfileChoice, AnEmptyListOrAnUnknownProfileChangesNothing) {
    struct Case {
        int items;
        int profile;
    };
    // An empty list with a valid profile, then two items with an index one past the end of the ten
    // profiles and with a negative one.
    const Case cases[] = {{0, 7}, {2, 10}, {2, -1}};
    for (const Case& c : cases) {
        Settings s(TestDir());
        s.SetDefaultProfile(3);
        TCatalogue cat = Catalogue();
        TJobList list = Items(c.items);
        int current = 3;
        TProfileChoice done = ChooseProfile(s, list, cat, "Video", current, c.profile);
        EXPECT_FALSE(done.applied);
        EXPECT_FALSE(done.recentChanged);
        EXPECT_EQ(current, 3);
        EXPECT_EQ(s.DefaultProfile(), 3);
        EXPECT_EQ(s.Recent(1), -1);
        // Reading back the fallback shows that a refused choice doesn't store the click either.
        EXPECT_EQ(s.File().ReadString("LastClick", "Root", "none"), "none");
        for (auto& it : list) EXPECT_EQ(it->StatusText, "Done");
    }
}

}  // namespace
