// qvconvert --dvd from the outside: the titles it lists, the ones it picks
// and how it refuses what is no disc.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// What one run gave back: its exit status and the text that was captured. The tests stream `out`
// into their failure messages, so runs likely to fail with an explanation are made with both
// outputs joined.
struct CliRun {
    int status;
    std::string out;
};

// The standard output only, or with `withErrors` both outputs together.
CliRun Qvconvert(const std::string& args, bool withErrors = false) {
    CliRun r;
    // Only the binary's path is quoted here. `args` goes to the shell as written, so callers quote
    // each path themselves. Dropping the error output by default keeps messages out of the text
    // that JsonLines parses.
    r.status = testsupport::RunCommand(ShellQuote(std::string(QV_BIN_DIR) + "/qvconvert") + " " +
                                           args + (withErrors ? " 2>&1" : " 2>/dev/null"),
                                       &r.out);
    return r;
}

TEST(QvconvertDvd, ProbesEveryTitleOfEverySourceForm) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    // The same disc is given as its root folder, its VIDEO_TS folder and an image. All three must
    // yield the same list, so one set of expectations serves for each.
    for (const std::string& path : {disc.root, disc.videoTs, disc.iso}) {
        SCOPED_TRACE(path);
        CliRun r = Qvconvert("-p 0 --probe --dvd " + ShellQuote(path));
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<QJsonObject> items = JsonLines(r.out);
        // An assertion rather than an expectation, because the loop below uses the position in
        // `items` as an index into the fixture's titles.
        ASSERT_EQ(items.size(), disc.titles.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const QJsonObject& item = items[i];
            // Titles count from 1 and the vector from 0, so items[0] must be title 1. The listing
            // therefore has to come in disc order.
            EXPECT_EQ(item["Title"].toInt(), static_cast<int>(i + 1));
            EXPECT_EQ(item["ChapterCount"].toInt(), disc.titles[i].chapters);
            EXPECT_EQ(item["SourceFormat"].toString(), "DVD");
            // The name starts with the underscore: i = 1 gives "_Title2", the stem that the
            // conversion test below finds on disk as "_Title2.mp4".
            EXPECT_EQ(item["OutputName"].toString().toStdString(),
                      "_Title" + std::to_string(i + 1));
            EXPECT_EQ(item["AudioID"].toInt(), disc.titles[i].audio.at(0).id);
            EXPECT_EQ(item["AspectCode"].toInt(), disc.titles[i].aspectCode);
            // Only the first item may come ticked. This relies on the fixture keeping its longest
            // title in first place.
            EXPECT_EQ(item["Checked"].toBool(), i == 0) << "the longest title";
            auto clip = testsupport::Probe(disc.titles[i].clip);
            ASSERT_TRUE(clip);
            // The item holds microseconds and the probe seconds, hence the division: 3000000
            // becomes 3.0. The expected length is read from the clip the title was made from, so
            // the fixture can change its lengths without touching this test.
            EXPECT_NEAR(item["Duration"].toDouble() / 1e6, clip->duration, 0.25);
            const std::string locator = item["Locator"].toString().toStdString();
            EXPECT_TRUE(locator.starts_with("opendvd:")) << locator;
            // The comma after the number ends it, so a search for title 1 cannot be met by title
            // 10. FromChapter=1 pins the default range to the start of the title.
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
    // --main-movie narrows the listing to a single item, and the size is asserted before items[0]
    // is read.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["Title"].toInt(), 1);

    // --title picks what converts: the options name those titles only.
    CliRun chosen =
        Qvconvert("-p 0 --print-options --title 3 --title 2 --dvd " + ShellQuote(disc.root));
    ASSERT_EQ(chosen.status, 0) << chosen.out;
    std::vector<QJsonObject> tasks = JsonLines(chosen.out);
    ASSERT_EQ(tasks.size(), 2u);
    // The command line asked for 3 and then 2, yet the tasks are expected as 2 and then 3: they
    // follow the disc, not the order of the options.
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
    // The directory is listed unfiltered, so a temporary file left beside the result would fail
    // this too.
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].filename().string(), "_Title2.mp4");
    auto converted = testsupport::Probe(outputs[0].string());
    // titles[1] is title 2, since the fixture's vector counts from 0.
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
    // The probe gives the number of chapters here as "Chapters", while the first test reads
    // "ChapterCount". Both are held to the same fixture value, so they have to stay in step.
    EXPECT_EQ(lines[0]["Chapters"].toInt(), disc.titles[0].chapters);
    // The probe must list all tracks of the title, whatever a conversion would keep of them.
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
    // French is the second track of this title. A conversion that ignored --audio and took the
    // first track would be tagged English and fail here.
    EXPECT_EQ(converted->First("audio")->language, "fre");
    ASSERT_EQ(converted->chapters.size(), size_t(disc.titles[0].chapters));
    // Title 1 has no Italian sound. Asking for it has to end with status 2, the code for a bad
    // argument, instead of falling back to another track.
    EXPECT_EQ(Qvconvert("-p 0 --title 1 --audio ita --print-options --dvd " + ShellQuote(disc.root))
                  .status,
              2);
}

