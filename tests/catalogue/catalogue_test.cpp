/*
 * Tests the parsing of the format catalogue, from text to sorted TFormat records, and the
 * splitting of the comma lists those records hold. RecordText describes one record with valid
 * defaults, Record writes it out line by line, and File wraps records in a first line and an end
 * line. A test changes only the fields it is about and passes the text to ParseCatalogue, whose
 * result carries ok, error and formats. The remaining tests cover a file that can't be read, list
 * quoting, and the icon and category names.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "tests/support/testmedia.h"

namespace {

// Numbers are held as text so that a test can put in values that don't parse, such as "wide" for
// the width. Left at its defaults, it gives a record that parses.
struct RecordText {
    std::string id = "1";
    std::string ext = ".mp4";
    std::string icon = "MP4";
    std::string category = "1";
    std::string name = "MP4 Video";
    std::vector<std::string> optional1;  // between the channels list and the width's spacer
    std::vector<std::string> optional2;  // after ExtraInt3
    std::string width = "640";
    std::string frameRate = "25000";
};

// Writes one element per line, in the order the parser is tested with. The optional lines go in at
// just two places, so a test controls which are there and how they are indented.
std::string Record(const RecordText& r) {
    std::string t;
    t += "<Format Id=\"" + r.id + "\" Ext=\"" + r.ext + "\" Extra=\"x\" Icon=\"" + r.icon +
         "\" Cat=\"" + r.category + "\">\n";
    t += "  <Name>" + r.name + "</Name>\n";
    t += "  <Group>\n";
    t += "  <Remark>A remark</Remark>\n";
    t += "  <SizeList>320*240,640*480,\"Smart Fit\"</SizeList>\n";
    t += "  <FrameRateList>25 fps,29.97 fps</FrameRateList>\n";
    t += "  <VideoBitrateList>768 kbps,1500 kbps</VideoBitrateList>\n";
    t += "  <AudioBitrateList>128 kbps</AudioBitrateList>\n";
    t += "  <SampleRateList>44100 Hz,48000 Hz</SampleRateList>\n";
    t += "  <ChannelsList>2 Channels Stereo</ChannelsList>\n";
    for (const auto& l : r.optional1) t += l + "\n";
    t += "  <Video>\n";
    t += "  <Width>" + r.width + "</Width>\n";
    t += "  <Spacer/>\n";
    t += "  <Height>480</Height>\n";
    t += "  <VideoBitrate>1500000</VideoBitrate>\n";
    t += "  <FrameRate>" + r.frameRate + "</FrameRate>\n";
    t += "  <SampleRate>44100</SampleRate>\n";
    t += "  <AudioBitrate>128000</AudioBitrate>\n";
    t += "  <Channels>2</Channels>\n";
    t += "  <E1>11</E1>\n  <E2>-12</E2>\n  <E3>13</E3>\n";
    for (const auto& l : r.optional2) t += l + "\n";
    t += "  </Video>\n</Format>\n";
    return t;
}

std::string File(const std::vector<RecordText>& records, const std::string& first = "<Product>") {
    std::string t = first + "\n";
    for (const auto& r : records) t += Record(r);
    return t + "</Product>\n";
}

TEST(Catalogue, ReadsEveryFieldOfARecord) {
    RecordText r;
    r.optional1 = {"<AudioEnclist>AAC,MP3</AudioEnclist>",
                   "<VideoEnclist>H264,MPEG4</VideoEnclist>"};
    r.optional2 = {"<AudioEncoder>AAC</AudioEncoder>", "<VideoEncoder>H264</VideoEncoder>",
                   "<Norm>2</Norm>", "<Formate>5</Formate>"};
    auto result = ParseCatalogue(File({r}));
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.formats.size(), 1u);
    const TFormat& f = result.formats[0];
    EXPECT_EQ(f.Id, 1);
    EXPECT_EQ(f.Extension, ".mp4");
    EXPECT_EQ(f.ExtraText, "x");
    EXPECT_EQ(f.IconName, "MP4");
    EXPECT_EQ(f.Category, 1);
    EXPECT_EQ(f.Name, "MP4 Video");
    EXPECT_EQ(f.Remark, "A remark");
    EXPECT_EQ(f.SizeList, "320*240,640*480,\"Smart Fit\"");
    EXPECT_EQ(f.FrameRateList, "25 fps,29.97 fps");
    EXPECT_EQ(f.VideoBitrateList, "768 kbps,1500 kbps");
    EXPECT_EQ(f.AudioBitrateList, "128 kbps");
    EXPECT_EQ(f.SampleRateList, "44100 Hz,48000 Hz");
    EXPECT_EQ(f.ChannelsList, "2 Channels Stereo");
    EXPECT_EQ(f.AudioEnclist, "AAC,MP3");
    EXPECT_EQ(f.VideoEnclist, "H264,MPEG4");
    EXPECT_EQ(f.Width, 640);
    EXPECT_EQ(f.Height, 480);
    EXPECT_EQ(f.VideoBitrate, 1500000);
    EXPECT_DOUBLE_EQ(f.FrameRate, 25.0);
    EXPECT_EQ(f.SampleRate, 44100);
    EXPECT_EQ(f.AudioBitrate, 128000);
    EXPECT_EQ(f.Channels, 2);
    EXPECT_EQ(f.ExtraInt1, 11);
    EXPECT_EQ(f.ExtraInt2, -12);
    EXPECT_EQ(f.ExtraInt3, 13);
    EXPECT_EQ(f.AudioEncoder, "AAC");
    EXPECT_EQ(f.VideoEncoder, "H264");
    EXPECT_EQ(f.Norm, 2);
    EXPECT_EQ(f.Formate, 5);
}

// Each optional line may be present, absent or an empty tag. Absent or empty leaves an empty
// string or 0, and an empty tag after a filled one doesn't wipe it: the audio list stays "MP3".
TEST(Catalogue, OptionalLinesInEveryCombination) {
    struct Case {
        const char* what;
        std::vector<std::string> optional1;
        std::vector<std::string> optional2;
        std::string audioEnclist, videoEnclist, audioEncoder, videoEncoder;
        int norm, formate;
    } cases[] = {
        {"none", {}, {}, "", "", "", "", 0, 0},
        {"audio list then its empty tag",
         {"<AudioEnclist>MP3</AudioEnclist>", "<AudioEnclist/>"},
         {},
         "MP3",
         "",
         "",
         "",
         0,
         0},
        {"only empty tags",
         {"<AudioEnclist/>", "<VideoEnclist/>"},
         {"<AudioEncoder/>", "<VideoEncoder/>"},
         "",
         "",
         "",
         "",
         0,
         0},
        {"video list only",
         {"   <VideoEnclist>XVID</VideoEnclist>"},
         {"<VideoEncoder>XVID</VideoEncoder>"},
         "",
         "XVID",
         "",
         "XVID",
         0,
         0},
        {"formate without norm", {}, {"<Formate>3</Formate>"}, "", "", "", "", 0, 3},
        {"norm only", {}, {"\t<Norm>1</Norm>"}, "", "", "", "", 1, 0},
    };
    for (const auto& c : cases) {
        RecordText r;
        r.optional1 = c.optional1;
        r.optional2 = c.optional2;
        // A plain record follows the varied one. If the parser took one optional line too many or
        // too few, it would lose its place and this record would not come out with its name.
        RecordText second;
        second.name = "Second";
        auto result = ParseCatalogue(File({r, second}));
        ASSERT_TRUE(result.ok) << c.what << ": " << result.error;
        ASSERT_EQ(result.formats.size(), 2u) << c.what;
        const TFormat& f = result.formats[0];
        EXPECT_EQ(f.AudioEnclist, c.audioEnclist) << c.what;
        EXPECT_EQ(f.VideoEnclist, c.videoEnclist) << c.what;
        EXPECT_EQ(f.AudioEncoder, c.audioEncoder) << c.what;
        EXPECT_EQ(f.VideoEncoder, c.videoEncoder) << c.what;
        EXPECT_EQ(f.Norm, c.norm) << c.what;
        EXPECT_EQ(f.Formate, c.formate) << c.what;
        EXPECT_EQ(f.Width, 640) << c.what;
        EXPECT_EQ(result.formats[1].Name, "Second")
            << c.what << ": the next record starts in place";
    }
}

TEST(Catalogue, LineEndingsAndIndentationDoNotMatter) {
    RecordText r;
    std::string lf = File({r});
    // The same text with its line ends rewritten as CR LF and as a lone CR; all three forms have
    // to give the same record.
    std::string crlf, cr;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    for (const auto& text : {lf, crlf, cr}) {
        auto result = ParseCatalogue(text);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.formats[0].Name, "MP4 Video");
        EXPECT_EQ(result.formats[0].Height, 480);
    }
}

TEST(Catalogue, FrameRateIsReadInThousandths) {
    RecordText r;
    r.frameRate = "29970";
    auto result = ParseCatalogue(File({r}));
    ASSERT_TRUE(result.ok);
    // 29970 in the file is 29.97 frames per second. The check allows for floating-point rounding,
    // since 29.97 has no exact binary form.
    EXPECT_DOUBLE_EQ(result.formats[0].FrameRate, 29.97);
}

// Records are ordered by category and the categories then renumbered from 1 without gaps. For 4,
// 1, 2, 1 the sorted order is p1, p3, p2, p0, with p1 before p3 as in the file, and the categories
// become 1, 1, 2, 3. The case with 12 and 7 shows that they compare as numbers: as text, 12 would
// come before 7.
TEST(Catalogue, SortsStablyByCategoryAndClosesGaps) {
    struct Case {
        std::vector<std::string> categories;
        std::vector<int> expectedPages;
        std::vector<std::string> expectedOrder;
    } cases[] = {
        {{"1", "3", "3", "5"}, {1, 2, 2, 3}, {"p0", "p1", "p2", "p3"}},
        {{"4", "1", "2", "1"}, {1, 1, 2, 3}, {"p1", "p3", "p2", "p0"}},
        {{"2", "2", "3"}, {1, 1, 2}, {"p0", "p1", "p2"}},
        {{"12", "7", "7", "1"}, {1, 2, 2, 3}, {"p3", "p1", "p2", "p0"}},
    };
    for (const auto& c : cases) {
        std::vector<RecordText> records;
        for (size_t i = 0; i < c.categories.size(); ++i) {
            RecordText r;
            r.category = c.categories[i];
            // The name records the position in the input, which makes the order of equal
            // categories visible after sorting.
            r.name = "p" + std::to_string(i);
            records.push_back(r);
        }
        auto result = ParseCatalogue(File(records));
        ASSERT_TRUE(result.ok) << result.error;
        std::vector<int> pages;
        std::vector<std::string> order;
        for (const auto& f : result.formats) {
            pages.push_back(f.Category);
            order.push_back(f.Name);
        }
        EXPECT_EQ(pages, c.expectedPages);
        EXPECT_EQ(order, c.expectedOrder);
    }
}

TEST(Catalogue, EndLineOnlyCountsWhereARecordWouldStart) {
    RecordText r;
    auto result = ParseCatalogue(File({r}, "<Product></Product>"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.formats.size(), 1u) << "line 0 is never read";

    auto empty = ParseCatalogue("header\n</Product>\n");
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(empty.formats.empty());
}

TEST(Catalogue, MalformedFilesFailCleanly) {
    RecordText good;
    RecordText badWidth;
    badWidth.width = "wide";
    RecordText badCategory;
    badCategory.category = "one";
    RecordText hugeWidth;
    // One more than the largest 32-bit signed integer, 2147483647, so it has to be refused instead
    // of wrapping to a negative width.
    hugeWidth.width = "2147483648";
    std::string full = File({good});
    // Cuts at the last closing tag, leaving a complete record but no end line.
    std::string noEnd = full.substr(0, full.rfind("</Product>"));
    std::string shortHeader = full;
    // Takes out the eight characters of the Cat attribute with its leading space. Five attributes
    // have ten quotes between them, so eight are left.
    shortHeader.replace(shortHeader.find(" Cat=\"1\""), 8, "");
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"missing end line", noEnd},
        {"file ends inside a record", full.substr(0, full.size() / 2)},
        {"non-numeric integer element", File({good, badWidth})},
        {"non-numeric category", File({badCategory})},
        {"integer out of range", File({hugeWidth})},
        {"header with fewer than ten quotes", shortHeader},
        {"empty file", ""},
        {"only line 0", "<Product>\n"},
    };
    for (const auto& c : cases) {
        // One bad record fails the whole catalogue, even when a good one comes before it, as in
        // the non-numeric element case.
        auto result = ParseCatalogue(c.text);
        EXPECT_FALSE(result.ok) << c.what;
        // A failure always has to come with some text; its wording is left open.
        EXPECT_FALSE(result.error.empty()) << c.what;
    }
}

TEST(Catalogue, UnreadableFileFails) {
    // The folder exists but is fresh, so only the file is lacking.
    auto result = LoadCatalogue(testsupport::FreshDir("catalogue_missing") + "/format.dat");
    EXPECT_FALSE(result.ok);
}

// Spaces before an entry are skipped and those after it kept, so "b " keeps its blank. Quotes
// count only at the start of an entry: there they protect commas, and a doubled quote stands for
// one. Further in, as in in"side", they are ordinary characters. A blank list has no entries, but
// a trailing comma adds an empty one, and a missing closing quote runs to the end of the list.
TEST(SplitValueList, FollowsTheQuotingRules) {
    struct Case {
        std::string list;
        std::vector<std::string> entries;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a,b,c", {"a", "b", "c"}},
        {"  a,   b ,c ", {"a", "b ", "c "}},
        {"320*240, \"Smart Fit\"", {"320*240", "Smart Fit"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
        {"\"unterminated", {"unterminated"}},
        {"in\"side\",x", {"in\"side\"", "x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitValueList(c.list), c.entries) << c.list;
}

TEST(IconNames, AllAreKnownWithoutCase) {
    // The 109 of the first catalogue, 21 for today's codecs and devices, 3 for
    // capped sizes.
    EXPECT_EQ(ProfileIconNames().size(), 133u);
    // Lookup ignores case but needs the whole name: changing only the digit at the end is enough
    // to make a name unknown.
    EXPECT_TRUE(IsKnownIconName("iphone5"));
    EXPECT_TRUE(IsKnownIconName("Iphone15"));
    EXPECT_TRUE(IsKnownIconName("xboxseries"));
    EXPECT_TRUE(IsKnownIconName("XBOX"));
    EXPECT_FALSE(IsKnownIconName("IPHONE6"));
    EXPECT_EQ(CategoryNames().at(4), "DVD/VCD");
    EXPECT_EQ(CategoryNames().at(12), "Microsoft");
}

}  // namespace
