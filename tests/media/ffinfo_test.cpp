// The text forms of the decoder's info text.
#include "media/ffinfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The unit changes only at the exact power of 1024 and rounding to two decimals comes after that
// choice, so one byte under a megabyte reads 1024.00 KB, not 1.00 MB. 12345 / 1024 = 12.056 gives
// 12.06 KB.
TEST(FileSizeText, UsesByteKbMbGbForms) {
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 Byte"},
        {1, "1 Byte"},
        {1023, "1023 Byte"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {12345, "12.06 KB"},
        {1024 * 1024 - 1, "1024.00 KB"},
        {1024 * 1024, "1.00 MB"},
        {12939428, "12.34 MB"},
        {1024LL * 1024 * 1024 - 1, "1024.00 MB"},
        {1024LL * 1024 * 1024, "1.00 GB"},
        {5LL * 1024 * 1024 * 1024 + 512LL * 1024 * 1024, "5.50 GB"},
        {-1, "N/A"},
    };
    for (const auto& c : cases) EXPECT_EQ(media::FileSizeText(c.bytes), c.text) << c.bytes;
}

// Times round to the nearest millisecond, halves up, and the carry must run through all fields:
// 59999600 us is 59.9996 s and becomes 00:01:00.000. Hours do not wrap and may take three digits.
TEST(InfoDurationText, IsHoursMinutesSecondsMilliseconds) {
    struct Case {
        int64_t us;
        const char* text;
    } cases[] = {
        {0, "00:00:00.000"},
        {40000, "00:00:00.040"},
        {40499, "00:00:00.040"},
        {40500, "00:00:00.041"},
        {999999, "00:00:01.000"},
        {59999600, "00:01:00.000"},
        {3723004000LL, "01:02:03.004"},
        {100LL * 3600 * 1000000, "100:00:00.000"},
        {-1, "N/A"},
    };
    for (const auto& c : cases) EXPECT_EQ(media::InfoDurationText(c.us), c.text) << c.us;
}

// A negative start is a real value here, not N/A. The sign has to survive when the whole seconds
// are zero, as in -40 us.
TEST(InfoStartText, IsSecondsWithSixDecimals) {
    struct Case {
        int64_t us;
        const char* text;
    } cases[] = {
        {0, "0.000000"},         {1400000, "1.400000"}, {1, "0.000001"},
        {-1500000, "-1.500000"}, {-40, "-0.000040"},
    };
    for (const auto& c : cases) EXPECT_EQ(media::InfoStartText(c.us), c.text) << c.us;
}

}  // namespace
