// The shipped format.dat, read with the catalogue reader: every icon has a
// profile on its page, every default is an entry of its own list in the
// panel's text form, every encoder and output type is one the option builder
// can hand to FFmpeg, and the lists only offer values the builder honours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "profiles/panel.h"
#include "sources/fileimport.h"
#include "tests/profiles/shipped_rules.h"
#include "tests/support/testmedia.h"

using namespace shipped;

namespace {

// The static is filled on the first call and shared by every test after it, so the file is parsed
// once per run. References handed out through formats() stay valid until the program ends, and a
// change made through one of them would be seen by later tests.
const CatalogueResult& Shipped() {
    static const CatalogueResult result = LoadCatalogue(CataloguePath());
    return result;
}

// Binary mode keeps carriage returns as they are on disk; the line-ending test counts them and the
// generator test compares them. A file that cannot be opened gives an empty string, not an error,
// so the first test asserts that the text is not empty.
std::string FileText() {
    std::ifstream in(CataloguePath(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An empty list has to give no entries rather than one empty entry: the check for blank entries
// further down also runs over the empty video lists of audio-only profiles.
std::vector<std::string> Entries(const std::string& list) { return SplitValueList(list); }

bool Has(const std::vector<std::string>& entries, const std::string& text) {
    return std::find(entries.begin(), entries.end(), text) != entries.end();
}

// The entries of an encoder box: an empty list shows the single "Default".
std::vector<std::string> EncoderEntries(const std::string& list) {
    // Works as a pair with EncoderDefault: an empty list and an empty name both turn into
    // "Default" and so match each other, while an empty name beside a filled list does not match
    // unless that list spells out "Default".
    return list.empty() ? std::vector<std::string>{"Default"} : Entries(list);
}
std::string EncoderDefault(const std::string& name) { return name.empty() ? "Default" : name; }

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, and plain char may be signed.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Every test runs on the one shared catalogue. The assertion in SetUp keeps a test body from
// running when loading failed, so a broken file reports the reader's own error instead of a trail
// of misleading mismatches.
class ShippedCatalogue : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Shipped().ok) << Shipped().error; }
    const TCatalogue& formats() const { return Shipped().formats; }
};

TEST_F(ShippedCatalogue, FileIsPlainAsciiWithOneLineEndingAndEndsWithTheEndLine) {
    std::string text = FileText();
    ASSERT_FALSE(text.empty());
    // The accepted range is 0x20 to 0x7e plus the two line-end characters. The unsigned copy makes
    // bytes from 0x80 up compare as large numbers, so the upper bound is what rejects them.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\n' || u == '\r' || (u >= 0x20 && u < 0x7f);
    })) << "format.dat must be plain ASCII without tabs or control characters";

    size_t lf = std::count(text.begin(), text.end(), '\n');
    size_t cr = std::count(text.begin(), text.end(), '\r');
    size_t crlf = 0;
    // Comparing i + 1 with the size keeps the look-ahead inside the text and, unlike size() - 1,
    // cannot wrap on an empty one.
    for (size_t i = 0; i + 1 < text.size(); ++i) crlf += text[i] == '\r' && text[i + 1] == '\n';
    // Pure LF has no CR at all; pure CRLF has all three counts equal. Counting the pairs matters:
    // one lone CR and one lone LF give cr == lf == 1, but crlf stays 0 and the file fails.
    EXPECT_TRUE((cr == 0) || (cr == lf && crlf == lf)) << "mixed line endings";

    // First cuts all trailing line ends, then keeps what follows the last one left. If the text is
    // a single line, find_last_of returns npos, adding one wraps to 0, and the whole line is kept.
    std::string last = text.substr(0, text.find_last_not_of("\r\n") + 1);
    last = last.substr(last.find_last_of("\r\n") + 1);
    EXPECT_NE(last.find("</Product>"), std::string::npos) << "last line: " << last;
}