// Title 1's Spanish subpicture, shown from 0.5 s, kept as a VobSub track with
// its colours; where the target cannot hold it, keeping is refused.
TEST(QvconvertDvd, AnMkvKeepsTheChosenSubtitleAsVobSub) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    CliRun list = Qvconvert("--list-profiles");
    // A listing line is number, tab, category, tab, name. This finds the tab that ends the number
    // on the first Video line whose name starts with MKV.
    const size_t at = list.out.find("\tVideo\tMKV");
    ASSERT_NE(at, std::string::npos) << list.out;
    // Cuts out the number between the last newline before `at` and `at` itself. With the newline
    // at 100 and the tab at 103, substr(101, 2) gives the two digits. On the very first line rfind
    // returns npos, and the unsigned arithmetic wraps to start 0 and length `at`, which is still
    // right.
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
    // dvd_subtitle is the name FFmpeg gives to VobSub, so the track was kept as pictures and not
    // turned into another format.
    EXPECT_EQ(converted->First("subtitle")->codecName, "dvd_subtitle");
    EXPECT_EQ(converted->First("subtitle")->language, "spa");
    // One packet is expected because the title shows one Spanish subpicture. Its time must survive
    // the conversion, or the subtitle would appear at the wrong moment.
    const std::vector<double> shown = testsupport::PacketTimes(path, "s");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0], 0.5, 0.15);

    // The tool paints the kept track: the picture changes where it is shown.
    std::string painted, plain;
    const std::string grab = "ffmpeg -v error -i " + ShellQuote(path) + " -filter_complex ";
    // -ss stands after the input, so the file is decoded from its start and pictures before 1 s
    // are dropped. The subtitle that appeared at 0.5 s is thus already known when the picture at 1
    // s is painted. Seeking the input instead could skip its packet.
    testsupport::RunCommand(grab + "'[0:s]scale=640:480[s];[0:v][s]overlay' -ss 1 -frames:v 1 " +
                                "-f rawvideo -pix_fmt gray - | md5sum",
                            &painted);
    // The same picture without the overlay, taken through the same options and a null filter. The
    // two checksums can then differ only by what the subtitle painted.
    testsupport::RunCommand(grab +
                                "'[0:v]null' -ss 1 -frames:v 1 -f rawvideo -pix_fmt gray - | "
                                "md5sum",
                            &plain);
    EXPECT_NE(painted, plain);

    // Profile 0 writes .mp4, as the conversion test above shows. Asking that target to keep the
    // subtitle is answered with status 2.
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
    // Languages are gathered in stream order and compared as a whole list below, so a missing,
    // additional or swapped track fails alike.
    for (const auto& s : converted->streams)
        if (s.codecType == "audio") languages.push_back(s.language);
    EXPECT_EQ(languages, (std::vector<std::string>{"eng", "fre"}));
    EXPECT_NEAR(converted->duration, 3.0, 0.3);
    // English is a 440 Hz tone, French 660 Hz.
    const double tones[] = {440, 660};
    for (int k = 0; k < 2; ++k) {
        const std::string track = out + "/track" + std::to_string(k) + ".mka";
        // Each audio stream is copied without encoding into a file of its own, so that the
        // frequency is measured on one track at a time. k counts audio streams only, not all
        // streams of the file.
        ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) +
                                          " -map 0:a:" + std::to_string(k) + " -c copy -y " +
                                          ShellQuote(track)),
                  0);
        // Three percent is about 13 Hz at 440 and 20 Hz at 660, far less than the distance between
        // the tones. A track tagged with one language but holding the other's sound cannot pass.
        EXPECT_NEAR(testsupport::ToneFrequency(track, 0.5, 2), tones[k], tones[k] * 0.03) << k;
    }
}

