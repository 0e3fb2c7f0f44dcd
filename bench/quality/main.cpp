// The quality levels of x264, x265 and SVT-AV1 as the profiles write them:
// each level's file size and SSIM against the source (the ffmpeg tool's ssim
// filter), beside HandBrakeCLI given the same quality value (-q) and the
// same encoder preset on the same clip. A table, and per row the size ratio
// (ours / HandBrake) and the SSIM difference; where the sizes differ, the
// comparison at equal size is read along each side's three points.
//
//   bench_quality [seconds]   (default 6 s of a 1280x720 clip)
#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "conversion/codecoptions.h"
#include "conversion/optionbuilder.h"
#include "media/ffencoder.h"
#include "sources/fileimport.h"
#include "sources/itemrules.h"

namespace fs = std::filesystem;

namespace {

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Gathers what the command writes to standard output until it closes. The exit status is dropped
// and a failed popen gives an empty string, so callers must judge success by the text or by the
// file the command should have made.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
        pclose(p);
    }
    return text;
}

// Moving detail, gradients and film grain: a picture each encoder must work
// for, kept lossless as the reference.
std::string Source(int seconds) {
    fs::create_directories(QV_BENCH_DIR);
    // The length is part of the name, so a 6 s and a 10 s clip are kept side by side and each is
    // made only once.
    const std::string path =
        std::string(QV_BENCH_DIR) + "/source_" + std::to_string(seconds) + ".mkv";
    if (fs::exists(path)) return path;
    // Encoded under a temporary name and renamed when done, so an interrupted run never leaves a
    // half-written clip that the exists() test would accept. The name still ends in .mkv because
    // ffmpeg picks the container from it.
    const std::string part = path + ".part.mkv";
    // The mandelbrot source has no end of its own, so the output's -t is what stops the encode.
    const std::string cmd =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=" +
        std::to_string(seconds) +
        " -f lavfi -i mandelbrot=size=1280x720:rate=25 -filter_complex "
        "\"[0:v][1:v]blend=all_mode=average,noise=alls=6:allf=t,format=yuv420p\" -t " +
        std::to_string(seconds) + " -c:v libx264 -qp 0 -preset ultrafast " + Quote(part);
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "could not make the source\n");
        std::exit(1);
    }
    fs::rename(part, path);
    return path;
}

double Ssim(const std::string& path, const std::string& reference) {
    // ffmpeg logs the filter's summary to standard error, hence the 2>&1.
    const std::string log = Output("ffmpeg -nostdin -hide_banner -i " + Quote(path) + " -i " +
                                   Quote(reference) + " -lavfi \"[0:v][1:v]ssim\" -f null - 2>&1");
    // The overall figure follows the last "All:" in the log. Skipping those 4 characters lets atof
    // read "All:0.987654 (19.08)" as 0.987654, stopping at the space. Without a summary the result
    // is 0.
    const size_t at = log.rfind("All:");
    return at == std::string::npos ? 0 : std::atof(log.c_str() + at + 4);
}

// Runs a single task and blocks until the encoder reports that the whole run is over; false if the
// task could not be set up or did not finish cleanly.
bool RunOurs(const media::TInputOptions& in, const media::TOutputOptions& out) {
    media::TFFEncoder encoder;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false, ok = false;
    // Reports come in two kinds: an index of 0 or more carries a task's result, a negative one
    // ends the run. Only the second wakes the waiter, and ok stays false if no task result came
    // before it.
    encoder.OnTerminate = [&](const media::TTerminateInfo& t) {
        std::lock_guard lock(m);
        if (t.TaskIndex >= 0) {
            ok = t.Finished && !t.Failed;
            if (!ok) std::fprintf(stderr, "ours: %s\n", t.ErrorText.c_str());
        } else {
            ended = true;
            cv.notify_all();
        }
    };
    const int task = encoder.AddTask(in.FileName, in);
    if (task < 0 || encoder.SetOutput(task, out.FileName, out) < 0) {
        std::fprintf(stderr, "ours: %s\n", encoder.LastErrorMsg().c_str());
        return false;
    }
    encoder.Start(1);
    // Locked only after Start, so a report arriving during Start can take the mutex. The predicate
    // covers a run that ended before the wait began.
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return ended; });
    return ok;
}

struct Point {
    double bytes = 0, ssim = 0;
};

