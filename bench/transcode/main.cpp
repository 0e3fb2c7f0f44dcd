// Converts clips made at run time with TFFEncoder and with the ffmpeg tool
// given the same option text, runs alternating, each in a child process, and
// prints the median wall-time, processor-time and peak-memory ratios (ours /
// tool) of each case, then one table of them all, with the cores each side
// kept busy. One case is encoder-bound (a picture x264 finds hard, from a
// stream cheap to decode), where pipelining the decoder cannot help. The MP4 case is also run
// against HandBrakeCLI, and as the qvconvert program beside the tool. Each
// pair of outputs is checked with ffprobe. Also measures how long a waiting
// stop takes on a running 1080p task. Then the size cap: clips of very
// different difficulty fitted into a cap, with the encodes each needed and
// the size reached as a share of the cap. Today's encoders (HEVC, AV1, VP9
// and VP8) are timed at 720p30 with the option text their profiles give
// them: their speed in times real time and their wall ratio against the tool.
//
//   bench_transcode [runs | --quick] [word]   (default 3 runs of each case and
//                                         side; --quick: 1, a few minutes; with
//                                         a word, only the cases named with it)
//   bench_transcode --cap                (the size cap table only)
//   bench_transcode --codecs [runs]      (today's encoders only; default 1 run)
//   bench_transcode --segments [runs [word]]  (1080p to today's encoders at 720p
//                                         with and without segments, and a batch
//                                         of six; default 3 runs; with a word,
//                                         only the cases named with it, "batch"
//                                         for the batch)
//   bench_transcode --pinned ...         (any of the above on the first two usable CPUs)
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conversion/sizecap.h"
#include "media/ffencoder.h"
#include "media/optiontext.h"
#include "media/sdrpicture.h"
#include "media/threads.h"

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
    std::string part = path + ".part" + fs::path(path).extension().string();
    std::string cmd = "ffmpeg -nostdin -v error -y " + args + " " + Quote(part);
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "could not make %s\n", name.c_str());
        std::exit(1);
    }
    fs::rename(part, path);
    return path;
}

using Args = std::vector<std::string>;

// One input of a task: its option text and file.
struct Input {
    std::string options;
    std::string path;
};

// One conversion with our encoder, in this process; several inputs are
// joined. `segments` false: the pictures in one piece, never as spans.
int RunOurs(const std::string& out, const std::string& outOpts, const std::vector<Input>& inputs,
            bool segments = true) {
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
    io.Options = inputs[0].options;
    int task = encoder.AddTask(inputs[0].path, io);
    for (size_t i = 1; task >= 0 && i < inputs.size(); ++i) {
        io.Options = inputs[i].options;
        if (encoder.AddInput(task, inputs[i].path, io) < 0) task = -1;
    }
    media::TOutputOptions oo;
    oo.Options = outOpts;
    oo.Join = inputs.size() > 1;
    oo.Segments = segments;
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

Args OurArgs(const char* self, const std::string& out, const std::string& outOpts,
             const std::vector<Input>& inputs, bool segments = true) {
    Args args = {self, segments ? "--ours" : "--ours-whole", out, outOpts};
    for (const auto& in : inputs) {
        args.push_back(in.options);
        args.push_back(in.path);
    }
    return args;
}

void AddWords(Args& args, const std::string& text) {
    for (auto& w : media::SplitOptionWords(text)) args.push_back(w);
}

Args ToolArgs(const Input& in, const std::string& outOpts, const std::string& out) {
    Args args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    AddWords(args, in.options);
    args.push_back("-i");
    args.push_back(in.path);
    AddWords(args, outOpts);
    args.push_back(out);
    return args;
}

struct Sample {
    double seconds = 0;
    double cpu = 0;  // user + system seconds of the child and its threads
    long peakKb = 0;
};

// Runs `args` as a child, its output into `log`; its wall time, processor
// time and peak resident memory.
Sample RunChild(const Args& args, const std::string& log) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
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
        std::fprintf(stderr, "run failed: %s (its output: %s)\n", args[0].c_str(), log.c_str());
        std::exit(1);
    }
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string ReadCommand(const std::string& cmd) {
    std::string text;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        pclose(f);
    }
    return text;
}

// What ffprobe finds in an output: its duration and picture size.
struct Probe {
    double seconds = -1;
    int width = 0;
    int height = 0;
};

// `path` is a file, or a folder a program wrote its one output into.
Probe ProbeOutput(std::string path) {
    std::error_code ec;
    if (fs::is_directory(path, ec))
        for (const auto& e : fs::directory_iterator(path, ec))
            if (e.is_regular_file()) path = e.path().string();
    std::string text = ReadCommand(
        "ffprobe -v error -select_streams v:0 -show_entries format=duration:stream=width,height "
        "-of default=nw=1 " +
        Quote(path));
    Probe p;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const char* line = text.c_str() + at;
        std::sscanf(line, "duration=%lf", &p.seconds);
        std::sscanf(line, "width=%d", &p.width);
        std::sscanf(line, "height=%d", &p.height);
    }
    return p;
}

