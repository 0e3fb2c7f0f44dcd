// An item's time left over a series of reports, with the batch's clock
// played by the test: steady across the passes of a two-pass encode, and
// told from the item's own time when it started late.
#include "conversion/itemprogress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "conversion/batchqueue.h"

namespace {

constexpr int64_t kSecond = 1'000'000;

// The seconds of "Remaining time: hh:mm:ss", or -1 when none is told.
int64_t RemainingSeconds(const std::string& text) {
    const std::string key = "Remaining time: ";
    const auto at = text.find(key);
    if (at == std::string::npos || text.compare(at + key.size(), 2, "??") == 0) return -1;
    int h = 0, m = 0, s = 0;
    if (std::sscanf(text.c_str() + at + key.size(), "%d:%d:%d", &h, &m, &s) != 3) return -1;
    return h * 3600 + m * 60 + s;
}

TEST(ItemProgress, PassesCountAsSharesOfTheWhole) {
    struct Case {
        int pass, passes;
        int64_t position, total, expected;
    };
    const Case cases[] = {
        {1, 1, 30, 60, 30}, {1, 2, 0, 60, 0},   {1, 2, 60, 60, 30}, {2, 2, 0, 60, 30},
        {2, 2, 30, 60, 45}, {2, 2, 60, 60, 60}, {3, 2, 10, 60, 35},  // past the count: the last
        {1, 2, 90, 60, 30}, {1, 2, -5, 60, 0},  {0, 0, 20, 60, 20},  // no passes told: one
    };
    for (const Case& c : cases) {
        TItemProgress p;
        p.Report(0, c.position * kSecond, c.total * kSecond, c.pass, c.passes);
        EXPECT_EQ(p.Position(), c.expected * kSecond)
            << "pass " << c.pass << "/" << c.passes << " at " << c.position;
        EXPECT_EQ(p.Total(), c.total * kSecond);
    }
}

// A 60 s source in two passes of 20 s each, reported every half second;
// the batch's clock ticks each whole second, before that moment's report.
TEST(ItemProgress, ATwoPassItemsTimeLeftNeverJumpsUp) {
    const int64_t total = 60 * kSecond;
    TItemProgress p;
    int64_t last = -1;
    int told = 0;
    for (int half = 1; half < 80; ++half) {
        const double wall = half * 0.5;  // seconds since the task started
        const int64_t now = static_cast<int64_t>(std::floor(wall)) * kSecond;
        if (half % 2 == 0) {
            const int64_t left =
                RemainingSeconds(ProgressTextFor(now, p.Elapsed(now), p.Position(), p.Total()));
            ASSERT_GE(left, 0) << "at " << wall << " s";
            ++told;
            if (last >= 0) EXPECT_LE(left, last + 1) << "at " << wall << " s";
            // Near the truth once a few seconds tell the speed: 40 s of work in all.
            if (wall >= 10) EXPECT_NEAR(static_cast<double>(left), 40 - wall, 3.0) << wall;
            last = left;
        }
        const int pass = wall <= 20 ? 1 : 2;
        const double inPass = pass == 1 ? wall : wall - 20;
        p.Report(now, static_cast<int64_t>(inPass / 20 * total), total, pass, 2);
    }
    EXPECT_EQ(told, 39);
    EXPECT_LE(last, 2);
}

TEST(ItemProgress, ALateItemIsTimedFromItsOwnFirstReport) {
    TItemProgress p;
    EXPECT_FALSE(p.Started());
    EXPECT_EQ(p.Elapsed(30 * kSecond), 0);
    // Waited 30 s for a free task, then half done in 10 s.
    p.Report(30 * kSecond, 0, 20 * kSecond);
    p.Report(40 * kSecond, 10 * kSecond, 20 * kSecond);
    EXPECT_TRUE(p.Started());
    EXPECT_EQ(p.Elapsed(40 * kSecond), 10 * kSecond);
    EXPECT_EQ(ProgressTextFor(40 * kSecond, p.Elapsed(40 * kSecond), p.Position(), p.Total()),
              "Elapsed time: 00:00:40   Remaining time: 00:00:10");
    // The batch's time alone would have said 40 s.
    EXPECT_EQ(ProgressTextFor(40 * kSecond, p.Position(), p.Total()),
              "Elapsed time: 00:00:40   Remaining time: 00:00:40");
}

TEST(ItemProgress, ANewEncodeStartsItsClockAgain) {
    TItemProgress p;
    p.Report(2 * kSecond, 0, 10 * kSecond, 1, 2, 1);
    p.Report(12 * kSecond, 10 * kSecond, 10 * kSecond, 2, 2, 1);
    EXPECT_EQ(p.Elapsed(12 * kSecond), 10 * kSecond);
    p.Report(13 * kSecond, 0, 10 * kSecond, 1, 2, 2);
    EXPECT_EQ(p.Elapsed(15 * kSecond), 2 * kSecond);
    EXPECT_EQ(p.Position(), 0);
}

}  // namespace