// The shipped file is the generator's output, so the table and the file
// cannot drift apart.
TEST_F(ShippedCatalogue, FileIsWhatItsGeneratorWrites) {
    // The generator gets its output path as an argument, so this run writes to a test directory
    // and leaves the shipped file as the thing to compare with.
    std::string fresh = testsupport::FreshDir("shipped_catalogue_generator") + "/format.dat";
    std::string log;
    // Redirecting stderr into stdout puts the script's error messages into the log that is shown
    // on failure. Quoting keeps paths with spaces in one piece. The assertion ends the test here
    // because without a successful run there is no output worth comparing.
    ASSERT_EQ(testsupport::RunCommand("python3 " +
                                          testsupport::ShellQuote(std::string(QV_SOURCE_DIR) +
                                                                  "/assets/make_format_dat.py") +
                                          " " + testsupport::ShellQuote(fresh) + " 2>&1",
                                      &log),
              0)
        << log;
    std::ifstream in(fresh, std::ios::binary);
    std::string generated((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compared as a plain bool on purpose: EXPECT_EQ would print both files in full on a mismatch.
    // The comparison is byte for byte, so a difference in line endings alone also fails.
    EXPECT_TRUE(generated == FileText()) << "run assets/make_format_dat.py and commit format.dat";
}

// Each record header is one profile: a reader that lost its place would read
// fewer or more profiles than there are headers.
TEST_F(ShippedCatalogue, EveryHeaderBecomesOneProfile) {
    // Counts headers straight from the text, independently of the reader, so that the two counts
    // can check each other. The attributes must stand in exactly this order and the header must
    // fill its line, since regex_match allows nothing before or after it.
    std::string text = FileText();
    std::regex header(
        R"re(^<Format Id="[0-9]+" Extension="[^"]*" Text="[^"]*" Icon="[^"]*" Category="[0-9]+">\r?$)re");
    size_t headers = 0;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        // Lines are cut at LF only, so a CR of a CRLF file stays at the end of the line; the
        // pattern allows for it. A last line without LF is still examined before the loop ends.
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The first line of the file is never counted, whatever it holds.
        if (!first && std::regex_match(line, header)) ++headers;
        first = false;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    EXPECT_EQ(headers, formats().size());
    // With 133 icons in the table and three of them retired, this bound also means that some icons
    // serve more than one profile.
    EXPECT_GE(formats().size(), IconPages().size());
}

// Integer elements are read as signed 32-bit numbers.
TEST_F(ShippedCatalogue, IntegerElementsFitThirtyTwoBits) {
    // Works on the raw text because a number that does not fit would no longer be visible once it
    // has been read into a 32-bit field.
    std::string text = FileText();
    std::regex element(
        R"(<(Width|Height|VideoBitrate|FrameRate|SampleRate|AudioBitrate|Channels|ExtraInt[123]|Norm|Formate)>([^<]*)<)");
    size_t count = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element);
         it != std::sregex_iterator(); ++it) {
        std::string value = (*it)[2];
        // Must come before stoll, which throws on an empty or overlong value; the element pattern
        // lets both through. Ten digits always fit in a long long but not in 32 bits: 9999999999
        // passes here and is caught by the upper bound below.
        ASSERT_TRUE(std::regex_match(value, std::regex(R"(-?[0-9]{1,10})"))) << (*it)[0];
        long long v = std::stoll(value);
        EXPECT_GE(v, INT32_MIN) << (*it)[0];
        EXPECT_LE(v, INT32_MAX) << (*it)[0];
        ++count;
    }
    // Twelve is the number of element names the pattern accepts, with ExtraInt counting as three.
    // A profile that lacks one of them or repeats one shifts the total. Adding an integer element
    // to the format means extending both the pattern and this factor.
    EXPECT_EQ(count, formats().size() * 12);
}

// Comparing whole sets catches a name missing on either side. The fixed count makes adding or
// removing an icon in both places at once a deliberate change here as well.
TEST_F(ShippedCatalogue, IconTableCoversExactlyTheProgramsIcons) {
    std::set<std::string> program(ProfileIconNames().begin(), ProfileIconNames().end());
    std::set<std::string> table;
    for (const auto& [icon, page] : IconPages()) table.insert(icon);
    EXPECT_EQ(program, table);
    EXPECT_EQ(table.size(), 133u);
}

// Goes through the profiles first, checking each icon and counting it, then through the icon table
// to find icons that no profile used. Several profiles may share an icon, but each of them has to
// sit on that icon's one page.
TEST_F(ShippedCatalogue, EveryIconHasAProfileOnItsPage) {
    std::map<std::string, int> seen;
    for (const TFormat& f : formats()) {
        SCOPED_TRACE(f.Name);
        std::string icon = Upper(f.IconName);
        EXPECT_EQ(icon, f.IconName) << "icon names are written in capitals";
        ASSERT_TRUE(IsKnownIconName(icon)) << icon;
        // Guards the at() calls below, which throw for an unknown key. Being an assertion, it ends
        // the whole test at the first unknown icon.
        ASSERT_TRUE(IconPages().count(icon)) << icon;
        // The message tests the range before it uses the category as an index, because the number
        // comes from the file and could be anything; outside 1 to 12 the bare number is printed.
        EXPECT_EQ(f.Category, IconPages().at(icon))
            << icon << " belongs on " << CategoryNames()[IconPages().at(icon)] << ", not on "
            << (f.Category >= 1 && f.Category <= 12 ? CategoryNames()[f.Category]
                                                    : std::to_string(f.Category));
        ++seen[icon];
    }
    // The iPod touch plays what the iPhone of the same screen plays; its
    // profiles went to make room for today's devices, its pictures stay.
    const std::set<std::string> retired = {"ITOUCH3", "ITOUCH4", "ITOUCH5"};
    for (const auto& [icon, page] : IconPages()) {
        // A retired icon must have no profile at all, so bringing one back means taking it out of
        // the set above. Looking up an icon that was never seen creates an entry of 0, which is
        // the value both branches need.
        if (retired.count(icon))
            EXPECT_EQ(seen[icon], 0) << icon;
        else
            EXPECT_GT(seen[icon], 0) << "no profile for " << icon;
    }
}

// The menu shows two rows of eight icons per page; a 17th would be out of sight.
TEST_F(ShippedCatalogue, EveryPageHoldsOneToSixteenProfiles) {
    // Twelve pages of at most sixteen profiles put the ceiling for the whole catalogue at 192.
    std::map<int, int> perPage;
    for (const TFormat& f : formats()) ++perPage[f.Category];
    for (int page = 1; page <= 12; ++page) {
        EXPECT_GE(perPage[page], 1) << CategoryNames()[page];
        EXPECT_LE(perPage[page], 16) << CategoryNames()[page];
    }
    // The loop above has already created an entry for each page from 1 to 12, even an empty one. A
    // size other than 12 therefore means that some profile carries a category outside that range.
    EXPECT_EQ(perPage.size(), 12u);
}

// Insert reports false in its second member when the value was already there. Later tests pick
// profiles out by name and count their hits, so they depend on names being unique.
TEST_F(ShippedCatalogue, NamesAreUniqueAndIdsDistinct) {
    std::set<std::string> names;
    std::set<int32_t> ids;
    for (const TFormat& f : formats()) {
        EXPECT_FALSE(f.Name.empty());
        EXPECT_TRUE(names.insert(f.Name).second) << "duplicate name " << f.Name;
        EXPECT_TRUE(ids.insert(f.Id).second) << "duplicate id " << f.Id;
        EXPECT_FALSE(f.Remark.empty()) << f.Name;
    }
}

// Every entry of every list is in its box's form and reads back to the value
// whose text it is, so whatever the user picks lands in the item unchanged.
TEST_F(ShippedCatalogue, EveryListEntryIsInItsBoxsForm) {
    for (const TFormat& f : formats()) {
        SCOPED_TRACE(f.Name);
        // The pattern for each box is to read the entry, write the value back and compare the
        // text. "720*576" survives the trip; "0720*576" reads as the same size but comes back
        // without the zero and fails. Automatic entries carry no number, so they are skipped
        // before reading.
        for (const auto& e : Entries(f.SizeList)) {
            if (e == "Smart Fit" || e == kSameAsSource) continue;
            auto size = ReadSize(e);
            ASSERT_TRUE(size) << "size entry '" << e << "'";
            EXPECT_EQ(SizeText(size->first, size->second), e);
            EXPECT_TRUE(size->first > 0 && size->second > 0 && size->first % 2 == 0 &&
                        size->second % 2 == 0)
                << "4:2:0 encoders need even sizes: " << e;
            // The limit is on the number of pixels, not on each side, so an upright 2160*3840
            // passes as well. Widening to 64 bits first keeps an absurdly large entry from
            // overflowing the product.
            EXPECT_LE(int64_t{size->first} * size->second, 3840 * 2160)
                << "nothing beyond 4K: " << e;
        }
        for (const auto& e : Entries(f.VideoBitrateList)) {
            if (e == "Smart Fit") continue;
            auto rate = ReadVideoRate(e);
            ASSERT_TRUE(rate) << "video bit rate entry '" << e << "'";
            EXPECT_EQ(VideoRateText(*rate), e);
            // Needed on its own because "0 kbps" reads and writes back without a difference.
            EXPECT_GT(*rate, 0);
        }
        for (const auto& e : Entries(f.FrameRateList)) {
            if (e == "Smart Fit" || e == kSameAsSource) continue;
            auto rate = ReadFrameRate(e);
            ASSERT_TRUE(rate) << "frame rate entry '" << e << "'";
            EXPECT_EQ(FrameRateText(*rate), e);
            // The file holds thousandths, so a default can only be such a value.
            EXPECT_EQ(std::nearbyint(*rate * 1000) / 1000.0, *rate) << e;
            EXPECT_TRUE(*rate >= 10 && *rate <= 60) << e;
        }
        // Audio rates may have a fraction: "12.2 kbps" reads as 12200 and is written back as "12.2
        // kbps". No automatic entry is skipped here, so each entry has to be a number.
        for (const auto& e : Entries(f.AudioBitrateList)) {
            auto rate = ReadAudioRate(e);
            ASSERT_TRUE(rate) << "audio bit rate entry '" << e << "'";
            EXPECT_EQ(AudioRateText(*rate), e);
        }
        for (const auto& e : Entries(f.SampleRateList)) {
            auto rate = ReadSampleRate(e);
            ASSERT_TRUE(rate) << "sample rate entry '" << e << "'";
            EXPECT_EQ(SampleRateText(*rate), e);
        }
        for (const auto& e : Entries(f.ChannelsList)) {
            auto channels = ReadChannels(e);
            ASSERT_TRUE(channels) << "channels entry '" << e << "'";
            // The builder never writes more than two channels.
            EXPECT_LE(*channels, 2) << e;
        }
        // Loops over pointers so that the eight strings are not copied. The set drops repeats, so
        // a smaller set than list means a doubled entry.
        for (const std::string* list :
             {&f.SizeList, &f.FrameRateList, &f.VideoBitrateList, &f.AudioBitrateList,
              &f.SampleRateList, &f.ChannelsList, &f.AudioEnclist, &f.VideoEnclist}) {
            auto entries = Entries(*list);
            std::set<std::string> unique(entries.begin(), entries.end());
            EXPECT_EQ(unique.size(), entries.size()) << "repeated entry in '" << *list << "'";
            EXPECT_FALSE(unique.count("")) << "empty entry in '" << *list << "'";
        }
    }
}

// The panel selects each default by exact text; a default missing from its
// list would show the first entry while the items kept another value.
TEST_F(ShippedCatalogue, EveryDefaultIsAnEntryOfItsOwnList) {
    // Each default is turned into text by the same functions that check the list entries, so a
    // value and its entry agree to the character. The defaults are always numbers: an automatic
    // entry such as "Smart Fit" in a list does not count as a match for them.
    for (const TFormat& f : formats()) {
        SCOPED_TRACE(f.Name);
        // Audio-only profiles have empty video lists, in which a default such as "0*0" could never
        // be found.
        if (!IsAudioOnly(f)) {
            EXPECT_TRUE(Has(Entries(f.SizeList), SizeText(f.Width, f.Height)))
                << SizeText(f.Width, f.Height) << " not in " << f.SizeList;
            EXPECT_TRUE(Has(Entries(f.VideoBitrateList), VideoRateText(f.VideoBitrate)))
                << VideoRateText(f.VideoBitrate) << " not in " << f.VideoBitrateList;
            EXPECT_TRUE(Has(Entries(f.FrameRateList), FrameRateText(f.FrameRate)))
                << FrameRateText(f.FrameRate) << " not in " << f.FrameRateList;
            // An empty encoder name is compared as "Default", the text its box shows.
            EXPECT_TRUE(Has(EncoderEntries(f.VideoEnclist), EncoderDefault(f.VideoEncoder)))
                << f.VideoEncoder << " not in " << f.VideoEnclist;
        }
        EXPECT_TRUE(Has(Entries(f.AudioBitrateList), AudioRateText(f.AudioBitrate)))
            << AudioRateText(f.AudioBitrate) << " not in " << f.AudioBitrateList;
        EXPECT_TRUE(Has(Entries(f.SampleRateList), SampleRateText(f.SampleRate)))
            << SampleRateText(f.SampleRate) << " not in " << f.SampleRateList;
        EXPECT_TRUE(Has(Entries(f.ChannelsList), ChannelsText(f.Channels)))
            << ChannelsText(f.Channels) << " not in " << f.ChannelsList;
        EXPECT_TRUE(Has(EncoderEntries(f.AudioEnclist), EncoderDefault(f.AudioEncoder)))
            << f.AudioEncoder << " not in " << f.AudioEnclist;
        // Every default is a real value, not an automatic one the panel cannot show.
        EXPECT_GT(f.SampleRate, 0);
        EXPECT_GT(f.AudioBitrate, 0);
        EXPECT_GT(f.Channels, 0);
        EXPECT_TRUE(f.Norm >= 0 && f.Norm <= 2) << f.Norm;
    }
}

// Splits the profiles in two by IsAudioOnly and holds each kind to its own shape. The audio lists
// must be filled for both kinds, the encoder list included, so no shipped profile leans on the
// single "Default" of an empty audio encoder box.
TEST_F(ShippedCatalogue, VideoProfilesHavePictureAndAudioOnlyProfilesNone) {
    for (const TFormat& f : formats()) {
        SCOPED_TRACE(f.Name);
        EXPECT_FALSE(Entries(f.AudioBitrateList).empty());
        EXPECT_FALSE(Entries(f.SampleRateList).empty());
        EXPECT_FALSE(Entries(f.ChannelsList).empty());
        EXPECT_FALSE(Entries(f.AudioEnclist).empty());
        if (IsAudioOnly(f)) {
            // IsAudioOnly looks at the sum of the two sides, so each side is checked for zero by
            // itself.
            EXPECT_EQ(f.Width, 0);
            EXPECT_EQ(f.Height, 0);
            EXPECT_TRUE(f.SizeList.empty() && f.FrameRateList.empty() &&
                        f.VideoBitrateList.empty() && f.VideoEnclist.empty() &&
                        f.VideoEncoder.empty())
                << "a profile without video offers no video choices";
            EXPECT_TRUE(AudioOnlyKeys().count(f.Extension))
                << f.Extension << " is not an audio file type";
        } else {
            EXPECT_GT(f.Width, 0);
            EXPECT_GT(f.Height, 0);
            EXPECT_GT(f.VideoBitrate, 0);
            EXPECT_GT(f.FrameRate, 0);
            EXPECT_FALSE(Entries(f.VideoEnclist).empty());
            // Together with its opposite above, this ties the key to the kind of profile: an audio
            // key with a picture size fails, and so does a video key without one.
            EXPECT_FALSE(AudioOnlyKeys().count(f.Extension)) << f.Extension << " cannot hold video";
        }
    }
}

TEST_F(ShippedCatalogue, ExtensionsAreKeysTheBuilderKnowsOrPlainContainers) {
    for (const TFormat& f : formats()) {
        SCOPED_TRACE(f.Name);
        const std::string& key = f.Extension;
        // One dot followed by lower-case letters or digits, nothing else. An upper-case key would
        // miss the key tables, which are compared exactly.
        ASSERT_TRUE(std::regex_match(key, std::regex(R"(\.[a-z0-9]+)"))) << key;
        EXPECT_TRUE(BuilderKeys().count(key) || PlainContainerKeys().count(key)) << key;
        // A plain container key must not fall into one of the builder's
        // substring rules by accident.
        if (PlainContainerKeys().count(key)) {
            // The key is searched for inside the rule's string, not the other way round: a plain
            // key ".vc" would be found in ".vcd.svcd.dvd" and fail, while ".ts" is found in
            // neither string.
            EXPECT_EQ(std::string(".vcd.svcd.dvd").find(key), std::string::npos) << key;
            EXPECT_EQ(std::string(".mpg").find(key), std::string::npos) << key;
        }
    }
}

// Each listed name is first mapped to its FFmpeg name and then looked up. Names without a mapping
// pass through in lower case, so a misspelt entry shows up here as an encoder missing from the
// set.
TEST_F(ShippedCatalogue, EncoderNamesMapToEncodersOfTheFfmpegBuild) {
    for (const TFormat& f : formats()) {
        SCOPED_TRACE(f.Name);
        for (const auto& name : Entries(f.VideoEnclist)) {
            EXPECT_TRUE(UsableVideoEncoders().count(VideoEncoderFor(name)))
                << "video encoder " << name << " -> " << VideoEncoderFor(name);
        }
        for (const auto& name : Entries(f.AudioEnclist)) {
            EXPECT_TRUE(UsableAudioEncoders().count(AudioEncoderFor(name)))
                << "audio encoder " << name << " -> " << AudioEncoderFor(name);
        }
        // An unset encoder is stored as an empty name; "Default" is only the text the box shows
        // for it.
        EXPECT_NE(f.AudioEncoder, "Default");
        EXPECT_NE(f.VideoEncoder, "Default");
    }
}

// The builder overrides some choices per output type; a list offering
// something else would promise what the output never has.
TEST_F(ShippedCatalogue, ListsOfferOnlyWhatTheOutputTypeKeeps) {
    // True when the list has at least one entry and all of them are allowed. It does not ask for
    // every allowed value to be offered: a list with just "44100 Hz" passes against three allowed
    // rates. An empty list fails, so the check cannot pass for lack of entries.
    auto only = [](const std::string& list, std::set<std::string> allowed) {
        auto entries = Entries(list);
        return !entries.empty() &&
               std::all_of(entries.begin(), entries.end(),
                           [&](const std::string& e) { return allowed.count(e); });
    };
    for (const TFormat& f : formats()) {
        SCOPED_TRACE(f.Name);
        const std::string& key = f.Extension;
        if (key == ".mp4" || key == ".m4v" || key == ".psp" || key == ".ipod") {
            EXPECT_TRUE(only(f.AudioEnclist, {"AAC"})) << f.AudioEnclist;
        }
        // Unlike the MP4 family, this type may offer other audio encoders; only the first entry is
        // fixed.
        if (key == ".mov") {
            EXPECT_EQ(Entries(f.AudioEnclist).front(), "AAC") << f.AudioEnclist;
        }
        if (key == ".psp" || key == ".ipod") {
            EXPECT_TRUE(only(f.VideoEnclist, {"MPEG4"})) << f.VideoEnclist;
            EXPECT_TRUE(only(f.SizeList, {"320*240"})) << f.SizeList;
        }
        if (key == ".psp") {
            EXPECT_TRUE(only(f.FrameRateList, {"14.985 fps"})) << f.FrameRateList;
            EXPECT_TRUE(only(f.SampleRateList, {"24000 Hz"})) << f.SampleRateList;
        }
        if (key == ".ogg") {
            EXPECT_TRUE(only(f.VideoEnclist, {"LIBTHEORA"}));
            EXPECT_TRUE(only(f.AudioEnclist, {"LIBVORBIS"}));
        }
        // The list must hold a single video encoder, because the audio encoder follows from it: a
        // list mixing LIBVPX with LIBVPX-VP9 would have no one audio partner that suits both.
        if (key == ".webm") {
            // VP8 goes with Vorbis, VP9 and AV1 with Opus.
            EXPECT_TRUE(only(f.VideoEnclist, {"LIBVPX"}) || only(f.VideoEnclist, {"LIBVPX-VP9"}) ||
                        only(f.VideoEnclist, {"LIBSVTAV1"}))
                << f.VideoEnclist;
            EXPECT_TRUE(
                only(f.AudioEnclist, {only(f.VideoEnclist, {"LIBVPX"}) ? "LIBVORBIS" : "LIBOPUS"}))
                << f.AudioEnclist;
        }
        if (key == ".wmv") {
            EXPECT_TRUE(only(f.VideoEnclist, {"WMV2"}));
            EXPECT_TRUE(only(f.AudioEnclist, {"WMAV2"}));
        }
        if (key == ".wma") {
            EXPECT_TRUE(only(f.AudioEnclist, {"WMAV2"}));
        }
        // Three separate checks instead of one set of three names, so that a profile sticks to one
        // video encoder; a list mixing H264 and LIBX265 fails all of them.
        if (key == ".mkv") {
            EXPECT_TRUE(only(f.VideoEnclist, {"H264"}) || only(f.VideoEnclist, {"LIBX265"}) ||
                        only(f.VideoEnclist, {"LIBSVTAV1"}))
                << f.VideoEnclist;
        }
        if (key == ".3gp" || key == ".3g2") {
            EXPECT_TRUE(only(f.ChannelsList, {"1 Channel Mono"}));
            EXPECT_TRUE(only(f.SampleRateList, {"8000 Hz"}));
            EXPECT_TRUE(only(f.AudioBitrateList, {"12.2 kbps"}));
        }
        if (key == ".flv" || key == ".swf") {
            EXPECT_TRUE(only(f.SampleRateList, {"11025 Hz", "22050 Hz", "44100 Hz"}))
                << f.SampleRateList;
        }
        if (key == ".swf") {
            EXPECT_TRUE(only(f.VideoEnclist, {"FLV"}));
            EXPECT_TRUE(only(f.AudioEnclist, {"MP3"}));
        }
        if (key == ".dv") {
            EXPECT_TRUE(only(f.SizeList, {"720*576"}))
                << "DV25 PAL is the size the DV writer takes from any source";
            EXPECT_TRUE(only(f.AudioEnclist, {"PCM_S16LE"}));
            EXPECT_TRUE(only(f.SampleRateList, {"48000 Hz"}));
        }
        // The norm and the disc type together fix every value below. A .dvd with norm 2 needs
        // 720*480, 29.97 fps, 48000 Hz, MPEG2VIDEO and AC3; a .vcd with norm 1 needs 352*288, 25
        // fps, 44100 Hz, MPEG1VIDEO and MP2. The norm is asserted first because anything but 1
        // would otherwise be judged as NTSC.
        if (key == ".dvd" || key == ".vcd") {
            const bool pal = f.Norm == 1;
            ASSERT_TRUE(f.Norm == 1 || f.Norm == 2) << "a disc profile names its TV norm";
            const bool dvd = key == ".dvd";
            EXPECT_TRUE(only(
                f.SizeList, {dvd ? (pal ? "720*576" : "720*480") : (pal ? "352*288" : "352*240")}));
            EXPECT_TRUE(only(f.FrameRateList, {pal ? "25 fps" : "29.97 fps"}));
            EXPECT_TRUE(only(f.SampleRateList, {dvd ? "48000 Hz" : "44100 Hz"}));
            EXPECT_TRUE(only(f.VideoEnclist, {dvd ? "MPEG2VIDEO" : "MPEG1VIDEO"}));
            // On a DVD target the builder turns MP2 into AAC, which no DVD player reads.
            EXPECT_TRUE(only(f.AudioEnclist, {dvd ? "AC3" : "MP2"}));
            // Both rates of a VCD are fixed, so each list holds just the one value; a DVD profile
            // is free in its rates here.
            if (!dvd) {
                EXPECT_TRUE(only(f.VideoBitrateList, {"1150 kbps"}));
                EXPECT_TRUE(only(f.AudioBitrateList, {"224 kbps"}));
            }
        } else {
            EXPECT_EQ(f.Norm, 0) << "only disc profiles pick a TV norm";
        }
    }
}

// The builder passes audio bit rates from 64 to 192 kbit/s through and
// writes 128 kbit/s for anything else, so lossy lists stay in that window
// (3GP's 12.2 kbit/s and VCD's 224 kbit/s are set by their own rules).
TEST_F(ShippedCatalogue, LossyAudioRatesStayInsideWhatTheBuilderPassesOn) {
    for (const TFormat& f : formats()) {
        SCOPED_TRACE(f.Name);
        // Names are mapped before the question is asked, since IsLosslessAudio knows FFmpeg's
        // lower-case names: "PCM_S16LE" has to arrive as "pcm_s16le".
        bool lossless = false;
        for (const auto& name : Entries(f.AudioEnclist))
            lossless |= IsLosslessAudio(AudioEncoderFor(name));
        if (lossless) {
            // One lossless encoder takes the whole profile out of the rate check below. Keeping it
            // alone in its list makes sure no lossy encoder slips past the check beside it.
            EXPECT_EQ(Entries(f.AudioEnclist).size(), 1u) << "a lossless list holds one encoder";
            continue;
        }
        if (f.Extension == ".3gp" || f.Extension == ".3g2" || f.Extension == ".vcd") continue;
        for (const auto& e : Entries(f.AudioBitrateList)) {
            auto rate = ReadAudioRate(e);
            ASSERT_TRUE(rate);
            // Both ends belong to the window: "64 kbps" and "192 kbps" pass, "224 kbps" does not.
            EXPECT_TRUE(*rate >= 64000 && *rate <= 192000) << e;
        }
    }
}

// Each audio encoder of a profile accepts every sample rate of its list, and
// the MPEG-1/2 video encoders every frame rate.
TEST_F(ShippedCatalogue, RatesSuitTheEncoders) {
    // Keyed by FFmpeg encoder name, so list entries are mapped before the lookup. Every encoder in
    // the list is tried with every rate in the list, because the user can combine them freely in
    // the panel.
    const std::map<std::string, std::set<int64_t>> sampleRates = {
        {"ac3", {32000, 44100, 48000}},
        {"mp2", {16000, 22050, 24000, 32000, 44100, 48000}},
        {"libmp3lame", {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}},
        {"aac",
         {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000}},
        {"wmav2", {8000, 11025, 16000, 22050, 32000, 44100, 48000}},
        {"libopus", {8000, 12000, 16000, 24000, 48000}},
    };
    // Comparing doubles exactly works here: the literal 29.97 and the text "29.97" are both turned
    // into the nearest double, which is the same number.
    const std::set<double> mpegFrameRates = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
    for (const TFormat& f : formats()) {
        SCOPED_TRACE(f.Name);
        for (const auto& name : Entries(f.AudioEnclist)) {
            auto it = sampleRates.find(AudioEncoderFor(name));
            if (it == sampleRates.end()) continue;  // any rate
            // An entry that cannot be read counts as rate 0, which is in none of the sets, so it
            // fails the check instead of being taken from an empty optional.
            for (const auto& e : Entries(f.SampleRateList))
                EXPECT_TRUE(it->second.count(ReadSampleRate(e).value_or(0))) << name << " at " << e;
        }
        for (const auto& name : Entries(f.VideoEnclist)) {
            std::string enc = VideoEncoderFor(name);
            if (enc != "mpeg1video" && enc != "mpeg2video") continue;
            for (const auto& e : Entries(f.FrameRateList))
                EXPECT_TRUE(mpegFrameRates.count(ReadFrameRate(e).value_or(0)))
                    << name << " at " << e;
        }
    }
}

// Today's file types and devices follow the source by default: both boxes
// offer "Same as source", the rates reach 60 fps, the sizes 1080p (2160p on
// the HD page and for today's devices). The 2012 devices keep their screens.
TEST_F(ShippedCatalogue, TodaysProfilesFollowTheSource) {
    // Profiles are matched by their full name, so renaming one in the catalogue means renaming it
    // here too; the count at the end catches a name that no longer matches.
    const std::set<std::string> following = {"MP4 - MPEG-4 Video (H.264)",
                                             "MKV - Matroska Video",
                                             "MOV - QuickTime Video",
                                             "M4V - MPEG-4 Video",
                                             "MP4 - HEVC Video (H.265)",
                                             "MKV - HEVC Video (H.265)",
                                             "WebM - VP9 Video",
                                             "WebM - AV1 Video",
                                             "MP4 - AV1 Video",
                                             "MKV - AV1 Video",
                                             "HD MOV - QuickTime HD (H.264)",
                                             "HD MP4 - 4K 2160p (H.264)",
                                             "HD MP4 - 4K 2160p (HEVC)",
                                             "HD MP4 - HDR (HEVC 10-bit)",
                                             "Android TV / Chromecast 4K",
                                             "YouTube - WebM (VP8)",
                                             "YouTube - 4K",
                                             "Web - fast start VP9",
                                             "iPhone 15",
                                             "iPad Pro",
                                             "Apple TV 4K",
                                             "Galaxy S24",
                                             "Galaxy Tab S9",
                                             "Pixel 8",
                                             "PlayStation 5",
                                             "Xperia 1",
                                             "Xbox Series X|S"};
    size_t found = 0;
    for (const TFormat& f : formats()) {
        SCOPED_TRACE(f.Name);
        // A new item for each profile, so that nothing set by the previous one can carry over into
        // the checks.
        TDVDItem item;
        ApplyProfile(item, f, 0);
        // The rule holds both ways: a profile outside the list must leave both flags off, even if
        // its boxes offer the choice.
        if (!following.count(f.Name)) {
            EXPECT_FALSE(item.SizeAsSource || item.RateAsSource);
            continue;
        }
        ++found;
        EXPECT_TRUE(item.SizeAsSource && item.RateAsSource);
        // The panel shows what the item does.
        EXPECT_TRUE(Has(Entries(f.SizeList), kSameAsSource)) << f.SizeList;
        EXPECT_TRUE(Has(Entries(f.FrameRateList), kSameAsSource)) << f.FrameRateList;
        // The cast is needed because FillPanel takes a profile that is not const, although this
        // one belongs to the shared catalogue that later tests read.
        EXPECT_EQ(FillPanel(const_cast<TFormat&>(f), item).Size.Text(), kSameAsSource);
        EXPECT_EQ(item.FastestRate, 60) << f.FrameRateList;
        const std::string page = CategoryNames()[f.Category];
        // The longest side allowed is 1280 for the VP8 profile, 1920 for the Video page and the
        // VP9 web profile, and 3840 for the rest. The VP8 name is tested first because it is the
        // narrowest case.
        const int longest = f.Name == "YouTube - WebM (VP8)"                      ? 1280
                            : page == "Video" || f.Name == "Web - fast start VP9" ? 1920
                                                                                  : 3840;
        // Takes the larger of the two sides, so the check holds for upright sizes as well as for
        // wide ones.
        EXPECT_EQ(std::max(item.LargestWidth, item.LargestHeight), longest) << f.SizeList;
    }
    // Since names are unique, equal counts mean that each name in the set matched exactly one
    // profile.
    EXPECT_EQ(found, following.size());
    // Every profile with 60 fps in the list lets Smart Fit keep a 60 fps source.
    for (const char* name : {"HD MP4 - 720p (H.264)", "YouTube - HD 720p"}) {
        for (const TFormat& f : formats()) {
            if (f.Name != name) continue;
            EXPECT_TRUE(Has(Entries(f.FrameRateList), "60 fps")) << name;
            EXPECT_TRUE(Has(Entries(f.SizeList), kSameAsSource)) << name;
        }
    }
}

// The encoder's pace: Balanced but where a profile says otherwise.
TEST_F(ShippedCatalogue, PacesAreTheProfilesOwn) {
    const std::map<std::string, int> paces = {{"HD MP4 - 4K 2160p (H.264)", 1},
                                              {"YouTube - 4K", 1},
                                              {"Discord (25 MB)", 3},
                                              {"WhatsApp (16 MB)", 3},
                                              {"E-mail (10 MB)", 3}};
    for (const TFormat& f : formats()) {
        TDVDItem item;
        ApplyProfile(item, f, 0);
        const auto it = paces.find(f.Name);
        // The pace is a word inside ExtraText: "Faster" gives 1, "Better" gives 3, neither gives
        // 2. Splitting at blanks compares whole words, so a longer word that merely contains one
        // of them does not count.
        std::istringstream words(f.ExtraText);
        int pace = 2;
        for (std::string w; words >> w;)
            if (w == "Faster" || w == "Better") pace = w == "Faster" ? 1 : 3;
        // Profiles missing from the table are held to 2, so a pace word added to any other profile
        // fails until it is listed here.
        EXPECT_EQ(pace, it == paces.end() ? 2 : it->second) << f.Name << ": " << f.ExtraText;
        EXPECT_EQ(item.EncoderSpeed, 0) << "the item leaves it to the profile";
    }
}

TEST_F(ShippedCatalogue, TheCappedWebProfilesCarryTheirCaps) {
    // The caps are decimal megabytes, as in the profile names: 25 MB is 25000000, not 26214400.
    const std::map<std::string, int64_t> capped = {{"Discord (25 MB)", 25000000},
                                                   {"WhatsApp (16 MB)", 16000000},
                                                   {"E-mail (10 MB)", 10000000}};
    int found = 0;
    for (const TFormat& f : formats()) {
        auto it = capped.find(f.Name);
        if (it == capped.end()) {
            // A cap on any other profile is an error too, so a new capped profile has to be
            // entered in the table above.
            EXPECT_EQ(f.SizeCap, 0) << f.Name;
            continue;
        }
        ++found;
        EXPECT_EQ(f.SizeCap, it->second);
        EXPECT_EQ(CategoryNames()[f.Category], "Web") << f.Name;
        EXPECT_EQ(f.VideoEncoder, "H264") << "a two-pass encoder keeps the cap best";
    }
    // Catches a capped profile that was removed: no loop pass would miss it otherwise.
    EXPECT_EQ(found, 3);
}

}  // namespace
