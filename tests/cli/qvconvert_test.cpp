// qvconvert from the outside: its listing, its JSON lines, its exit codes and
// real conversions checked with ffprobe.
#include <gtest/gtest.h>
#include <sched.h>

#include <QJsonArray>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalogue/catalogue.h"
#include "tests/support/jsonlines.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::JsonLines;
using testsupport::MakeMedia;
using testsupport::ShellQuote;

namespace {

// Drives the qvconvert binary through the shell and judges it by exit status, printed text and
// written files. Tests make small clips, look up a profile index in format.dat, and run the tool
// either with --probe or --print-options, which print JSON lines, or as a real conversion into a
// fresh folder. Results are then held against ffprobe's reading, packet times or decoded pictures.
// Each run is a process of its own, so only files carry anything from one step to the next. The
// statuses expected are 0 for success, 1 for a failed or refused file, 2 for bad arguments or
// choices and 3 for an incomplete output.
struct CliRun {
    int status;
    std::string out;
};

std::string QvconvertPath() { return ShellQuote(std::string(QV_BIN_DIR) + "/qvconvert"); }

// Standard error is thrown away so that the captured text holds standard output alone and can go
// straight to JsonLines. A test that needs the messages builds its command with 2>&1 or calls
// QvconvertErrors.
CliRun Qvconvert(const std::string& args) {
    CliRun r;
    r.status = testsupport::RunCommand(QvconvertPath() + " " + args + " 2>/dev/null", &r.out);
    return r;
}

// A moving test pattern at 25 pictures a second with a stereo tone. The callers give one name the
// same length throughout, such as 1 s for qv_a.avi and 2 s for qv_b.avi. The default size matters
// too, since the test of "--size source" expects 320:240.
std::string Clip(const std::string& name, int seconds, const std::string& size = "320x240") {
    return MakeMedia(name, "-f lavfi -i testsrc=size=" + size +
                               ":rate=25:duration=" + std::to_string(seconds) +
                               " -f lavfi -i sine=duration=" + std::to_string(seconds) +
                               " -ac 2 -pix_fmt yuv420p -c:v mpeg4 -c:a libmp3lame -shortest");
}

// The first video profile of an output type, with its audio encoder
// (any when empty).
int ProfileOf(const std::string& extension, const std::string& audioEncoder = "") {
    auto catalogue = LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat");
    // The position in the catalogue, counted from 0, is the number -p takes, so the loop returns
    // the index and not the entry. The first match wins, which ties the choice to the order of
    // format.dat; entries without a picture width are passed over.
    for (size_t i = 0; i < catalogue.formats.size(); ++i) {
        const TFormat& f = catalogue.formats[i];
        if (f.Extension == extension && f.Width > 0 &&
            (audioEncoder.empty() || f.AudioEncoder == audioEncoder))
            return static_cast<int>(i);
    }
    return -1;
}

int Mp4Profile() { return ProfileOf(".mp4"); }

TEST(Qvconvert, ListsEveryProfile) {
    auto catalogue = LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat");
    ASSERT_TRUE(catalogue.ok);
    CliRun r = Qvconvert("--list-profiles");
    ASSERT_EQ(r.status, 0);
    std::stringstream in(r.out);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) {
        // at() throws when the tool prints more lines than the catalogue has entries, which fails
        // the test instead of reading past the end. Too few lines are caught by the count after
        // the loop.
        const TFormat& f = catalogue.formats.at(n);
        EXPECT_EQ(line, std::to_string(n) + "\t" + CategoryNames().at(f.Category) + "\t" + f.Name);
        ++n;
    }
    EXPECT_EQ(n, catalogue.formats.size());
}

TEST(Qvconvert, BadArgumentsExitWithTwo) {
    const std::string clip = ShellQuote(Clip("qv_a.avi", 1));
    // Each row is wrong in one way. Some lack the profile or the file, some give a value out of
    // range or out of order, such as a trim from 5 to 2, and those that end in a bare option leave
    // it without its value. The clip in the other rows is a readable one, so the status comes from
    // the arguments and not from the input.
    for (const std::string& args : std::vector<std::string>{
             "", "-p 0", "--bogus -p 0 " + clip, "-p 99999 " + clip,
             "-p \"No such profile\" " + clip, "-p 0 --jobs 11 " + clip, "-p 0 --trim 5,2 " + clip,
             "-p 0 --vbr fast " + clip, "-p 0 --size 10 " + clip, "-p 0 --crop 1,2,3 " + clip,
             "-p 0 --out", "-p 0 --deinterlace maybe " + clip, "-p 0 --deinterlace",
             "-p 0 --quality good " + clip, "-p 0 --quality -1 " + clip,
             "-p 0 --speed fastest " + clip, "-p 0 --speed", "-p 0 --fps sauce " + clip}) {
        EXPECT_EQ(Qvconvert(args).status, 2) << args;
    }
}

TEST(Qvconvert, PrintOptionsFollowTheListOrder) {
    const int mp4 = Mp4Profile();
    ASSERT_GE(mp4, 0);
    const std::string a = Clip("qv_a.avi", 1), b = Clip("qv_b.avi", 2);
    const std::string out = testsupport::FreshDir("qv_print");
    CliRun r =
        Qvconvert("-p " + std::to_string(mp4) + " --out " + ShellQuote(out) +
                  " --size 320x240 --vbitrate 500 " +
                  "--fps 25 --abitrate 96 --rate 44100 --channels 1 --trim 0.5,1 --print-options " +
                  ShellQuote(a) + " " + ShellQuote(b) + " " + ShellQuote(a));
    ASSERT_EQ(r.status, 0);
    auto lines = JsonLines(r.out);
    // The command line names a, b and a again, so three arguments give two lines and the first
    // mention keeps its place.
    ASSERT_EQ(lines.size(), 2u) << "the duplicate is dropped";
    EXPECT_EQ(lines[0]["input_file"].toString().toStdString(), a);
    EXPECT_EQ(lines[1]["input_file"].toString().toStdString(), b);
    // "--trim 0.5,1" is a start and an end. The start becomes the seek before the input, and the
    // length, 1 - 0.5 = 0.5 s, appears as "-t 0.5" among the output options.
    EXPECT_EQ(lines[0]["input_options"].toString().toStdString(), " -ss 0.5");
    const std::string o = lines[0]["output_options"].toString().toStdString();
    // rfind with position 0 can match only at the very start, so this is a test for a prefix. It
    // fixes the order of the options as well as their values.
    EXPECT_EQ(
        o.rfind(" -b:v 500k -b:a 96k -ac 1 -ar 44100 -r 25 -c:a aac -astrict experimental", 0), 0u)
        << o;
    EXPECT_NE(o.find(" -t 0.5"), std::string::npos) << o;
    EXPECT_NE(o.find("scale=320:240"), std::string::npos) << o;
    const std::string stem = fs::path(a).filename().string();
    // An output name is the input's stem, its extension without the dot, and the item's place in
    // the list counted from 1. The extension in the name keeps film.avi and film.mkv apart.
    EXPECT_EQ(fs::path(lines[0]["output_file"].toString().toStdString()).filename().string(),
              fs::path(a).stem().string() + "_avi_Output_1.mp4");
    EXPECT_EQ(fs::path(lines[1]["output_file"].toString().toStdString()).filename().string(),
              fs::path(b).stem().string() + "_avi_Output_2.mp4");
    EXPECT_FALSE(lines[0]["join"].toBool());
    EXPECT_FALSE(lines[0]["video_input_hook"].toBool());

    // A merge still prints one line for each input. The join flag marks the lines as parts of one
    // output.
    CliRun merged = Qvconvert("-p " + std::to_string(mp4) + " --merge --print-options " +
                              ShellQuote(a) + " " + ShellQuote(b));
    auto mergedLines = JsonLines(merged.out);
    ASSERT_EQ(mergedLines.size(), 2u);
    EXPECT_TRUE(mergedLines[0]["join"].toBool());
    EXPECT_TRUE(mergedLines[1]["join"].toBool());
}

