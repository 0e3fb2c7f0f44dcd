// Converts a clip made at run time with TFFEncoder and with the ffmpeg tool
// given the same option text, runs alternating, each in a child process, and
// prints the wall-time and peak-memory ratios (ours / tool). Also measures
// how long a waiting stop takes on a running 1080p task.
//
//   bench_transcode [runs]     (default 3 runs of each case and side)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/ffencoder.h"
#include "media/optiontext.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string MakeClip(const std::string& name, const std::string& args) {
    fs::create_directories(QV_BENCH_DIR);
    std::string path = std::string(QV_BENCH_DIR) + "/" + name;
    if (fs::exists(path)) return path;
    std::string part = path + ".part.mp4";
    std::string cmd = "ffmpeg -nostdin -v error -y " + args + " " + Quote(part);
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "could not make %s\n", name.c_str());
        std::exit(1);
    }
    fs::rename(part, path);
    return path;
}

// One conversion with our encoder, in this process.
int RunOurs(const std::string& in, const std::string& inOpts, const std::string& out,
            const std::string& outOpts) {
    media::TFFEncoder encoder;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false, ok = false;
    std::string error;
    encoder.OnTerminate = [&](const media::TTerminateInfo& t) {
        std::lock_guard lock(m);
        if (t.TaskIndex >= 0) {
            ok = t.Finished;
            error = t.ErrorText;
        } else {
            ended = true;
            cv.notify_all();
        }
    };
    media::TInputOptions io;
    io.Options = inOpts;
    int task = encoder.AddTask(in, io);
    media::TOutputOptions oo;
    oo.Options = outOpts;
    if (task < 0 || encoder.SetOutput(task, out, oo) < 0) {
        std::fprintf(stderr, "ours: %s\n", encoder.LastErrorMsg().c_str());
        return 1;
    }
    encoder.Start(1);
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return ended; });
    if (!ok) std::fprintf(stderr, "ours: %s\n", error.c_str());
    return ok ? 0 : 1;
}

struct Sample {
    double seconds = 0;
    double cpu = 0;  // user + system seconds of the child and its threads
    long peakKb = 0;
};

// Runs `argv` as a child; its wall time and peak resident memory.
Sample RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Sample s;
    s.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    s.peakKb = usage.ru_maxrss;
    s.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
            usage.ru_stime.tv_usec / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "run failed: %s\n", args[0].c_str());
        std::exit(1);
    }
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Compare(const char* self, const char* name, const std::string& in, const std::string& inOpts,
             const std::string& ext, const std::string& outOpts, int runs) {
    std::string dir = std::string(QV_BENCH_DIR) + "/out";
    fs::create_directories(dir);
    std::string ours = dir + "/ours" + ext, tool = dir + "/tool" + ext;
    std::vector<std::string> toolArgs = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    for (auto& w : media::SplitOptionWords(inOpts)) toolArgs.push_back(w);
    toolArgs.push_back("-i");
    toolArgs.push_back(in);
    for (auto& w : media::SplitOptionWords(outOpts)) toolArgs.push_back(w);
    toolArgs.push_back(tool);
    std::vector<std::string> ourArgs = {self, "--ours", in, inOpts, ours, outOpts};

    std::vector<double> ot, tt, om, tm, oc, tc;
    for (int i = 0; i < runs; ++i) {
        // Alternate which side goes first, so drift on a shared machine evens out.
        Sample a, b;
        if (i % 2 == 0) {
            a = RunChild(ourArgs);
            b = RunChild(toolArgs);
        } else {
            b = RunChild(toolArgs);
            a = RunChild(ourArgs);
        }
        ot.push_back(a.seconds);
        oc.push_back(a.cpu);
        tc.push_back(b.cpu);
        tt.push_back(b.seconds);
        om.push_back(double(a.peakKb));
        tm.push_back(double(b.peakKb));
        std::printf(
            "  %s run %d: ours %.2f s (cpu %.2f s) %.0f MB, tool %.2f s (cpu %.2f s) %.0f MB\n",
            name, i + 1, a.seconds, a.cpu, a.peakKb / 1024.0, b.seconds, b.cpu, b.peakKb / 1024.0);
        std::fflush(stdout);
    }
    std::printf(
        "%s: wall time ratio %.3f (ours %.2f s / tool %.2f s, medians), peak memory ratio %.2f "
        "(%.0f MB / %.0f MB)\n",
        name, Median(ot) / Median(tt), Median(ot), Median(tt), Median(om) / Median(tm),
        Median(om) / 1024, Median(tm) / 1024);
    std::vector<double> pairs;
    for (size_t i = 0; i < ot.size(); ++i) pairs.push_back(ot[i] / tt[i]);
    std::printf("%s: wall time ratio of each run pair, median %.3f\n", name, Median(pairs));
    std::printf("%s: cpu time ratio %.3f (ours %.2f s / tool %.2f s, medians)\n", name,
                Median(oc) / Median(tc), Median(oc), Median(tc));
    std::fflush(stdout);
}

// Seconds a waiting stop takes once a 1080p task is running.
double StopLatency(const std::string& in) {
    media::TFFEncoder encoder;
    std::atomic<bool> progressed{false};
    encoder.OnProgress = [&](media::PProgressInfo) { progressed = true; };
    media::TInputOptions io;
    int task = encoder.AddTask(in, io);
    media::TOutputOptions oo;
    oo.Options = " -b:v 4000k -b:a 128k -c:v libx264 -c:a aac";
    std::string out = std::string(QV_BENCH_DIR) + "/out/stop.mp4";
    if (task < 0 || encoder.SetOutput(task, out, oo) < 0) return -1;
    encoder.Start(1);
    while (!progressed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto t0 = Clock::now();
    encoder.Stop(true);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (fs::exists(out)) std::printf("stop left a file behind!\n");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--ours")
        return RunOurs(argv[2], argv[3], argv[4], argv[5]);
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::string clip = MakeClip(
        "clip720p30s.mp4",
        "-f lavfi -i testsrc2=d=30:s=1280x720:r=25 -f lavfi -i sine=f=440:d=30:sample_rate=48000 "
        "-ac 2 -pix_fmt yuv420p -c:v libx264 -b:v 3000k -c:a aac -b:a 128k");
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::string threads = cores > 1 ? " -threads " + std::to_string(cores) : "";
    Compare(
        argv[0], "mp4 640x480 x264 1000k aac 128k", clip, " -ss 0", ".mp4",
        " -b:v 1000k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a aac -astrict experimental -c:v libx264"
        " -aspect 1.33333333333333 -t 30 -vf \"pad=1280:960:0:120:black,scale=640:480\"" +
            threads,
        runs);
    Compare(argv[0], "-target pal-dvd", clip, " -ss 0", ".mpg",
            " -b:v 5000k -b:a 192k -target pal-dvd -ac 2 -ar 48000 -c:a ac3 -aspect 16:9 -t 30"
            " -vf \"scale=720:576\"",
            runs);
    std::string big = MakeClip("clip1080p20s.mp4",
                               "-f lavfi -i testsrc2=d=20:s=1920x1080:r=25 -f lavfi -i sine=d=20 "
                               "-ac 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
    std::printf("stop with waiting on a running 1080p task: %.3f s\n", StopLatency(big));
    return 0;
}
