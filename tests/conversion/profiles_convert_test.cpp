// Every profile of the shipped catalogue converts: a standard source is
// imported with the profile, the option builder writes its options, our
// encoder converts two seconds, and ffprobe compares the result with what the
// ffmpeg tool makes from the same option text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>

#include "catalogue/catalogue.h"
#include "conversion/optionbuilder.h"
#include "sources/fileimport.h"
#include "sources/itemrules.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::Probe;
using testsupport::ShellQuote;

namespace {

const TCatalogue& Shipped() {
    static const TCatalogue catalogue =
        LoadCatalogue(std::string(QV_SOURCE_DIR) + "/assets/format.dat").formats;
    return catalogue;
}

std::string StandardSource() {
    return testsupport::MakeMedia(
        "standard_640x480.mp4",
        "-f lavfi -i testsrc=size=640x480:rate=25:duration=3 -f lavfi -i sine=frequency=440:duration=3 "
        "-filter_complex \"[1:a]pan=stereo|c0=c0|c1=c0[a]\" -map 0:v -map \"[a]\" -pix_fmt yuv420p -c:v libx264 "
        "-b:v 800k -c:a aac -b:a 128k -ar 44100");
}

struct Outcome {
    bool failed = false;
    std::string error;
};

Outcome RunTask(const media::TInputOptions& in, const media::TOutputOptions& out) {
    media::TFFEncoder encoder;
    std::promise<Outcome> done;
    Outcome outcome;
    encoder.OnTerminate = [&](const media::TTerminateInfo& t) {
        if (t.TaskIndex >= 0 && t.Failed) outcome = {true, t.ErrorText};
        if (t.TaskIndex < 0) done.set_value(outcome);
    };
    int task = encoder.AddTask(in.FileName, in);
    if (task < 0) return {true, "add task: " + encoder.LastErrorMsg()};
    if (encoder.SetOutput(task, out.FileName, out) < 0)
        return {true, "set output: " + encoder.LastErrorMsg()};
    auto result = done.get_future();
    encoder.Start(1);
    return result.get();
}

class EveryProfile : public ::testing::TestWithParam<int> {};

TEST_P(EveryProfile, ConvertsLikeTheFfmpegTool) {
    const int index = GetParam();
    TFormat profile = Shipped().at(index);
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, StandardSource(), profile, index, 1);
    ASSERT_TRUE(item);
    // Half a second of the 4K profiles is enough to show what they write.
    const bool beyondHd = int64_t{profile.Width} * profile.Height > 1920 * 1080;
    const double seconds = beyondHd ? 0.5 : 2.0;
    item->TrimEnd = static_cast<int64_t>(seconds * 1000000);

    const std::string dir = testsupport::FreshDir("profile_" + std::to_string(index));
    TBatchValues batch;
    batch.OutputFolder = dir + "/ours";
    batch.NormIndex = profile.Norm;
    batch.Processors = 2;
    fs::create_directories(batch.OutputFolder);
    media::TOutputOptions out = BuildOutputOptions(*item, batch);
    media::TInputOptions in = BuildInputOptions(*item);
    SCOPED_TRACE(profile.Name + ":" + out.Options);

    Outcome ours = RunTask(in, out);
    ASSERT_FALSE(ours.failed) << ours.error;

    // The ffmpeg tool, given the same texts, beside it.
    fs::create_directories(dir + "/tool");
    const std::string toolOutput = dir + "/tool/" + fs::path(out.FileName).filename().string();
    std::string log;
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y" + in.Options +
                                " -i " + ShellQuote(in.FileName) + out.Options + " " +
                                ShellQuote(toolOutput) + " 2>&1";
    ASSERT_EQ(testsupport::RunCommand(command, &log), 0)
        << "the ffmpeg tool refused the options: " << log;