// --vbr and --quality speak the encoder's own scale, --speed its pace; the
// probe's estimate is a guess ("~") for quality-based video, and follows --trim.
TEST(Qvconvert, QualityAndSpeedReachTheEncodersOwnOptions) {
    const int mp4 = Mp4Profile();
    ASSERT_GE(mp4, 0);
    const std::string a = ShellQuote(Clip("qv_a.avi", 1));
    // Naming the encoder keeps the table below valid whatever encoder the profile itself asks for,
    // since -crf and these preset names belong to libx264.
    const std::string p = "-p " + std::to_string(mp4) + " --vencoder H264 --print-options ";
    // Each row gives the arguments, a text the options must contain and one they must not. The
    // spaces inside the texts are part of the check: " -r " cannot match within a longer option
    // name. Quality and bit rate exclude each other, which is why the rows with a CRF forbid "
    // -b:v ". A number given with --quality wins over the level given with --vbr, as 40 does over
    // 28.
    const struct {
        const char* args;
        const char* present;
        const char* absent;
    } cases[] = {
        {"--vbr highest", " -c:v libx264 -crf 18 ", " -b:v "},
        {"--vbr lowest", " -c:v libx264 -crf 28 ", " -b:v "},
        {"--quality 21.5", " -c:v libx264 -crf 21.5 ", " -b:v "},
        {"--vbr lowest --quality 40", " -crf 40 ", " -crf 28 "},
        {"--speed faster", " -preset veryfast ", " -crf "},
        {"--speed better --vbr medium", " -crf 23 -preset slow ", " -b:v "},
        // MP4 follows the source: its frame times, no constant rate.
        {"", " -fps_mode vfr ", " -r "},
        {"--fps 25", " -r 25 ", " -fps_mode "},
        {"--fps source --size 160x120", " -fps_mode vfr ", " -r "},
        {"--size source", "scale=320:240", "scale=160:120"},
    };
    for (const auto& c : cases) {
        CliRun r = Qvconvert(p + c.args + " " + a);
        ASSERT_EQ(r.status, 0) << c.args;
        auto lines = JsonLines(r.out);
        ASSERT_EQ(lines.size(), 1u) << c.args;
        // The added space lets a pattern that ends in a space match an option standing last in the
        // string.
        const std::string o = lines[0]["output_options"].toString().toStdString() + " ";
        EXPECT_NE(o.find(c.present), std::string::npos) << c.args << ": " << o;
        EXPECT_EQ(o.find(c.absent), std::string::npos) << c.args << ": " << o;
    }
    const std::string b = ShellQuote(Clip("qv_b.avi", 2));
    // Runs --probe on the two-second clip and returns the size as it is shown to the user. When
    // there is not exactly one line, the text "no line" reads as 0 in atof and differs from the
    // expected strings, so the failure is visible.
    auto estimate = [&](const std::string& args) {
        auto lines =
            JsonLines(Qvconvert("-p " + std::to_string(mp4) + " --probe " + args + " " + b).out);
        return lines.size() == 1 ? lines[0]["OutputSizeText"].toString().toStdString()
                                 : std::string("no line");
    };
    // The 2 s come to 8,128,000 x 2 / 8 = 2,032,000 bytes. That is 2.03 MB counted in thousands
    // and 1.94 MB counted in 1024s, both within the 0.15 allowed.
    const std::string whole = estimate("--vbitrate 8000");
    const std::string half = estimate("--vbitrate 8000 --trim 0,1");
    // 8.128 Mbit/s: about 2 MB for the clip's two seconds, 1.0 MB for one.
    EXPECT_NEAR(std::atof(whole.c_str()), 2.0, 0.15) << whole;
    EXPECT_EQ(half, "1.0 MB");
    // The prefix "~ " marks an estimate for video encoded by quality, where no bit rate is known
    // beforehand.
    EXPECT_EQ(estimate("--vbr medium").rfind("~ ", 0), 0u) << estimate("--vbr medium");
}

// The "-threads" of each output, in the order printed.
std::vector<std::string> ThreadCounts(const std::string& json) {
    std::vector<std::string> counts;
    for (const auto& line : JsonLines(json)) {
        const std::string o = line["output_options"].toString().toStdString();
        // The marker is ten characters long, so the number starts at at + 10 and runs to the next
        // space. In " -threads 2 -x" the marker is at 0 and the next space at 11, which gives 11 -
        // 0 - 10 = 1 character, "2". If the number ends the string, the length becomes huge and
        // substr simply takes the rest.
        const auto at = o.find(" -threads ");
        counts.push_back(
            at == std::string::npos ? "none" : o.substr(at + 10, o.find(' ', at + 10) - at - 10));
    }
    return counts;
}

// The CPUs the calling process may use, as taskset lists them.
std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // If the call fails the list stays empty, which the caller asserts against. The numbers are
    // read and not assumed, because a container or a taskset around the test may leave out CPU 0
    // or 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &set)) cpus.push_back(i);
    return cpus;
}

TEST(Qvconvert, ThreadsComeFromTheCpusGiven) {
    const int mp4 = Mp4Profile();
    ASSERT_GE(mp4, 0);
    const std::string a = Clip("qv_a.avi", 1), b = Clip("qv_b.avi", 2);
    const std::vector<int> cpus = AllowedCpus();
    ASSERT_FALSE(cpus.empty());
    // taskset narrows the CPUs of the started process only, so the test itself keeps its own and
    // the calls do not affect each other. The exit status is checked with EXPECT because a lambda
    // that returns a value cannot use ASSERT.
    auto pinned = [&](const std::string& list, const std::string& args) {
        std::string out;
        EXPECT_EQ(testsupport::RunCommand("taskset -c " + list + " " + QvconvertPath() + " -p " +
                                              std::to_string(mp4) + " --print-options " + args +
                                              " 2>/dev/null",
                                          &out),
                  0)
            << args;
        return ThreadCounts(out);
    };
    const std::string one = std::to_string(cpus[0]);
    // One CPU must give one thread. This part needs no second CPU, so it runs before the skip.
    EXPECT_EQ(pinned(one, ShellQuote(a)), std::vector<std::string>{"1"});
    if (cpus.size() < 2) GTEST_SKIP() << "one CPU: nothing to share";
    // Two CPUs taken from the allowed list are enough to tell sharing from not sharing: two jobs
    // at once get 2 / 2 = 1 thread each, while a single job, or a merge, gets 2.
    const std::string two = one + "," + std::to_string(cpus[1]);
    EXPECT_EQ(pinned(two, ShellQuote(a)), std::vector<std::string>{"2"});
    EXPECT_EQ(pinned(two, "--jobs 2 " + ShellQuote(a) + " " + ShellQuote(b)),
              (std::vector<std::string>{"1", "1"}))
        << "two at once share two CPUs";
    EXPECT_EQ(pinned(two, "--jobs 1 " + ShellQuote(a) + " " + ShellQuote(b)),
              (std::vector<std::string>{"2", "2"}))
        << "one at a time: each has both";
    EXPECT_EQ(pinned(two, "--merge " + ShellQuote(a) + " " + ShellQuote(b)),
              (std::vector<std::string>{"2", "2"}))
        << "a merge is one task";
}

TEST(Qvconvert, ProbePrintsTheImportedItems) {
    const std::string a = Clip("qv_wide.avi", 2, "480x270");
    CliRun r = Qvconvert("-p 0 --probe --crop 10,0,10,0 " + ShellQuote(a));
    ASSERT_EQ(r.status, 0);
    auto lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const QJsonObject& j = lines[0];
    EXPECT_EQ(j["SourceFile"].toString().toStdString(), a);
    EXPECT_EQ(j["Width"].toInt(), 480);
    EXPECT_EQ(j["Height"].toInt(), 270);
    EXPECT_EQ(j["AspectCode"].toInt(), 999);
    EXPECT_EQ(j["SourceWidth"].toInt(), 480);
    EXPECT_EQ(j["DurationText"].toString(), "00:00:02");
    auto probe = testsupport::Probe(a);
    ASSERT_TRUE(probe);
    // Duration is a whole number of microseconds, so ffprobe's seconds are multiplied by a
    // million. The 1000 allowed is one millisecond.
    EXPECT_NEAR(static_cast<double>(j["Duration"].toInteger()), probe->duration * 1e6, 1000);
    // 480 / 270 is 16 / 9, printed here with fifteen significant digits.
    EXPECT_EQ(j["SourceAspectText"].toString(), "1.77777777777778");
    EXPECT_EQ(j["SourceFormat"].toString(), "AVI");
    EXPECT_EQ(j["StatusText"].toString(), "Ready");
    EXPECT_TRUE(j["CropEnabled"].toBool());
    EXPECT_EQ(j["CropLeft"].toInt(), 10);
    // CropRight is a position counted from the left edge and not a margin: 480 - 10 = 470.
    EXPECT_EQ(j["CropRight"].toInt(), 470);
    EXPECT_EQ(j["ProfileIndex"].toInt(), 0);
}

// What the import found of a file's fields and colour, and the filters the
// options then carry, as --probe and --print-options show them.
TEST(Qvconvert, ShowsTodaysSourcesAndTheirFilters) {
    const int mp4 = Mp4Profile();
    ASSERT_GE(mp4, 0);
    const std::string hlg = testsupport::MakeHdrClip(320, 180, "arib-std-b67");
    const std::string interlaced = testsupport::MakeInterlacedClip(352, 288, 25, 2, "avi");
    // One file with an HDR transfer and one interlaced file go into the same run. The checks that
    // follow therefore also show that the findings, and later the filters, belong to each item and
    // do not spill over to its neighbour.
    CliRun probe = Qvconvert("-p " + std::to_string(mp4) + " --probe " + ShellQuote(hlg) + " " +
                             ShellQuote(interlaced));
    ASSERT_EQ(probe.status, 0);
    auto items = JsonLines(probe.out);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["SourceTransfer"].toString(), "arib-std-b67");
    EXPECT_EQ(items[0]["SourceFieldOrder"].toString(), "progressive");
    EXPECT_EQ(items[1]["SourceFieldOrder"].toString(), "tff");

    struct Case {
        std::string deinterlace;
        bool toneMapped, deinterlaced;
    } cases[] = {{"", true, true},
                 {"--deinterlace auto", true, true},
                 {"--deinterlace off", true, false},
                 {"--deinterlace on", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deinterlace);
        CliRun r = Qvconvert("-p " + std::to_string(mp4) + " " + c.deinterlace +
                             " --print-options " + ShellQuote(hlg) + " " + ShellQuote(interlaced));
        ASSERT_EQ(r.status, 0);
        auto lines = JsonLines(r.out);
        ASSERT_EQ(lines.size(), 2u);
        const std::string hdr = lines[0]["output_options"].toString().toStdString();
        const std::string fields = lines[1]["output_options"].toString().toStdString();
        EXPECT_EQ(hdr.find("tonemap=tonemap=mobius") != std::string::npos, c.toneMapped) << hdr;
        EXPECT_EQ(fields.find("tonemap") == std::string::npos, true) << fields;
        // The opening quote in the pattern demands that bwdif is the first filter of the chain.
        // Fields have to be put together before anything scales the rows, which would mix the two
        // fields for good.
        EXPECT_EQ(
            fields.find("-vf \"bwdif=mode=send_frame:parity=tff:deint=all,") != std::string::npos,
            c.deinterlaced)
            << fields;
        // On deinterlaces every file, progressive ones too.
        EXPECT_EQ(hdr.find("bwdif") != std::string::npos, c.deinterlace == "--deinterlace on")
            << hdr;
    }
}