// A side of a comparison: the command and where it writes.
struct Side {
    Args args;
    std::string output;  // a file, or a folder the program writes one file into
};

// The medians of one comparison, ours against the reference.
struct Row {
    std::string name;
    double wall, cpu, memory;          // ratios ours / reference
    double ours, reference;            // wall seconds
    double oursCores, referenceCores;  // processor seconds per wall second
};

Row Race(const std::string& name, const Side& ours, const Side& ref, const char* refName,
         int runs) {
    std::vector<double> ow, rw, oc, rc, om, rm;
    for (int i = 0; i < runs; ++i) {
        fs::remove_all(ours.output);
        fs::remove_all(ref.output);
        // Alternate which side goes first, so drift on a shared machine evens out.
        Sample a, b;
        if (i % 2 == 0) {
            a = RunChild(ours.args, ours.output + ".log");
            b = RunChild(ref.args, ref.output + ".log");
        } else {
            b = RunChild(ref.args, ref.output + ".log");
            a = RunChild(ours.args, ours.output + ".log");
        }
        ow.push_back(a.seconds);
        rw.push_back(b.seconds);
        oc.push_back(a.cpu);
        rc.push_back(b.cpu);
        om.push_back(double(a.peakKb));
        rm.push_back(double(b.peakKb));
        std::printf(
            "  %s run %d: ours %.2f s (cpu %.2f s) %.0f MB, %s %.2f s (cpu %.2f s) %.0f MB\n",
            name.c_str(), i + 1, a.seconds, a.cpu, a.peakKb / 1024.0, refName, b.seconds, b.cpu,
            b.peakKb / 1024.0);
        std::fflush(stdout);
    }
    // Ratios within each pair, then their median: this machine's speed
    // drifts by up to a fifth between minutes, and a pair's two runs share
    // the same minute.
    // The cores each side kept busy are its own runs' processor time over wall time.
    auto pairRatio = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> q;
        for (size_t i = 0; i < a.size(); ++i) q.push_back(b[i] > 0 ? a[i] / b[i] : 0);
        return Median(q);
    };
    Row r{name,       pairRatio(ow, rw), pairRatio(oc, rc), pairRatio(om, rm),
          Median(ow), Median(rw),        pairRatio(oc, ow), pairRatio(rc, rw)};
    std::printf("%s: wall ratio %.3f, cpu ratio %.3f, peak memory ratio %.2f (%.0f MB / %.0f MB)\n",
                name.c_str(), r.wall, r.cpu, r.memory, Median(om) / 1024, Median(rm) / 1024);
    // A benchmark of a broken output is worthless: both must show the same thing.
    Probe p = ProbeOutput(ours.output), q = ProbeOutput(ref.output);
    if (p.seconds < 0 || q.seconds < 0 || std::abs(p.seconds - q.seconds) > 0.2 ||
        p.width != q.width || p.height != q.height)
        std::printf("WARNING: %s: the outputs differ: ours %.2f s %dx%d, %s %.2f s %dx%d\n",
                    name.c_str(), p.seconds, p.width, p.height, refName, q.seconds, q.width,
                    q.height);
    std::fflush(stdout);
    return r;
}

