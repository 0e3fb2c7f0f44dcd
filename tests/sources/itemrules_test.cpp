/*
 * Checks the rules that turn numbers and names into the texts of the job list and the locators of
 * a disc, and the reset of an item's last run. Sizes are tested at two levels: SizeText works on
 * plain rates and a duration in microseconds, while OutputSizeText first picks the rates and the
 * span from a TDVDItem. Sizes are decimal, 1 MB being 1000000 bytes. The tests share no items, but
 * one changes the numeric locale of the process and has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "sources/itemrules.h"
#include "tests/support/testmedia.h"

namespace {

TEST(TitleRecord, HoldsTheFieldsAtThePluginOffsets) {
    // The layout is fixed by static_asserts; this checks that a record filled
    // as raw bytes reads back through the named fields.
    unsigned char raw[sizeof(TDVDTitleInfo)] = {};
    double length = 5423.5;
    std::memcpy(raw + 0, &length, 8);
    // Pairs of byte offset and value, each value copied as a 32-bit integer: 16 and 20 are read
    // back as Width and Height, 3144 as ChapterCount.
    int32_t values[][2] = {{16, 720}, {20, 576}, {28, 1}, {32, 2}, {708, 1}, {3144, 14}};
    for (auto& v : values) std::memcpy(raw + v[0], &v[1], 4);
    int32_t audioId = 0x81;
    // Audio records start at byte 36 and are 84 bytes long, so Audio[1] starts at 120, with its ID
    // at 124 and its Language at 140.
    std::memcpy(raw + 36 + 84 + 4, &audioId, 4);
    std::memcpy(raw + 36 + 84 + 20, "de", 3);
    int32_t subId = 0x20;
    std::memcpy(raw + 712 + 4, &subId, 4);
    // Four bytes for three characters, because the closing zero must be copied for the text to end
    // there.
    std::memcpy(raw + 712 + 8, "???", 4);

    TDVDTitleInfo info;
    // Copied rather than cast, because a char array guarantees neither the alignment nor the type
    // needed to read it as the struct.
    std::memcpy(&info, raw, sizeof info);
    EXPECT_DOUBLE_EQ(info.Length, 5423.5);
    EXPECT_EQ(info.Width, 720);
    EXPECT_EQ(info.Height, 576);
    EXPECT_EQ(info.AspectCode, 1);
    EXPECT_EQ(info.AudioCount, 2);
    EXPECT_EQ(info.Audio[1].ID, 0x81);
    EXPECT_STREQ(info.Audio[1].Language, "de");
    EXPECT_EQ(info.SubtitleCount, 1);
    EXPECT_EQ(info.Subtitles[0].ID, 0x20);
    EXPECT_STREQ(info.Subtitles[0].Language, "???");
    EXPECT_EQ(info.ChapterCount, 14);
}

TEST(FormatDuration, WholeHoursMinutesSeconds) {
    struct Case {
        int64_t us;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {999999, "00:00:00"},
        {1000000, "00:00:01"},
        {90LL * 60 * 1000000, "01:30:00"},
        {100LL * 3600 * 1000000, "100:00:00"},
        {3599LL * 1000000 + 999999, "00:59:59"},
        {-1, "00:00:00"},
    };
    // Fractions are cut, not rounded, so 999999 us is still 0 s. Hours run past 99, and a negative
    // length counts as 0.
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.us), c.text) << c.us;
}

TEST(OutputNames, FileAndDvdRules) {
    EXPECT_EQ(FileOutputName("/home/me/Videos/Holiday.2010.avi", 3), "Holiday_2010_avi_Output_3");
    EXPECT_EQ(FileOutputName("/x/a.b.c.mkv", 7), "a_b_c_mkv_Output_7");
    EXPECT_EQ(FileOutputName("/x/noext", 1), "noext_Output_1");
    EXPECT_EQ(FileOutputName("/my.dir/clip", 2), "clip_Output_2") << "dots in folders stay out";

    EXPECT_EQ(DvdOutputName("MY_MOVIE", 3), "MY_MOVIE_Title3");
    // An empty disc name gets no substitute, so the result starts with the underscore.
    EXPECT_EQ(DvdOutputName("", 3), "_Title3");
    EXPECT_EQ(DvdOutputName("A/B\\C:D*E?F\"G<H>I|J", 12), "A_B_C_D_E_F_G_H_I_J_Title12");
}

TEST(SizeEstimate, WorkedCases) {
    const int64_t hour = 3600LL * 1000000;
    // 1128000 bit/s for 3600 s is 4060800000 bits, or 507600000 bytes. Ten times that passes 1000
    // MB and is shown in GB.
    EXPECT_EQ(SizeText(128000, 1000000, hour), "507.6 MB");
    EXPECT_EQ(SizeText(128000, 1000000, 10 * hour), "5.1 GB");
    EXPECT_EQ(SizeText(0, 0, hour), "0.0 MB");
    EXPECT_EQ(SizeText(128000, 1000000, -1), "0.0 MB") << "unknown duration";
}

TEST(SizeEstimate, UsesAPointWhateverTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the pointer.
    std::string saved = previous ? previous : "C";
    if (!testsupport::GermanLocale() || !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale here, nor localedef and the locales package to make one";
    std::string text = SizeText(128000, 1000000, 3600LL * 1000000);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "507.6 MB");
}

TEST(SizeEstimate, AutomaticRatesFollowTheSource) {
    struct Case {
        const char* what;
        int title;  // 0: a file item
        int64_t videoBitrate, audioBitrate;
        const char* videoEncoder;
        const char* expected;
    } cases[] = {
        {"file, both set", 0, 1000000, 128000, "H264", "507.6 MB"},
        {"file, automatic video uses the source", 0, -1, 128000, "H264", "957.6 MB"},
        {"file, automatic audio uses the source", 0, 1000000, -1, "MPEG4", "536.4 MB"},
        {"dvd, automatic H264 assumes 3 Mbit/s", 1, -1, 128000, "H264", "1.4 GB"},
        {"dvd, automatic AVC1 assumes 3 Mbit/s", 2, -1, 128000, "AVC1", "1.4 GB"},
        {"dvd, other encoders 80 % of the source", 1, -1, 128000, "MPEG2", "777.6 MB"},
    };
    // A rate of -1 means automatic. MPEG2 from a disc then takes 80 % of 2000000, so 1600000 +
    // 128000 bit/s over an hour is 777.6 MB. H264 from a disc ignores the source rate: 3128000
    // bit/s give 1.4 GB.
    for (const auto& c : cases) {
        TDVDItem item;
        item.Title = c.title;
        item.Duration = 3600LL * 1000000;
        item.SourceVideoBitrate = 2000000;
        item.SourceAudioBitrate = 192000;
        item.VideoBitrate = c.videoBitrate;
        item.AudioBitrate = c.audioBitrate;
        item.VideoEncoder = c.videoEncoder;
        EXPECT_EQ(OutputSizeText(item), c.expected) << c.what;
    }
}

// A 6:02 file trimmed to 1:39 writes 1:39.
TEST(SizeEstimate, FollowsTheTrim) {
    TDVDItem item;
    item.Duration = item.TrimEnd = 362'000'000;
    item.VideoBitrate = 4000000;
    item.AudioBitrate = 128000;
    EXPECT_EQ(OutputSizeText(item), "186.8 MB");
    // From 60 s to 159 s leaves 99 s, which at 4128000 bit/s is 51084000 bytes.
    item.TrimStart = 60'000'000;
    item.TrimEnd = 159'000'000;
    EXPECT_EQ(OutputSizeText(item), "51.1 MB");
    // An untouched span (0 to 0) is the whole item.
    item.TrimStart = item.TrimEnd = 0;
    EXPECT_EQ(OutputSizeText(item), "186.8 MB");
}

// Constant quality spends what the pictures need: the estimate says it is a
// guess, grows with the picture and falls from Highest to Lowest.
TEST(SizeEstimate, QualityBasedIsAGuess) {
    TDVDItem item;
    item.Duration = item.TrimEnd = 60'000'000;
    item.VideoBitrate = 1000000;
    item.AudioBitrate = 128000;
    item.OutputWidth = 1920;
    item.OutputHeight = 1080;
    item.FrameRate = 30;
    item.VideoEncoder = "H264";
    // Checks that the text starts with the guess mark, then reads the number behind it; stod stops
    // at the unit. The unit is not compared, so the results can be ranked only while they all stay
    // in MB. item is captured by reference, so each call sees the latest changes.
    auto megabytes = [&] {
        const std::string text = OutputSizeText(item);
        EXPECT_EQ(text.rfind("~ ", 0), 0u) << text;
        return std::stod(text.substr(2));
    };
    item.QualityLevel = 0;
    const double highest = megabytes();
    item.QualityLevel = 1;
    const double medium = megabytes();
    item.QualityLevel = 2;
    const double lowest = megabytes();
    EXPECT_GT(highest, medium);
    EXPECT_GT(medium, lowest);
    item.OutputWidth = 1280;
    item.OutputHeight = 720;
    EXPECT_LT(megabytes(), lowest);
    // With the level at -1, VideoQuality alone still makes the estimate a guess; the call is there
    // for the check inside the lambda. Once both are -1, the set bitrates count again and the mark
    // is gone.
    item.QualityLevel = -1;
    item.VideoQuality = 23;
    megabytes();
    item.VideoQuality = -1;
    EXPECT_EQ(OutputSizeText(item), SizeText(128000, 1000000, 60'000'000));
}

TEST(SizeEstimate, DvdSourceSizeFromSourceRates) {
    TDVDItem item;
    item.Title = 1;
    item.Duration = 2LL * 3600 * 1000000;
    item.SourceVideoBitrate = 6000000;
    item.SourceAudioBitrate = 448000;
    EXPECT_EQ(SourceSizeTextOfDvd(item), "5.8 GB");
}

}  // namespace

TEST(ItemParts, ForgettingTheLastRunKeepsTheSourceAndTheChoices) {
    TDVDItem item;
    item.Checked = true;
    item.OutputName = "clip_Output_1";
    item.Duration = 5'000'000;
    // The results of a run get values other than their reset ones, so a field that ForgetLastRun
    // skips shows up.
    item.Progress = 100;
    item.WrittenFile = "/out/clip_Output_1.mp4";
    item.Failed = true;
    item.Incomplete = true;
    item.ProgressText = "Failed: no space";
    item.ProgressPosition = 7;
    item.ProgressTotal = 9;
    const TItemId id = item.Id;
    ForgetLastRun(item);
    EXPECT_EQ(item.Progress, 0);
    EXPECT_EQ(item.ProgressPosition, 0);
    EXPECT_EQ(item.ProgressTotal, 0);
    EXPECT_TRUE(item.ProgressText.empty());
    EXPECT_TRUE(item.WrittenFile.empty());
    EXPECT_FALSE(item.Failed);
    EXPECT_FALSE(item.Incomplete);
    EXPECT_EQ(item.Id, id);
    EXPECT_TRUE(item.Checked);
    EXPECT_EQ(item.OutputName, "clip_Output_1");
    EXPECT_EQ(item.Duration, 5'000'000);
}

TEST(DvdLocators, ATitleConvertsAsFilmWhenItsFilmIsRestored) {
    struct Case {
        const char* what;
        bool telecined;
        TDetelecine mode;
        bool restored;
    } cases[] = {
        {"found", true, TDetelecine::Auto, true},
        {"found but off", true, TDetelecine::Off, false},
        {"asked for", false, TDetelecine::On, true},
        {"video", false, TDetelecine::Auto, false},
    };
    // AudioID is written in decimal, so 0x80 appears as 128. FromChapter comes from the last
    // argument of the locator functions, here 3, and not from the item.
    const std::string plain =
        "opendvd:/media/disc/|Title=2,FromChapter=3,ToChapter=4,AudioID=128,SubtitleID=0,"
        "AudioChannels=2,Deinterlace=0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDVDItem item;
        item.Title = 2;
        item.ToChapter = 4;
        item.AudioID = 0x80;
        item.AudioChannels = 2;
        item.SourceTelecined = c.telecined;
        item.DetelecineMode = c.mode;
        // On and Off override what was found in the source; Auto follows SourceTelecined.
        EXPECT_EQ(FilmRestored(item), c.restored);
        EXPECT_EQ(DvdConversionLocator("/media/disc/", item, 3),
                  plain + (c.restored ? ",Detelecine=1" : ""));
        // What is previewed stays the video as it is.
        EXPECT_EQ(DvdLocator("/media/disc/", item, 3), plain);
    }
}