TEST(Qvconvert, ConvertsSeveralFilesAtOnce) {
    const int mp4 = Mp4Profile();
    const std::string a = Clip("qv_a.avi", 1), b = Clip("qv_b.avi", 2);
    const std::string out = testsupport::FreshDir("qv_convert");
    // With two jobs the files may finish in either order. The numbers in the names come from the
    // list, so the 1 s clip must still be number 1 and the 2 s clip number 2, which the two
    // durations tell apart.
    CliRun r = Qvconvert("-p " + std::to_string(mp4) + " --size 320x240 --jobs 2 --out " +
                         ShellQuote(out) + " " + ShellQuote(a) + " " + ShellQuote(b));
    ASSERT_EQ(r.status, 0);
    auto first = testsupport::Probe(out + "/" + fs::path(a).stem().string() + "_avi_Output_1.mp4");
    auto second = testsupport::Probe(out + "/" + fs::path(b).stem().string() + "_avi_Output_2.mp4");
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(first->duration, 1.0, 0.15);
    EXPECT_NEAR(second->duration, 2.0, 0.15);
    EXPECT_EQ(first->First("video")->codecName, "h264");
    EXPECT_EQ(first->First("video")->width, 320);
}

// A film at NTSC's 24000/1001 given the catalogue's "23.97": after five
// minutes every picture still shows at its source's time (at 23.97 itself
// the last would be 75 ms late, drifting from the sound by a second and a
// half over a film), and the stream's rate is the exact one.
TEST(Qvconvert, AnNtscRateKeepsEveryPicture) {
    const int mp4 = Mp4Profile();
    ASSERT_GE(mp4, 0);
    // 300 s at 24000/1001 is about 7192 pictures, long enough for a small error of rate to add up.
    // The tiny picture and the fastest preset keep such a long clip cheap to make.
    const std::string film =
        MakeMedia("qv_ntsc_film.mp4",
                  "-f lavfi -i testsrc=size=96x64:rate=24000/1001:duration=300 -pix_fmt yuv420p "
                  "-c:v libx264 -preset ultrafast -g 250");
    const std::string out = testsupport::FreshDir("qv_ntsc");
    CliRun r = Qvconvert("-p " + std::to_string(mp4) + " --size 96x64 --fps 23.97 --out " +
                         ShellQuote(out) + " " + ShellQuote(film));
    ASSERT_EQ(r.status, 0) << r.out;
    const auto names = testsupport::FileNames(out);
    ASSERT_EQ(names.size(), 1u);
    const auto source = testsupport::Probe(film);
    const auto converted = testsupport::Probe(out + "/" + names[0]);
    ASSERT_TRUE(source && converted);
    ASSERT_TRUE(source->First("video") && converted->First("video"));
    // Makes sure the source really has its thousands of pictures, so that the equal counts in the
    // next check mean something.
    ASSERT_GT(source->First("video")->frameCount, 7000);
    EXPECT_EQ(converted->First("video")->frameCount, source->First("video")->frameCount);
    EXPECT_EQ(converted->First("video")->avgFrameRate, "24000/1001");
    // Packets lie in the file in decoding order, so with reordered pictures the last packet need
    // not be the one shown last. The largest time is taken instead, or -1 when there are none.
    const auto last = [](const std::vector<double>& times) {
        return times.empty() ? -1.0 : *std::max_element(times.begin(), times.end());
    };
    // Half a picture is allowed, 0.5 x 1001 / 24000 = 0.021 s. The 75 ms that 23.97 taken
    // literally would cause is well outside that.
    EXPECT_NEAR(last(testsupport::PacketTimes(out + "/" + names[0], "v:0")),
                last(testsupport::PacketTimes(film, "v:0")), 0.5 * 1001 / 24000);
}

// SVT-AV1 prints its banner on standard error at every encoder it opens:
// only --verbose shows it.
TEST(Qvconvert, TheAv1LibrarysBannerOnlyWhenVerbose) {
    int av1 = -1;
    auto catalogue = LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat");
    // The condition av1 < 0 ends the loop at the first profile with this encoder; the assertion
    // after it stops the test if there is none.
    for (size_t i = 0; i < catalogue.formats.size() && av1 < 0; ++i)
        if (catalogue.formats[i].VideoEncoder == "LIBSVTAV1") av1 = static_cast<int>(i);
    ASSERT_GE(av1, 0);
    const std::string clip = Clip("qv_banner.avi", 1);
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        // Both rounds use the same folder name, and the count of one file further down holds in
        // the second round only if the folder starts empty.
        const std::string out = testsupport::FreshDir("qv_banner");
        std::string printed;
        // SVT_LOG and QV_LOG are taken out of the environment, so settings in the shell that
        // starts the tests cannot switch the banner on or off. Only --verbose is left to decide.
        ASSERT_EQ(testsupport::RunCommand("env -u SVT_LOG -u QV_LOG " + QvconvertPath() + " -p " +
                                              std::to_string(av1) + " --size 160x120 --out " +
                                              ShellQuote(out) + (verbose ? " --verbose " : " ") +
                                              ShellQuote(clip) + " 2>&1",
                                          &printed),
                  0)
            << printed;
        ASSERT_EQ(testsupport::FileNames(out).size(), 1u) << printed;
        // Comparing with the flag checks both directions: the banner must be missing in the quiet
        // run and present in the verbose one.
        EXPECT_EQ(printed.find("Svt[info]") != std::string::npos, verbose) << printed;
    }
}

TEST(Qvconvert, MergeJoinsEachItemsOwnSpan) {
    const int mp4 = Mp4Profile();
    const std::string a = Clip("qv_a.avi", 1), b = Clip("qv_b.avi", 2);
    const std::string out = testsupport::FreshDir("qv_merge");
    CliRun r = Qvconvert("-p " + std::to_string(mp4) + " --merge --out " + ShellQuote(out) + " " +
                         ShellQuote(a) + " " + ShellQuote(b));
    ASSERT_EQ(r.status, 0);
    int files = 0;
    // The loop looks at whatever the run left, so a stray file for the second input would fail
    // here on its length or name, and the count afterwards shows whether there was exactly one.
    for (const auto& entry : fs::directory_iterator(out)) {
        ++files;
        auto probe = testsupport::Probe(entry.path().string());
        ASSERT_TRUE(probe);
        EXPECT_NEAR(probe->duration, 3.0, 0.2) << "1 s and 2 s joined";
        EXPECT_EQ(entry.path().filename().string(),
                  fs::path(a).stem().string() + "_avi_Output_1.mp4")
            << "named by the first item, as the list shows it";
    }
    EXPECT_EQ(files, 1);
}

// --max-size: each output (and a merge's one) at or under the cap, not far
// below it; a cap too small is refused before anything is written.
TEST(Qvconvert, MaxSizeKeepsEveryOutputUnderItsCap) {
    const int mp4 = Mp4Profile();
    const std::string a = Clip("qv_cap_a.avi", 4), b = Clip("qv_cap_b.avi", 3);
    // KB counts in thousands and MiB in 1024s: 0.2 x 1,048,576 is 209,715 whole bytes. The first
    // two rows apply the cap to each of the two files, the third to the one joined file. For the 4
    // s clip 200,000 bytes leave 200,000 x 8 / 4 = 400 kbit/s in all, of which 64 go to the sound.
    const struct {
        const char* name;
        const char* options;
        int64_t cap;
        int outputs;
    } table[] = {
        {"each", "--max-size 200KB", 200000, 2},
        {"binary", "--max-size 0.2MiB", 209715, 2},
        {"merged", "--merge --max-size 400KB", 400000, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const std::string out = testsupport::FreshDir(std::string("qv_cap_") + row.name);
        CliRun r =
            Qvconvert("-p " + std::to_string(mp4) + " --size 320x240 --abitrate 64 " + row.options +
                      " --out " + ShellQuote(out) + " " + ShellQuote(a) + " " + ShellQuote(b));
        ASSERT_EQ(r.status, 0);
        const auto names = testsupport::FileNames(out);
        ASSERT_EQ(int(names.size()), row.outputs);
        for (const auto& name : names) {
            const int64_t bytes = int64_t(fs::file_size(out + "/" + name));
            EXPECT_LE(bytes, row.cap) << name;
            // The lower bound shows that the room is used. For 200,000 bytes the file must be over
            // 170,000, so an encode that stays under its cap by being needlessly poor fails as
            // well.
            EXPECT_GT(bytes, 0.85 * row.cap) << name;
            auto probe = testsupport::Probe(out + "/" + name);
            ASSERT_TRUE(probe);
            EXPECT_EQ(probe->First("video")->codecName, "h264");
        }
    }
    // Refused: too small for the clip, or not a size at all.
    const std::string out = testsupport::FreshDir("qv_cap_refused");
    std::string said;
    // 10,000 bytes for 4 s would leave only 20 kbit/s for picture and sound together. The argument
    // is well formed and only too small for this clip, hence status 1 and not the 2 of the
    // malformed values below.
    const int status = testsupport::RunCommand(QvconvertPath() + " -p " + std::to_string(mp4) +
                                                   " --max-size 10KB --out " + ShellQuote(out) +
                                                   " " + ShellQuote(a) + " 2>&1",
                                               &said);
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("cannot fit into 10 KB"), std::string::npos) << said;
    EXPECT_NE(said.find("the smallest size that works is"), std::string::npos) << said;
    // The refusal has to come before the output is opened: not even an empty or partial file may
    // remain.
    EXPECT_TRUE(testsupport::FileNames(out).empty());
    // An unknown unit, zero, a negative size and a missing value. In the last case what follows
    // the option is the clip's path, which is no size either.
    for (const char* bad : {"--max-size 25XB", "--max-size 0", "--max-size -3MB", "--max-size"})
        EXPECT_EQ(Qvconvert(std::string("-p 0 ") + bad + " " + ShellQuote(a)).status, 2) << bad;
}

