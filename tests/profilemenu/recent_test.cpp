/*
 * Checks how the stored recent slots and the default profile change when a profile is chosen, and
 * which profiles the recent page then shows. Tests fill the slots, call RecordProfileChoice with
 * the catalogue size, the current profile and the choice, and compare the slots read back with a
 * list padded to full length. Slots count from 1 while the vectors count from 0, and -1 marks an
 * empty slot.
 */
#include "profiles/recent.h"

#include <gtest/gtest.h>

#include <vector>

#include "settings/settings.h"
#include "tests/support/testmedia.h"

namespace {

// Call this only from a test body: current_test_info() is null when no test is running.
std::string TestDir() {
    return testsupport::FreshDir(std::string("pm_") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           "/";
}

void StoreSlots(Settings& s, const std::vector<int>& entries) {
    for (int n = 1; n <= Settings::kRecentSlots; ++n)
        s.SetRecent(n, n - 1 < static_cast<int>(entries.size()) ? entries[n - 1] : -1);
}

std::vector<int> StoredSlots(const Settings& s) {
    std::vector<int> v;
    for (int n = 1; n <= Settings::kRecentSlots; ++n) v.push_back(s.Recent(n));
    return v;
}

std::vector<int> Padded(std::vector<int> v) {
    v.resize(Settings::kRecentSlots, -1);
    return v;
}

// The choice goes in front and the others move down one, so 3, 7, 5 becomes 7, 3, 7, 5; the older
// 7 is then blanked rather than closed up, and the page skips the gap.
TEST(RecentList, ChoosingAnOlderEntryLeavesAnEmptySlot) {
    Settings s(TestDir());
    StoreSlots(s, {3, 7, 5});
    s.SetDefaultProfile(3);
    EXPECT_TRUE(RecordProfileChoice(s, 20, 3, 7));
    EXPECT_EQ(StoredSlots(s), Padded({7, 3, -1, 5}));
    EXPECT_EQ(RecentPageProfiles(s, 20), (std::vector<int>{7, 3, 5}));
    EXPECT_EQ(s.DefaultProfile(), 7);
}

TEST(RecentList, ChoosingTheCurrentProfileWritesNothing) {
    Settings s(TestDir());
    StoreSlots(s, {3, 7, 5});
    s.SetDefaultProfile(3);
    EXPECT_FALSE(RecordProfileChoice(s, 20, 3, 3));
    EXPECT_EQ(StoredSlots(s), Padded({3, 7, 5}));
    EXPECT_EQ(s.DefaultProfile(), 3);
}

// Slots 1 to 16 hold 1 to 16; putting 30 in front pushes 16 off the end, leaving 30, 1 to 15.
TEST(RecentList, TheSixteenthEntryDropsOut) {
    Settings s(TestDir());
    std::vector<int> full;
    for (int i = 0; i < 16; ++i) full.push_back(i + 1);
    StoreSlots(s, full);
    EXPECT_TRUE(RecordProfileChoice(s, 40, 1, 30));
    std::vector<int> want{30};
    for (int i = 0; i < 15; ++i) want.push_back(i + 1);
    EXPECT_EQ(StoredSlots(s), want);
}

TEST(RecentList, AnEmptyFileStartsTheListWithTheChoice) {
    Settings s(TestDir());
    EXPECT_EQ(RecentPageProfiles(s, 10), std::vector<int>{});
    EXPECT_TRUE(RecordProfileChoice(s, 10, 0, 4));
    EXPECT_EQ(StoredSlots(s), Padded({4}));
    EXPECT_EQ(RecentPageProfiles(s, 10), std::vector<int>{4});
}

TEST(RecentList, OutOfRangeSlotsAreSkippedAndDropped) {
    struct Case {
        std::vector<int> stored;
        std::vector<int> page;
        std::vector<int> afterChoosing2;
    };
    // A bad entry turns into -1 but still moves down with the rest: 10, 1 becomes -1, 1, and
    // choosing 2 gives 2, -1, 1.
    const Case cases[] = {
        {{10, 1}, {1}, {2, -1, 1}},           // one past the end of a 10-profile catalogue
        {{-5, 3, 999}, {3}, {2, -1, 3, -1}},  // negative and far out
        {{1, -1, 4}, {1, 4}, {2, 1, -1, 4}},  // a stored gap stays a gap
    };
    for (const Case& c : cases) {
        Settings s(TestDir());
        StoreSlots(s, c.stored);
        EXPECT_EQ(RecentPageProfiles(s, 10), c.page);
        EXPECT_TRUE(RecordProfileChoice(s, 10, 0, 2));
        EXPECT_EQ(StoredSlots(s), Padded(c.afterChoosing2));
    }
}

TEST(RecentList, StartProfileIgnoresADefaultOutsideTheCatalogue) {
    struct Case {
        int stored;
        int want;
    };
    // With 10 profiles the valid defaults are 0 to 9; anything else starts at profile 0.
    const Case cases[] = {{4, 4}, {9, 9}, {10, 0}, {-1, 0}, {12345, 0}};
    for (const Case& c : cases) {
        Settings s(TestDir());
        s.SetDefaultProfile(c.stored);
        EXPECT_EQ(StartProfile(s, 10), c.want) << c.stored;
    }
}

TEST(RecentList, ShiftedRecentFollowsTheSlotRules) {
    EXPECT_EQ(ShiftedRecent(Padded({3, 7, 5}), 7), Padded({7, 3, -1, 5}));
    EXPECT_EQ(ShiftedRecent(Padded({3, 7, 5}), 9), Padded({9, 3, 7, 5}));
    EXPECT_EQ(ShiftedRecent({}, 2), Padded({2}));
}

}  // namespace