// SSIM at `bytes` along a side's points (sorted by size), by straight lines;
// nothing outside the points.
bool SsimAt(std::vector<Point> points, double bytes, double& ssim) {
    // Sorts its own copy: the caller's points must stay in level order, because main pairs them
    // with rows by index.
    std::sort(points.begin(), points.end(), [](auto& a, auto& b) { return a.bytes < b.bytes; });
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Point &a = points[i], &b = points[i + 1];
        // Both ends count as inside. Demanding b.bytes > a.bytes skips pairs of equal size, which
        // would divide by zero below.
        if (bytes >= a.bytes && bytes <= b.bytes && b.bytes > a.bytes) {
            // With points (1000, 0.96) and (2000, 0.98), 1500 bytes gives 0.96 + 0.02 * 500 / 1000
            // = 0.97.
            ssim = a.ssim + (b.ssim - a.ssim) * (bytes - a.bytes) / (b.bytes - a.bytes);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1 second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    setenv("SVT_LOG", "1", 0);  // SVT-AV1's banner would break up the table
    if (std::system("HandBrakeCLI --version >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "HandBrakeCLI is needed beside us\n");
        return 1;
    }
    const std::string source = Source(seconds);
    const std::string dir = std::string(QV_BENCH_DIR) + "/out";
    // Emptied so that no file from an earlier run can pass for this run's output. The cached
    // sources lie one folder up and survive.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const TCatalogue catalogue =
        LoadCatalogue(std::string(QV_SOURCE_DIR) + "/assets/format.dat").formats;
    const struct {
        const char* profile;
        const char* hbEncoder;
        const char* hbPreset;  // as our "Balanced"
        const char* name;
    } encoders[] = {
        {"MKV - Matroska Video", "x264", "medium", "x264"},
        {"MKV - HEVC Video (H.265)", "x265", "faster", "x265"},
        {"MKV - AV1 Video", "svt_av1", "8", "SVT-AV1"},
    };
    std::printf("%d s of 1280x720 at 25 fps; SSIM against the lossless source\n\n", seconds);
    std::printf("%-8s %-8s %5s | %10s %8s | %10s %8s | %7s %8s | %s\n", "encoder", "level", "q",
                "ours B", "SSIM", "HB B", "SSIM", "size", "SSIM", "ours at HB's size");
    for (const auto& e : encoders) {
        // Profiles are found by exact name; if two shared one, the later would win, as the loop
        // does not stop at a match.
        int index = -1;
        for (size_t i = 0; i < catalogue.size(); ++i)
            if (catalogue[i].Name == e.profile) index = static_cast<int>(i);
        if (index < 0) {
            std::fprintf(stderr, "no profile %s\n", e.profile);
            return 1;
        }
        // Rows are held back until all three levels are encoded, since the equal-size column needs
        // the complete set of our points.
        std::vector<Point> ours, hb;
        std::vector<std::string> rows;
        for (int level = 0; level < 3; ++level) {
            media::TFFDecoder decoder;
            auto item = ImportVideoFile(decoder, source, catalogue[index], index, level + 1);
            if (!item) return 1;
            TBatchValues batch;
            batch.OutputFolder = dir;
            batch.Processors = ProcessorCount();
            batch.VbrChecked = true;
            // The same number picks our quality level, the value handed to HandBrake and the row's
            // label, so the three lists must share one order.
            batch.VbrIndex = level;
            media::TOutputOptions out = BuildOutputOptions(*item, batch);
            const media::TInputOptions in = BuildInputOptions(*item);
            if (!RunOurs(in, out)) return 1;
            // The item's encoder name as the builder left it ("h264": x264's).
            const std::string name = item->VideoEncoder == "h264" ? "libx264" : item->VideoEncoder;
            const TQualityScale* scale = QualityScaleOf(name);
            const double q = scale ? scale->levels[level] : -1;
            const std::string hbFile =
                dir + "/hb_" + e.hbEncoder + "_" + std::to_string(level) + ".mkv";
            // No sound, so the file's size is the picture's alone. No cropping and no anamorphic
            // scaling keep the frame at the source's 1280x720, which the ssim filter needs as it
            // compares frames of equal size.
            const std::string hbCommand =
                "HandBrakeCLI -i " + Quote(source) + " -o " + Quote(hbFile) + " -e " + e.hbEncoder +
                " -q " + DecimalText(q) + " --encoder-preset " + e.hbPreset +
                " -a none --crop 0:0:0:0 --non-anamorphic --vfr >/dev/null 2>&1";
            if (std::system(hbCommand.c_str()) != 0 || !fs::exists(hbFile)) {
                std::fprintf(stderr, "HandBrakeCLI failed: %s\n", hbCommand.c_str());
                return 1;
            }
            // Our file holds sound; only its picture counts.
            const std::string picture = out.FileName + ".video.mkv";
            // Copies the video stream without encoding it again, into Matroska like HandBrake's
            // file, so container overhead is of the same kind on both sides.
            Output("ffmpeg -nostdin -v error -y -i " + Quote(out.FileName) + " -map 0:v -c copy " +
                   Quote(picture));
            // file_size throws if the copy above produced nothing.
            const Point o{static_cast<double>(fs::file_size(picture)), Ssim(picture, source)};
            const Point h{static_cast<double>(fs::file_size(hbFile)), Ssim(hbFile, source)};
            ours.push_back(o);
            hb.push_back(h);
            static const char* kLevels[] = {"Highest", "Medium", "Lowest"};
            char row[256];
            // A size ratio of 0.900 means our file is a tenth smaller; a positive SSIM difference
            // means ours is closer to the source.
            std::snprintf(row, sizeof row,
                          "%-8s %-8s %5s | %10.0f %8.5f | %10.0f %8.5f | %7.3f %+8.5f", e.name,
                          kLevels[level], DecimalText(q).c_str(), o.bytes, o.ssim, h.bytes, h.ssim,
                          o.bytes / h.bytes, o.ssim - h.ssim);
            rows.push_back(row);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            double at = 0;
            // Reads our curve at the size HandBrake reached for this level. A size below our
            // smallest or above our largest file is reported as such, not extrapolated.
            const bool known = SsimAt(ours, hb[i].bytes, at);
            if (known)
                std::printf("%s | %8.5f (%+.5f)\n", rows[i].c_str(), at, at - hb[i].ssim);
            else
                std::printf("%s | outside our points\n", rows[i].c_str());
        }
    }
    return 0;
}