// A cap far above what a short clip needs: converted at the profile's own
// rate, exit 0, and the window's cap profiles the same.
TEST(Qvconvert, ACapThatDoesNotBindConvertsAtTheProfilesRate) {
    const std::string clip = MakeMedia("qv_cap_roomy.mp4",
                                       "-f lavfi -i testsrc=size=1280x720:rate=25:duration=3 -f "
                                       "lavfi -i sine=duration=3 -pix_fmt yuv420p -c:v libx264 "
                                       "-preset ultrafast -c:a aac -shortest");
    // The 10 MB cap alone would allow 10,000,000 x 8 / 3, about 26.7 Mbit/s, for this 3 s clip,
    // and the larger ones more still. The rows with a name in quotes also show that -p takes a
    // profile's name as well as its index.
    const struct {
        const char* name;
        std::string options;
    } table[] = {
        {"max-size", "-p " + std::to_string(Mp4Profile()) + " --max-size 25MB"},
        {"discord", "-p \"Discord (25 MB)\""},
        {"whatsapp", "-p \"WhatsApp (16 MB)\""},
        {"e-mail", "-p \"E-mail (10 MB)\""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const std::string out = testsupport::FreshDir(std::string("qv_cap_roomy_") + row.name);
        std::string said;
        const int status =
            testsupport::RunCommand(QvconvertPath() + " " + row.options + " --out " +
                                        ShellQuote(out) + " " + ShellQuote(clip) + " 2>&1",
                                    &said);
        EXPECT_EQ(status, 0) << said;
        const auto names = testsupport::FileNames(out);
        ASSERT_EQ(names.size(), 1u) << said;
        auto probe = testsupport::Probe(out + "/" + names[0]);
        ASSERT_TRUE(probe);
        ASSERT_TRUE(probe->First("video"));
        EXPECT_EQ(probe->First("video")->codecName, "h264");
        EXPECT_NEAR(probe->duration, 3, 0.2);
        // 3 s at the profiles' 1.5-2 Mbit/s and the sound: well under 2 MB.
        EXPECT_LT(int64_t(fs::file_size(out + "/" + names[0])), 2000000);
    }
}

TEST(Qvconvert, AnUnreadableFileFailsTheRunButNotTheOthers) {
    const std::string dir = testsupport::FreshDir("qv_unreadable");
    // The file has a video's extension but only text inside, so it passes as an argument and fails
    // when it is opened. That is why the run ends with 1 and not 2.
    std::ofstream(dir + "/broken.avi") << "not a video at all";
    const std::string a = Clip("qv_a.avi", 1);
    CliRun r = Qvconvert("-p " + std::to_string(Mp4Profile()) + " --out " + ShellQuote(dir) + " " +
                         ShellQuote(dir + "/broken.avi") + " " + ShellQuote(a));
    EXPECT_EQ(r.status, 1);
    // The good clip is second on the command line, yet its output is number 1: a file that cannot
    // be read takes no place in the list.
    EXPECT_TRUE(fs::exists(dir + "/" + fs::path(a).stem().string() + "_avi_Output_1.mp4"));
}

// An encrypted file is refused by name and cause; the others convert.
TEST(Qvconvert, AnEncryptedFileIsRefusedWithItsCause) {
    const std::string dir = testsupport::FreshDir("qv_encrypted");
    const std::string locked = testsupport::MakeEncryptedClip();
    const std::string a = Clip("qv_a.avi", 1);
    std::string said;
    const int status = testsupport::RunCommand(
        QvconvertPath() + " -p " + std::to_string(Mp4Profile()) + " --out " + ShellQuote(dir) +
            " " + ShellQuote(locked) + " " + ShellQuote(a) + " 2>&1",
        &said);
    EXPECT_EQ(status, 1) << said;
    // The whole phrase is matched with its path, so the message must tie the cause to the right
    // file and not merely mention encryption.
    EXPECT_NE(said.find("skipped " + locked + " (encrypted (DRM) and cannot be converted)"),
              std::string::npos)
        << said;
    // Comparing the full list of names shows two things at once: the other clip was converted as
    // number 1, and the refused file left nothing behind.
    EXPECT_EQ(testsupport::FileNames(dir),
              std::vector<std::string>{fs::path(a).stem().string() + "_avi_Output_1.mp4"});
}

// A track that cannot be decoded: the rest converted, exit 0, and the line
// of the output says what was left out.
TEST(Qvconvert, ATrackThatCannotBeDecodedIsNamed) {
    const std::string dir = testsupport::FreshDir("qv_undecodable");
    const std::string source = testsupport::MakeUndecodableSoundClip();
    std::string said;
    const int status = testsupport::RunCommand(
        QvconvertPath() + " -p " + std::to_string(Mp4Profile()) + " --out " + ShellQuote(dir) +
            " " + ShellQuote(source) + " 2>&1",
        &said);
    // Leaving out a track is reported but is no failure, unlike an output that ends too early,
    // which has status 3.
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("(the sound (stream 1, of an unknown kind) was left out: it cannot be "
                        "decoded)"),
              std::string::npos)
        << said;
    const auto names = testsupport::FileNames(dir);
    ASSERT_EQ(names.size(), 1u);
    auto probe = testsupport::Probe(dir + "/" + names[0]);
    ASSERT_TRUE(probe);
    // The picture must come through whole, at its full two seconds, although the sound beside it
    // was dropped.
    EXPECT_EQ(probe->Count("video"), 1);
    EXPECT_NEAR(probe->duration, 2, 0.2);
}

TEST(Qvconvert, AFailingOutputIsReported) {
    const std::string a = Clip("qv_a.avi", 1);
    // The kernel lets nobody create a directory under /proc, not even root, so this output fails
    // on any account the tests run under. The command line itself is valid, hence status 1.
    CliRun r = Qvconvert("-p " + std::to_string(Mp4Profile()) + " --out /proc/qv-no-such-dir " +
                         ShellQuote(a));
    EXPECT_EQ(r.status, 1);
}

// "--" ends the options: a file whose name starts with '-' is a file.
TEST(Qvconvert, DoubleDashEndsTheOptions) {
    const std::string dir = testsupport::FreshDir("qv_dashdash");
    fs::copy_file(Clip("qv_a.avi", 1), dir + "/-a.avi");
    std::string out;
    // The shell changes into the folder first so that the argument really begins with a dash. A
    // full path would begin with a slash and would pass without the "--".
    const int status = testsupport::RunCommand("cd " + ShellQuote(dir) + " && " + QvconvertPath() +
                                                   " -p " + std::to_string(Mp4Profile()) +
                                                   " --print-options -- -a.avi 2>/dev/null",
                                               &out);
    ASSERT_EQ(status, 0) << out;
    std::vector<QJsonObject> tasks = JsonLines(out);
    ASSERT_EQ(tasks.size(), 1u);
    // The bare name comes back with its folder in front, so the JSON does not depend on where a
    // reader of it is started.
    EXPECT_EQ(tasks[0]["input_file"].toString().toStdString(), dir + "/-a.avi");
}

// A file name is bytes; one that is no UTF-8 still gives JSON lines, and
// Python's own reading of such names (surrogateescape) gives the bytes back.
TEST(Qvconvert, NamesThatAreNoUtf8PrintAsJson) {
    const std::string dir = testsupport::FreshDir("qv_bytes");
    // Three ways to break UTF-8: 0xff occurs nowhere in it, 0xe9 announces two more bytes but is
    // followed by "t", and 0xc3 announces one but is followed by a dot. The letter and the dot
    // also end the hex escapes, as neither is a hex digit.
    const std::string name = dir + "/clip\xff\xe9t\xc3.avi";
    fs::copy_file(Clip("qv_a.avi", 1), name);
    struct Case {
        const char* flag;
        const char* field;
    };
    // The probe and the options print the path under different fields, so both ways of writing it
    // are tried.
    for (const Case& c : {Case{"--probe", "SourceFile"}, Case{"--print-options", "input_file"}}) {
        SCOPED_TRACE(c.flag);
        CliRun r = Qvconvert("-p " + std::to_string(Mp4Profile()) + " --out " + ShellQuote(dir) +
                             " " + c.flag + " " + ShellQuote(name));
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(JsonLines(r.out).size(), 1u);
        std::string exists;
        // json.loads turns the escapes into lone surrogates and os.fsencode turns those back into
        // the raw bytes. The script prints True only if the result names a file that exists, so
        // one wrong byte is enough to fail.
        const std::string python =
            "import json, os, sys; "
            "print(os.path.exists(os.fsencode(json.loads(sys.stdin.read())[\"" +
            std::string(c.field) + "\"])))";
        // printf with '%s' hands the JSON over unchanged; an echo might interpret the backslashes
        // in it.
        testsupport::RunCommand(
            "printf '%s' " + ShellQuote(r.out) + " | python3 -c " + ShellQuote(python), &exists);
        EXPECT_EQ(exists, "True\n") << r.out;
    }
}