    auto mine = Probe(out.FileName);
    auto tool = Probe(toolOutput);
    ASSERT_TRUE(mine) << "ffprobe can't read " << out.FileName;
    ASSERT_TRUE(tool);
    EXPECT_EQ(mine->formatName, tool->formatName);
    if (tool->duration >= 0) {
        EXPECT_NEAR(mine->duration, seconds, 0.3);
    } else {
        // Some containers (SWF) state no duration: count the pictures instead.
        ASSERT_TRUE(mine->First("video") && tool->First("video"));
        EXPECT_NEAR(mine->First("video")->frameCount, tool->First("video")->frameCount, 2);
        EXPECT_GT(mine->First("video")->frameCount, 40);
    }
    EXPECT_EQ(mine->Count("video"), tool->Count("video"));
    EXPECT_EQ(mine->Count("audio"), tool->Count("audio"));
    const bool audioOnly = profile.Width + profile.Height == 0;
    EXPECT_EQ(mine->Count("video"), audioOnly ? 0 : 1);
    if (const auto* v = mine->First("video"); v && tool->First("video")) {
        EXPECT_EQ(v->codecName, tool->First("video")->codecName);
        EXPECT_EQ(v->width, tool->First("video")->width);
        EXPECT_EQ(v->height, tool->First("video")->height);
        if (profile.Width > 0 && profile.Height > 0 && profile.Extension != ".psp" &&
            profile.Extension.find("vcd") == std::string::npos && profile.Extension != ".dvd") {
            // Profiles that follow the source keep its frame: it is smaller
            // than their largest.
            EXPECT_EQ(v->width, item->SizeAsSource ? item->SourceWidth : profile.Width);
            EXPECT_EQ(v->height, item->SizeAsSource ? item->SourceHeight : profile.Height);
        }
    }
    if (const auto* a = mine->First("audio"); a && tool->First("audio")) {
        EXPECT_EQ(a->codecName, tool->First("audio")->codecName);
        EXPECT_EQ(a->sampleRate, tool->First("audio")->sampleRate);
        EXPECT_EQ(a->channels, tool->First("audio")->channels);
    }
}

std::string ProfileTestName(const ::testing::TestParamInfo<int>& info) {
    std::string name = std::to_string(info.param) + "_" + Shipped().at(info.param).IconName;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, EveryProfile,
                         ::testing::Range(0, static_cast<int>(Shipped().size())), ProfileTestName);

// Today's profiles: what each writes is what its devices and browsers take,
// checked with ffprobe, decoded by the ffmpeg tool and by GStreamer, and for
// the web ones played in a browser.
struct TodaysCase {
    const char* profile;
    const char* videoCodec;  // as ffprobe names it
    const char* tag;         // the video tag ffprobe shows; empty: not checked (Matroska has none)
    const char* pixFmt;
    const char* audioCodec;
    bool browser;  // plays in Chromium
};

void PrintTo(const TodaysCase& c, std::ostream* os) { *os << c.profile; }

const TodaysCase kTodaysCases[] = {
    {"MP4 - HEVC Video (H.265)", "hevc", "hvc1", "yuv420p", "aac", false},
    {"MKV - HEVC Video (H.265)", "hevc", "", "yuv420p", "aac", false},
    {"WebM - VP9 Video", "vp9", "", "yuv420p", "opus", true},
    {"WebM - AV1 Video", "av1", "", "yuv420p", "opus", true},
    {"MP4 - AV1 Video", "av1", "av01", "yuv420p", "aac", true},
    {"MKV - AV1 Video", "av1", "", "yuv420p", "opus", false},
    {"HD MP4 - 4K 2160p (H.264)", "h264", "avc1", "yuv420p", "aac", true},
    {"HD MP4 - 4K 2160p (HEVC)", "hevc", "hvc1", "yuv420p", "aac", false},
    {"HD MP4 - HDR (HEVC 10-bit)", "hevc", "hvc1", "yuv420p10le", "aac", false},
    {"Android TV / Chromecast 4K", "hevc", "hvc1", "yuv420p", "aac", false},
    {"YouTube - 4K", "h264", "avc1", "yuv420p", "aac", true},
    {"Web - fast start VP9", "vp9", "", "yuv420p", "opus", true},
    {"YouTube - WebM (VP8)", "vp8", "", "yuv420p", "vorbis", true},
    {"iPhone 15", "hevc", "hvc1", "yuv420p", "aac", false},
    {"iPad Pro", "hevc", "hvc1", "yuv420p", "aac", false},
    {"Apple TV 4K", "hevc", "hvc1", "yuv420p", "aac", false},
    {"Galaxy S24", "hevc", "hvc1", "yuv420p", "aac", false},
    {"Galaxy Tab S9", "hevc", "hvc1", "yuv420p", "aac", false},
    {"Pixel 8", "hevc", "hvc1", "yuv420p", "aac", false},
    {"PlayStation 5", "hevc", "hvc1", "yuv420p", "aac", false},
    {"Xperia 1", "hevc", "hvc1", "yuv420p", "aac", false},
    {"Xbox Series X|S", "hevc", "hvc1", "yuv420p", "aac", false},
};

int ShippedIndex(const std::string& name) {
    for (size_t i = 0; i < Shipped().size(); ++i)
        if (Shipped()[i].Name == name) return static_cast<int>(i);
    return -1;
}