TEST(QvconvertDvd, RefusesWhatIsNoDisc) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    const std::string dir = testsupport::FreshDir("qvconvert_dvd_bad");
    // This has the folder layout of a disc but no files in it, so the name of the folder alone
    // must not be enough to accept it.
    fs::create_directories(dir + "/empty/VIDEO_TS");
    { std::ofstream(dir + "/junk.iso") << std::string(300000, 'x'); }
    // Three ways to be no disc: a folder without content, a file that is no image, and a path that
    // does not exist. All must end in the same message and status 1, which sets them apart from
    // the usage errors below with status 2.
    for (const std::string& path : {dir + "/empty", dir + "/junk.iso", dir + "/missing.iso"}) {
        CliRun r = Qvconvert("-p 0 --probe --dvd " + ShellQuote(path), true);
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_NE(r.out.find("No DVD title(s) found. Maybe not a valid DVD."), std::string::npos)
            << r.out;
    }
    // Each row is a command line that contradicts itself or the disc, with a piece of the message
    // it must produce. --main-movie leaves title 1 alone, so asking for title 2 with it finds
    // none. Titles count from 1, so 0 is refused. The last three rows lack a disc, add a file to
    // one, or omit the path after --dvd.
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
    // Built by hand because the Qvconvert helper either drops the errors or mixes them in. Here
    // the listing must stay parseable while the messages are kept in a file for the check below.
    const std::string probe = ShellQuote(std::string(QV_BIN_DIR) + "/qvconvert") +
                              " -p 0 --probe --dvd " + ShellQuote(half) + " 2>" +
                              ShellQuote(dir + "/said");
    // Losing some titles does not make the probe itself fail: it still ends with 0 and reports the
    // losses as messages.
    ASSERT_EQ(testsupport::RunCommand(probe, &listed), 0);
    {
        std::ifstream in(dir + "/said");
        said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<int> damaged, convertible;
    for (const QJsonObject& item : JsonLines(listed)) convertible.push_back(item["Title"].toInt());
    // The loop runs over the fixture's titles, not over those listed, so that a title which
    // disappears without a word is noticed.
    for (int title = 1; title <= static_cast<int>(disc.titles.size()); ++title) {
        const bool named = said.find("title " + std::to_string(title) + " is damaged or missing") !=
                           std::string::npos;
        const bool isListed =
            std::find(convertible.begin(), convertible.end(), title) != convertible.end();
        // The comparison acts as an exclusive or. A title both listed and named as damaged fails,
        // and so does one that is neither.
        EXPECT_TRUE(named != isListed) << "title " << title << "\n" << said;
        if (named) damaged.push_back(title);
    }
    // Half an image must cost at least one title, otherwise the loop over damaged titles would
    // have nothing to check.
    EXPECT_FALSE(damaged.empty()) << said;
    for (int title : convertible) {
        const std::string out = dir + "/title" + std::to_string(title);
        CliRun r = Qvconvert("-p 0 --title " + std::to_string(title) + " --out " + ShellQuote(out) +
                                 " --dvd " + ShellQuote(half),
                             true);
        // Status 0 would call the result complete and 2 would blame the command line, so neither
        // is accepted for a title taken from the cut image.
        EXPECT_TRUE(r.status == 1 || r.status == 3) << "title " << title << ": " << r.out;
    }
    for (int title : damaged) {
        CliRun r = Qvconvert("-p 0 --title " + std::to_string(title) + " --out " + ShellQuote(dir) +
                                 " --dvd " + ShellQuote(half),
                             true);
        // Compare "no title 9" in the usage table, which gives 2: that title was not on the disc
        // at all. Here the disc counts the title but its data is gone, so the code is 1.
        EXPECT_EQ(r.status, 1) << "title " << title << ": " << r.out;
    }
}