// A source cut short after it was made: the output is kept, but the run
// says it is incomplete, with a status of its own.
TEST(Qvconvert, AnIncompleteOutputHasItsOwnStatus) {
    const std::string dir = testsupport::FreshDir("qv_incomplete");
    // The duration of the full file, 6 s, is still known from its beginning after the cut. That is
    // what lets the tool tell that something is missing.
    const std::string half = testsupport::HalfCopy(Clip("qv_six.mkv", 6));
    std::string said;
    const int status =
        testsupport::RunCommand(QvconvertPath() + " -p " + std::to_string(Mp4Profile()) +
                                    " --out " + ShellQuote(dir) + " " + ShellQuote(half) + " 2>&1",
                                &said);
    // Neither 0 nor 1 would do: a file was written and kept, but it does not hold the whole
    // source.
    EXPECT_EQ(status, 3) << said;
    EXPECT_NE(said.find("incomplete: only "), std::string::npos) << said;
    EXPECT_NE(said.find("of 6.0 s"), std::string::npos) << said;
    std::vector<std::string> files = testsupport::FileNames(dir);
    ASSERT_EQ(files.size(), 1u);
    auto probe = testsupport::Probe(dir + "/" + files[0]);
    ASSERT_TRUE(probe) << "what could be read is kept";
    // Half of the bytes is not exactly half of the time, so the limit is set loosely between 3 and
    // 6 s.
    EXPECT_LT(probe->duration, 4.5);
}

}  // namespace

namespace {

// Mean luma of every frame of a file, by the ffmpeg tool's signalstats.
double MeanLuma(const std::string& path, const std::string& crop = "") {
    std::string out;
    // The path goes into the filter description as it stands, so it must hold no character that
    // has a meaning there, such as a comma or a colon. A crop, given as width:height:x:y, limits
    // the measurement to one part of the picture.
    const std::string filter =
        "movie=" + path + (crop.empty() ? "" : ",crop=" + crop) + ",signalstats";
    testsupport::RunCommand("ffprobe -v error -f lavfi -i " + ShellQuote(filter) +
                                " -show_entries frame_tags=lavfi.signalstats.YAVG -of csv=p=0",
                            &out);
    std::stringstream in(out);
    double sum = 0, value = 0;
    int n = 0;
    // ffprobe prints one bare number for each frame, and the loop averages them. With no output at
    // all the result is -1, a value no picture can have, so the callers' lower limits catch a
    // failed run.
    while (in >> value) {
        sum += value;
        ++n;
    }
    return n ? sum / n : -1;
}

TEST(QvconvertEffects, BrightnessShiftsTheMeanLuma) {
    // Each pixel has the same grey, so the mean luma is also the luma of any single pixel and the
    // expected shift can be calculated exactly.
    const std::string grey =
        MakeMedia("qv_grey.avi",
                  "-f lavfi -i color=c=0x808080:size=320x240:rate=25:duration=1 "
                  "-pix_fmt yuv420p -c:v mpeg4 -q:v 2");
    const std::string profile = std::to_string(Mp4Profile());
    const std::string plainDir = testsupport::FreshDir("qv_fx_plain");
    const std::string darkDir = testsupport::FreshDir("qv_fx_dark");
    ASSERT_EQ(Qvconvert("-p " + profile + " --size 320x240 --out " + ShellQuote(plainDir) + " " +
                        ShellQuote(grey))
                  .status,
              0);
    ASSERT_EQ(Qvconvert("-p " + profile + " --size 320x240 --effect brightness=-40 --out " +
                        ShellQuote(darkDir) + " " + ShellQuote(grey))
                  .status,
              0);
    const std::string name = "/" + fs::path(grey).stem().string() + "_avi_Output_1.mp4";
    const double plain = MeanLuma(plainDir + name);
    const double dark = MeanLuma(darkDir + name);
    ASSERT_GT(plain, 0);
    // Brightness -40 takes i x 40 / 256 off each of R, G and B: for the grey
    // of the source that many levels, scaled into limited-range luma.
    const double rgb = (plain - 16) * 255 / 219;
    // Grey 128 has a luma of about 126, which gives rgb = 110 x 255 / 219 = 128. Then 128 x 40 /
    // 256 = 20 levels, or 20 x 219 / 255 = 17.2 of luma. If coding noise pulls the measured grey
    // slightly below 128, floor gives 19 and 16.3, and the 1.5 allowed covers that step.
    const double expected = std::floor(rgb * 40 / 256) * 219 / 255;
    EXPECT_NEAR(plain - dark, expected, 1.5) << plain << " " << dark;
}

TEST(QvconvertEffects, FlipTurnsThePictureUpsideDown) {
    // White above, black below.
    const std::string half =
        MakeMedia("qv_half.avi",
                  "-f lavfi -i color=c=white:size=320x240:rate=25:duration=1 -vf "
                  "\"drawbox=x=0:y=120:w=320:h=120:color=black:t=fill\" -pix_fmt yuv420p "
                  "-c:v mpeg4 -q:v 2");
    const std::string dir = testsupport::FreshDir("qv_fx_flip");
    // The brightness of 1 is too small to affect the limits below, but it makes the flip run
    // together with an effect.
    ASSERT_EQ(Qvconvert("-p " + std::to_string(Mp4Profile()) +
                        " --size 320x240 --effect brightness=1 --flip --out " + ShellQuote(dir) +
                        " " + ShellQuote(half))
                  .status,
              0);
    const std::string out = dir + "/" + fs::path(half).stem().string() + "_avi_Output_1.mp4";
    // The strips are rows 0 to 99 and 140 to 239, which keeps 20 rows away from the edge at 120
    // where coding blurs black into white. In limited range black is 16 and white 235, so 40 and
    // 200 leave room on both sides.
    EXPECT_LT(MeanLuma(out, "320:100:0:0"), 40) << "the top is black now";
    EXPECT_GT(MeanLuma(out, "320:100:0:140"), 200) << "the bottom is white now";
}

TEST(QvconvertPicture, AutoCropCutsTheBarsAndNothingElse) {
    // 2.39:1 film letterboxed in 640 x 360: bars of 46 lines above and below.
    const std::string film = MakeMedia(
        "qv_letterbox.mp4", "-f lavfi -i " + testsupport::CameraPictures(640, 268, 25, 3) +
                                ",pad=640:360:0:46:black -pix_fmt yuv420p -c:v libx264 -crf 20");
    const std::string profile = std::to_string(Mp4Profile());
    CliRun r = Qvconvert("-p " + profile + " --crop auto --print-options " + ShellQuote(film));
    ASSERT_EQ(r.status, 0);
    auto lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const std::string o = lines[0]["output_options"].toString().toStdString();
    // The numbers are width, height, x and y. The bars make up the rest of the height, 46 + 268 +
    // 46 = 360, and the full width of 640 shows that nothing was cut at the sides.
    EXPECT_NE(o.find("-vf \"crop=640:268:0:46,"), std::string::npos) << o;

    const std::string dir = testsupport::FreshDir("qv_autocrop");
    // The output size equals the cropped size, so no scaling or padding can move the edge rows
    // that are measured next.
    ASSERT_EQ(Qvconvert("-p " + profile + " --crop auto --size 640x268 --out " + ShellQuote(dir) +
                        " " + ShellQuote(film))
                  .status,
              0);
    const std::string out = dir + "/" + fs::path(film).stem().string() + "_mp4_Output_1.mp4";
    // The picture reaches every edge: its first and last rows are no bar.
    EXPECT_GT(MeanLuma(out, "640:2:0:0"), 40);
    // y = 266 is the start of the last two of 268 rows. Black lies at 16, so a bar left over by
    // even a few lines would fall under the limit of 40.
    EXPECT_GT(MeanLuma(out, "640:2:0:266"), 40);
}

TEST(QvconvertPicture, FiltersAndTurnsGoIntoTheChain) {
    const std::string a = Clip("qv_a.avi", 1);
    CliRun r =
        Qvconvert("-p " + std::to_string(Mp4Profile()) +
                  " --fps smart --rotate 90 --denoise strong --deblock --grayscale --detelecine "
                  "--print-options " +
                  ShellQuote(a));
    ASSERT_EQ(r.status, 0);
    auto lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const std::string o = lines[0]["output_options"].toString().toStdString();
    // The order matters as much as the filters. Field matching, the deinterlacing of what is still
    // combed and the dropping of repeats need the rows as they were stored, so they come before
    // the turn, which makes columns of rows. Noise, blocks and colour follow on the finished
    // pictures.
    EXPECT_NE(o.find("-vf \"fieldmatch=order=tff:combmatch=full,bwdif=mode=send_frame:parity=tff:"
                     "deint=interlaced,decimate,transpose=clock,hqdn3d=8:6:12:9,deblock,hue=s=0,"),
              std::string::npos)
        << o;
    // Dropping one picture in five from 30000/1001 leaves 24000/1001, the rate of film carried in
    // NTSC video.
    EXPECT_NE(o.find(" -r 24000/1001 "), std::string::npos) << o;
    // An angle that is no quarter turn, a missing value, an unknown strength, and "auto" mixed
    // with numbers. After the bare "--rotate" comes the clip's path, which is no angle.
    for (const char* bad : {"--rotate 45", "--rotate", "--denoise max", "--crop auto,1,2,3"})
        EXPECT_EQ(
            Qvconvert(std::string("-p 0 --print-options ") + bad + " " + ShellQuote(a)).status, 2)
            << bad;
}

TEST(QvconvertEffects, UnknownEffectsAndOutOfRangeValuesAreRefused) {
    const std::string a = Clip("qv_a.avi", 1);
    // An unknown name, one value too high, one too low, an effect without a value and one whose
    // value is no number. They are refused as arguments even though --print-options converts
    // nothing.
    for (const char* effect : {"sparkle=3", "blur=11", "brightness=-256", "noise", "mosaic=x"})
        EXPECT_EQ(
            Qvconvert(std::string("-p 0 --print-options --effect ") + effect + " " + ShellQuote(a))
                .status,
            2)
            << effect;
    CliRun r = Qvconvert("-p 0 --print-options --effect blur=3 " + ShellQuote(a));
    ASSERT_EQ(r.status, 0);
    auto lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    // Effects do not show up as text among the filters but as a flag on the task. Either hook will
    // do here, as the test asks only whether the effect was taken up.
    EXPECT_TRUE(lines[0]["video_input_hook"].toBool() || lines[0]["video_output_hook"].toBool());
}

}  // namespace

