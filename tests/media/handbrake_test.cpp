// HandBrake's scanner as the reference for what a disc holds: its title
// count, each title's chapter count and duration must be ours, both the
// title records of the plug-in's reader and the duration the opendvd:
// reader opens a whole title with.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dvddec/discreader.h"
#include "media/ffdecoder.h"
#include "tests/support/dvdfixture.h"
#include "tests/support/testmedia.h"

namespace {

// Chapter 999 lies beyond the title's last one and stands for its end, so the chapter count need
// not be known. The text buffer holds 511 characters, which the source's path must share with the
// options.
std::string WholeTitle(const std::string& source, int title) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "opendvd:%s|Title=%d,FromChapter=1,ToChapter=999,AudioID=0,SubtitleID=0,"
                  "AudioChannels=0,Deinterlace=0",
                  source.c_str(), title);
    return text;
}

// The parameter is the television norm of the disc to scan.
class HandBrakeReference : public testing::TestWithParam<const char*> {};

TEST_P(HandBrakeReference, AgreesOnTitlesChaptersAndDurations) {
    const auto& disc = dvdtest::MovieDisc(GetParam());
    // The same disc is read as a folder and as an image, and both must agree with the scanner.
    for (const std::string& source : {disc.videoTs, disc.iso}) {
        auto scanned = dvdtest::HandBrakeScan(source);
        auto ours = dvddec::ReadTitles(source, nullptr, nullptr);
        // Ends the test on a mismatch, because the loop below uses the scanner's title numbers as
        // indexes into our list.
        ASSERT_EQ(int(ours.size()), scanned.titleCount) << source;
        ASSERT_EQ(scanned.titles.size(), ours.size());
        // One decoder loads every title and chapter in turn, so each load must fully replace the
        // one before.
        media::TFFDecoder decoder;
        for (const dvdtest::ScannedTitle& hb : scanned.titles) {
            SCOPED_TRACE(source + ", title " + std::to_string(hb.number));
            // Titles count from 1, so both ends are checked before the number is turned into an
            // index.
            ASSERT_GE(hb.number, 1);
            ASSERT_LE(size_t(hb.number), ours.size());
            const auto& record = ours[size_t(hb.number - 1)];
            ASSERT_TRUE(record);
            EXPECT_EQ(record->ChapterCount, int(hb.chapterSeconds.size()));
            // A hundredth of a second is less than one picture, 40 ms in PAL and about 33 ms in
            // NTSC, so being a single picture off fails.
            EXPECT_NEAR(record->Length, hb.seconds, 0.01);
            ASSERT_TRUE(decoder.LoadFile(WholeTitle(source, hb.number))) << decoder.LastError();
            EXPECT_NEAR(decoder.FileInfo().Duration / 1e6, hb.seconds, 0.01);
            for (size_t k = 0; k < hb.chapterSeconds.size(); ++k) {
                std::string one = WholeTitle(source, hb.number);
                std::string range =
                    "FromChapter=" + std::to_string(k + 1) + ",ToChapter=" + std::to_string(k + 1);
                // 27 is the length of the searched text. For k = 2 it becomes
                // FromChapter=3,ToChapter=3, a range of one chapter.
                one.replace(one.find("FromChapter=1,ToChapter=999"), 27, range);
                ASSERT_TRUE(decoder.LoadFile(one)) << decoder.LastError();
                EXPECT_NEAR(decoder.FileInfo().Duration / 1e6, hb.chapterSeconds[k], 0.01) << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Norms, HandBrakeReference, testing::Values("PAL", "NTSC"));

}  // namespace
