// qvconvert --dvd from the outside: the titles it lists, the ones it picks
// and how it refuses what is no disc.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/dvdfixture.h"
#include "tests/support/jsonlines.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::JsonLines;
using testsupport::ShellQuote;

namespace {

struct CliRun {
    int status;
    std::string out;
};

// The standard output only, or with `withErrors` both outputs together.
CliRun Qvconvert(const std::string& args, bool withErrors = false) {
    CliRun r;
    r.status = testsupport::RunCommand(ShellQuote(std::string(QV_BIN_DIR) + "/qvconvert") + " " +
                                           args + (withErrors ? " 2>&1" : " 2>/dev/null"),
                                       &r.out);
    return r;
}

TEST(QvconvertDvd, ProbesEveryTitleOfEverySourceForm) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    for (const std::string& path : {disc.root, disc.videoTs, disc.iso}) {
        SCOPED_TRACE(path);
        CliRun r = Qvconvert("-p 0 --probe --dvd " + ShellQuote(path));
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<QJsonObject> items = JsonLines(r.out);
        ASSERT_EQ(items.size(), disc.titles.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const QJsonObject& item = items[i];
            EXPECT_EQ(item["Title"].toInt(), static_cast<int>(i + 1));
            EXPECT_EQ(item["ChapterCount"].toInt(), disc.titles[i].chapters);
            EXPECT_EQ(item["SourceFormat"].toString(), "DVD");
            EXPECT_EQ(item["OutputName"].toString().toStdString(),
                      "_Title" + std::to_string(i + 1));
            EXPECT_EQ(item["AudioID"].toInt(), disc.titles[i].audio.at(0).id);
            EXPECT_EQ(item["AspectCode"].toInt(), disc.titles[i].aspectCode);
            EXPECT_EQ(item["Checked"].toBool(), i == 0) << "the longest title";
            auto clip = testsupport::Probe(disc.titles[i].clip);
            ASSERT_TRUE(clip);
            EXPECT_NEAR(item["Duration"].toDouble() / 1e6, clip->duration, 0.25);
            const std::string locator = item["Locator"].toString().toStdString();
            EXPECT_TRUE(locator.starts_with("opendvd:")) << locator;
            EXPECT_NE(locator.find("|Title=" + std::to_string(i + 1) + ",FromChapter=1,"),
                      std::string::npos)
                << locator;
        }
    }
}

TEST(QvconvertDvd, MainMovieAndChosenTitles) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    CliRun main = Qvconvert("-p 0 --probe --main-movie --dvd " + ShellQuote(disc.iso));
    ASSERT_EQ(main.status, 0) << main.out;
    std::vector<QJsonObject> items = JsonLines(main.out);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["Title"].toInt(), 1);

    // --title picks what converts: the options name those titles only.
    CliRun chosen =
        Qvconvert("-p 0 --print-options --title 3 --title 2 --dvd " + ShellQuote(disc.root));
    ASSERT_EQ(chosen.status, 0) << chosen.out;
    std::vector<QJsonObject> tasks = JsonLines(chosen.out);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_NE(tasks[0]["input_file"].toString().indexOf("|Title=2,"), -1);
    EXPECT_NE(tasks[1]["input_file"].toString().indexOf("|Title=3,"), -1);
    for (const auto& task : tasks) {
        EXPECT_TRUE(task["input_file"].toString().startsWith("opendvd:"));
        EXPECT_NE(task["output_file"].toString().indexOf("_Title"), -1);
    }
}

TEST(QvconvertDvd, ConvertsTheChosenTitle) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    const std::string out = testsupport::FreshDir("qvconvert_dvd_convert");
    CliRun r = Qvconvert(
        "-p 0 --title 2 --out " + ShellQuote(out) + " --dvd " + ShellQuote(disc.iso), true);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<fs::path> outputs;
    for (const auto& entry : fs::directory_iterator(out)) outputs.push_back(entry.path());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].filename().string(), "_Title2.mp4");
    auto converted = testsupport::Probe(outputs[0].string());
    auto clip = testsupport::Probe(disc.titles[1].clip);
    ASSERT_TRUE(converted && clip);
    EXPECT_EQ(converted->Count("video"), 1);
    EXPECT_EQ(converted->Count("audio"), 1);
    EXPECT_NEAR(converted->duration, clip->duration, 0.3);
}