namespace {

// The only file a run left in `dir`.
std::string OnlyOutput(const std::string& dir) {
    // This one reports nothing by itself. None or several files give an empty path, and the
    // caller's own check on the path or the probe has to fail.
    auto names = testsupport::FileNames(dir);
    return names.size() == 1 ? dir + "/" + names[0] : std::string();
}

TEST(QvconvertTracks, ProbeListsTracksAndChaptersAsFfprobeSeesThem) {
    const std::string clip = testsupport::TracksClip();
    CliRun r = Qvconvert("-p 0 --probe " + ShellQuote(clip));
    ASSERT_EQ(r.status, 0);
    auto lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    auto probe = testsupport::Probe(clip);
    ASSERT_TRUE(probe);
    const QJsonArray audio = lines[0]["AudioTracks"].toArray();
    const QJsonArray subtitles = lines[0]["SubtitleTracks"].toArray();
    // The counts are asserted first because the loop indexes the two arrays by the streams that
    // ffprobe found.
    ASSERT_EQ(audio.size(), probe->Count("audio"));
    ASSERT_EQ(subtitles.size(), probe->Count("subtitle"));
    // Audio and subtitles are numbered separately, each from 1 in the order of the file. The
    // counter is raised while reading the element, so comparing Number with it afterwards expects
    // 1 for index 0.
    int a = 0, s = 0;
    for (const auto& stream : probe->streams) {
        if (stream.codecType == "audio") {
            const QJsonObject t = audio[a++].toObject();
            EXPECT_EQ(t["Number"].toInt(), a);
            EXPECT_EQ(t["Codec"].toString().toStdString(), stream.codecName);
            EXPECT_EQ(t["Channels"].toInt(), stream.channels);
            EXPECT_EQ(t["Default"].toBool(), stream.isDefault);
        } else if (stream.codecType == "subtitle") {
            const QJsonObject t = subtitles[s++].toObject();
            EXPECT_EQ(t["Number"].toInt(), s);
            EXPECT_EQ(t["Kind"].toString(), "text");
        }
    }
    EXPECT_EQ(audio[1].toObject()["Language"].toString(), "German");
    EXPECT_EQ(subtitles[0].toObject()["Language"].toString(), "English");
    EXPECT_EQ(lines[0]["Chapters"].toInt(), int(probe->chapters.size()));
}

TEST(QvconvertTracks, TheGermanTrackWithEnglishSubtitlesBurnedIn) {
    const std::string clip = testsupport::TracksClip();
    const int mkv = ProfileOf(".mkv");
    ASSERT_GE(mkv, 0);
    struct Case {
        const char* name;
        const char* subtitle;
    } cases[] = {{"burned", "--subtitle eng --subtitle-mode burn"}, {"plain", "--subtitle none"}};
    std::vector<std::string> outputs;
    for (const auto& c : cases) {
        const std::string dir = testsupport::FreshDir(std::string("qv_tracks_") + c.name);
        // Both runs share the picture size, the frame rate and the audio track. With equal
        // settings, picture n of one output can be compared with picture n of the other, and only
        // the text differs.
        CliRun r =
            Qvconvert("-p " + std::to_string(mkv) + " --size 160x120 --fps 29.97 --audio ger " +
                      c.subtitle + " --out " + ShellQuote(dir) + " " + ShellQuote(clip));
        ASSERT_EQ(r.status, 0) << c.name;
        outputs.push_back(OnlyOutput(dir));
        auto probe = testsupport::Probe(outputs.back());
        ASSERT_TRUE(probe) << c.name;
        EXPECT_EQ(probe->Count("audio"), 1);
        EXPECT_EQ(probe->Count("subtitle"), 0);
        EXPECT_EQ(probe->First("audio")->language, "ger");
        EXPECT_EQ(probe->chapters.size(), 3u);
        // The tracks carry different tones, so the frequency proves which sound was encoded, where
        // the language tag alone could be copied onto the wrong one. Three percent is allowed for
        // measuring.
        EXPECT_NEAR(testsupport::ToneFrequency(outputs.back()), testsupport::kTrackTones[1],
                    testsupport::kTrackTones[1] * 0.03);
    }
    // The cue "Hello there" stands from 0.5 to 1.2 s at the bottom, the next
    // from 1.5 s: painted at 1 s (picture 30 of 29.97 a second), nothing at
    // 1.33 s (picture 40).
    auto burned = testsupport::ToolPictures(outputs[0], 160, 120);
    auto plain = testsupport::ToolPictures(outputs[1], 160, 120);
    // Over 70 pictures in one list and the same number in the other make the indices 30 and 40
    // valid in both.
    ASSERT_GT(burned.size(), 70u);
    ASSERT_EQ(burned.size(), plain.size());
    // Skips 90 rows of 160 three-byte pixels, 43,200 bytes, and compares the lowest 30 rows. Over
    // the whole picture the small text would be averaged away.
    auto bottom = [](const std::vector<uint8_t>& p) {
        return std::vector<uint8_t>(p.begin() + 90 * 160 * 3, p.end());
    };
    EXPECT_GT(testsupport::MeanDifference(bottom(burned[30]), bottom(plain[30])), 1.5);
    EXPECT_LT(testsupport::MeanDifference(bottom(burned[40]), bottom(plain[40])), 0.5);
}

TEST(QvconvertTracks, EverySubtitleKeptInAnMkv) {
    const std::string clip = testsupport::TracksClip();
    const std::string dir = testsupport::FreshDir("qv_tracks_keep");
    CliRun r = Qvconvert("-p " + std::to_string(ProfileOf(".mkv")) +
                         " --size 160x120 --audio 1 --subtitle all --out " + ShellQuote(dir) + " " +
                         ShellQuote(clip));
    ASSERT_EQ(r.status, 0);
    auto probe = testsupport::Probe(OnlyOutput(dir));
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->Count("subtitle"), 2);
    std::vector<std::string> kept;
    // Codec and language are joined in stream order, so one comparison covers the number of
    // tracks, their order, their form and their tags. The ASS track must stay ASS and not be
    // flattened to SubRip.
    for (const auto& s : probe->streams)
        if (s.codecType == "subtitle") kept.push_back(s.codecName + " " + s.language);
    EXPECT_EQ(kept, (std::vector<std::string>{"subrip eng", "ass ger"}));
    EXPECT_EQ(probe->First("audio")->language, "eng");
}

// An MP4's text subtitles (mov_text) are kept in an MKV as SubRip, with
// their languages and their cues' spacing.
TEST(QvconvertTracks, AnMp4sTextIsKeptInAnMkvAsSubRip) {
    const std::string srt = testsupport::MediaText("mp4text.srt",
                                                   "1\n00:00:00,500 --> 00:00:01,200\nHello\n\n"
                                                   "2\n00:00:01,600 --> 00:00:02,300\nBye\n\n");
    // The same text file is read twice and tagged with two languages, so the tracks can be told
    // apart only by their tags. Mixing them up shows in the language and not in the text.
    const std::string clip = testsupport::MakeMedia(
        "mp4text.mp4", "-f lavfi -i testsrc=d=3:s=160x120:r=25 -f lavfi -i sine=d=3 -i " +
                           ShellQuote(srt) + " -i " + ShellQuote(srt) +
                           " -map 0 -map 1 -map 2 -map 3 -pix_fmt yuv420p -c:v libx264 -c:a aac"
                           " -c:s mov_text -metadata:s:s:0 language=eng"
                           " -metadata:s:s:1 language=fre");
    const std::string dir = testsupport::FreshDir("qv_mp4text");
    CliRun r = Qvconvert("-p " + std::to_string(ProfileOf(".mkv")) +
                         " --size 160x120 --subtitle all --out " + ShellQuote(dir) + " " +
                         ShellQuote(clip));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string out = OnlyOutput(dir);
    auto probe = testsupport::Probe(out);
    ASSERT_TRUE(probe);
    std::vector<std::string> kept;
    for (const auto& s : probe->streams)
        if (s.codecType == "subtitle") kept.push_back(s.codecName + " " + s.language);
    EXPECT_EQ(kept, (std::vector<std::string>{"subrip eng", "subrip fre"}));
    for (const char* spec : {"s:0", "s:1"}) {
        SCOPED_TRACE(spec);
        const std::vector<double> cues = testsupport::PacketTimes(out, spec);
        ASSERT_EQ(cues.size(), 2u);
        // The cues start at 0.5 and 1.6 s, 1.1 s apart. That distance is held to about a
        // millisecond, the step of Matroska's usual time base, while the start itself may be off
        // by 30 ms.
        EXPECT_NEAR(cues[1] - cues[0], 1.1, 0.0011);
        EXPECT_NEAR(cues[0], 0.5, 0.03);
    }
}

