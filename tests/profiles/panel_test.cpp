/*
 * Checks the two directions between an item's output settings and the texts of the parameter
 * panel. FillPanel turns a profile's value lists into box entries and selects those that match the
 * item; ApplyPanelTexts reads the chosen texts back into item fields and renews the size estimate.
 * The entry functions write numbers in the form that the lists use, which is what lets a value
 * find its entry. Profile and Item build fresh fixtures on each call, so no test sees another's
 * changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "profiles/panel.h"

namespace {

// Each list starts with "Smart Fit", the entry shown when a value has no match. The size list has
// it in quotes, which must not reach the box. VideoEnclist stays empty for the test of the
// "Default" entry.
TFormat Profile() {
    TFormat f;
    f.SizeList = "\"Smart Fit\",320*240,640*480";
    f.VideoBitrateList = "Smart Fit,768 kbps,1500 kbps";
    f.FrameRateList = "Smart Fit,25 fps,29.97 fps";
    f.AudioBitrateList = "Smart Fit,12.2 kbps,128 kbps";
    f.SampleRateList = "Smart Fit,44100 Hz,48000 Hz";
    f.ChannelsList = "Smart Fit,1 Channel Mono,2 Channels Stereo,6 Channels";
    f.AudioEnclist = "AAC,MP3";
    f.Norm = 2;
    return f;
}

// The output values each match an entry of Profile() other than the first, so a correct selection
// can't be mistaken for the fallback. The source size differs from the output size, which shows
// whether "Smart Fit" took the source's.
TDVDItem Item() {
    TDVDItem i;
    i.SourceWidth = 720;
    i.SourceHeight = 576;
    i.OutputWidth = 640;
    i.OutputHeight = 480;
    i.VideoBitrate = 1500000;
    i.FrameRate = 29.97;
    i.AudioBitrate = 128000;
    i.SampleRate = 48000;
    i.Channels = 2;
    i.AudioEncoder = "MP3";
    // One hour in microseconds. The LL is needed because 3600000000 doesn't fit in a 32-bit int.
    i.Duration = 3600LL * 1000000;
    return i;
}

TEST(FillPanel, SelectsTheItemsValues) {
    TFormat f = Profile();
    TDVDItem i = Item();
    TFilledPanel p = FillPanel(f, i);
    EXPECT_EQ(p.Size.Text(), "640*480");
    EXPECT_EQ(p.VideoBitrate.Text(), "1500 kbps");
    EXPECT_EQ(p.FrameRate.Text(), "29.97 fps");
    EXPECT_EQ(p.AudioBitrate.Text(), "128 kbps");
    EXPECT_EQ(p.SampleRate.Text(), "48000 Hz");
    EXPECT_EQ(p.Channels.Text(), "2 Channels Stereo");
    EXPECT_EQ(p.AudioEncoder.Text(), "MP3");
    EXPECT_EQ(p.NormIndex, 2);
    EXPECT_EQ(p.Size.Entries.size(), 3u);
}

TEST(FillPanel, MissingDefaultsShowTheFirstEntryAndKeepTheItem) {
    TFormat f = Profile();
    TDVDItem i = Item();
    // 1280 by 720 and 23.976 fps are in none of the lists. The boxes then show their first entry,
    // but the item must keep its own values: filling the panel alone changes no size or rate.
    i.OutputWidth = 1280;
    i.OutputHeight = 720;
    i.FrameRate = 23.976;
    i.AudioBitrate = 12200;
    TFilledPanel p = FillPanel(f, i);
    EXPECT_EQ(p.Size.Text(), "Smart Fit");
    EXPECT_EQ(p.FrameRate.Text(), "Smart Fit");
    EXPECT_EQ(p.AudioBitrate.Text(), "12.2 kbps") << "12200 bit/s is shown as 12.2 kbps";
    EXPECT_EQ(i.OutputWidth, 1280);
    EXPECT_DOUBLE_EQ(i.FrameRate, 23.976);
}

TEST(FillPanel, EmptyEncoderListsBecomeDefault) {
    TFormat f = Profile();
    TDVDItem i = Item();
    i.VideoEncoder = "";
    TFilledPanel p = FillPanel(f, i);
    // FillPanel writes to its arguments here: an empty encoder list becomes "Default" in the
    // profile, and the item's empty encoder follows it.
    EXPECT_EQ(f.VideoEnclist, "Default");
    EXPECT_EQ(i.VideoEncoder, "Default");
    EXPECT_EQ(p.VideoEncoder.Text(), "Default");
    TFormat empty;
    TDVDItem j;
    TFilledPanel q = FillPanel(empty, j);
    // A box without entries selects -1, and Text() must give an empty string for it instead of
    // reading outside the list.
    EXPECT_EQ(q.Size.Selected, -1);
    EXPECT_EQ(q.Size.Text(), "");
}

TEST(ApplyPanel, TextsBecomeItemFields) {
    struct Case {
        const char* what;
        TPanelTexts texts;
        std::function<void(const TDVDItem&)> check;
    };
    // Leaves volume, loudness, aspect and size cap at their defaults, so the first case also shows
    // what untouched boxes yield.
    TPanelTexts base;
    base.Size = "320*240";
    base.VideoEncoder = "H264";
    base.VideoBitrate = "768 kbps";
    base.FrameRate = "25 fps";
    base.Channels = "1 Channel Mono";
    base.AudioEncoder = "AAC";
    base.AudioBitrate = "12.2 kbps";
    base.SampleRate = "44100 Hz";
    // Works on a copy of base, so each case differs from it only in what its change sets.
    auto with = [&](std::function<void(TPanelTexts&)> change) {
        TPanelTexts t = base;
        change(t);
        return t;
    };
    std::vector<Case> cases = {
        {"entries", base,
         [](const TDVDItem& i) {
             EXPECT_EQ(i.OutputWidth, 320);
             EXPECT_EQ(i.OutputHeight, 240);
             EXPECT_EQ(i.VideoBitrate, 768000);
             EXPECT_DOUBLE_EQ(i.FrameRate, 25.0);
             EXPECT_EQ(i.AudioBitrate, 12200);
             EXPECT_EQ(i.SampleRate, 44100);
             EXPECT_EQ(i.Channels, 1);
             EXPECT_EQ(i.VideoEncoder, "H264");
             EXPECT_EQ(i.AudioEncoder, "AAC");
             // With the aspect and volume boxes untouched, the item gets "Auto" and -1, the value
             // for no volume of its own.
             EXPECT_EQ(i.AspectChoice, "Auto");
             EXPECT_EQ(i.Volume, -1);
             EXPECT_EQ(i.StatusText, "Ready");
             // 768000 + 12200 = 780200 bit/s over 3600 seconds is 351090000 bytes, shown in
             // decimal megabytes as 351.1.
             EXPECT_EQ(i.OutputSizeText, "351.1 MB");
         }},
        {"smart fit everywhere", with([](TPanelTexts& t) {
             t.Size = t.VideoBitrate = t.FrameRate = t.AudioBitrate = t.SampleRate = t.Channels =
                 "Smart Fit";
         }),
         [](const TDVDItem& i) {
             // For the size, "Smart Fit" is resolved at once to the source's 720 by 576. The other
             // fields get -1, which leaves the value open.
             EXPECT_EQ(i.OutputWidth, 720);
             EXPECT_EQ(i.OutputHeight, 576);
             EXPECT_EQ(i.VideoBitrate, -1);
             EXPECT_DOUBLE_EQ(i.FrameRate, -1.0);
             EXPECT_EQ(i.AudioBitrate, -1);
             EXPECT_EQ(i.SampleRate, -1);
             EXPECT_EQ(i.Channels, -1);
         }},
        {"six channels", with([](TPanelTexts& t) { t.Channels = "6 Channels"; }),
         [](const TDVDItem& i) { EXPECT_EQ(i.Channels, 6); }},
        {"five means six", with([](TPanelTexts& t) { t.Channels = "5.1 Surround"; }),
         [](const TDVDItem& i) { EXPECT_EQ(i.Channels, 6); }},
        {"volume", with([](TPanelTexts& t) { t.Volume = "200"; }),
         [](const TDVDItem& i) {
             EXPECT_EQ(i.Volume, 200);
             EXPECT_EQ(i.LoudnessTarget, 0);
         }},
        {"normalising in the volume box",
         with([](TPanelTexts& t) { t.Volume = "Normalize -23 LUFS"; }),
         [](const TDVDItem& i) {
             // The volume box serves two fields: a normalising entry sets the loudness target and
             // leaves the volume at -1, so the two don't both act on the sound.
             EXPECT_EQ(i.Volume, -1);
             EXPECT_EQ(i.LoudnessTarget, -23);
         }},
        {"a loudness of its own", with([](TPanelTexts& t) { t.Loudness = "-18 LUFS"; }),
         [](const TDVDItem& i) { EXPECT_EQ(i.LoudnessTarget, -18); }},
        {"a loudness off the scale is none", with([](TPanelTexts& t) { t.Loudness = "-99 LUFS"; }),
         [](const TDVDItem& i) { EXPECT_EQ(i.LoudnessTarget, 0); }},
        {"aspect", with([](TPanelTexts& t) { t.AspectRatio = "16:9"; }),
         [](const TDVDItem& i) { EXPECT_EQ(i.AspectChoice, "16:9"); }},
        {"unreadable numbers keep the values", with([](TPanelTexts& t) {
             // None of these texts yields a number, so each field must keep what Item() gave it
             // and not fall to 0 or -1.
             t.Size = "big*x";
             t.VideoBitrate = "fast";
             t.FrameRate = "fps";
             t.SampleRate = "Hz";
             t.Channels = "Many";
         }),
         [](const TDVDItem& i) {
             EXPECT_EQ(i.OutputWidth, 640);
             EXPECT_EQ(i.OutputHeight, 480);
             EXPECT_EQ(i.VideoBitrate, 1500000);
             EXPECT_DOUBLE_EQ(i.FrameRate, 29.97);
             EXPECT_EQ(i.SampleRate, 48000);
             EXPECT_EQ(i.Channels, 2);
         }},
        {"a huge rate does not wrap", with([](TPanelTexts& t) { t.VideoBitrate = "3000000 kbps"; }),
         [](const TDVDItem& i) { EXPECT_EQ(i.VideoBitrate, 3000000000LL); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh item for each case, since a text that can't be read keeps the old value and
        // would otherwise show the case before. The last case needs a 64-bit bitrate: 3000000 kbps
        // is 3000000000 bit/s, above the 32-bit limit of 2147483647.
        TDVDItem item = Item();
        ApplyPanelTexts(item, c.texts);
        c.check(item);
    }
}

TEST(ApplyPanel, SmartFitSizeFollowsEachItem) {
    TPanelTexts t;
    t.Size = "Smart Fit";
    // Both items ask for 640 by 480 and get the same texts; only their sources differ. The size
    // must therefore come from each item and not from the first one handled.
    TDVDItem a = Item(), b = Item();
    b.SourceWidth = 1920;
    b.SourceHeight = 1080;
    ApplyPanelTexts(a, t);
    ApplyPanelTexts(b, t);
    EXPECT_EQ(a.OutputWidth, 720);
    EXPECT_EQ(b.OutputWidth, 1920);
    EXPECT_EQ(b.OutputHeight, 1080);
}

TEST(ApplyPanel, FitIntoSetsTheCapAndTheEstimateShowsIt) {
    const struct {
        const char* text;
        int64_t cap;
        const char* estimate;
    } table[] = {
        {"25 MB", 25000000, "\u2264 25.0 MB"},
        {"4.7 GB DVD-R", 4700000000, "\u2264 4.7 GB"},
        {"700 MB CD", 700000000, "\u2264 700.0 MB"},
        {"12MiB", 12582912, "\u2264 12.6 MB"},
        {"800KB", 800000, "\u2264 0.8 MB"},
        {"junk", 16000000, "\u2264 16.0 MB"},  // not a size: the cap stays
        {"Off", 0, "351.1 MB"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        TDVDItem item = Item();
        // A cap set beforehand tells the last two rows apart: "junk" must leave it, while "Off"
        // must clear it to 0.
        item.SizeCap = 16000000;
        TPanelTexts t;
        t.Size = "320*240";
        t.VideoBitrate = "768 kbps";
        t.AudioBitrate = "12.2 kbps";
        t.FitInto = row.text;
        ApplyPanelTexts(item, t);
        EXPECT_EQ(item.SizeCap, row.cap);
        EXPECT_EQ(item.OutputSizeText, row.estimate);
    }
    // The box shows an item's cap as its entry, or as a size.
    TFormat profile = Profile();
    TDVDItem item = Item();
    EXPECT_EQ(FillPanel(profile, item).FitInto, "Off");
    item.SizeCap = 16000000;
    EXPECT_EQ(FillPanel(profile, item).FitInto, "16 MB");
    // 12000000 has no entry in the box and is written as a plain size, while 4700000000 below
    // finds its entry and comes back with the full label.
    item.SizeCap = 12000000;
    EXPECT_EQ(FillPanel(profile, item).FitInto, "12 MB");
    item.SizeCap = 4700000000;
    EXPECT_EQ(FillPanel(profile, item).FitInto, "4.7 GB DVD-R");
    EXPECT_EQ(FitIntoEntries(), (std::vector<std::string>{"Off", "10 MB", "16 MB", "25 MB", "50 MB",
                                                          "100 MB", "700 MB CD", "4.7 GB DVD-R"}));
}

// The levels run from 0 for the highest to 2 for the lowest, with -1 for none; the speeds run from
// 1 to 3, with 0 for none. A quality value of one's own is kept beside the level and doesn't
// replace it.
TEST(ApplyPanel, QualityAndSpeedBecomeItemFields) {
    const struct {
        const char *quality, *value, *speed;
        int level;
        double own;
        int pace;
    } cases[] = {
        {"", "", "", -1, -1, 0},
        {"Highest", "", "Faster", 0, -1, 1},
        {"Lowest", "", "Better", 2, -1, 3},
        {"Medium", "21.5", "Balanced", 1, 21.5, 2},
        {"", "30", "", -1, 30, 0},
        {"Best", "fine", "Slowest", -1, -1, 0},  // no entry of the boxes
    };
    for (const auto& c : cases) {
        TDVDItem item = Item();
        // Starts from set values, because these three fields behave unlike size and bitrate: an
        // empty or unknown text resets them instead of keeping what was there.
        item.QualityLevel = 1;
        item.VideoQuality = 12;
        item.EncoderSpeed = 3;
        TPanelTexts t;
        t.Quality = c.quality;
        t.QualityValue = c.value;
        t.Speed = c.speed;
        ApplyPanelTexts(item, t);
        EXPECT_EQ(item.QualityLevel, c.level) << c.quality;
        EXPECT_EQ(item.VideoQuality, c.own) << c.value;
        EXPECT_EQ(item.EncoderSpeed, c.pace) << c.speed;
        const bool guess = c.level >= 0 || c.own >= 0;
        // Once a quality level or value is set, the bitrate no longer fixes the size, so the
        // estimate starts with "~ ". Searching backwards from position 0 tests for just that
        // beginning.
        EXPECT_EQ(item.OutputSizeText.rfind("~ ", 0) == 0, guess) << item.OutputSizeText;
    }
}

// Fractions appear only where needed: 12200 gives "12.2 kbps" but 128000 gives "128 kbps". An
// unset video bitrate of -1 is written as "0 kbps", not as a negative number.
TEST(Entries, TextForms) {
    EXPECT_EQ(FrameRateEntry(25), "25 fps");
    EXPECT_EQ(FrameRateEntry(29.97), "29.97 fps");
    EXPECT_EQ(AudioBitrateEntry(12200), "12.2 kbps");
    EXPECT_EQ(AudioBitrateEntry(128000), "128 kbps");
    EXPECT_EQ(VideoBitrateEntry(1500000), "1500 kbps");
    EXPECT_EQ(VideoBitrateEntry(-1), "0 kbps");
    EXPECT_EQ(SampleRateEntry(44100), "44100 Hz");
    EXPECT_EQ(ChannelsEntry(1), "1 Channel Mono");
    EXPECT_EQ(ChannelsEntry(6), "6 Channels");
    EXPECT_EQ(SizeEntry(320, 240), "320*240");
}

}  // namespace

namespace {

// Surround targets also offer 7.1 where the codec holds it (not AC-3) and
// "Same as source".
TEST(FillPanel, SixChannelsOnlyWhereTheTargetHoldsThem) {
    // Type and encoder decide together: AC3 holds six channels in .avi but not in .dvd, and AAC
    // does in .mp4 but not in .psp. An empty, "Default" or "Smart Fit" encoder still offers them
    // in the types listed here.
    struct Case {
        const char* extension;
        const char* encoder;
        bool six;
        bool eight;
    } cases[] = {
        {".mp4", "AAC", true, true},        {".mkv", "Default", true, true},
        {".mkv", "MP3", false, false},      {".avi", "AC3", true, false},
        {".avi", "MP3", false, false},      {".webm", "", true, true},
        {".dvd", "AC3", false, false},      {".psp", "AAC", false, false},
        {".flac", "Smart Fit", true, true}, {".mov", "libvorbis", true, true},
        {".wmv", "WMAV2", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " " + c.encoder);
        TFormat f = Profile();
        f.Extension = c.extension;
        f.AudioEncoder = c.encoder;
        TDVDItem i = Item();
        // Asks for six channels throughout, so a target without that entry must fall back to
        // "Smart Fit".
        i.Channels = 6;
        TFilledPanel p = FillPanel(f, i);
        const auto& e = p.Channels.Entries;
        EXPECT_EQ(std::find(e.begin(), e.end(), "6 Channels") != e.end(), c.six);
        EXPECT_EQ(p.Channels.Text(), c.six ? "6 Channels" : "Smart Fit");
        EXPECT_EQ(std::find(e.begin(), e.end(), "8 Channels") != e.end(), c.eight);
        EXPECT_EQ(std::find(e.begin(), e.end(), "Same as source") != e.end(), c.six);
        // Profile() lists four entries. Without six channels, that one is taken out and three
        // remain; with them, "Same as source" makes five, and "8 Channels" six.
        EXPECT_EQ(e.size(), c.six ? (c.eight ? 6u : 5u) : 3u);
    }
}

}  // namespace