// Title 1: chapters at 0, 1 and 2.5 s; English AC-3 stereo and French 5.1.
TEST(QvconvertDvd, TheChosenLanguageIsTaggedAndTheChaptersKept) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    CliRun probe = Qvconvert("-p 0 --probe --title 1 --dvd " + ShellQuote(disc.root));
    ASSERT_EQ(probe.status, 0);
    auto lines = JsonLines(probe.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["Chapters"].toInt(), disc.titles[0].chapters);
    EXPECT_EQ(lines[0]["AudioTracks"].toArray().size(), int(disc.titles[0].audio.size()));
    EXPECT_EQ(lines[0]["SubtitleTracks"].toArray().size(), int(disc.titles[0].subtitles.size()));

    const std::string out = testsupport::FreshDir("qvconvert_dvd_tracks");
    CliRun r = Qvconvert(
        "-p 0 --title 1 --audio fre --out " + ShellQuote(out) + " --dvd " + ShellQuote(disc.root),
        true);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto names = testsupport::FileNames(out);
    ASSERT_EQ(names.size(), 1u);
    auto converted = testsupport::Probe(out + "/" + names[0]);
    ASSERT_TRUE(converted);
    ASSERT_TRUE(converted->First("audio"));
    EXPECT_EQ(converted->First("audio")->language, "fre");
    ASSERT_EQ(converted->chapters.size(), size_t(disc.titles[0].chapters));
    EXPECT_EQ(Qvconvert("-p 0 --title 1 --audio ita --print-options --dvd " + ShellQuote(disc.root))
                  .status,
              2);
}

// Title 1's Spanish subpicture, shown from 0.5 s, kept as a VobSub track with
// its colours; where the target cannot hold it, keeping is refused.
TEST(QvconvertDvd, AnMkvKeepsTheChosenSubtitleAsVobSub) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    CliRun list = Qvconvert("--list-profiles");
    const size_t at = list.out.find("\tVideo\tMKV");
    ASSERT_NE(at, std::string::npos) << list.out;
    const std::string mkv =
        list.out.substr(list.out.rfind('\n', at) + 1, at - list.out.rfind('\n', at) - 1);

    const std::string out = testsupport::FreshDir("qvconvert_dvd_vobsub");
    CliRun r = Qvconvert("-p " + mkv + " --title 1 --subtitle spa --out " + ShellQuote(out) +
                             " --dvd " + ShellQuote(disc.root),
                         true);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto names = testsupport::FileNames(out);
    ASSERT_EQ(names.size(), 1u);
    const std::string path = out + "/" + names[0];
    auto converted = testsupport::Probe(path);
    ASSERT_TRUE(converted);
    ASSERT_TRUE(converted->First("subtitle"));
    EXPECT_EQ(converted->First("subtitle")->codecName, "dvd_subtitle");
    EXPECT_EQ(converted->First("subtitle")->language, "spa");
    const std::vector<double> shown = testsupport::PacketTimes(path, "s");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0], 0.5, 0.15);

    // The tool paints the kept track: the picture changes where it is shown.
    std::string painted, plain;
    const std::string grab = "ffmpeg -v error -i " + ShellQuote(path) + " -filter_complex ";
    testsupport::RunCommand(grab + "'[0:s]scale=640:480[s];[0:v][s]overlay' -ss 1 -frames:v 1 " +
                                "-f rawvideo -pix_fmt gray - | md5sum",
                            &painted);
    testsupport::RunCommand(grab +
                                "'[0:v]null' -ss 1 -frames:v 1 -f rawvideo -pix_fmt gray - | "
                                "md5sum",
                            &plain);
    EXPECT_NE(painted, plain);

    EXPECT_EQ(Qvconvert("-p 0 --title 1 --subtitle spa --subtitle-mode keep --print-options "
                        "--dvd " +
                        ShellQuote(disc.root))
                  .status,
              2);
}

// Every audio track of a title, each with its language and its own sound.
TEST(QvconvertDvd, EveryAudioTrackOfATitleIsKept) {
    const dvdtest::TestDisc& disc = dvdtest::MovieDisc("PAL");
    const std::string out = testsupport::FreshDir("qvconvert_dvd_all_audio");
    CliRun r = Qvconvert(
        "-p 0 --title 2 --audio all --out " + ShellQuote(out) + " --dvd " + ShellQuote(disc.root),
        true);
    ASSERT_EQ(r.status, 0) << r.out;
    const auto names = testsupport::FileNames(out);
    ASSERT_EQ(names.size(), 1u);
    const std::string file = out + "/" + names[0];
    auto converted = testsupport::Probe(file);
    ASSERT_TRUE(converted);
    std::vector<std::string> languages;
    for (const auto& s : converted->streams)
        if (s.codecType == "audio") languages.push_back(s.language);
    EXPECT_EQ(languages, (std::vector<std::string>{"eng", "fre"}));
    EXPECT_NEAR(converted->duration, 3.0, 0.3);
    // English is a 440 Hz tone, French 660 Hz.
    const double tones[] = {440, 660};
    for (int k = 0; k < 2; ++k) {
        const std::string track = out + "/track" + std::to_string(k) + ".mka";
        ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) +
                                          " -map 0:a:" + std::to_string(k) + " -c copy -y " +
                                          ShellQuote(track)),
                  0);
        EXPECT_NEAR(testsupport::ToneFrequency(track, 0.5, 2), tones[k], tones[k] * 0.03) << k;
    }
}