// An MP4's WebVTT track is text: listed as such, chosen on "Keep original"
// and kept in the output type's own text form, every cue where it was.
TEST(QvconvertTracks, AWebVttTrackIsReadAsTheTextItIs) {
    const std::string clip = testsupport::WebVttClip();
    CliRun probe = Qvconvert("-p " + std::to_string(Mp4Profile()) + " --probe " + ShellQuote(clip));
    ASSERT_EQ(probe.status, 0);
    auto lines = JsonLines(probe.out);
    ASSERT_EQ(lines.size(), 1u);
    const QJsonArray subtitles = lines[0]["SubtitleTracks"].toArray();
    ASSERT_EQ(subtitles.size(), 1);
    const QJsonObject track = subtitles[0].toObject();
    EXPECT_EQ(track["Kind"].toString(), "text");
    EXPECT_EQ(track["Codec"].toString(), "webvtt");
    // The dash is written as an escape and the bytes are decoded as UTF-8, since a plain
    // conversion is not to depend on the local character set.
    EXPECT_EQ(track["Text"].toString(), QString::fromUtf8("English \u2014 WebVTT"));
    // No subtitle option was given, so this shows what the tool chooses by itself.
    EXPECT_TRUE(track["Chosen"].toBool());

    const struct {
        const char* ext;
        const char* codec;
    } cases[] = {{".mp4", "mov_text"}, {".mkv", "webvtt"}};
    // Again without subtitle options: the track chosen by default becomes mov_text in an MP4 and
    // stays WebVTT in an MKV. The remaining checks are the same for both, so the change of form
    // must not cost the language, the times or the text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        const std::string dir = testsupport::FreshDir(std::string("qv_webvtt") + c.ext);
        CliRun r = Qvconvert("-p " + std::to_string(ProfileOf(c.ext)) + " --out " +
                             ShellQuote(dir) + " " + ShellQuote(clip));
        ASSERT_EQ(r.status, 0);
        const std::string out = OnlyOutput(dir);
        auto probed = testsupport::Probe(out);
        ASSERT_TRUE(probed);
        ASSERT_EQ(probed->Count("subtitle"), 1);
        EXPECT_EQ(probed->First("subtitle")->codecName, c.codec);
        EXPECT_EQ(probed->First("subtitle")->language, "eng");
        const std::vector<double> cues = testsupport::PacketTimes(out, "s:0");
        ASSERT_EQ(cues.size(), 2u);
        EXPECT_NEAR(cues[0], 0.5, 0.03);
        EXPECT_NEAR(cues[1], 2.0, 0.03);
        // ffmpeg turns the kept track back into SubRip on its standard output, so the words can be
        // compared in one form whichever codec the container holds.
        std::string text;
        ASSERT_EQ(
            testsupport::RunCommand(
                "ffmpeg -nostdin -v error -i " + ShellQuote(out) + " -map 0:s:0 -f srt -", &text),
            0);
        EXPECT_NE(text.find("Hello there"), std::string::npos) << text;
        // Carriage returns are removed so that the search does not depend on which line ends were
        // written.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        EXPECT_NE(text.find(testsupport::kWebVttSecondCue), std::string::npos) << text;
        EXPECT_EQ(text.find("@@@"), std::string::npos) << text;
    }
}

// Standard error of a qvconvert run (its standard output dropped).
CliRun QvconvertErrors(const std::string& args) {
    CliRun r;
    // The order of the redirections matters. Standard error is first sent to where standard output
    // goes, the capture, and only then is standard output dropped; the other way round both would
    // be lost.
    r.status = testsupport::RunCommand(QvconvertPath() + " " + args + " 2>&1 >/dev/null", &r.out);
    return r;
}

// Files that cannot be read are skipped with what is wrong with them.
TEST(QvconvertMessages, UnreadableFilesSayWhy) {
    // A key frame every 25 pictures gives a fragment for each of the two seconds. The segment cut
    // out below needs the start of a second fragment to know where the first one ends.
    const std::string fragmented =
        MakeMedia("msg_fragmented.mp4",
                  "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -pix_fmt yuv420p "
                  "-c:v libx264 -g 25 -movflags +frag_keyframe+empty_moov+default_base_moof");
    const std::string plain = MakeMedia(
        "msg_plain.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -pix_fmt yuv420p -c:v libx264");
    // Finds a box by a plain search for its type. The four bytes before the type hold the size and
    // belong to the box, so its start is at - 4. A missing type throws, so a clip of an unexpected
    // layout stops the test instead of being cut in the wrong place.
    auto box = [](const std::string& bytes, const char* type, size_t from = 0) {
        const size_t at = bytes.find(type, from);
        if (at == std::string::npos || at < 4) throw std::runtime_error(std::string("no ") + type);
        return at - 4;
    };
    // Everything before the first fragment: the description of the streams without a single
    // picture.
    const std::string init = testsupport::MakePatchedMedia(
        "msg_init.mp4", fragmented, [&](std::string& b) { b.resize(box(b, "moof")); });
    const std::string segment =
        testsupport::MakePatchedMedia("msg_segment.m4s", fragmented, [&](std::string& b) {
            // One fragment alone, without the description. The second search starts 8 bytes into
            // the first box, past its size and type; from its very start it would find the same
            // box again and the piece would be empty.
            const size_t first = box(b, "moof");
            b = b.substr(first, box(b, "moof", first + 8) - first);
        });
    // ffmpeg writes the index, moov, after the pictures unless told otherwise. Cutting 100 bytes
    // before it removes the index and a little of the data, as a broken download would.
    const std::string cut = testsupport::MakePatchedMedia(
        "msg_cut.mp4", plain, [&](std::string& b) { b.resize(box(b, "moov") - 100); });
    // The search starts at the sample description because the name may already occur among the
    // brands at the head of the file. The new name has the same four letters' length, so the sizes
    // and offsets in the file stay right.
    const std::string vvc = testsupport::MakePatchedMedia(
        "msg_vvc.mp4", plain,
        [&](std::string& b) { b.replace(b.find("avc1", box(b, "stsd")), 4, "vvc1"); });
    const struct {
        std::string file;
        const char* cause;
    } cases[] = {
        {init, "holds no pictures: it is one segment of a stream"},
        {segment, "holds no pictures: it is one segment of a stream"},
        {cut, "is cut short or damaged: its index is missing"},
        {vvc, "H.266/VVC video cannot be decoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CliRun r = QvconvertErrors("-p 0 --probe " + ShellQuote(c.file));
        EXPECT_EQ(r.status, 1);
        // The line end is part of the expected text, so nothing may follow the cause.
        EXPECT_NE(r.out.find("qvconvert: skipped " + c.file + " (" + c.cause + ")\n"),
                  std::string::npos)
            << r.out;
        // libav puts the address of its context into its log lines, as in "[h264 @ 0x...]". This
        // piece therefore tells the library's lines from the tool's own.
        EXPECT_EQ(r.out.find(" @ 0x"), std::string::npos) << r.out;
    }
}

// A damaged picture stream: libav's lines stay off the terminal unless
// --verbose asks for them; the end says how many pictures were damaged.
TEST(QvconvertMessages, LibraryLinesOnlyWhenAskedFor) {
    const std::string whole =
        MakeMedia("msg_whole.ts",
                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -pix_fmt yuv420p "
                  "-c:v libx264 -threads 1 -g 10");
    const std::string damaged =
        testsupport::MakePatchedMedia("msg_damaged.ts", whole, [](std::string& b) {
            // Noise over the payload of a few packets in the middle.
            uint32_t x = 7;
            // A fixed seed makes the same noise on each run. Six stretches of 140 bytes start a
            // quarter into the file and lie a twelfth apart, the last at 1/4 + 5/12 = 2/3, so the
            // beginning and the end stay intact. at() throws if the clip is ever too short for
            // that.
            for (size_t k = 0; k < 6; ++k)
                for (size_t i = 20; i < 160; ++i) {
                    x = x * 1103515245u + 12345u;
                    b.at(b.size() / 4 + k * (b.size() / 12) + i) = static_cast<char>(x >> 24);
                }
        });
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        const std::string dir = testsupport::FreshDir("qv_msg_damaged");
        CliRun r =
            QvconvertErrors("-p " + std::to_string(Mp4Profile()) + (verbose ? " --verbose" : "") +
                            " --out " + ShellQuote(dir) + " " + ShellQuote(damaged));
        // Damage inside the stream is reported but does not fail the run, since the output still
        // reaches the end.
        EXPECT_EQ(r.status, 0) << r.out;
        // The library's lines must follow the flag in both directions, while the tool's own
        // summary in the next check has to appear either way.
        EXPECT_EQ(r.out.find(" @ 0x") != std::string::npos, verbose) << r.out;
        EXPECT_NE(r.out.find("could not be decoded)"), std::string::npos) << r.out;
        EXPECT_FALSE(OnlyOutput(dir).empty());
    }
}