// The pictures the tool's interlace detector calls interlaced, judging each
// with those around it (idet's multi-frame count); -1 when it says nothing.
int CombedPictures(const std::string& file) {
    std::string log;
    // idet writes its totals to the log, which goes to standard error, so the outputs are joined
    // before grep picks the multi-frame line.
    testsupport::RunCommand("ffmpeg -nostdin -hide_banner -i " + ShellQuote(file) +
                                " -vf idet -an -f null - 2>&1 | grep 'Multi frame'",
                            &log);
    int tff = -1, bff = -1;
    const size_t at = log.find("TFF:");
    if (at == std::string::npos) return -1;
    // A blank in the scan format matches any run of blanks, so the padding of the counts does not
    // matter: "TFF:   70 BFF:    2" yields 70 and 2. The two are added because either field order
    // means an interlaced picture.
    std::sscanf(log.c_str() + at, "TFF: %d BFF: %d", &tff, &bff);
    return tff + bff;
}

// Where ffprobe says the stream `which` ("a:0") starts, seconds.
double StartTime(const std::string& file, const std::string& which) {
    std::string out;
    // csv=p=0 leaves out the section name, so the output is a bare number that atof can read.
    testsupport::RunCommand("ffprobe -v error -select_streams " + which +
                                " -show_entries stream=start_time -of csv=p=0 " + ShellQuote(file),
                            &out);
    return out.empty() ? -1 : std::atof(out.c_str());
}

// The pictures ffprobe decodes from the first video stream.
int DecodedPictures(const std::string& file) {
    std::string out;
    // -count_frames makes ffprobe decode the stream and count, instead of trusting a number stored
    // in the container.
    testsupport::RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames -of csv=p=0 " +
            ShellQuote(file),
        &out);
    return std::atoi(out.c_str());
}

// The grey pictures the tool decodes from `file`, one string per picture.
std::vector<std::string> GreyPictures(const std::string& file, int width, int height) {
    std::string raw;
    testsupport::RunCommand(
        "ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -an -pix_fmt gray -f rawvideo -",
        &raw);
    std::vector<std::string> pictures;
    // One byte per pixel, so a picture of 352 by 240 takes 84480 bytes. Widening `width` first
    // keeps the product out of int arithmetic.
    const size_t size = size_t(width) * height;
    // Only whole pictures are taken. A remainder shorter than `size` at the end is dropped.
    for (size_t at = 0; at + size <= raw.size(); at += size)
        pictures.push_back(raw.substr(at, size));
    return pictures;
}

// Mean difference of two grey pictures, in levels.
double Difference(const std::string& a, const std::string& b) {
    double sum = 0;
    // The bytes go through unsigned char because plain char may be signed: level 200 would read as
    // -56 and its distance from level 100 would come out as 156 instead of 100.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum +=
            std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i])));
    // An empty picture yields a huge difference, so it fails any upper limit and there is no
    // division by zero.
    return a.empty() ? 1e9 : sum / a.size();
}