TEST(QvconvertDvd, RefusesWhatIsNoDisc) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    const std::string dir = testsupport::FreshDir("qvconvert_dvd_bad");
    fs::create_directories(dir + "/empty/VIDEO_TS");
    { std::ofstream(dir + "/junk.iso") << std::string(300000, 'x'); }
    for (const std::string& path : {dir + "/empty", dir + "/junk.iso", dir + "/missing.iso"}) {
        CliRun r = Qvconvert("-p 0 --probe --dvd " + ShellQuote(path), true);
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_NE(r.out.find("No DVD title(s) found. Maybe not a valid DVD."), std::string::npos)
            << r.out;
    }
    const struct {
        std::string args;
        const char* says;
    } usage[] = {
        {"-p 0 --probe --title 9 --dvd " + ShellQuote(disc.root), "no title 9"},
        {"-p 0 --probe --main-movie --title 2 --dvd " + ShellQuote(disc.root), "no title 2"},
        {"-p 0 --title 0 --dvd " + ShellQuote(disc.root), "--title"},
        {"-p 0 --main-movie " + ShellQuote(disc.titles[0].clip), "--dvd"},
        {"-p 0 --dvd " + ShellQuote(disc.root) + " " + ShellQuote(disc.titles[0].clip), "--dvd"},
        {"-p 0 --dvd", "--dvd"},
    };
    for (const auto& u : usage) {
        CliRun r = Qvconvert(u.args, true);
        EXPECT_EQ(r.status, 2) << u.args;
        EXPECT_NE(r.out.find(u.says), std::string::npos) << u.args << "\n" << r.out;
    }
}

// An image cut in half, as an interrupted copy leaves it: every title the
// disc counts is either listed or named as damaged, and what converts from
// it is not called complete. A title that was lost is no bad argument.
TEST(QvconvertDvd, AHalfImageSaysWhatItLost) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    const std::string half = testsupport::HalfCopy(disc.iso);
    const std::string dir = testsupport::FreshDir("qvconvert_dvd_half");
    std::string listed, said;
    const std::string probe = ShellQuote(std::string(QV_BIN_DIR) + "/qvconvert") +
                              " -p 0 --probe --dvd " + ShellQuote(half) + " 2>" +
                              ShellQuote(dir + "/said");
    ASSERT_EQ(testsupport::RunCommand(probe, &listed), 0);
    {
        std::ifstream in(dir + "/said");
        said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<int> damaged, convertible;
    for (const QJsonObject& item : JsonLines(listed)) convertible.push_back(item["Title"].toInt());
    for (int title = 1; title <= static_cast<int>(disc.titles.size()); ++title) {
        const bool named = said.find("title " + std::to_string(title) + " is damaged or missing") !=
                           std::string::npos;
        const bool isListed =
            std::find(convertible.begin(), convertible.end(), title) != convertible.end();
        EXPECT_TRUE(named != isListed) << "title " << title << "\n" << said;
        if (named) damaged.push_back(title);
    }
    EXPECT_FALSE(damaged.empty()) << said;
    for (int title : convertible) {
        const std::string out = dir + "/title" + std::to_string(title);
        CliRun r = Qvconvert("-p 0 --title " + std::to_string(title) + " --out " + ShellQuote(out) +
                                 " --dvd " + ShellQuote(half),
                             true);
        EXPECT_TRUE(r.status == 1 || r.status == 3) << "title " << title << ": " << r.out;
    }
    for (int title : damaged) {
        CliRun r = Qvconvert("-p 0 --title " + std::to_string(title) + " --out " + ShellQuote(dir) +
                                 " --dvd " + ShellQuote(half),
                             true);
        EXPECT_EQ(r.status, 1) << "title " << title << ": " << r.out;
    }
}

}  // namespace