// The share of bytes two pictures differ in by more than the encoder's own
// noise could: what painting changes, whatever the encoder's thread count.
double ShareChanged(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const size_t bytes = std::min(a.size(), b.size());
    size_t changed = 0;
    // The comparison yields 0 or 1 and is added up. Bytes of 100 and 148 count as equal, 100 and
    // 149 as changed. Only the length common to both is read, and two empty pictures give 0.0.
    for (size_t i = 0; i < bytes; ++i) changed += std::abs(int(a[i]) - int(b[i])) > 48;
    return bytes ? double(changed) / double(bytes) : 0.0;
}

// A VobSub track cannot be kept in an MP4: it is painted, and shows on the
// pictures of its cue only.
TEST(QvconvertTracks, PictureSubtitlesArePaintedWhereTheyCannotBeKept) {
    const std::string clip = testsupport::PictureSubtitleClip();
    const std::string p = "-p " + std::to_string(Mp4Profile()) + " --size 320x240 ";
    CliRun shown = Qvconvert(p + "--print-options --subtitle eng " + ShellQuote(clip));
    ASSERT_EQ(shown.status, 0) << shown.out;
    auto lines = JsonLines(shown.out);
    ASSERT_EQ(lines.size(), 1u);
    const std::string options = lines[0]["output_options"].toString().toStdString();
    // The first subtitle stream is laid over the picture inside a complex graph, and the comma at
    // the end shows that the remaining filters follow on the painted picture.
    EXPECT_NE(options.find(R"(-filter_complex "[0:v][0:s:0]overlay=eof_action=pass:format=auto,)"),
              std::string::npos)
        << options;
    // Mapping the source's picture as well would put a second, unpainted video stream into the
    // output; the count of one video stream below checks the same on the file.
    EXPECT_EQ(options.find("-map 0:v:0"), std::string::npos) << options;

    // The box stands in the lower third of the picture from 0.5 to 1.5 s of
    // the source, also over the start of a trimmed output.
    struct Span {
        const char* name;
        const char* trim;
        std::vector<double> shown, hidden;  // output times
    } spans[] = {{"whole", "", {1.0}, {0.3, 2.0}}, {"trimmed", "--trim 0.8,2.5 ", {0.2}, {1.0}}};
    // Trimming at 0.8 s moves the box from 0.5-1.5 s to -0.3-0.7 s. Output time 0.2 is source time
    // 1.0, inside it, and 1.0 is 1.8, after it. The cue began before the cut, so it shows only if
    // the subtitle is read from before the start.
    for (const Span& span : spans) {
        SCOPED_TRACE(span.name);
        std::vector<std::string> outputs;
        for (const char* subtitle : {"eng", "none"}) {
            const std::string dir =
                testsupport::FreshDir(std::string("qv_painted_") + span.name + "_" + subtitle);
            CliRun r = Qvconvert(p + span.trim + "--subtitle " + subtitle + " --out " +
                                 ShellQuote(dir) + " " + ShellQuote(clip));
            ASSERT_EQ(r.status, 0) << subtitle << ": " << r.out;
            outputs.push_back(OnlyOutput(dir));
            auto probe = testsupport::Probe(outputs.back());
            ASSERT_TRUE(probe);
            EXPECT_EQ(probe->Count("subtitle"), 0);
            ASSERT_EQ(probe->Count("video"), 1);
            EXPECT_EQ(probe->First("video")->width, 320);
            EXPECT_EQ(probe->First("video")->height, 240);
        }
        // Reading from before a trimmed start takes nothing of it into the output.
        EXPECT_NEAR(testsupport::Probe(outputs[0])->duration,
                    testsupport::Probe(outputs[1])->duration, 0.1);
        auto painted = testsupport::ToolPictures(outputs[0], 320, 240);
        auto plain = testsupport::ToolPictures(outputs[1], 320, 240);
        // (The last picture of a cut may differ by one; the times compared lie before it.)
        const size_t pictures = std::min(painted.size(), plain.size());
        // No frame rate is set for these runs, so the rate is read from the output to turn a time
        // into the number of a picture.
        const double rate =
            testsupport::RateValue(testsupport::Probe(outputs[0])->First("video")->avgFrameRate);
        ASSERT_GT(rate, 0);
        // Returns how much of the lowest 80 of 240 rows differs between the painted and the plain
        // output at a time. The early return is needed because a failed EXPECT goes on, and the
        // index would then lie outside the lists.
        auto lower = [&](double t) {
            const size_t at = size_t(t * rate);
            EXPECT_LT(at, pictures);
            if (at >= pictures) return 0.0;
            auto cut = [](const std::vector<uint8_t>& p) {
                return std::vector<uint8_t>(p.begin() + 160 * 320 * 3, p.end());
            };
            return ShareChanged(cut(painted[at]), cut(plain[at]));
        };
        // The two limits lie far apart, 5% of the bytes against 0.1%, so neither coding noise nor
        // a faint box can land on the wrong side.
        for (double t : span.shown) EXPECT_GT(lower(t), 0.05) << t;
        for (double t : span.hidden) EXPECT_LT(lower(t), 0.001) << t;
    }
}

TEST(QvconvertTracks, ADvdOutputKeepsAVobSubTrack) {
    const std::string clip = testsupport::PictureSubtitleClip();
    const int dvd = ProfileOf(".dvd");
    ASSERT_GE(dvd, 0);
    const std::string dir = testsupport::FreshDir("qv_dvd_vobsub");
    CliRun r = Qvconvert("-p " + std::to_string(dvd) + " --subtitle eng --out " + ShellQuote(dir) +
                         " " + ShellQuote(clip));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string out = OnlyOutput(dir);
    auto probe = testsupport::Probe(out);
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->Count("subtitle"), 1);
    EXPECT_EQ(probe->First("subtitle")->codecName, "dvd_subtitle");
    const std::vector<double> source = testsupport::PacketTimes(clip, "s:0");
    const std::vector<double> kept = testsupport::PacketTimes(out, "s:0");
    // Both files need their first picture's time, as the cue is measured against it. The smallest
    // time is taken, since packets are stored in decoding order. The 0.041 s allowed is just over
    // one picture at 25 a second.
    const std::vector<double> sourcePictures = testsupport::PacketTimes(clip, "v:0");
    const std::vector<double> pictures = testsupport::PacketTimes(out, "v:0");
    ASSERT_EQ(kept.size(), source.size());
    ASSERT_FALSE(pictures.empty());
    ASSERT_FALSE(sourcePictures.empty());
    // Against the first picture, as in the source (the muxer delays them all alike).
    EXPECT_NEAR(kept[0] - *std::min_element(pictures.begin(), pictures.end()),
                source[0] - *std::min_element(sourcePictures.begin(), sourcePictures.end()), 0.041);
    // dvdauthor takes it onto a disc with its subpictures.
    const std::string disc = testsupport::FreshDir("qv_dvd_vobsub_disc") + "/disc";
    // The first call writes the titles and the second, with -T, the disc's table of contents, and
    // only if the first succeeded. VIDEO_FORMAT is written twice because such an assignment holds
    // for one command only.
    ASSERT_EQ(testsupport::RunCommand("VIDEO_FORMAT=PAL dvdauthor -o " + ShellQuote(disc) + " -t " +
                                      ShellQuote(out) +
                                      " >/dev/null 2>&1 && "
                                      "VIDEO_FORMAT=PAL dvdauthor -o " +
                                      ShellQuote(disc) + " -T >/dev/null 2>&1"),
              0);
    // This is the first part of the first title set, where dvdauthor puts the pictures, sound and
    // subpictures of the file it was given.
    auto authored = testsupport::Probe(disc + "/VIDEO_TS/VTS_01_1.VOB");
    ASSERT_TRUE(authored);
    EXPECT_EQ(authored->Count("subtitle"), 1);
}

TEST(QvconvertTracks, ChannelsAndTrackChoicesThatCannotBeServedAreRefused) {
    const std::string clip = testsupport::TracksClip();
    const std::string p = " -p " + std::to_string(Mp4Profile()) + " --print-options ";
    // Five channels, a ninth audio track, a language the clip does not have, a third subtitle
    // where there are two, and an unknown mode. Some of these are known to be wrong only after the
    // clip was read, yet they count as bad arguments and not as failed files.
    for (const std::string& args : {p + "--channels 5 ", p + "--audio 9 ", p + "--audio ita ",
                                    p + "--subtitle 3 ", p + "--subtitle-mode paint "})
        EXPECT_EQ(Qvconvert(args + ShellQuote(clip)).status, 2) << args;
    const std::string pictures = testsupport::PictureSubtitleClip();
    // The same kind of track can be painted when its file is converted alone. Here it is the
    // combination with --merge that is refused.
    EXPECT_EQ(Qvconvert(p + "--merge --subtitle 1 --subtitle-mode burn " + ShellQuote(pictures) +
                        " " + ShellQuote(clip))
                  .status,
              2);
    // MP3 sound holds at most two channels, so six cannot be served. The check is left out when
    // the catalogue has no AVI profile with this encoder.
    const int mp3 = ProfileOf(".avi", "MP3");
    if (mp3 >= 0) {
        EXPECT_EQ(Qvconvert("-p " + std::to_string(mp3) + " --print-options --channels 6 " +
                            ShellQuote(clip))
                      .status,
                  2);
    }
}

}  // namespace
