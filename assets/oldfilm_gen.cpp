// Build tool: makes the old-film clip data/oldfilm.dat, a short looping
// video of film grain, dust, hairs and scratches on a warm, flickering,
// vignetted near-white ground. The renderer multiplies it over each frame,
// so white leaves a picture alone and everything darker marks it.
//
// The pictures are drawn here (the same seed gives the same clip), written
// to a temporary YUV4MPEG file and encoded with our own encoder into an AVI
// with MPEG-4 video. The result appears under its name only when complete.
//
//     qv_oldfilm_gen <output file>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "edit/effects/random.h"
#include "media/ffencoder.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 80;  // 3.2 s at 25 frames per second; the renderer shows every second one
constexpr int kRate = 25;

struct Picture {
    std::vector<float> v = std::vector<float>(kWidth * kHeight * 3);  // B, G, R in 0 ... 255
    float* At(int x, int y) { return v.data() + 3 * (y * kWidth + x); }
};

double Uniform(effects::TRandom& r) { return r.Next32() / 4294967296.0; }

// Roughly normal: the sum of four uniforms, centred, unit spread.
double Normalish(effects::TRandom& r) {
    return (Uniform(r) + Uniform(r) + Uniform(r) + Uniform(r) - 2.0) * 1.732;
}

void Darken(Picture& p, int x, int y, float amount) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    float* px = p.At(x, y);
    for (int c = 0; c < 3; ++c) px[c] *= 1.0f - amount;
}

// Scratches run the whole length of the film and drift slowly.
struct Scratch {
    double x, drift, darkness;
    int from, to;  // frames in which it shows
};

Picture DrawFrame(int n, effects::TRandom& r, const std::vector<Scratch>& scratches) {
    Picture p;
    const double flicker = 1.0 - 0.05 * Uniform(r);
    const double ground[3] = {214, 234, 250};  // warm: blue lowest
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double dx = (x - kWidth / 2.0) / (kWidth / 2.0),
                         dy = (y - kHeight / 2.0) / (kHeight / 2.0);
            const double vignette = 1.0 - 0.30 * std::pow((dx * dx + dy * dy) / 2.0, 1.2);
            const double grain = 1.0 + 0.07 * Normalish(r);
            float* px = p.At(x, y);
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<float>(ground[c] * flicker * vignette * grain);
        }
    }
    for (const Scratch& s : scratches) {
        if (n < s.from || n > s.to) continue;
        const int x = static_cast<int>(std::lround(s.x + s.drift * (n - s.from)));
        for (int y = 0; y < kHeight; ++y) {
            const double wobble = 0.6 + 0.4 * Uniform(r);
            Darken(p, x, y, static_cast<float>(s.darkness * wobble));
        }
    }
    // Dust: small dark specks, a few a frame.
    const int specks = 4 + r.Next(10);
    for (int i = 0; i < specks; ++i) {
        const int cx = r.Next(kWidth), cy = r.Next(kHeight), radius = 1 + r.Next(3);
        const float dark = static_cast<float>(0.35 + 0.45 * Uniform(r));
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x)
                if (x * x + y * y <= radius * radius + r.Next(2)) Darken(p, cx + x, cy + y, dark);
    }
    // Hairs: thin bent strands, now and then.
    if (r.Next(4) == 0) {
        double x = r.Next(kWidth), y = r.Next(kHeight), angle = Uniform(r) * 6.2832;
        const int length = 15 + r.Next(30);
        for (int i = 0; i < length; ++i) {
            Darken(p, static_cast<int>(x), static_cast<int>(y), 0.6f);
            angle += (Uniform(r) - 0.5) * 0.5;
            x += std::cos(angle);
            y += std::sin(angle);
        }
    }
    return p;
}

uint8_t Byte(double v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v)));
}

// BT.601, limited range, as YUV4MPEG files are read by default.
bool WriteY4m(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fprintf(f, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444\n", kWidth, kHeight, kRate) > 0;
    effects::TRandom r(0x0F11A);
    std::vector<Scratch> scratches;
    for (int i = 0; i < 5; ++i) {
        Scratch s;
        s.x = r.Next(kWidth);
        s.drift = (Uniform(r) - 0.5) * 0.6;
        s.darkness = 0.15 + 0.35 * Uniform(r);
        s.from = r.Next(kFrames);
        s.to = s.from + 10 + r.Next(40);
        scratches.push_back(s);
    }
    std::vector<uint8_t> plane(3 * kWidth * kHeight);
    for (int n = 0; n < kFrames && ok; ++n) {
        Picture p = DrawFrame(n, r, scratches);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const double b = p.v[3 * i], g = p.v[3 * i + 1], red = p.v[3 * i + 2];
            plane[i] = Byte(16 + (65.481 * red + 128.553 * g + 24.966 * b) / 255);
            plane[kWidth * kHeight + i] =
                Byte(128 + (-37.797 * red - 74.203 * g + 112.0 * b) / 255);
            plane[2 * kWidth * kHeight + i] =
                Byte(128 + (112.0 * red - 93.786 * g - 18.214 * b) / 255);
        }
        ok = std::fputs("FRAME\n", f) >= 0 &&
             std::fwrite(plane.data(), 1, plane.size(), f) == plane.size();
    }
    return std::fclose(f) == 0 && ok;
}

bool Encode(const std::string& input, const std::string& output, std::string& error) {
    media::TFFEncoder encoder;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false, finished = false;
    encoder.OnTerminate = [&](const media::TTerminateInfo& t) {
        std::lock_guard lock(m);
        if (t.TaskIndex == -1) {
            ended = true;
            cv.notify_all();
        } else {
            finished = t.Finished && !t.Failed;
            if (!finished) error = t.ErrorText;
        }
    };
    media::TInputOptions in;
    in.FileName = input;
    const int task = encoder.AddTask(input, in);
    if (task < 0) {
        error = encoder.LastErrorMsg();
        return false;
    }
    media::TOutputOptions out;
    out.FileName = output;
    out.Options = " -c:v mpeg4 -qscale 6 -f avi";
    if (encoder.SetOutput(task, output, out) < 0) {
        error = encoder.LastErrorMsg();
        return false;
    }
    encoder.Start(1);
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return ended; });
    return finished;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_oldfilm_gen <output file>\n");
        return 2;
    }
    const std::string target = argv[1];
    const std::string y4m = target + ".y4m.tmp", part = target + ".part";
    std::remove(part.c_str());
    std::string error;
    bool ok = WriteY4m(y4m);
    if (!ok) error = "cannot write " + y4m + ": " + std::strerror(errno);
    ok = ok && Encode(y4m, part, error);
    std::remove(y4m.c_str());
    if (ok && std::rename(part.c_str(), target.c_str()) != 0) {
        ok = false;
        error = "cannot rename " + part + ": " + std::strerror(errno);
    }
    if (!ok) {
        std::remove(part.c_str());
        std::fprintf(stderr, "qv_oldfilm_gen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
