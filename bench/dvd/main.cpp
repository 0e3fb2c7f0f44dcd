// A DVD title converted to MP4 (x264 and AAC at the same bit rates and
// picture size) by our encoder through the opendvd: reader and by
// HandBrakeCLI, and the disc's title list read by our title reader and by
// HandBrakeCLI --scan. Runs alternate, each in a child process; prints the
// median wall time and peak memory of each side and the ratios ours / HandBrake.
//
//   bench_dvd [runs]     (default 3 runs of each side)
//
// The disc (made once with ffmpeg and dvdauthor in the build tree): one
// 720x576 PAL title of 15 s in three chapters with AC-3 stereo sound.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dvddec/discreader.h"
#include "media/ffencoder.h"

// Builds a small test disc once, then times two jobs on it, converting the title and listing the
// titles, each done by our code and by HandBrakeCLI. Our side runs in a forked child and the other
// in a spawned one; both end in the same wait, which yields wall time and peak memory from the
// kernel's figures for that child. The samples collect in four lists, and the report compares
// their medians. A failed run ends the program, so the lists hold only successful runs.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSeconds = 15;
constexpr int kVideoKbps = 1500;
constexpr int kAudioKbps = 128;

// Wraps a string in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

void Must(const std::string& what, const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_dvd: %s failed\n", what.c_str());
        std::exit(1);
    }
}

// The disc's VIDEO_TS folder, made on first use.
std::string MakeDisc() {
    fs::path dir = fs::path(QV_BENCH_DIR) / "dvd-bench";
    fs::path ts = dir / "disc" / "VIDEO_TS";
    // The folder gets its final name only after dvdauthor has succeeded, so this one file is
    // enough to tell that the disc is complete.
    if (fs::exists(ts / "VIDEO_TS.IFO")) return ts.string();
    fs::path work = dir;
    // Appends to the last path component, giving dvd-bench.part next to dvd-bench, so the later
    // rename stays within one parent folder.
    work += ".part";
    fs::remove_all(work);
    fs::create_directories(work);
    std::string d = std::to_string(kSeconds);
    Must("ffmpeg",
         "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=" + d +
             " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + d +
             " -target pal-dvd -pix_fmt yuv420p -c:a ac3 -b:a 192k -ac 2 " +
             Quote((work / "title.mpg").string()));
    std::FILE* xml = std::fopen((work / "disc.xml").c_str(), "w");
    if (!xml) std::exit(1);
    // Chapters start at 0, 5 and 10 s, which splits the 15 s title into three equal parts. These
    // marks are fixed text and do not follow kSeconds.
    std::fputs(
        "<dvdauthor dest=\"disc\"><vmgm/><titleset><titles>"
        "<video format=\"pal\" aspect=\"4:3\"/><audio lang=\"en\"/>"
        "<pgc><vob file=\"title.mpg\" chapters=\"0,5,10\"/></pgc>"
        "</titles></titleset></dvdauthor>\n",
        xml);
    std::fclose(xml);
    // The XML names title.mpg and disc without a path, so dvdauthor has to run inside the work
    // folder.
    Must("dvdauthor", "cd " + Quote(work.string()) +
                          " && VIDEO_FORMAT=PAL dvdauthor -x disc.xml >/dev/null 2>&1");
    // A rename onto a folder that is not empty fails, so remains without a VIDEO_TS.IFO are
    // removed first.
    fs::remove_all(dir);
    fs::rename(work, dir);
    return ts.string();
}

struct Sample {
    double seconds = 0;
    long peakKb = 0;
};

// Uses wait4 because it reports the usage of this one child; getrusage would mix all the children
// waited for so far. On Linux ru_maxrss is in kilobytes. The clock is read after the child has
// ended, so process start and exit count in the time.
Sample Wait(pid_t pid, Clock::time_point start) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Sample s{std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_dvd: a run failed\n");
        std::exit(1);
    }
    return s;
}

// `work` run in a child process of its own.
Sample InChild(const std::function<int()>& work) {
    auto start = Clock::now();
    pid_t pid = fork();
    // _exit skips the exit handlers and does not flush the stdio buffers copied from the parent,
    // which would otherwise print pending output twice.
    if (pid == 0) _exit(work());
    return Wait(pid, start);
}

Sample Command(const std::vector<std::string>& args, bool quiet = true) {
    std::vector<char*> argv;
    // posix_spawnp wants non-const pointers but does not change the strings. They point into args,
    // which outlives the call.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends stdout and stderr to /dev/null, so printing progress costs no terminal time; a failure
    // then shows only through the exit status.
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    auto start = Clock::now();
    pid_t pid = 0;
    // The error comes back as the return value, not as -1 with errno, hence the test against 0.
    // The program is looked up in PATH.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "bench_dvd: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return Wait(pid, start);
}

