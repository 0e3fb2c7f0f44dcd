// The binding and the plug-in together, as the converter uses them: bind
// from a Data folder, enumerate a source, read each title.
#include "sources/dvd/dvdplugin.h"
#include "sources/itemrules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/dvdfixture.h"
#include "tests/support/testmedia.h"

namespace {

namespace fs = std::filesystem;
using dvdtest::Disc;

// Looks at raw bytes, so padding inside a record counts too. A size of 0 is true, which is what
// the checks of unused entries need when a count reaches its maximum.
bool AllZero(const void* data, size_t size) {
    auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

class BoundPlugin : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test binds its own plug-in and inherits
    // no enumeration from another.
    void SetUp() override {
        ASSERT_TRUE(plugin.Bind(dvdtest::PluginFolder())) << plugin.LastError();
    }
    dvd::DvdPlugin plugin;
};

// Three ways to fail with one outcome: unbound, a reason in LastError, and calls that throw
// instead of reaching a library that is half loaded.
TEST(DvdBinding, RefusesBrokenOrMissingLibraries) {
    struct Case {
        std::string folder;
        std::string why;
    } cases[] = {
        {std::string(QV_FAKE_DVD_DIR) + "/refuses", "DVDInitialize answers 0"},
        {std::string(QV_FAKE_DVD_DIR) + "/incomplete", "a function is missing"},
        {testsupport::FreshDir("dvd-no-plugin"), "no library in the folder nor on the path"},
    };
    for (const Case& c : cases) {
        dvd::DvdPlugin plugin;
        EXPECT_FALSE(plugin.Bind(c.folder)) << c.why;
        EXPECT_FALSE(plugin.IsBound()) << c.why;
        EXPECT_FALSE(plugin.LastError().empty()) << c.why;
        EXPECT_THROW(plugin.EnumTitle(Disc().root), dvd::PluginNotLoaded) << c.why;
    }
}

TEST(DvdBinding, CallsWhileUnboundAreReportedWithTheFixedText) {
    dvd::DvdPlugin plugin;
    TDVDTitleInfo info{};
    try {
        plugin.EnumTitle(Disc().root);
        // Reached only if the call did not throw. FAIL also leaves the test, so the steps below
        // don't run on a wrong footing.
        FAIL() << "EnumTitle ran unbound";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "DVD plug-in library is not loaded.");
    }
    try {
        plugin.GetTitle(0, info);
        FAIL() << "GetTitle ran unbound";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "DVD plug-in library is not loaded.");
    }
    // The same object can be bound after the refused calls, works, and after Unbind refuses again,
    // though a source had been enumerated.
    ASSERT_TRUE(plugin.Bind(dvdtest::PluginFolder())) << plugin.LastError();
    EXPECT_EQ(plugin.EnumTitle(Disc().root), 3);
    plugin.Unbind();
    EXPECT_THROW(plugin.GetTitle(0, info), dvd::PluginNotLoaded);
}

TEST(DvdBinding, AspectText) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "TV(4:3)"}, {1, "HDTV(16:9)"}, {2, "Unknown"}, {999, "Unknown"}, {-1, "Unknown"}};
    for (const Case& c : cases) EXPECT_EQ(AspectName(c.code), c.text) << c.code;
}

// Every way a user can point at the disc reads the same titles.
TEST_F(BoundPlugin, ReadsTheAuthoredTitlesFromEverySourceForm) {
    const auto& disc = Disc();
    // Measured once, as the clips are the same whichever way the disc is opened.
    std::vector<double> clipSeconds;
    for (const auto& title : disc.titles) {
        auto probe = testsupport::Probe(title.clip);
        ASSERT_TRUE(probe.has_value()) << title.clip;
        clipSeconds.push_back(probe->duration);
    }
    const std::string sources[] = {disc.root, disc.root + "/", disc.videoTs, disc.videoTs + "/",
                                   disc.iso};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        // GetTitle takes its indexes from the latest EnumTitle, so each source has to be
        // enumerated before its titles are read.
        ASSERT_EQ(plugin.EnumTitle(source), static_cast<int>(disc.titles.size()));
        for (size_t i = 0; i < disc.titles.size(); ++i) {
            SCOPED_TRACE("title index " + std::to_string(i));
            const auto& authored = disc.titles[i];
            // Left uninitialised on purpose of the check further down: the binding zeroes the
            // record before filling it, so unused entries must come out as zeros.
            TDVDTitleInfo info;
            ASSERT_TRUE(plugin.GetTitle(static_cast<int>(i), info));

            EXPECT_NEAR(info.Length, clipSeconds[i], 0.1);
            EXPECT_EQ(info.ChapterCount, authored.chapters);
            EXPECT_EQ(info.Width, 720);
            EXPECT_EQ(info.Height, 576);
            EXPECT_EQ(info.AspectCode, authored.aspectCode);

            // Fatal, because the loop below indexes the record by the authored count.
            ASSERT_EQ(info.AudioCount, static_cast<int>(authored.audio.size()));
            for (size_t a = 0; a < authored.audio.size(); ++a) {
                EXPECT_EQ(info.Audio[a].ID, authored.audio[a].id) << "audio " << a;
                EXPECT_EQ(info.Audio[a].Channels, authored.audio[a].channels) << "audio " << a;
                EXPECT_STREQ(info.Audio[a].Language, authored.audio[a].language.c_str());
            }
            ASSERT_EQ(info.SubtitleCount, static_cast<int>(authored.subtitles.size()));
            for (size_t s = 0; s < authored.subtitles.size(); ++s) {
                EXPECT_EQ(info.Subtitles[s].ID, authored.subtitles[s].id) << "subtitle " << s;
                EXPECT_STREQ(info.Subtitles[s].Language, authored.subtitles[s].language.c_str());
            }
            // Entries past the counts stay as the caller zeroed them.
            EXPECT_TRUE(AllZero(&info.Audio[info.AudioCount],
                                sizeof(TDVDAudioInfo) * (DVD_MAX_AUDIO - info.AudioCount)));
            EXPECT_TRUE(
                AllZero(&info.Subtitles[info.SubtitleCount],
                        sizeof(TDVDSubtitleInfo) * (DVD_MAX_SUBTITLES - info.SubtitleCount)));
        }
    }
}