// The value of `"key": "..."` in a JSON line qvconvert printed.
std::string JsonField(const std::string& json, const std::string& key) {
    std::string lead = "\"" + key + "\": \"";
    size_t at = json.find(lead);
    std::string value;
    if (at == std::string::npos) return value;
    for (size_t i = at + lead.size(); i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\' && i + 1 < json.size()) ++i;
        value += json[i];
    }
    return value;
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

// The load average over the last minute: the speeds below are only as good
// as the machine was idle.
double LoadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

std::string QuoteAll(const Args& args) {
    std::string cmd;
    for (const auto& a : args) cmd += Quote(a) + " ";
    return cmd;
}

// One of today's encoders at 720p30 with its profile's option text, as
// qvconvert writes it, ours against the tool.
struct CodecRow {
    std::string codec;
    std::string options;
    double seconds;  // the clip's length
    Row row;
};

std::vector<CodecRow> TodaysEncoders(const char* self, const std::string& out, int runs) {
    const double seconds = 10;
    std::string clip = MakeClip(
        "clip720p30fps10s.mp4",
        "-f lavfi -i testsrc2=d=10:s=1280x720:r=30 -f lavfi -i sine=f=440:d=10:sample_rate=48000 "
        "-ac 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -b:v 4000k -c:a aac -b:a 128k");
    struct Codec {
        const char* name;
        const char* profile;
        const char* ext;
    };
    const Codec codecs[] = {{"HEVC (x265)", "MP4 - HEVC Video (H.265)", ".mp4"},
                            {"HEVC 10-bit HDR (x265)", "HD MP4 - HDR (HEVC 10-bit)", ".mp4"},
                            {"AV1 (SVT-AV1)", "WebM - AV1 Video", ".webm"},
                            {"VP9 (libvpx-vp9)", "WebM - VP9 Video", ".webm"},
                            {"VP8 (libvpx)", "YouTube - WebM (VP8)", ".webm"}};
    std::vector<CodecRow> rows;
    for (const Codec& c : codecs) {
        std::string json =
            ReadCommand(QuoteAll({QV_QVCONVERT, "-p", c.profile, "--size", "1280x720", "--fps",
                                  "30", "--print-options", clip}));
        std::string options = JsonField(json, "output_options");
        if (options.empty()) {
            std::fprintf(stderr, "qvconvert printed no options for %s: %s\n", c.profile,
                         json.c_str());
            std::exit(1);
        }
        std::printf("%s (%s):%s\n", c.name, c.profile, options.c_str());
        Input in{JsonField(json, "input_options"), clip};
        std::string ours = out + "/codec_ours" + c.ext, tool = out + "/codec_tool" + c.ext;
        rows.push_back({c.name, options, seconds,
                        Race(c.name, {OurArgs(self, ours, options, {in}), ours},
                             {ToolArgs(in, options, tool), tool}, "tool", runs)});
    }
    return rows;
}

void PrintCodecTable(const std::vector<CodecRow>& rows, int runs, double loadBefore) {
    std::printf("\nToday's encoders, 1280x720 at 30 fps, %d run(s) of each side, medians;\n", runs);
    std::printf("load average %.1f before and %.1f after on %d cores: the speeds are the share\n",
                loadBefore, LoadAverage(), media::UsableProcessors());
    std::printf("of a shared machine these runs got, the wall ratio compares like with like\n");
    std::printf(
        "| encoder | ours, x real time | tool, x real time | wall ratio | ours s | tool s |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const CodecRow& c : rows)
        std::printf("| %s | %.2f | %.2f | %.3f | %.2f | %.2f |\n", c.codec.c_str(),
                    c.seconds / c.row.ours, c.seconds / c.row.reference, c.row.wall, c.row.ours,
                    c.row.reference);
}

// SSIM of `file`'s pictures against `source`'s scaled to `width` x
// `height`, as the tool's ssim filter gives it; -1 when it cannot tell.
double Ssim(const std::string& file, const std::string& source, int width, int height) {
    const std::string text =
        ReadCommand("ffmpeg -nostdin -hide_banner -i " + Quote(file) + " -i " + Quote(source) +
                    " -lavfi \"[1:v]scale=" + std::to_string(width) + ":" + std::to_string(height) +
                    "[r];[0:v][r]ssim\" -f null - 2>&1");
    const size_t at = text.rfind("All:");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + 4);
}

uintmax_t FileBytes(const std::string& path) {
    std::error_code ec;
    const uintmax_t n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// A 1080p30 high-motion clip of `seconds` (its key pictures where x264
// puts them: every 250 pictures and at its scene cuts).
std::string MotionClip(int seconds) {
    const std::string d = std::to_string(seconds);
    return MakeClip("motion1080p30_" + d + "s.mp4",
                    "-f lavfi -i testsrc2=d=" + d +
                        ":s=1920x1080:r=30,scroll=h=0.011:v=0.005,"
                        "noise=alls=10:allf=t -f lavfi -i sine=f=440:d=" +
                        d +
                        ":sample_rate=48000 -ac 2 -pix_fmt yuv420p -c:v libx264 -preset veryfast "
                        "-b:v 8000k -c:a aac -b:a 128k");
}

// One case of the segment table: the two races and how the spans' file
// compares with the single encode's.
struct SegmentResult {
    std::string name;
    Row spans, whole;
    double size, ssim;
};

void PrintSegmentRows(const std::vector<SegmentResult>& results, const std::vector<Row>& batches,
                      int usable, int runs, double loadBefore, bool spansPossible) {
    std::printf(
        "\nSegments on %d usable cores, 1080p30 high motion -> 720p30, %d run(s)"
        " of each side;\n",
        usable, runs);
    std::printf("load average %.1f before and %.1f after%s\n", loadBefore, LoadAverage(),
                spansPossible ? "" : "; too few cores for spans: both columns are one encode");
    std::printf(
        "wall: ours / the tool's, median of alternating pairs; cores: processor"
        " seconds per wall second\n");
    std::printf("(share of the %d cores); size and SSIM: segments against our single encode\n",
                usable);
    std::printf(
        "| case | wall, segments | wall, one piece | cores, segments | cores, one piece | cores, "
        "tool | memory, segments | memory, one piece | size ratio | SSIM difference |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const SegmentResult& r : results)
        std::printf(
            "| %s | %.3f | %.3f | %.1f (%.0f %%) | %.1f (%.0f %%) | %.1f | %.2f | %.2f | "
            "%.3f | %+.4f |\n",
            r.name.c_str(), r.spans.wall, r.whole.wall, r.spans.oursCores,
            100 * r.spans.oursCores / usable, r.whole.oursCores, 100 * r.whole.oursCores / usable,
            r.spans.referenceCores, r.spans.memory, r.whole.memory, r.size, r.ssim);
    for (const Row& b : batches)
        std::printf("| %s | %.3f | | %.1f (%.0f %%) | | %.1f | %.2f | | | |\n", b.name.c_str(),
                    b.wall, b.oursCores, 100 * b.oursCores / usable, b.referenceCores, b.memory);
    std::fflush(stdout);
}

// 1080p30 high-motion clips to today's encoders at 720p, with and without
// segments, each against the tool: 20 s for VP9, a minute for x264 and
// x265 (spans of 20 s and 30 s at least), two for SVT-AV1 (60 s); then a
// batch of six 20 s files against the tool and HandBrakeCLI one after
// another. With `only`, the cases whose name holds it. On fewer than 4
// usable CPUs no output is cut into spans: one race per case, each on the
// 20 s clip.
void SegmentTable(const char* self, const std::string& out, int runs, const std::string& only) {
    const int usable = media::UsableProcessors();
    const double loadBefore = LoadAverage();
    const bool spansPossible = usable >= 4;
    const std::string clip = MotionClip(20);
    struct Case {
        const char* name;
        const char* profile;
        const char* ext;
        int seconds;
    };
    const Case cases[] = {{"VP9 720p", "WebM - VP9 Video", ".webm", 20},
                          {"HEVC 720p", "MP4 - HEVC Video (H.265)", ".mp4", 60},
                          {"AV1 720p", "WebM - AV1 Video", ".webm", 120},
                          {"H.264 720p", "HD MP4 - 720p (H.264)", ".mp4", 60}};
    std::vector<SegmentResult> results;
    for (const Case& c : cases) {
        if (std::string(c.name).find(only) == std::string::npos) continue;
        const int seconds = spansPossible ? c.seconds : 20;
        const std::string source = MotionClip(seconds);
        const std::string json =
            ReadCommand(QuoteAll({QV_QVCONVERT, "-p", c.profile, "--size", "1280x720", "--fps",
                                  "30", "--print-options", source}));
        const std::string options = JsonField(json, "output_options");
        if (options.empty()) {
            std::fprintf(stderr, "qvconvert printed no options for %s\n", c.profile);
            std::exit(1);
        }
        std::printf("%s, %d s (%s):%s\n", c.name, seconds, c.profile, options.c_str());
        const Input in{JsonField(json, "input_options"), source};
        const std::string spans = out + "/seg_spans" + c.ext, whole = out + "/seg_whole" + c.ext,
                          tool = out + "/seg_tool" + c.ext;
        SegmentResult r;
        r.name = std::string(c.name) + ", " + std::to_string(seconds) + " s";
        r.whole =
            Race(r.name + " in one piece", {OurArgs(self, whole, options, {in}, false), whole},
                 {ToolArgs(in, options, tool), tool}, "tool", runs);
        if (spansPossible) {
            r.spans =
                Race(r.name + " with segments", {OurArgs(self, spans, options, {in}, true), spans},
                     {ToolArgs(in, options, tool), tool}, "tool", runs);
            r.size = FileBytes(whole) ? double(FileBytes(spans)) / double(FileBytes(whole)) : 0;
            r.ssim = Ssim(spans, source, 1280, 720) - Ssim(whole, source, 1280, 720);
        } else {
            r.spans = r.whole;
            r.size = 1;
            r.ssim = 0;
        }
        results.push_back(r);
    }
    if (std::string("batch").find(only) == std::string::npos && !only.empty()) {
        PrintSegmentRows(results, {}, usable, runs, loadBefore, spansPossible);
        return;
    }

    // Six files: qvconvert with its default 5 at once, the tool and
    // HandBrakeCLI (one job at a time on Linux) one file after another.
    const std::string batchIn = out + "/batch_in", batchOut = out + "/batch_ours";
    fs::create_directories(batchIn);
    Args qv = {QV_QVCONVERT, "-p",    "HD MP4 - 720p (H.264)", "--size", "1280x720", "--fps", "30",
               "--out",      batchOut};
    std::string toolScript = "set -e; ", hbScript = "set -e; ";
    const std::string json =
        ReadCommand(QuoteAll({QV_QVCONVERT, "-p", "HD MP4 - 720p (H.264)", "--size", "1280x720",
                              "--fps", "30", "--print-options", clip}));
    const std::string options = JsonField(json, "output_options");
    auto rate = [&](const std::string& name) {
        const size_t at = options.find(" " + name + " ");
        return at == std::string::npos
                   ? std::string("2500")
                   : std::to_string(std::atoi(options.c_str() + at + name.size() + 2));
    };
    for (int i = 0; i < 6; ++i) {
        const std::string file = batchIn + "/film" + std::to_string(i) + ".mp4";
        if (!fs::exists(file)) fs::copy_file(clip, file);
        qv.push_back(file);
        toolScript += QuoteAll(ToolArgs({JsonField(json, "input_options"), file}, options,
                                        out + "/batch_tool/" + std::to_string(i) + ".mp4")) +
                      "; ";
        hbScript += "HandBrakeCLI -i " + Quote(file) + " -o " +
                    Quote(out + "/batch_hb/" + std::to_string(i) + ".mp4") +
                    " -e x264 --encoder-preset medium -b " + rate("-b:v") + " -E av_aac -B " +
                    rate("-b:a") +
                    " -w 1280 -l 720 --cfr -r 30 --no-deinterlace --no-comb-detect "
                    "--no-decomb --no-detelecine --no-markers >/dev/null 2>&1; ";
    }
    const std::string toolDir = out + "/batch_tool", hbDir = out + "/batch_hb";
    auto fresh = [](const std::string& dir) {
        return "rm -rf " + Quote(dir) + "; mkdir -p " + Quote(dir) + "; ";
    };
    const Row vsTool = Race("batch of 6, qvconvert against the tool one by one", {qv, batchOut},
                            {{"sh", "-c", fresh(toolDir) + toolScript}, toolDir}, "tool", runs);
    const Row vsHb = Race("batch of 6, qvconvert against HandBrakeCLI one by one", {qv, batchOut},
                          {{"sh", "-c", fresh(hbDir) + hbScript}, hbDir}, "HandBrakeCLI", runs);

    PrintSegmentRows(results, {vsTool, vsHb}, usable, runs, loadBefore, spansPossible);
}

// Keeps this process (and what it starts) to its first two usable CPUs.
void PinToTwoCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int i = 0, n = 0; i < CPU_SETSIZE && n < 2; ++i)
        if (CPU_ISSET(i, &set)) {
            CPU_SET(i, &two);
            ++n;
        }
    sched_setaffinity(0, sizeof two, &two);
}

}  // namespace