// Runs in the forked child, and its return value becomes the exit status that Wait checks. An
// event with an index of 0 or more records the task's result; the negative one releases the wait
// below.
int ConvertOurs(const std::string& locator, const std::string& out) {
    media::TFFEncoder encoder;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false, ok = false;
    encoder.OnTerminate = [&](const media::TTerminateInfo& t) {
        std::lock_guard lock(m);
        if (t.TaskIndex >= 0) {
            ok = t.Finished;
            if (!ok) std::fprintf(stderr, "ours: %s\n", t.ErrorText.c_str());
        } else {
            ended = true;
            cv.notify_all();
        }
    };
    media::TInputOptions in;
    int task = encoder.AddTask(locator, in);
    media::TOutputOptions o;
    o.Options = " -c:v libx264 -b:v " + std::to_string(kVideoKbps) + "k -c:a aac -b:a " +
                std::to_string(kAudioKbps) + "k -s 720x576";
    // The test of task comes first, so SetOutput is never called with a negative index.
    if (task < 0 || encoder.SetOutput(task, out, o) < 0) {
        std::fprintf(stderr, "ours: %s\n", encoder.LastErrorMsg().c_str());
        return 1;
    }
    encoder.Start(1);
    std::unique_lock lock(m);
    // The predicate is checked before sleeping, so an encoder that ends before this line is not
    // missed.
    cv.wait(lock, [&] { return ended; });
    return ok ? 0 : 1;
}

int ReadTitlesOurs(const std::string& videoTs) {
    auto titles = dvddec::ReadTitles(videoTs, nullptr, nullptr);
    return titles.empty() ? 1 : 0;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. With an
// even count the upper middle value is taken: for four runs, index 2, the third smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(const char* what, const std::vector<Sample>& ours, const std::vector<Sample>& theirs) {
    std::vector<double> ow, tw, om, tm;
    for (const auto& s : ours) ow.push_back(s.seconds), om.push_back(double(s.peakKb));
    for (const auto& s : theirs) tw.push_back(s.seconds), tm.push_back(double(s.peakKb));
    std::printf("%s\n  ours: %.3f s, %.0f MB peak; HandBrakeCLI: %.3f s, %.0f MB peak\n", what,
                Median(ow), Median(om) / 1024, Median(tw), Median(tm) / 1024);
    // Each ratio divides one median by the other, so the two values need not come from the same
    // round. Below 1 means ours took less.
    std::printf("  wall ratio (ours / HandBrake): %.3f   peak memory ratio: %.3f\n",
                Median(ow) / Median(tw), Median(om) / Median(tm));
}

}  // namespace

int main(int argc, char** argv) {
    // Zero, a negative number or text that is not a number gives one run, which keeps the medians
    // from reading an empty list.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::string videoTs = MakeDisc();
    std::string out = (fs::path(QV_BENCH_DIR) / "dvd-bench-out").string();
    fs::create_directories(out);
    // Chapters 1 to 3 are the whole title. Stereo sound and no deinterlacing match the options
    // given to HandBrakeCLI below, so keep the two in step.
    std::string locator = "opendvd:" + videoTs +
                          "|Title=1,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,"
                          "AudioChannels=2,Deinterlace=0";
    // Cropping, deinterlacing and detelecine are turned off and size and rate fixed, so that both
    // sides do comparable work.
    std::vector<std::string> handbrake = {"HandBrakeCLI",
                                          "-i",
                                          videoTs,
                                          "-t",
                                          "1",
                                          "-o",
                                          out + "/handbrake.mp4",
                                          "-e",
                                          "x264",
                                          "-b",
                                          std::to_string(kVideoKbps),
                                          "-E",
                                          "av_aac",
                                          "-B",
                                          std::to_string(kAudioKbps),
                                          "--mixdown",
                                          "stereo",
                                          "-w",
                                          "720",
                                          "-l",
                                          "576",
                                          "--crop",
                                          "0:0:0:0",
                                          "--cfr",
                                          "-r",
                                          "25",
                                          "--no-deinterlace",
                                          "--no-comb-detect",
                                          "--no-decomb",
                                          "--no-detelecine"};
    // Title 0 asks for all titles, and the minimum duration of 0 keeps short ones from being
    // filtered out.
    std::vector<std::string> scan = {"HandBrakeCLI", "--scan", "--min-duration", "0", "-t", "0",
                                     "-i",           videoTs};

    std::vector<Sample> ours, theirs, oursScan, theirsScan;
    // Taking turns spreads slow changes in machine load over both sides instead of charging them
    // to one.
    for (int i = 0; i < runs; ++i) {
        ours.push_back(InChild([&] { return ConvertOurs(locator, out + "/ours.mp4"); }));
        theirs.push_back(Command(handbrake));
        oursScan.push_back(InChild([&] { return ReadTitlesOurs(videoTs); }));
        theirsScan.push_back(Command(scan));
    }
    std::printf("bench_dvd: %d runs each, a %d s 720x576 title, x264 %d kb/s, AAC %d kb/s\n", runs,
                kSeconds, kVideoKbps, kAudioKbps);
    Report("conversion to MP4", ours, theirs);
    Report("reading the title list", oursScan, theirsScan);
    return 0;
}