// Our encoder converts the first two seconds of `source` with the shipped
// profile `name`, at `width` x `height` (the table checks codecs and tags, not
// sizes; the profiles' 4K would only slow it down).
std::string ConvertWithProfile(const std::string& name, const std::string& source,
                               const std::string& dir, int width, int height,
                               std::string* options) {
    const int index = ShippedIndex(name);
    if (index < 0) {
        ADD_FAILURE() << "no shipped profile named " << name;
        return {};
    }
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, source, Shipped()[index], index, 1);
    if (!item) {
        ADD_FAILURE() << "import of " << source;
        return {};
    }
    item->TrimEnd = 2000000;
    item->OutputWidth = width;
    item->OutputHeight = height;
    TBatchValues batch;
    batch.OutputFolder = dir;
    batch.Processors = 2;
    fs::create_directories(dir);
    media::TOutputOptions out = BuildOutputOptions(*item, batch);
    *options = out.Options;
    Outcome ours = RunTask(BuildInputOptions(*item), out);
    if (ours.failed) {
        ADD_FAILURE() << name << ": " << ours.error << "\n" << out.Options;
        return {};
    }
    return out.FileName;
}

// Runs a program with its standard error read until a line holds `marker`
// or `bound` has passed; its whole process group is ended then. The line, or
// empty.
std::string FirstLineWith(const std::vector<std::string>& args, const std::string& marker,
                          std::chrono::seconds bound) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(fds[1], 2);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    setpgid(pid, pid);
    const auto end = std::chrono::steady_clock::now() + bound;
    std::string pending, found;
    bool open = true;
    while (open && found.empty() && std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            open = false;
            break;
        }
        pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; found.empty() && (nl = pending.find('\n')) != std::string::npos;
             pending.erase(0, nl + 1))
            if (pending.substr(0, nl).find(marker) != std::string::npos)
                found = pending.substr(0, nl);
    }
    close(fds[0]);
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return found;
}

// A page with a <video> that plays the file and reports, on the browser's
// console, its picture size once a second of it has played, or its error.
const char* kPlayerPage = R"(<!doctype html><html><body>
<video id="v" muted playsinline></video>
<script>
const v = document.getElementById('v');
function report(text) { console.log('QVPLAYER ' + text); }
v.addEventListener('error', () => report('error ' + (v.error ? v.error.code + ' ' + v.error.message : '')));
v.addEventListener('timeupdate', () => {
  if (v.currentTime >= 1) { v.pause(); report('played ' + v.videoWidth + 'x' + v.videoHeight + ' at ' + v.currentTime); }
});
v.addEventListener('ended', () => report('ended at ' + v.currentTime));
v.src = decodeURIComponent(location.hash.substring(1));
v.play().catch(e => report('error ' + e));
</script></body></html>
)";

// What headless Chromium's page reports for `file`.
std::string BrowserReport(const std::string& file) {
    const std::string dir = fs::path(file).parent_path().string();
    const std::string page = dir + "/player.html";
    std::ofstream(page) << kPlayerPage;
    const std::vector<std::string> args = {
        "chromium",
        "--headless=new",
        "--no-sandbox",
        "--disable-gpu",
        "--no-first-run",
        "--mute-audio",
        "--enable-logging=stderr",
        "--v=0",
        "--autoplay-policy=no-user-gesture-required",
        "--allow-file-access-from-files",
        "--user-data-dir=" + dir + "/browser",
        "file://" + page + "#" + fs::path(file).filename().string()};
    // Generous: a browser starting on a loaded machine takes its time.
    std::string line = FirstLineWith(args, "QVPLAYER ", std::chrono::seconds(240));
    size_t at = line.find("QVPLAYER ");
    if (at == std::string::npos) return "no report";
    std::string report = line.substr(at + 9);
    return report.substr(0, report.find('"'));
}

// Where an atom or element's id first occurs in the file's first 64 MB.
size_t OffsetOf(const std::string& path, const std::string& id) {
    std::ifstream in(path, std::ios::binary);
    std::string head(64 << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return head.find(id);
}

// What ffprobe reads for the first video stream's `field` ("pix_fmt",
// "color_transfer", ...); empty when it states none.
std::string VideoField(const std::string& file, const std::string& field) {
    std::string value;
    testsupport::RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=" + field +
                                " -of default=nw=1:nk=1 " + ShellQuote(file),
                            &value);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value == "unknown" ? std::string() : value;
}

std::string TodaysSource() {
    return testsupport::MakeMedia(
        "todays_source_640x360.mp4",
        "-f lavfi -i testsrc2=size=640x360:rate=30:duration=3 -f lavfi -i "
        "sine=frequency=440:duration=3:sample_rate=48000 -ac 2 -pix_fmt yuv420p "
        "-c:v libx264 -preset ultrafast -c:a aac -b:a 128k");
}

class TodaysProfile : public ::testing::TestWithParam<TodaysCase> {};

