// The shipped old-film clip read through the media layer's decoder, and the
// renderer called from the encoder's frame hooks of running conversions.
#include "edit/effects/filmclip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "edit/effects/renderer.h"
#include "media/ffencoder.h"
#include "tests/support/testmedia.h"

using namespace effects;

namespace {

const std::string kClip = std::string(QV_BIN_DIR) + "/data/oldfilm.dat";

// FNV-1a over the 3 * Width picture bytes of each row, so whatever lies past them cannot change
// the result. Width and height are not mixed in, so the caller checks the size separately.
uint64_t Fnv(const TFastBMP& b) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (int y = 0; y < b.Height; ++y)
        for (int k = 0; k < 3 * b.Width; ++k) {
            h ^= b.Rows[y][k];
            h *= 0x100000001B3ULL;
        }
    return h;
}

TEST(FilmClip, ShippedClipIsAShortVideo) {
    auto probe = testsupport::Probe(kClip);
    ASSERT_TRUE(probe) << kClip;
    const testsupport::ProbeStream* v = probe->First("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 240);
    EXPECT_GE(probe->duration, 2.0);
    EXPECT_LE(probe->duration, 10.0);
    EXPECT_EQ(probe->Count("audio"), 0);
}

TEST(FilmClip, PathBesideTheProgram) {
    EXPECT_EQ(FilmClipPath("/opt/q"), "/opt/q/data/oldfilm.dat");
    EXPECT_EQ(FilmClipPath("/opt/q/"), "/opt/q/data/oldfilm.dat");
}

// Two clip frames per rendered frame, and after the last the clip starts
// again: renders k and k + frames / 2 show the same clip picture.
TEST(FilmClip, RendersLoopThroughTheShippedClip) {
    auto probe = testsupport::Probe(kClip);
    ASSERT_TRUE(probe && probe->First("video"));
    std::string count;
    // -count_frames makes ffprobe decode the stream and count what comes out, instead of trusting
    // a number in the header. std::stoi stops at the newline after the digits.
    testsupport::RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of csv=p=0 " +
            testsupport::ShellQuote(kClip),
        &count);
    const int frames = std::stoi(count);
    ASSERT_GE(frames, 20);
    // With an odd count the second pass would pair the frames differently, and render k + frames /
    // 2 would not show the picture of render k.
    ASSERT_EQ(frames % 2, 0);

    auto clip = std::make_unique<TDecoderFilmClip>();
    ASSERT_TRUE(clip->Open(kClip)) << clip->LastError();
    // The state takes ownership of the clip below; this plain pointer still reaches it and is good
    // for as long as the state holds it.
    TDecoderFilmClip* c = clip.get();
    TRendererState state(3);
    state.Clip = std::move(clip);
    state.RebuildLines(10, 64);
    TEffectSettings s;
    s.OldFilm = 3;
    std::vector<uint64_t> seen;
    // Three renders past the end of the clip: with 20 frames there are 13 renders, and the
    // comparison below needs indices 10 to 12.
    for (int f = 0; f < frames / 2 + 3; ++f) {
        // A new white frame each time, so that marks from earlier renders do not add up and darken
        // the mean.
        TFastBMP b(64, 48);
        for (int y = 0; y < 48; ++y) std::memset(b.Rows[y], 255, 3 * 64);
        RenderFrame(state, s, b);
        TFastBMP pic;
        ASSERT_TRUE(c->CopyFrame(pic)) << "render " << f;
        ASSERT_EQ(pic.Width, 320);
        seen.push_back(Fnv(pic));
        // The clip marks a white frame, darker than white but far from black.
        double sum = 0;
        for (int y = 0; y < 48; ++y)
            for (int k = 0; k < 3 * 64; ++k) sum += b.Rows[y][k];
        const double mean = sum / (48 * 64 * 3);
        EXPECT_LT(mean, 250);
        EXPECT_GT(mean, 150);
    }
    // Without this, a clip stuck on one picture would pass the loop check that follows.
    EXPECT_NE(seen[0], seen[1]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(seen[k], seen[k + frames / 2]) << k;
    EXPECT_EQ(state.Lines.size(), 3u);
}

TEST(FilmClip, MissingClipDoesNotOpenAndOldFilmStillRenders) {
    auto clip = std::make_unique<TDecoderFilmClip>();
    EXPECT_FALSE(clip->Open(testsupport::FreshDir("effects_noclip") + "/oldfilm.dat"));
    EXPECT_FALSE(clip->Decode());
    TFastBMP pic;
    EXPECT_FALSE(clip->CopyFrame(pic));
    TRendererState state;
    // The state gets a clip that never opened, so the render has to manage without a clip picture.
    state.Clip = std::move(clip);
    state.RebuildLines(0, 20);
    TEffectSettings s;
    s.OldFilm = 20;
    TFastBMP b(20, 10);
    for (int y = 0; y < 10; ++y) std::memset(b.Rows[y], 200, 60);
    RenderFrame(state, s, b);
    EXPECT_EQ(b.Rows[5][0], b.Rows[5][1]);
}

// ------------------------------------------------------------ in a conversion

// Mean distance of the chroma from neutral over the whole file, by ffmpeg.
double MeanChroma(const std::string& path) {
    std::string raw;
    testsupport::RunCommand("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(path) +
                                " -f rawvideo -pix_fmt yuv444p -",
                            &raw);
    // Each yuv444p frame is three full planes of 19200 bytes, luma first, so the chroma is the
    // 38400 bytes after it. The size is fixed to the 160 x 120 of the test's input.
    const size_t plane = 160 * 120;
    if (raw.size() < 3 * plane) return -1;
    double sum = 0;
    size_t n = 0;
    for (size_t f = 0; f + 3 * plane <= raw.size(); f += 3 * plane) {
        // The cast matters where char is signed: a chroma byte of 200 would read as -56 and count
        // as 184 from neutral instead of 72.
        for (size_t i = 0; i < 2 * plane; ++i)
            sum += std::abs(static_cast<unsigned char>(raw[f + plane + i]) - 128);
        n += 2 * plane;
    }
    return sum / n;
}

// Two conversions at once share one renderer state through the encoder's
// hook lock; both outputs carry the effect (old film 11 makes them grey).
TEST(ConversionHook, TwoTasksRenderThroughTheHookLock) {
    const std::string input = testsupport::MakeMedia(
        "effects_hook_in.mp4",
        "-f lavfi -i testsrc2=s=160x120:r=25:d=2 -pix_fmt yuv420p -c:v mpeg4 -q:v 3");
    const std::string dir = testsupport::FreshDir("effects_hook");
    // The input has to be clearly coloured, or grey outputs would prove nothing about the hooks.
    ASSERT_GT(MeanChroma(input), 8.0);

    auto clip = std::make_unique<TDecoderFilmClip>();
    ASSERT_TRUE(clip->Open(kClip));
    TRendererState state(5);
    state.Clip = std::move(clip);
    state.RebuildLines(30, 160);
    TEffectSettings settings;
    settings.OldFilm = 11;
    int hookCalls = 0;  // under the hook lock

    media::TFFEncoder encoder;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    std::vector<media::TTerminateInfo> ends;
    // Index -1 reports the end of the whole run, not of one task. The flag is set under the mutex,
    // so the waiting test cannot miss it.
    encoder.OnTerminate = [&](const media::TTerminateInfo& t) {
        std::lock_guard lock(m);
        ends.push_back(t);
        if (t.TaskIndex == -1) {
            ended = true;
            cv.notify_all();
        }
    };
    auto hook = [&](media::PHookInfo info) {
        ++hookCalls;
        RenderConversionFrame(state, settings, info->Bits, info->Width, info->Height, info->Stride);
    };
    encoder.OnVideoInputHook = hook;
    encoder.OnVideoOutputHook = hook;
    for (int i = 0; i < 2; ++i) {
        media::TInputOptions in;
        in.FileName = input;
        const int task = encoder.AddTask(input, in);
        ASSERT_GE(task, 0) << encoder.LastErrorMsg();
        media::TOutputOptions out;
        out.FileName = dir + "/out" + std::to_string(i) + ".mp4";
        // The conditional yields the member itself, so task 0 is hooked on its input pictures and
        // task 1 on its output pictures.
        out.Options = " -c:v mpeg4 -qscale 3";
        (i == 0 ? out.VideoInputHook : out.VideoOutputHook) = true;
        ASSERT_GE(encoder.SetOutput(task, out.FileName, out), 0) << encoder.LastErrorMsg();
    }
    encoder.Start(2);
    {
        std::unique_lock lock(m);
        // The predicate covers a run that ended before the wait began, as well as spurious
        // wakeups.
        cv.wait(lock, [&] { return ended; });
    }
    for (const auto& t : ends) {
        if (t.TaskIndex >= 0) {
            EXPECT_TRUE(t.Finished && !t.Failed) << t.ErrorText;
        }
    }
    // Two seconds at 25 pictures make 50 calls for each task, each with one hook switched on. The
    // plain int adds up correctly only if the calls never overlap.
    EXPECT_EQ(hookCalls, 100);
    for (int i = 0; i < 2; ++i) {
        const std::string out = dir + "/out" + std::to_string(i) + ".mp4";
        auto probe = testsupport::Probe(out);
        ASSERT_TRUE(probe && probe->First("video")) << out;
        EXPECT_EQ(probe->First("video")->width, 160);
        EXPECT_LT(MeanChroma(out), 1.5) << out;
    }
    EXPECT_FALSE(state.RenderBusy);
}

}  // namespace
