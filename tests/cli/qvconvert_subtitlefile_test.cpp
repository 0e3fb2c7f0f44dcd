// Subtitle files beside a video, or given with --subtitle-file: kept as a
// track with their language, or burned into the pictures, trims applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/catalogue.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::ShellQuote;

namespace {

// Runs the qvconvert binary on a short film with SubRip files beside it or named on the command
// line, and judges it by what it leaves behind. FilmWithSubtitles lays out a folder, ProfileOf
// turns an extension into the index that -p takes, and each test then builds a command line and
// expects a certain exit status. Written files are checked by their streams, cue times and decoded
// pictures. Standard error joins the captured text, so a failed expectation can show what the tool
// said.
int Qvconvert(const std::string& args, std::string* out = nullptr) {
    return testsupport::RunCommand(
        ShellQuote(std::string(QV_BIN_DIR) + "/qvconvert") + " " + args + " 2>&1", out);
}

// Walks the catalogue in its own order, so the first entry with this extension and a picture width
// wins. The result is -1 when no entry matches.
int ProfileOf(const std::string& extension) {
    auto catalogue = LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat");
    for (size_t i = 0; i < catalogue.formats.size(); ++i)
        if (catalogue.formats[i].Extension == extension && catalogue.formats[i].Width > 0)
            return static_cast<int>(i);
    return -1;
}

// The count is checked with EXPECT because ASSERT needs a function that returns void. None or
// several files give an empty path.
std::string OnlyOutput(const std::string& dir) {
    auto names = testsupport::FileNames(dir);
    EXPECT_EQ(names.size(), 1u);
    return names.size() == 1 ? dir + "/" + names[0] : std::string();
}

// A film and the subtitle files beside it, in a folder of their own.
struct Film {
    std::string dir, video;
};

Film FilmWithSubtitles(const std::string& name, const std::vector<std::string>& sideFiles) {
    // The clip is made of a picture and a sound only, so a subtitle stream in an output can come
    // only from a side file.
    const std::string clip = testsupport::MakeMedia(
        "subfile_clip.avi",
        "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -f lavfi -i sine=duration=4 "
        "-pix_fmt yuv420p -c:v mpeg4 -c:a libmp3lame -shortest");
    Film film;
    film.dir = testsupport::FreshDir(name);
    film.video = film.dir + "/film.avi";
    fs::copy_file(clip, film.video);
    for (const auto& side : sideFiles) {
        // Each side file gets the same two cues, starting at 1.0 and 3.0 s. The temporary stream
        // closes at the end of the statement, so the file is complete before qvconvert reads it.
        std::ofstream(film.dir + "/" + side) << "1\n00:00:01,000 --> 00:00:02,500\nHello there\n\n"
                                                "2\n00:00:03,000 --> 00:00:03,800\nGood bye\n";
    }
    return film;
}

TEST(QvconvertSubtitleFile, ASideFileBecomesATrackWithItsLanguage) {
    struct Case {
        const char* name;
        const char* ext;
        const char* trim;
        const char* codec;
        double firstCue;  // output seconds
    };
    // Trimming from 0.5 s moves the first cue from 1.0 to 0.5 s and the second from 3.0 to 2.5 s,
    // so the second stays 2.0 s behind the first in both cases.
    for (const Case& c : {Case{"mp4", ".mp4", "", "mov_text", 1.0},
                          Case{"mkv_trimmed", ".mkv", "--trim 0.5,4 ", "subrip", 0.5}}) {
        SCOPED_TRACE(c.name);
        const Film film = FilmWithSubtitles(std::string("subfile_") + c.name, {"film.en.srt"});
        const std::string out = testsupport::FreshDir(std::string("subfile_out_") + c.name);
        std::string log;
        ASSERT_EQ(Qvconvert("-p " + std::to_string(ProfileOf(c.ext)) + " " + c.trim + "--out " +
                                ShellQuote(out) + " " + ShellQuote(film.video),
                            &log),
                  0)
            << log;
        const std::string output = OnlyOutput(out);
        auto probe = testsupport::Probe(output);
        ASSERT_TRUE(probe);
        ASSERT_EQ(probe->Count("subtitle"), 1);
        EXPECT_EQ(probe->First("subtitle")->codecName, c.codec);
        // The "en" inside the name film.en.srt is the only source of this language.
        EXPECT_EQ(probe->First("subtitle")->language, "eng");
        const auto cues = testsupport::PacketTimes(output, "s");
        ASSERT_EQ(cues.size(), 2u);
        EXPECT_NEAR(cues[0], c.firstCue, 0.05);
        EXPECT_NEAR(cues[1], c.firstCue + 2.0, 0.05);
    }
}

double ShareChanged(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const size_t bytes = std::min(a.size(), b.size());
    size_t changed = 0;
    for (size_t i = 0; i < bytes; ++i) changed += std::abs(int(a[i]) - int(b[i])) > 48;
    return bytes ? double(changed) / double(bytes) : 0.0;
}

// Given with a language, burned: the text shows on the pictures of its cue.
TEST(QvconvertSubtitleFile, AGivenFileIsBurnedWhereItsCuesAre) {
    const Film film = FilmWithSubtitles("subfile_given", {"other.srt"});
    const std::string p = "-p " + std::to_string(ProfileOf(".mp4")) + " --size 320x240 ";
    std::vector<std::string> outputs;
    // The two runs differ only in the subtitle options, so outputs[0] against outputs[1] shows
    // just the painted text.
    for (const char* way : {"--subtitle-file OTHER:ger --subtitle-mode burn", "--subtitle none"}) {
        std::string args = way;
        const size_t at = args.find("OTHER");
        // The quoted path replaces the five letters of the placeholder. The ":ger" after it stays
        // outside the quotes, and the shell joins both into one argument.
        if (at != std::string::npos) args.replace(at, 5, ShellQuote(film.dir + "/other.srt"));
        const std::string out =
            testsupport::FreshDir("subfile_given_out" + std::to_string(outputs.size()));
        std::string log;
        ASSERT_EQ(
            Qvconvert(p + args + " --out " + ShellQuote(out) + " " + ShellQuote(film.video), &log),
            0)
            << log;
        outputs.push_back(OnlyOutput(out));
        EXPECT_EQ(testsupport::Probe(outputs.back())->Count("subtitle"), 0);
    }
    auto burned = testsupport::ToolPictures(outputs[0], 320, 240);
    auto plain = testsupport::ToolPictures(outputs[1], 320, 240);
    const double rate =
        testsupport::RateValue(testsupport::Probe(outputs[0])->First("video")->avgFrameRate);
    ASSERT_GT(rate, 0);
    auto lowerChanged = [&](double t) {
        const size_t at = size_t(t * rate);
        EXPECT_LT(at, std::min(burned.size(), plain.size()));
        // EXPECT_LT does not leave the lambda, so this return keeps the index inside both lists.
        if (at >= std::min(burned.size(), plain.size())) return 0.0;
        // Skips 160 rows of 320 pixels at three bytes each, 153600 bytes, and leaves the lowest 80
        // rows, where the text is painted.
        auto lower = [](const std::vector<uint8_t>& picture) {
            return std::vector<uint8_t>(picture.begin() + 160 * 320 * 3, picture.end());
        };
        return ShareChanged(lower(burned[at]), lower(plain[at]));
    };
    // 1.5 s lies inside the first cue, 1.0 to 2.5 s, and 0.5 s lies before it.
    EXPECT_GT(lowerChanged(1.5), 0.005);
    EXPECT_LT(lowerChanged(0.5), 0.001);

    // Kept, its language is the one given.
    const std::string kept = testsupport::FreshDir("subfile_given_kept");
    ASSERT_EQ(Qvconvert(p + "--subtitle-file " + ShellQuote(film.dir + "/other.srt") +
                        ":ger --out " + ShellQuote(kept) + " " + ShellQuote(film.video)),
              0);
    auto probe = testsupport::Probe(OnlyOutput(kept));
    ASSERT_TRUE(probe && probe->First("subtitle"));
    EXPECT_EQ(probe->First("subtitle")->language, "ger");
}

TEST(QvconvertSubtitleFile, WhatIsNoSubtitleFileIsRefused) {
    // This file holds the same well-formed cues as the others, so a lack of cues cannot be why it
    // is refused.
    const Film film = FilmWithSubtitles("subfile_refused", {"notes.txt"});
    const std::string p = "-p " + std::to_string(ProfileOf(".mp4")) + " --print-options ";
    for (const std::string& file : {film.dir + "/notes.txt", film.dir + "/missing.srt"}) {
        std::string log;
        EXPECT_EQ(
            Qvconvert(p + "--subtitle-file " + ShellQuote(file) + " " + ShellQuote(film.video),
                      &log),
            2)
            << file;
        EXPECT_NE(log.find(file), std::string::npos) << log;
    }
}

}  // namespace