// Title 1 of the film disc: 96 film frames pulled down to 120 pictures of
// interlaced video; title 2: interlaced video; title 3: the film's 96
// pictures flagged to repeat fields.
TEST(QvconvertDvd, PulledDownFilmIsFoundAndItsFramesRestored) {
    const dvdtest::FilmTestDisc& disc = dvdtest::FilmDisc();
    CliRun probe = Qvconvert("-p 0 --probe --dvd " + ShellQuote(disc.iso));
    ASSERT_EQ(probe.status, 0) << probe.out;
    std::vector<QJsonObject> items = JsonLines(probe.out);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0]["SourceTelecined"].toBool()) << "film";
    EXPECT_FALSE(items[1]["SourceTelecined"].toBool()) << "video";
    // Soft pulldown reads as the film it is: nothing to restore.
    EXPECT_FALSE(items[2]["SourceTelecined"].toBool());
    EXPECT_NEAR(items[2]["SourceFrameRate"].toDouble(), 24000.0 / 1001, 0.001);
    // The source is what it should be: 29.97 fps video, combed throughout.
    ASSERT_GT(CombedPictures(disc.titles[0].clip), 60);

    // Titles 1 and 3 last 96 * 1001/24000 = 4.004 s, the same as title 1's 120 interlaced pictures
    // at 30000/1001. Title 2 lasts 90 * 1001/30000 = 3.003 s. Title 1 has no flags because its
    // film must be restored by default.
    struct Case {
        int title;
        std::string rate;
        int pictures;  // of 4 s (3 s) of film (video)
        std::string flags;
    } cases[] = {
        {1, "24000/1001", 96, ""},
        {2, "30000/1001", 90, "--deinterlace on "},
        {3, "24000/1001", 96, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string out =
            testsupport::FreshDir("qvconvert_dvd_film" + std::to_string(c.title));
        // A non-empty `flags` brings its own trailing blank, which is why "--out " follows it
        // directly.
        CliRun r = Qvconvert("-p 0 --title " + std::to_string(c.title) + " " + c.flags + "--out " +
                                 ShellQuote(out) + " --dvd " + ShellQuote(disc.iso),
                             true);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string file = out + "/_Title" + std::to_string(c.title) + ".mp4";
        auto converted = testsupport::Probe(file);
        ASSERT_TRUE(converted) << r.out;
        const testsupport::ProbeStream* video = converted->First("video");
        const testsupport::ProbeStream* audio = converted->First("audio");
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->avgFrameRate, c.rate);
        EXPECT_NEAR(DecodedPictures(file), c.pictures, 1);
        // The sound starts with the pictures and lasts as long: they kept
        // their times.
        EXPECT_NEAR(StartTime(file, "a:0"), StartTime(file, "v:0"), 0.05);
        EXPECT_NEAR(video->duration, audio->duration, 0.1);
        // The length must follow from the picture count and the rate. The allowance is one film
        // picture, about 42 ms, plus a millisecond for rounding.
        EXPECT_NEAR(video->duration, c.pictures * (c.title == 2 ? 1001.0 / 30000 : 1001.0 / 24000),
                    1001.0 / 24000 + 0.001);
        // Title 2 is genuine video, so there are no film frames to compare it with.
        if (c.title == 2) continue;
        // Picture i is film frame i again: a picture woven from two frames
        // differs from both by 1.5 levels and more, the next frame by 2.2,
        // coding alone by 0.5.
        const std::vector<std::string> ours = GreyPictures(file, 352, 240);
        const std::vector<std::string> film = GreyPictures(disc.filmMaster, 352, 240);
        ASSERT_EQ(film.size(), 96u);
        // Equal counts are needed before the pictures are paired by index. One picture too many or
        // too few would also shift all later pairs.
        ASSERT_EQ(ours.size(), film.size());
        double worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, Difference(ours[i], film[i]));
        // The worst picture is judged, not the mean: a single woven picture 1.5 levels off would
        // add only about 0.016 to a mean over 96. The limit lies between the 0.5 of coding and the
        // 1.5 of weaving.
        EXPECT_LT(worst, 1.0);
        // The tool's detector agrees (on this content it calls a few whole
        // pictures combed, the tool's own film filters' pictures too).
        EXPECT_LT(CombedPictures(file), 10);
    }

    // --detelecine asks for it whatever the import found; without it a
    // title found to be video converts as video.
    for (bool asked : {false, true}) {
        CliRun r = Qvconvert(std::string("-p 0 --title 2 --print-options ") +
                             (asked ? "--detelecine " : "") + "--dvd " + ShellQuote(disc.iso));
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<QJsonObject> tasks = JsonLines(r.out);
        ASSERT_EQ(tasks.size(), 1u);
        const QString input = tasks[0]["input_file"].toString();
        // Comparing with `asked` checks both directions: the locator ends in the mark when the
        // option is given and lacks it otherwise.
        EXPECT_EQ(input.endsWith(",Detelecine=1"), asked) << input.toStdString();
    }
}

}  // namespace