TEST_P(TodaysProfile, WritesWhatItsPlayersTake) {
    const TodaysCase& c = GetParam();
    std::string dir = std::string("todays_") + c.profile;
    for (char& ch : dir)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    std::string options;
    const std::string file = ConvertWithProfile(c.profile, TodaysSource(),
                                                testsupport::FreshDir(dir), 640, 360, &options);
    ASSERT_FALSE(file.empty());
    SCOPED_TRACE(std::string(c.profile) + ":" + options);

    auto probe = Probe(file);
    ASSERT_TRUE(probe) << file;
    const auto* v = probe->First("video");
    const auto* a = probe->First("audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codecName, c.videoCodec);
    if (*c.tag) {
        EXPECT_EQ(v->codecTag, c.tag);
    }
    EXPECT_EQ(VideoField(file, "pix_fmt"), c.pixFmt);
    EXPECT_EQ(v->width, 640);
    EXPECT_EQ(v->height, 360);
    EXPECT_EQ(a->codecName, c.audioCodec);
    EXPECT_EQ(a->channels, 2);
    EXPECT_NEAR(probe->duration, 2.0, 0.3);

    // Every picture and sound decodes in the ffmpeg tool without a word of complaint.
    std::string log;
    EXPECT_EQ(testsupport::RunCommand("ffmpeg -nostdin -hide_banner -v error -i " +
                                          ShellQuote(file) + " -f null - 2>&1",
                                      &log),
              0);
    EXPECT_EQ(log, "");

    // GStreamer finds both streams and a decoder for each.
    EXPECT_EQ(testsupport::RunCommand("gst-discoverer-1.0 " + ShellQuote(file) + " 2>&1", &log), 0)
        << log;
    EXPECT_EQ(log.find("Missing plugins"), std::string::npos) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_NE(log.find("Width: 640"), std::string::npos) << log;
    EXPECT_NE(log.find("audio #"), std::string::npos) << log;

    if (c.browser) {
        EXPECT_EQ(BrowserReport(file).substr(0, 19), "played 640x360 at 1");
    }
}

std::string TodaysName(const ::testing::TestParamInfo<TodaysCase>& info) {
    std::string name = info.param.profile;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, TodaysProfile, ::testing::ValuesIn(kTodaysCases), TodaysName);

// The fast-start profiles put the index in front of the pictures, so a
// browser starts playing before the whole file has arrived.
TEST(TodaysProfiles, FastStartPutsTheIndexFirst) {
    struct Case {
        const char* profile;
        const char* folder;
        const char* index;   // the MP4 atom or Matroska element holding it
        const char* frames;  // the first one holding pictures
    };
    const Case cases[] = {
        {"YouTube - 4K", "faststart_mp4", "moov", "mdat"},
        {"Web - fast start VP9", "faststart_webm", "\x1c\x53\xbb\x6b",
         "\x1f\x43\xb6\x75"},  // Cues, Cluster
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        std::string options;
        const std::string file = ConvertWithProfile(
            c.profile, TodaysSource(), testsupport::FreshDir(c.folder), 640, 360, &options);
        ASSERT_FALSE(file.empty());
        const size_t index = OffsetOf(file, c.index), frames = OffsetOf(file, c.frames);
        ASSERT_NE(index, std::string::npos) << options;
        ASSERT_NE(frames, std::string::npos);
        EXPECT_LT(index, frames) << options;
        EXPECT_TRUE(Probe(file)) << file;
    }
}

// The HDR profile keeps an HDR10 or HLG source as it is: 10-bit, BT.2020,
// its own transfer; an SDR source is not made to look HDR.
TEST(TodaysProfiles, HdrProfileKeepsTheSourcesTransfer) {
    struct Case {
        const char* name;
        const char* transferArgs;  // how the source is tagged
        const char* transfer;      // what ffprobe must read in the output
        const char* primaries;
    };
    const Case cases[] = {
        {"pq", "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc", "smpte2084",
         "bt2020"},
        {"hlg", "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc",
         "arib-std-b67", "bt2020"},
        {"sdr", "-color_primaries bt709 -color_trc bt709 -colorspace bt709", "bt709", "bt709"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = testsupport::MakeMedia(
            std::string("hdr_source_") + c.name + ".mkv",
            std::string("-f lavfi -i testsrc2=size=640x360:rate=30:duration=3 -f lavfi -i "
                        "sine=duration=3:sample_rate=48000 -ac 2 -pix_fmt yuv420p10le -c:v libx265 "
                        "-x265-params log-level=error ") +
                c.transferArgs + " -c:a aac");
        std::string options;
        const std::string file = ConvertWithProfile(
            "HD MP4 - HDR (HEVC 10-bit)", source,
            testsupport::FreshDir(std::string("hdr_keep_") + c.name), 640, 360, &options);
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(Probe(file)) << options;
        EXPECT_EQ(VideoField(file, "pix_fmt"), "yuv420p10le") << options;
        EXPECT_EQ(VideoField(file, "color_transfer"), c.transfer) << options;
        EXPECT_EQ(VideoField(file, "color_primaries"), c.primaries) << options;
    }
}

}  // namespace
