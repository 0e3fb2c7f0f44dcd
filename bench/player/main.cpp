// Plays a 30 s 1280 x 720 H.264/AAC clip (made at run time) through
// TFFPlayer into an offscreen surface of the preview's size and prints the
// processor time per second of playback, the frames shown and dropped and
// the largest audio/video drift, beside the processor time of
// `ffmpeg -re -i CLIP -f null -`, which decodes the same clip in real time.
// Sound goes to SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
//
//   bench_player [seconds]     (default: the whole clip)
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "media/ffplayer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string MakeClip() {
    fs::create_directories(QV_BENCH_DIR);
    const std::string path = std::string(QV_BENCH_DIR) + "/player_720p_30s.mp4";
    if (fs::exists(path)) return path;
    const std::string part = path + ".part.mp4";
    const std::string cmd =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=30 "
        "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=30 -pix_fmt yuv420p "
        "-c:v libx264 -preset veryfast -b:v 3M -c:a aac -b:a 128k -shortest " +
        Quote(part);
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "could not make the clip\n");
        std::exit(1);
    }
    fs::rename(part, path);
    return path;
}

double CpuSeconds(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor time of this process's threads.
double OwnCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}

class CountingSurface : public media::IPlayerSurface {
public:
    void ClientSize(int& w, int& h) override {
        w = 290;
        h = 166;
    }
    void Present(const media::TFrameBitmap& picture, int, int) override {
        // Touch the picture as a window would when it copies it.
        checksum += picture.Pixels.empty() ? 0 : picture.Pixels[picture.Pixels.size() / 2];
        ++presents;
    }
    void Clear() override {}
    std::atomic<uint64_t> checksum{0};
    std::atomic<int> presents{0};
};

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string clip = MakeClip();
    const double limit = argc > 1 ? std::atof(argv[1]) : 0;

    // Ours.
    std::atomic<bool> ended{false};
    media::TFFPlayer player;
    player.OnState = [&](media::TPlayState s) {
        if (s == media::TPlayState::psEnd) ended = true;
    };
    CountingSurface surface;
    const double cpuBefore = OwnCpu();
    const auto start = Clock::now();
    if (!player.Open(clip, &surface)) {
        std::fprintf(stderr, "open: %s\n", player.LastError().c_str());
        return 1;
    }
    while (!ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (limit > 0 && std::chrono::duration<double>(Clock::now() - start).count() >= limit)
            break;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const media::TPlayerStatistics stats = player.Statistics();
    player.Stop(true);
    const double ours = OwnCpu() - cpuBefore;

    // The tool, decoding the same clip in real time.
    std::string cmd = "ffmpeg -nostdin -v error -re ";
    if (limit > 0) cmd += "-t " + std::to_string(limit) + " ";
    cmd += "-i " + Quote(clip) + " -f null -";
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto toolStart = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    const double toolWall = std::chrono::duration<double>(Clock::now() - toolStart).count();
    getrusage(RUSAGE_CHILDREN, &after);
    const double tool = CpuSeconds(after) - CpuSeconds(before);

    std::printf("clip: 1280x720 30 fps H.264 + AAC, played %.1f s (sound device: %s)\n", wall,
                stats.SoundDevice ? "yes" : "no");
    std::printf(
        "player: %.3f core (cpu %.2f s), frames shown %lld, dropped %lld, drift mean %.1f ms, "
        "max %.1f ms\n",
        ours / wall, ours, static_cast<long long>(stats.FramesShown),
        static_cast<long long>(stats.FramesDropped), stats.MeanDrift / 1000.0,
        stats.MaxDrift / 1000.0);
    std::printf("ffmpeg -re -f null: %.3f core (cpu %.2f s over %.1f s)\n", tool / toolWall, tool,
                toolWall);
    std::printf("ratio player / ffmpeg: %.2f\n",
                tool > 0 ? (ours / wall) / (tool / toolWall) : 0.0);
    return 0;
}