// The cap loop over clips of very different difficulty; a table of the
// encodes each needed and the size reached, beside the wall time of the
// ffmpeg tool's own two passes from the loop's first option text.
void CapTable() {
    struct Case {
        const char* name;
        const char* source;
        int width, height;
        double seconds;
        const char* options;
        int64_t cap;
    };
    const char* sound = " -f lavfi -i sine=f=330:sample_rate=48000";
    const Case cases[] = {
        {"still 640x360 10 s -> 1 MB",
         "-f lavfi -i testsrc2=s=640x360:r=25,noise=alls=30,trim=end_frame=1,loop=-1:1", 640, 360,
         10, " -b:a 96k -ac 2 -c:a aac -c:v libx264", 1000000},
        {"high motion 640x360 10 s -> 1 MB",
         "-f lavfi -i testsrc2=s=640x360:r=25,noise=alls=40:allf=t+u", 640, 360, 10,
         " -b:a 96k -ac 2 -c:a aac -c:v libx264", 1000000},
        {"1080p 10 s -> 5 MB", "-f lavfi -i testsrc2=s=1920x1080:r=25", 1920, 1080, 10,
         " -b:a 128k -ac 2 -c:a aac -c:v libx264", 5000000},
        {"720p 30 s -> 10 MB (E-mail)", "-f lavfi -i testsrc2=s=1280x720:r=25", 1280, 720, 30,
         " -b:a 96k -ac 2 -c:a aac -c:v libx264 -s 640x360", 10000000},
        {"high motion 720p 20 s vp8 webm -> 4 MB",
         "-f lavfi -i testsrc2=s=1280x720:r=25,noise=alls=30:allf=t+u", 1280, 720, 20,
         " -b:a 96k -ac 2 -c:a libvorbis -c:v libvpx -cpu-used 4 -f webm", 4000000},
    };
    const std::string out = std::string(QV_BENCH_DIR) + "/cap";
    fs::create_directories(out);
    std::printf("\n| size cap case | encodes | size | share of cap | ours s | tool 2-pass s |\n");
    std::printf("|---|---|---|---|---|---|\n");
    int index = 0;
    for (const Case& c : cases) {
        const std::string secs = std::to_string(c.seconds);
        const std::string clip = MakeClip(
            "cap" + std::to_string(index++) + ".mp4",
            std::string(c.source) + sound + " -t " + secs +
                " -pix_fmt yuv420p -c:v libx264 -preset ultrafast -qp 0 -c:a aac -b:a 256k");
        const std::string ext =
            std::string(c.options).find("webm") != std::string::npos ? ".webm" : ".mp4";
        const std::string target = out + "/capped" + ext;
        fs::remove(target);
        TCapRequest request;
        request.CapBytes = c.cap;
        request.DurationUs = static_cast<int64_t>(c.seconds * 1e6);
        request.AudioBitrate = ReadCapFacts(c.options).AudioBitrate;
        request.Container = ext.substr(1);
        request.Width = c.width;
        request.Height = c.height;
        request.FrameRate = 25;
        TSizeCapLoop loop(request, c.options, target);
        // The tool's two passes from the loop's first option text, for scale.
        std::string pass1 = loop.Step().OptionText;
        const auto started = Clock::now();
        media::TInputOptions input;
        input.FileName = clip;
        std::atomic<bool> stop{false};
        RunSizeCapLoop(loop, {input}, media::TOutputOptions{}, {}, stop);
        const double ours = std::chrono::duration<double>(Clock::now() - started).count();
        if (!loop.Succeeded()) {
            std::printf("| %s | %d | failed: %s | | %.1f | |\n", c.name, loop.Encodes(),
                        loop.Error().c_str(), ours);
            continue;
        }
        double tool = 0;
        if (pass1.find("-pass 1") != std::string::npos) {
            const std::string log = out + "/toolpass";
            std::string pass2 = pass1;
            pass1 = pass1.substr(0, pass1.find(" -passlogfile"));
            pass2 = pass1.substr(0, pass1.find(" -pass 1"));
            const std::string common = "ffmpeg -nostdin -v error -y -i " + Quote(clip) + " ";
            const auto t0 = Clock::now();
            const std::string one =
                common + pass1 + " -passlogfile " + Quote(log) + " -an -f null /dev/null";
            const std::string two = common + pass2 + " -pass 2 -passlogfile " + Quote(log) + " " +
                                    Quote(out + "/tool" + ext);
            if (std::system(one.c_str()) == 0 && std::system(two.c_str()) == 0)
                tool = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        std::printf("| %s | %d | %s | %.1f %% | %.1f | %.1f |\n", c.name, loop.Encodes(),
                    CapSizeText(loop.FinalBytes()).c_str(), 100.0 * loop.FinalBytes() / c.cap, ours,
                    tool);
        std::fflush(stdout);
    }
}

int main(int argc, char** argv) {
    if (argc >= 6 && argc % 2 == 0 &&
        (std::string(argv[1]) == "--ours" || std::string(argv[1]) == "--ours-whole")) {
        std::vector<Input> inputs;
        for (int i = 4; i + 1 < argc; i += 2) inputs.push_back({argv[i], argv[i + 1]});
        return RunOurs(argv[2], argv[3], inputs, std::string(argv[1]) == "--ours");
    }
    // "--pinned ...": the same cases on the first two usable CPUs.
    if (argc > 1 && std::string(argv[1]) == "--pinned") {
        PinToTwoCpus();
        char* self = argv[0];
        --argc;
        ++argv;
        argv[0] = self;
    }
    std::string arg = argc > 1 ? argv[1] : "";
    if (arg == "--segments") {
        const std::string out = std::string(QV_BENCH_DIR) + "/out";
        fs::create_directories(out);
        SegmentTable(argv[0], out, argc > 2 ? std::max(1, std::atoi(argv[2])) : 3,
                     argc > 3 ? argv[3] : "");
        return 0;
    }
    if (arg == "--cap") {
        CapTable();
        return 0;
    }
    const std::string out = std::string(QV_BENCH_DIR) + "/out";
    fs::create_directories(out);
    const double loadBefore = LoadAverage();
    if (arg == "--codecs") {
        const int codecRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
        PrintCodecTable(TodaysEncoders(argv[0], out, codecRuns), codecRuns, loadBefore);
        return 0;
    }
    int runs = arg == "--quick" ? 1 : arg.empty() ? 3 : std::max(1, std::atoi(arg.c_str()));
    const std::string only = argc > 2 ? argv[2] : "";
    auto wanted = [&](const std::string& name) { return name.find(only) != std::string::npos; };
    std::string clip = MakeClip(
        "clip720p30s.mp4",
        "-f lavfi -i testsrc2=d=30:s=1280x720:r=25 -f lavfi -i sine=f=440:d=30:sample_rate=48000 "
        "-ac 2 -pix_fmt yuv420p -c:v libx264 -b:v 3000k -c:a aac -b:a 128k");
    std::string big = MakeClip("clip1080p20s.mp4",
                               "-f lavfi -i testsrc2=d=20:s=1920x1080:r=25 -f lavfi -i sine=d=20 "
                               "-ac 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
    std::string part = MakeClip(
        "clip720p10s.mp4",
        "-f lavfi -i testsrc2=d=10:s=1280x720:r=25 -f lavfi -i sine=f=660:d=10:sample_rate=48000 "
        "-ac 2 -pix_fmt yuv420p -c:v libx264 -b:v 3000k -c:a aac -b:a 128k");
    unsigned cores = unsigned(media::UsableProcessors());
    std::string threads = cores > 1 ? " -threads " + std::to_string(cores) : "";
    const std::string mp4 =
        " -b:v 1000k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a aac -astrict experimental -c:v libx264"
        " -aspect 1.33333333333333";
    const std::string letterbox = " -vf \"pad=1280:960:0:120:black,scale=640:480\"";

    std::vector<Row> rows;
    // Ours reads `inputs`; the tool reads `toolInput`, by default the same one.
    auto vsTool = [&](const std::string& name, const std::vector<Input>& inputs,
                      const std::string& ext, const std::string& opts, Input toolInput = {}) {
        if (!wanted(name)) return;
        if (toolInput.path.empty()) toolInput = inputs[0];
        std::string ours = out + "/ours" + ext, tool = out + "/tool" + ext;
        rows.push_back(Race(name, {OurArgs(argv[0], ours, opts, inputs), ours},
                            {ToolArgs(toolInput, opts, tool), tool}, "tool", runs));
    };
    const std::string mp4Case = mp4 + " -t 30" + letterbox + threads;
    vsTool("mp4 640x480 x264 1000k aac 128k", {{" -ss 0", clip}}, ".mp4", mp4Case);
    // Encoder-bound: a moving, grainy picture (hard for x264) in a stream
    // that is cheap to decode (no CABAC, no deblocking).
    const std::string busyCase = "encoder-bound: high motion 720p -> mp4 640x480";
    if (wanted(busyCase)) {
        std::string busy = MakeClip(
            "busy720p30s.mp4",
            "-f lavfi -i testsrc2=d=30:s=1280x720:r=25,scroll=h=0.013:v=0.007,noise=alls=12:allf=t "
            "-f lavfi -i sine=f=550:d=30:sample_rate=48000 -ac 2 -pix_fmt yuv420p -c:v libx264 "
            "-tune fastdecode -b:v 4000k -c:a aac -b:a 128k");
        vsTool(busyCase, {{" -ss 0", busy}}, ".mp4", mp4Case);
    }
    vsTool(
        "1080p -> 720p x264 2500k", {{" -ss 0", big}}, ".mp4",
        " -b:v 2500k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a aac -c:v libx264 -s 1280x720" + threads);
    vsTool("-target pal-dvd", {{" -ss 0", clip}}, ".mpg",
           " -b:v 5000k -b:a 192k -target pal-dvd -ac 2 -ar 48000 -c:a ac3 -aspect 16:9 -t 30"
           " -vf \"scale=720:576\"");
    vsTool("mp3 of a film's sound", {{" -ss 0", clip}}, ".mp3",
           " -vn -c:a libmp3lame -b:a 192k -ar 44100 -ac 2");
    // The tool joins with the concat demuxer: like our joined task it reads
    // the parts one after another through one decoder, and keeps the same
    // option text (the concat filter would need -filter_complex in place of
    // -vf). The parts are alike, so its output is the equivalent one.
    std::string list = out + "/join.txt";
    if (FILE* f = std::fopen(list.c_str(), "w")) {
        for (int i = 0; i < 3; ++i) std::fprintf(f, "file %s\n", Quote(part).c_str());
        std::fclose(f);
    }
    vsTool("3 x 10 s 720p joined, mp4 640x480", {{"", part}, {"", part}, {"", part}}, ".mp4",
           mp4 + letterbox + threads, {" -f concat -safe 0", list});

    // Today's sources: a phone's HLG clip for a 720p target, tone-mapped to
    // SDR, and a camcorder's 1080i for a 1080p target, deinterlaced; the
    // option text as the builder writes it for "HD MP4 - 720p" and
    // "HD MP4 - 1080p".
    const std::string hd =
        " -b:v 4000k -b:a 128k -ac 2 -ar 48000 -r 25 -c:a aac -astrict experimental -c:v libx264";
    const std::string hlgCase = "HLG 1080p -> 720p SDR x264 4000k";
    const std::string interlacedCase = "1080i -> 1080p deinterlaced x264 4000k";
    if (wanted(hlgCase)) {
        std::string hlg = MakeClip(
            "hlg1080p10s.mp4",
            "-f lavfi -i testsrc2=d=10:s=960x540:r=25,scale=1920:1080 -f lavfi -i sine=d=10 "
            "-vf zscale=tin=bt709:pin=bt709:min=bt709:t=arib-std-b67:p=bt2020:m=bt2020nc:npl=203,"
            "format=yuv420p10le -c:v libx265 -preset ultrafast -x265-params log-level=error "
            "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc -ac 2 -c:a aac");
        vsTool(hlgCase, {{" -ss 0", hlg}}, ".mp4",
               hd + " -aspect 1.77777777777778 -t 10 -vf \"scale=1280:720," +
                   media::SdrFilterText({"arib-std-b67", "bt2020", "bt2020nc"}) + "\"" + threads);
    }
    if (wanted(interlacedCase)) {
        std::string interlaced = MakeClip(
            "mpeg2_1080i25_10s.ts",
            "-f lavfi -i testsrc2=d=10:s=960x540:r=50,scale=1920:1080 -f lavfi -i sine=d=10 "
            "-vf tinterlace=mode=interleave_top,setfield=tff -pix_fmt yuv420p -c:v mpeg2video "
            "-b:v 20M -flags +ildct+ilme -top 1 -ac 2 -c:a mp2");
        vsTool(interlacedCase, {{" -ss 0", interlaced}}, ".mp4",
               hd +
                   " -aspect 1.77777777777778 -t 10"
                   " -vf \"bwdif=mode=send_frame:parity=tff:deint=all,scale=1920:1080\"" +
                   threads);
    }

    // HandBrake cannot take the option text. Closest it allows: the same
    // bit rates, size, rate and x264 preset, no filters; it scales to 640x360
    // and pads (our chain pads, then scales: the same picture), with its own
    // scaler flags and sound resampler, which its command line does not set.
    if (wanted("mp4 640x480, against HandBrakeCLI")) {
        std::string hb = out + "/handbrake.mp4", ours = out + "/ours.mp4";
        Args handbrake = {"HandBrakeCLI", "-i", clip, "-o", hb};
        AddWords(handbrake,
                 "-e x264 --encoder-preset medium --encoder-profile auto -b 1000 -E av_aac -B 128"
                 " -R 44.1 --mixdown stereo -w 640 -l 360 --pad top=60:bottom=60:color=black"
                 " --non-anamorphic --crop 0:0:0:0 --cfr -r 25 --no-deinterlace --no-comb-detect"
                 " --no-decomb --no-detelecine --no-markers");
        rows.push_back(Race("mp4 640x480, against HandBrakeCLI",
                            {OurArgs(argv[0], ours, mp4Case, {{" -ss 0", clip}}), ours},
                            {handbrake, hb}, "HandBrakeCLI", runs));
    }

    // qvconvert as a user runs it, beside the tool given the option text
    // qvconvert builds for the same settings.
    if (wanted("qvconvert, mp4 640x480")) {
        Args qv = {QV_QVCONVERT, "-p", "MP4 - MPEG-4 Video (H.264)"};
        AddWords(qv, "--size 640x480 --vbitrate 1000 --abitrate 128 --fps 25");
        std::string cmd;
        for (const auto& a : qv) cmd += Quote(a) + " ";
        std::string json = ReadCommand(cmd + "--print-options " + Quote(clip));
        if (JsonField(json, "output_options").empty()) {
            std::fprintf(stderr, "qvconvert printed no options: %s\n", json.c_str());
            return 1;
        }
        std::printf("qvconvert's option text:%s\n", JsonField(json, "output_options").c_str());
        std::string qvOut = out + "/qvconvert", tool = out + "/tool.mp4";
        qv.insert(qv.end(), {"--out", qvOut, clip});
        rows.push_back(Race("qvconvert, mp4 640x480", {qv, qvOut},
                            {ToolArgs({JsonField(json, "input_options"), clip},
                                      JsonField(json, "output_options"), tool),
                             tool},
                            "tool", runs));
    }

    std::printf(
        "\n%d run(s) of each case and side; ratios are ours / reference, the median\n"
        "of the pairs' ratios\n",
        runs);
    std::printf("(tool s: the reference's wall seconds, ffmpeg or HandBrakeCLI)\n");
    std::printf(
        "| case | wall ratio | cpu ratio | peak memory ratio | ours s | tool s | ours cores | "
        "tool cores |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %s | %.3f | %.3f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", r.name.c_str(),
                    r.wall, r.cpu, r.memory, r.ours, r.reference, r.oursCores, r.referenceCores);
    if (only.empty()) {
        std::printf("stop with waiting on a running 1080p task: %.3f s\n", StopLatency(big));
        CapTable();
        PrintCodecTable(TodaysEncoders(argv[0], out, runs), runs, loadBefore);
    }
    return 0;
}
