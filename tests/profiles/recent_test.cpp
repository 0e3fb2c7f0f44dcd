#include "profiles/recent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "settings/settings.h"
#include "tests/support/testmedia.h"

namespace {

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

// n profiles named "Profile 0" ... on one page.
TCatalogue Profiles(int n) {
    TCatalogue cat(n);
    for (int i = 0; i < n; ++i) cat[i].Name = "Profile " + std::to_string(i), cat[i].Category = 1;
    return cat;
}

std::vector<int> Padded(std::vector<int> v) {
    v.resize(Settings::kRecentSlots, -1);
    return v;
}

TEST(RecentList, ChoosingAnOlderEntryLeavesAnEmptySlot) {
    Settings s(TestDir());
    StoreSlots(s, {3, 7, 5});
    s.SetDefaultProfile(3);
    EXPECT_TRUE(RecordProfileChoice(s, Profiles(20), 3, 7));
    EXPECT_EQ(StoredSlots(s), Padded({7, 3, -1, 5}));
    EXPECT_EQ(RecentPageProfiles(s, Profiles(20)), (std::vector<int>{7, 3, 5}));
    EXPECT_EQ(s.DefaultProfile(), 7);
}

TEST(RecentList, ChoosingTheCurrentProfileWritesNothing) {
    Settings s(TestDir());
    StoreSlots(s, {3, 7, 5});
    s.SetDefaultProfile(3);
    EXPECT_FALSE(RecordProfileChoice(s, Profiles(20), 3, 3));
    EXPECT_EQ(StoredSlots(s), Padded({3, 7, 5}));
    EXPECT_EQ(s.DefaultProfile(), 3);
}

TEST(RecentList, TheSixteenthEntryDropsOut) {
    Settings s(TestDir());
    std::vector<int> full;
    for (int i = 0; i < 16; ++i) full.push_back(i + 1);
    StoreSlots(s, full);
    EXPECT_TRUE(RecordProfileChoice(s, Profiles(40), 1, 30));
    std::vector<int> want{30};
    for (int i = 0; i < 15; ++i) want.push_back(i + 1);
    EXPECT_EQ(StoredSlots(s), want);
}

TEST(RecentList, AnEmptyFileStartsTheListWithTheChoice) {
    Settings s(TestDir());
    EXPECT_EQ(RecentPageProfiles(s, Profiles(10)), std::vector<int>{});
    EXPECT_TRUE(RecordProfileChoice(s, Profiles(10), 0, 4));
    EXPECT_EQ(StoredSlots(s), Padded({4}));
    EXPECT_EQ(RecentPageProfiles(s, Profiles(10)), std::vector<int>{4});
}

TEST(RecentList, OutOfRangeSlotsAreSkippedAndDropped) {
    struct Case {
        std::vector<int> stored;
        std::vector<int> page;
        std::vector<int> afterChoosing2;
    };
    const Case cases[] = {
        {{10, 1}, {1}, {2, -1, 1}},           // one past the end of a 10-profile catalogue
        {{-5, 3, 999}, {3}, {2, -1, 3, -1}},  // negative and far out
        {{1, -1, 4}, {1, 4}, {2, 1, -1, 4}},  // a stored gap stays a gap
    };
    for (const Case& c : cases) {
        Settings s(TestDir());
        StoreSlots(s, c.stored);
        EXPECT_EQ(RecentPageProfiles(s, Profiles(10)), c.page);
        EXPECT_TRUE(RecordProfileChoice(s, Profiles(10), 0, 2));
        EXPECT_EQ(StoredSlots(s), Padded(c.afterChoosing2));
    }
}

TEST(RecentList, StartProfileIgnoresADefaultOutsideTheCatalogue) {
    struct Case {
        int stored;
        int want;
    };
    const Case cases[] = {{4, 4}, {9, 9}, {10, 0}, {-1, 0}, {12345, 0}};
    for (const Case& c : cases) {
        Settings s(TestDir());
        s.SetDefaultProfile(c.stored);
        EXPECT_EQ(StartProfile(s, Profiles(10)), c.want) << c.stored;
    }
}

// A catalogue that gained profiles before the chosen ones (or lost some)
// shifts their indexes; the names written beside them find them again.
TEST(RecentList, StoredNamesFindTheirProfilesInAChangedCatalogue) {
    // The old catalogue: A, B, C, D. The new one has two profiles in front and
    // no longer has C.
    TCatalogue old(4), now(5);
    const char* oldNames[] = {"A", "B", "C", "D"};
    const char* newNames[] = {"New 1", "New 2", "A", "B", "D"};
    for (int i = 0; i < 4; ++i) old[i].Name = oldNames[i];
    for (int i = 0; i < 5; ++i) now[i].Name = newNames[i];

    Settings s(TestDir());
    EXPECT_TRUE(RecordProfileChoice(s, old, 0, 2));  // C
    EXPECT_TRUE(RecordProfileChoice(s, old, 2, 1));  // B
    EXPECT_TRUE(RecordProfileChoice(s, old, 1, 3));  // D, the current one
    EXPECT_EQ(s.DefaultProfile(), 3);
    EXPECT_EQ(s.DefaultProfileName(), "D");
    EXPECT_EQ(StoredSlots(s), Padded({3, 1, 2}));

    EXPECT_EQ(StartProfile(s, now), 4);                               // D moved from 3 to 4
    EXPECT_EQ(RecentPageProfiles(s, now), (std::vector<int>{4, 3}));  // C is gone
    // The next choice rewrites the list with the new indexes and names.
    EXPECT_TRUE(RecordProfileChoice(s, now, 4, 2));  // A
    EXPECT_EQ(StoredSlots(s), Padded({2, 4, 3, -1}));
    EXPECT_EQ(s.RecentName(1), "A");
    EXPECT_EQ(s.RecentName(2), "D");
    EXPECT_EQ(s.RecentName(3), "B");
    EXPECT_EQ(s.RecentName(4), "");
}

TEST(RecentList, DefaultIsFoundByIndexAndName) {
    struct Case {
        const char* file;  // the [ProFiles] lines of Se001.ini
        int want;
    };
    const Case cases[] = {
        {"Default=2\nDefaultName=Profile 2\n", 2},   // both agree
        {"Default=2\nDefaultName=Profile 7\n", 7},   // the index is stale: the name wins
        {"Default=2\nDefaultName=Gone\n", 0},        // a name the catalogue lacks
        {"Default=12\nDefaultName=Profile 5\n", 5},  // an index past the end, a known name
        {"Default=4\n", 4},                          // written before names were kept
        {"Default=40\n", 0},
        {"Default=3\nDefaultName=\n", 3},  // an empty name counts as none
    };
    for (const Case& c : cases) {
        const std::string dir = TestDir();
        std::ofstream(dir + Settings::kFileName) << "[ProFiles]\n" << c.file;
        Settings s(dir);
        EXPECT_EQ(StartProfile(s, Profiles(10)), c.want) << c.file;
    }
}

TEST(RecentList, ShiftedRecentFollowsTheSlotRules) {
    EXPECT_EQ(ShiftedRecent(Padded({3, 7, 5}), 7), Padded({7, 3, -1, 5}));
    EXPECT_EQ(ShiftedRecent(Padded({3, 7, 5}), 9), Padded({9, 3, 7, 5}));
    EXPECT_EQ(ShiftedRecent({}, 2), Padded({2}));
}

}  // namespace
