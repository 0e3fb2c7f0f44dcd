// The plug-in's conversions of IFO fields, on values no test disc carries.
#include "dvddec/titlereader.h"

#include <gtest/gtest.h>

#include "dvddec/languages.h"

namespace {

// Each hex digit is one decimal digit, so 0x23 means 23. The top two bits of the last byte give
// the frame rate, 0x40 for 25 and 0xC0 for 30000/1001, and the low six bits the frame count.
// 1:23:45 is 3600 + 1380 + 45 = 5025 seconds, and 12 frames at 25 add 0.48.
TEST(DvdTitleReader, BcdTimesInSeconds) {
    struct Case {
        uint8_t hour, minute, second, frames;
        double seconds;
    } cases[] = {
        {0x00, 0x00, 0x04, 0x40, 4.0},                                 // PAL, no frames
        {0x01, 0x23, 0x45, 0x40 | 0x12, 5025.0 + 12 / 25.0},           // PAL 1:23:45 + 12 frames
        {0x00, 0x00, 0x01, 0xC0 | 0x15, 1.0 + 15 * 1001.0 / 30000.0},  // NTSC, 15 frames
        {0x00, 0x59, 0x59, 0x00 | 0x24, 3599.0},    // no frame rate: frames ignored
        {0x99, 0x00, 0x00, 0x80 | 0x01, 356400.0},  // reserved rate: frames ignored
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(dvddec::DvdTimeSeconds(c.hour, c.minute, c.second, c.frames), c.seconds)
            << int(c.hour) << ":" << int(c.minute) << ":" << int(c.second);
}

// The id is a base for the format plus the track number. AC-3 track 7 gives 0x87, directly below
// the DTS base 0x88, and a format outside DVD-Video gives 0.
TEST(DvdTitleReader, AudioStreamIdsAsPlayersNumberThem) {
    struct Case {
        int format;
        int number;
        int id;
    } cases[] = {
        {0, 0, 0x80}, {0, 7, 0x87},             // AC-3
        {2, 1, 0xC1}, {3, 2, 0xC2},             // MPEG-1, MPEG-2 extended
        {4, 3, 0xA3},                           // LPCM
        {6, 0, 0x88}, {6, 5, 0x8D},             // DTS
        {1, 0, 0},    {5, 0, 0},    {7, 0, 0},  // not DVD-Video formats
    };
    for (const Case& c : cases)
        EXPECT_EQ(dvddec::AudioStreamId(c.format, c.number), c.id) << c.format << "/" << c.number;
}

TEST(DvdTitleReader, LanguageTexts) {
    // The first letter goes into the high byte, so "en" is 0x656E. The casts matter where char is
    // signed: a negative second letter would otherwise fill the high byte with ones.
    auto code = [](char a, char b) {
        return static_cast<uint16_t>((static_cast<unsigned char>(a) << 8) |
                                     static_cast<unsigned char>(b));
    };
    struct Case {
        uint16_t code;
        const char* text;
    } cases[] = {
        {code('e', 'n'), "English"}, {code('E', 'N'), "English"},
        {code('z', 'u'), "Zulu"},    {code('a', 'a'), "Afar"},
        {code('q', 'x'), "qx"},      {0, "???"},
        {code('e', 0), "???"},       {code('1', '2'), "???"},
        {code('\xe9', 'n'), "???"},  {0xffff, "???"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dvddec::LanguageText(c.code), c.text) << std::hex << c.code;
}

}  // namespace