TEST_F(BoundPlugin, TheLengthsTellTheMainMovie) {
    ASSERT_EQ(plugin.EnumTitle(Disc().iso), 3);
    double lengths[3] = {};
    for (int i = 0; i < 3; ++i) {
        TDVDTitleInfo info;
        ASSERT_TRUE(plugin.GetTitle(i, info));
        lengths[i] = info.Length;
    }
    // Strictly falling, so exactly one title is the longest and index 0 is the main movie.
    EXPECT_GT(lengths[0], lengths[1]);
    EXPECT_GT(lengths[1], lengths[2]);
}

TEST_F(BoundPlugin, SourcesWithoutADiscGiveNoTitles) {
    std::string empty = testsupport::FreshDir("dvd-empty-source");
    std::string notADisc = Disc().titles[0].clip;  // an MPEG file, not an image
    // An empty path, an empty folder, a path that doesn't exist, a file that is no image, and a
    // device without content. Each must give 0 and not an error value, and index 0 must then be
    // refused.
    const std::string sources[] = {"", empty, empty + "/missing", notADisc, "/dev/null"};
    for (const std::string& source : sources) {
        EXPECT_EQ(plugin.EnumTitle(source), 0) << source;
        TDVDTitleInfo info;
        EXPECT_FALSE(plugin.GetTitle(0, info)) << source;
    }
}

TEST_F(BoundPlugin, TitleIndexesOutsideTheLastEnumerationAreRefused) {
    ASSERT_EQ(plugin.EnumTitle(Disc().root), 3);
    // 3 is the first index past the end of three titles; the others lie below the range or far
    // above it.
    for (int index : {-1, 3, 99, 1 << 30}) {
        TDVDTitleInfo info;
        // Filled with a nonzero pattern first, so zeros afterwards can only come from the binding,
        // which clears the record even when it refuses.
        std::memset(&info, 0x5a, sizeof info);
        EXPECT_FALSE(plugin.GetTitle(index, info)) << index;
        EXPECT_TRUE(AllZero(&info, sizeof info)) << "the binding hands out a zeroed record";
    }
    // A new enumeration replaces the titles of the one before.
    EXPECT_EQ(plugin.EnumTitle(testsupport::FreshDir("dvd-replaced")), 0);
    TDVDTitleInfo info;
    // Index 0 was valid a moment ago. It is refused now because an enumeration that finds nothing
    // also drops the earlier titles.
    EXPECT_FALSE(plugin.GetTitle(0, info));
}

TEST_F(BoundPlugin, LibraryMessagesReachTheSinkAndNotTheConsole) {
    std::vector<std::string> lines;
    // The sink writes into a local vector by reference, so it must be detached before the test
    // ends; the last part does that.
    plugin.SetLogSink([&](int level, const std::string& text) {
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 3);
        lines.push_back(text);
    });
    // libdvdread complains about a source it cannot open.
    std::string capture = testsupport::FreshDir("dvd-console") + "/console.txt";
    // Text still buffered has to go out now, or it would land in the capture file and be blamed on
    // the plug-in.
    fflush(stdout);
    fflush(stderr);
    // Copies of the real console descriptors, needed to bring them back afterwards.
    int savedOut = dup(1), savedErr = dup(2);
    FILE* sink = fopen(capture.c_str(), "w");
    ASSERT_NE(sink, nullptr);
    // Redirects the descriptors themselves and not just the C++ streams, so output from the C
    // library underneath is caught too.
    dup2(fileno(sink), 1);
    dup2(fileno(sink), 2);
    int titles = plugin.EnumTitle(testsupport::FreshDir("dvd-console-empty") + "/missing");
    // Flushed before the descriptors are restored; otherwise buffered output would reach the
    // console and the file would wrongly look empty.
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    fclose(sink);

    // The checks wait until the console is back, so their messages can be seen.
    EXPECT_EQ(titles, 0);
    // Shows that the library did complain; without this an empty capture file would prove nothing.
    EXPECT_FALSE(lines.empty());
    for (const auto& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(fs::file_size(capture), 0u) << "the plug-in wrote to the console";

    // A detached sink hears nothing more.
    plugin.SetLogSink(nullptr);
    // Another source that can't be opened, this time with no sink: the number of lines must not
    // grow.
    size_t before = lines.size();
    plugin.EnumTitle("/nonexistent/dvd");
    EXPECT_EQ(lines.size(), before);
}

}  // namespace
