// Times each frame effect and the whole renderer chain on a 1280x720 frame
// and sets each beside the ffmpeg tool's nearest filter on a frame of the
// same size and bytes per pixel, as a ratio (ours / ffmpeg; below 1 is
// faster). Times are processor time per frame: ours from the thread's clock,
// ffmpeg's from -benchmark (utime + stime) of N frames minus a run of the
// same input through the null filter, divided by N.
//
//     bench_effects [frames per ffmpeg run, default 200; 0: ours only] [only effects whose name
//     holds this]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/effects/effects.h"
#include "edit/effects/filmclip.h"
#include "edit/effects/renderer.h"

using namespace effects;

namespace {

constexpr int W = 1280, H = 720;
const std::string kWork = QV_BENCH_WORK_DIR;

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string Run(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> v;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return v;
    std::fseek(f, 0, SEEK_END);
    v.resize(std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(v.data(), 1, v.size(), f) != v.size()) v.clear();
    std::fclose(f);
    return v;
}

// Raw inputs for both sides: ten frames of testsrc2 per pixel format.
std::string RawInput(const std::string& format, int w, int h) {
    const std::string path =
        kWork + "/in_" + format + "_" + std::to_string(w) + "x" + std::to_string(h) + ".raw";
    if (ReadFile(path).empty()) {
        Run("mkdir -p '" + kWork + "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=" +
            std::to_string(w) + "x" + std::to_string(h) +
            ":r=25 -frames:v 10 -f rawvideo -pix_fmt " + format + " '" + path + "'");
    }
    return path;
}

// Processor seconds of one ffmpeg run over `frames` frames; -1 on failure.
double FfmpegSeconds(const std::string& input, const std::string& format, int w, int h,
                     const std::string& graph, int frames, bool* converted) {
    const std::string cmd =
        "ffmpeg -nostdin -hide_banner -v verbose -benchmark -filter_threads 1 -stream_loop -1 "
        "-f rawvideo -pix_fmt " +
        format + " -s " + std::to_string(w) + "x" + std::to_string(h) + " -r 25 -i '" + input +
        "' -frames:v " + std::to_string(frames) + " -filter_complex '" + graph +
        "' -threads 1 -f null -";
    const std::string out = Run(cmd);
    if (converted) *converted = out.find("auto_scale") != std::string::npos;
    const size_t at = out.find("bench: utime=");
    if (at == std::string::npos) return -1;
    double utime = 0, stime = 0, rtime = 0;
    if (std::sscanf(out.c_str() + at, "bench: utime=%lfs stime=%lfs rtime=%lfs", &utime, &stime,
                    &rtime) != 3)
        return -1;
    return utime + stime;
}

// ms per frame of a filter: the best of three runs minus the best of three
// null runs.
double FfmpegMs(const std::string& format, int w, int h, const std::string& graph, int frames,
                bool* converted) {
    if (frames < 1) return -1;  // ours only
    const std::string input = RawInput(format, w, h);
    double best = 1e9, base = 1e9;
    for (int i = 0; i < 3; ++i) {
        best = std::min(best, FfmpegSeconds(input, format, w, h, graph, frames, converted));
        base = std::min(base, FfmpegSeconds(input, format, w, h, "null", frames, nullptr));
    }
    if (best < 0 || base < 0) return -1;
    return std::max(1e-3, (best - base) * 1000.0 / frames);
}

TFastBMP FromRaw(const std::vector<uint8_t>& raw, int w, int h) {
    TFastBMP b(w, h);
    for (int y = 0; y < h && raw.size() >= static_cast<size_t>(3 * w * h); ++y)
        std::memcpy(b.Rows[y], raw.data() + 3 * w * y, 3 * w);
    return b;
}

// Median ms per frame of `op` on fresh copies of `master`.
double OursMs(const TFastBMP& master, const std::function<void(TFastBMP&)>& op, int reps = 30) {
    TFastBMP work;
    std::vector<double> t;
    for (int i = 0; i < reps; ++i) {
        work.Assign(master);
        const double a = ThreadSeconds();
        op(work);
        t.push_back((ThreadSeconds() - a) * 1000.0);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

struct Row {
    const char* effect;
    std::function<void(TFastBMP&)> op;
    const char* graph;  // the ffmpeg filter graph
    const char* format;
};

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string only = argc > 2 ? argv[2] : "";
    const TFastBMP frame = FromRaw(ReadFile(RawInput("bgr24", W, H)), W, H);
    const TFastBMP small = FromRaw(ReadFile(RawInput("bgr24", 320, 240)), 320, 240);
    TFastBMP second = FromRaw(ReadFile(RawInput("bgr24", W, H)), W, H);
    MirrorRows(second);
    TRandom random(1);

    const double copyMs =
        OursMs(frame, [](TFastBMP&) {});  // the copy is outside; this is the clock's floor
    TFastBMP copyTarget(W, H);
    const double memMs = OursMs(frame, [&](TFastBMP& b) { copyTarget.Assign(b); });

    const std::vector<Row> rows = {
        {"AdjustBrightness(60)", [](TFastBMP& b) { AdjustBrightness(b, 60); }, "eq=brightness=0.2",
         "yuv444p"},
        {"AdjustContrast(80)", [](TFastBMP& b) { AdjustContrast(b, 80); }, "eq=contrast=1.4",
         "yuv444p"},
        {"AdjustSaturation(380)", [](TFastBMP& b) { AdjustSaturation(b, 380); }, "hue=s=1.5",
         "yuv444p"},
        {"AdjustSaturation(380)", [](TFastBMP& b) { AdjustSaturation(b, 380); },
         "eq=saturation=1.5", "yuv444p"},
        {"ShiftChannels(40,-30,20)", [](TFastBMP& b) { ShiftChannels(b, 40, -30, 20); },
         "lutrgb=r=val+40:g=val-30:b=val+20", "bgr24"},
        {"AddNoise(40)", [&](TFastBMP& b) { AddNoise(b, 40, random); }, "noise=alls=20:allf=t",
         "yuv444p"},
        {"Pixelate(8,8)", [](TFastBMP& b) { Pixelate(b, 8, 8); }, "pixelize=w=8:h=8", "yuv444p"},
        {"QuadBlur(1)", [](TFastBMP& b) { QuadBlur(b, 1); }, "boxblur=1:1", "yuv444p"},
        {"BlurPasses(10)", [](TFastBMP& b) { BlurPasses(b, 10); }, "boxblur=10:10", "yuv444p"},
        {"SharpenPixels(1)", [](TFastBMP& b) { SharpenPixels(b, 1); }, "unsharp=3:3:1.0:3:3:1.0",
         "yuv444p"},
        {"SharpenPixels(10)", [](TFastBMP& b) { SharpenPixels(b, 10); }, "unsharp=5:5:1.0:5:5:1.0",
         "yuv444p"},
        {"EmbossPixels", [](TFastBMP& b) { EmbossPixels(b); },
         "convolution=-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 "
         "1 0 1 2",
         "yuv444p"},
        {"FlipRows", [](TFastBMP& b) { FlipRows(b); }, "vflip", "bgr24"},
        {"MirrorRows", [](TFastBMP& b) { MirrorRows(b); }, "hflip", "bgr24"},
        {"MultiplyBlend(255)", [&](TFastBMP& b) { MultiplyBlend(b, b, second, 255); },
         "split[a][b];[b]hflip[c];[a][c]blend=all_mode=multiply", "yuv444p"},
    };

    std::printf("1280x720, %d ffmpeg frames per run, processor ms per frame\n", frames);
    std::printf("frame copy (read + write, memory reference): %.3f ms; clock floor %.4f ms\n\n",
                memMs, copyMs);
    std::printf("%-26s %9s  %-36s %9s %8s %8s\n", "effect", "ours ms", "ffmpeg filter (pix_fmt)",
                "ffmpeg ms", "ratio", "x copy");
    for (const Row& r : rows) {
        if (std::string(r.effect).find(only) == std::string::npos) continue;
        bool converted = false;
        const double ours = OursMs(frame, r.op);
        const double ref = FfmpegMs(r.format, W, H, r.graph, frames, &converted);
        std::string label =
            std::string(r.graph).substr(0, 26) + " (" + r.format + ")" + (converted ? "+conv" : "");
        std::printf("%-26s %9.3f  %-36s %9.3f %8.2f %8.2f\n", r.effect, ours, label.c_str(), ref,
                    ref > 0 ? ours / ref : -1.0, ours / memMs);
    }

    const auto wanted = [&](const std::string& name) {
        return name.find(only) != std::string::npos;
    };
    // Resampling of the clip to the frame size, as the old film does.
    if (wanted("ResizeBilinear")) {
        TFastBMP target(W, H);
        const double ours = OursMs(small, [&](TFastBMP& b) { b.ResizeBilinear(target); });
        const double ref =
            FfmpegMs("bgr24", 320, 240, "scale=1280:720:flags=bilinear", frames, nullptr);
        std::printf("%-26s %9.3f  %-36s %9.3f %8.2f %8.2f\n", "ResizeBilinear 320x240", ours,
                    "scale=1280:720:flags=bilinear (bgr24)", ref, ours / ref, ours / memMs);
    }

    // The whole renderer: every effect on, flips, old film with the shipped clip.
    if (wanted("chain")) {
        TRendererState state(7);
        auto clip = std::make_unique<TDecoderFilmClip>();
        const bool haveClip = clip->Open(FilmClipPath(QV_BIN_DIR));
        if (haveClip) state.Clip = std::move(clip);
        state.RebuildLines(30, W);
        state.FlipVertical = true;
        state.MirrorHorizontal = true;
        TEffectSettings all;
        all.Brightness = 20;
        all.Contrast = 30;
        all.Saturation = 40;
        all.Mosaic = 0;  // a mosaic would make the rest of the chain work on flat blocks
        all.Blur = 1;
        all.Sharpen = 1;
        all.Emboss = 1;
        all.Noise = 20;
        all.OldFilm = 5;
        all.Red = 10;
        all.Green = -10;
        all.Blue = 5;
        const double chain = OursMs(
            frame, [&](TFastBMP& b) { RenderFrame(state, all, b); }, frames < 1 ? 300 : 30);
        TEffectSettings noFilm = all;
        noFilm.OldFilm = 0;
        const double chainNoFilm =
            OursMs(frame, [&](TFastBMP& b) { RenderFrame(state, noFilm, b); });
        const char* graph =
            "vflip,hflip,eq=brightness=0.1:contrast=1.2:saturation=1.2,boxblur=1:1,unsharp=3:3:1.0:"
            "3:3:1.0,"
            "convolution=-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 "
            "1 1 0 1 2,"
            "noise=alls=20:allf=t,hue=s=0.5";
        const double ref = FfmpegMs("yuv444p", W, H, graph, frames, nullptr);
        std::printf("%-26s %9.3f  %-36s %9.3f %8.2f %8.2f\n", "chain without old film", chainNoFilm,
                    "vflip,hflip,eq,boxblur,unsharp,conv,noise,hue", ref, chainNoFilm / ref,
                    chainNoFilm / memMs);
        std::printf("%-26s %9.3f  %-36s %9.3f %8.2f %8.2f\n",
                    haveClip ? "chain with old film+clip" : "chain, old film, NO clip", chain,
                    "(same ffmpeg chain)", ref, chain / ref, chain / memMs);
    }
    return 0;
}
