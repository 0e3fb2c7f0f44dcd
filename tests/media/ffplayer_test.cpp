// The preview player on clips made with the ffmpeg tool, sound through
// SDL's dummy driver: timing, pause, seek, stop, inputs without sound or
// picture, broken inputs, the bitmaps it hands out and how it fits its
// pictures into the surface. Time limits are wide: the machine is shared.
#include "media/ffplayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "media/sdrpicture.h"
#include "tests/support/dvdfixture.h"
#include "tests/support/testmedia.h"

using media::TFFPlayer;
using media::TFrameBitmap;
using media::TPlayState;
using namespace std::chrono_literals;

namespace {

// CTest's environment list loses all but its first entry here; the sound
// goes to SDL's dummy driver whatever the machine has.
const bool kDummySound = setenv("SDL_AUDIODRIVER", "dummy", 0) == 0;

// With 25 pictures a second, -g 25 and no scene-cut key frames, key frames sit at exactly 0, 1, 2,
// 3 and 4 s. The key frame seek and the start position test count on that.
std::string Clip5s() {
    return testsupport::MakeMedia(
        "player_5s.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=5 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100:duration=5 -pix_fmt yuv420p -c:v libx264 "
        "-preset ultrafast -g 25 -sc_threshold 0 -c:a aac -shortest");
}
// Two seconds without a sound stream, so playback cannot be timed by sound.
std::string SilentClip() {
    return testsupport::MakeMedia(
        "player_silent.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -pix_fmt yuv420p -c:v mpeg4");
}
// Two seconds without a video stream, so there is never a picture to present or to hand out.
std::string SoundOnly() {
    return testsupport::MakeMedia("player_sound.m4a",
                                  "-f lavfi -i sine=frequency=300:duration=2 -c:a aac");
}
// A clip whose track header carries `matrix` (a phone's quarter turn, a
// mirror). The tool of this FFmpeg version has no option for that, so the
// header's matrix is written into the made file.
std::string MatrixClip(const std::string& name, const uint32_t (&matrix)[9]) {
    const std::string plain = testsupport::MakeMedia(
        "player_unturned.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -pix_fmt yuv420p -c:v mpeg4");
    const std::string path = testsupport::MediaDir() + "/player_" + name + ".mp4";
    std::ifstream in(plain, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The plain clip has one track, so the first 'tkhd' is the video track's header.
    const size_t tkhd = bytes.find("tkhd");
    if (tkhd == std::string::npos) throw std::runtime_error("no track header");
    // After 'tkhd': version+flags 4, times 8, id 4, reserved 4, duration 4,
    // reserved 8, layer 2, group 2, volume 2, reserved 2, then the matrix.
    const size_t at = tkhd + 4 + 4 + 8 + 4 + 4 + 4 + 8 + 8;
    // The nine values are stored big-endian, so the highest byte goes first: 0x10000 becomes 00 01
    // 00 00. Overwriting in place keeps the file's length, and with it the offsets to the samples
    // stay right.
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b) bytes[at + i * 4 + b] = char(matrix[i] >> (24 - 8 * b));
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its path is handed to a caller.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}
// Turned a quarter clockwise, as a phone records upright video.
std::string RotatedClip() {
    // The first two columns are 16.16 fixed point, the last is 2.30: 0x10000 is 1, 0xFFFF0000 is
    // -1 and 0x40000000 is 1.
    static const uint32_t kTurned[9] = {0, 0x10000, 0, 0xFFFF0000u, 0, 0, 0, 0, 0x40000000};
    return MatrixClip("rotated", kTurned);
}
std::string WideDvdFrames() {
    // Stored 720 x 576, shown 16:9, as a DVD title is.
    return testsupport::MakeMedia("player_wide.mpg",
                                  "-f lavfi -i testsrc=size=720x576:rate=25:duration=1 "
                                  "-vf setdar=16/9 -pix_fmt yuv420p -c:v mpeg2video");
}
std::string BrokenFile() {
    const std::string path = testsupport::MediaDir() + "/player_broken.mp4";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "\0\0\0\x18"
           "ftypisom this is no movie at all";
    // The filler is computed rather than random, so each run gets the same bytes, all from 0 to
    // 250.
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(i * 7919 % 251));
    return path;
}

// The player's positions and durations are in microseconds.
double Seconds(int64_t us) { return us / 1e6; }

// Records what the player reports; events run on the reporting thread.
class Recorder {
public:
    // Declared after the player: the player's threads end before what they
    // call into goes (the Recorder, and a FakeSurface declared before the player).
    ~Recorder() { player_.Stop(true); }
    // Takes over OnState and OnPosition, so it has to be made before Open or the first events are
    // missed. A test that needs its own handlers for these two does without a Recorder.
    explicit Recorder(TFFPlayer& player) : player_(player) {
        player.OnState = [this](TPlayState s) {
            std::lock_guard lock(m_);
            states_.push_back(s);
            stateTimes_.push_back(std::chrono::steady_clock::now());
        };
        player.OnPosition = [this](int64_t pts) {
            // The clock is read here, as the picture is shown.
            const int64_t lag = player_.Clock() - pts;
            // Locked only after the clock is read, so that waiting for a test thread that holds
            // the lock does not count as lag.
            std::lock_guard lock(m_);
            positions_.push_back(pts);
            // The first picture after the start or after ClearPositions is left out, because the
            // list then holds just that one entry. Only pictures in running order are measured.
            if (positions_.size() > 1) maxLag_ = std::max(maxLag_, lag);
        };
    }
    // Polls every 5 ms without holding the lock, so the condition may call the locking getters
    // below.
    bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (ready()) return true;
            std::this_thread::sleep_for(5ms);
        }
        // One last look, for a condition that came true during the final sleep.
        return ready();
    }
    bool WaitState(TPlayState s, std::chrono::milliseconds limit) {
        return WaitFor([&] { return Has(s); }, limit);
    }
    // Searches the whole history, not the present state. A state that passes between two polls is
    // still found, but one reported earlier also satisfies a later wait at once.
    bool Has(TPlayState s) {
        std::lock_guard lock(m_);
        return std::find(states_.begin(), states_.end(), s) != states_.end();
    }
    // Hands out a copy, so a test can walk through it while the player goes on appending.
    std::vector<TPlayState> States() {
        std::lock_guard lock(m_);
        return states_;
    }
    std::vector<int64_t> Positions() {
        std::lock_guard lock(m_);
        return positions_;
    }
    // Gives -1 before the first picture, so a wait for a position above some time cannot end
    // early.
    int64_t LastPosition() {
        std::lock_guard lock(m_);
        return positions_.empty() ? -1 : positions_.back();
    }
    int64_t MaxLag() {
        std::lock_guard lock(m_);
        return maxLag_;
    }
    // Clears the positions only: the states and the largest lag so far are kept.
    void ClearPositions() {
        std::lock_guard lock(m_);
        positions_.clear();
    }

private:
    TFFPlayer& player_;
    std::mutex m_;
    std::vector<TPlayState> states_;
    std::vector<std::chrono::steady_clock::time_point> stateTimes_;
    std::vector<int64_t> positions_;
    // The lowest value, so that the first measured lag replaces it even when negative, as for a
    // picture shown a little early.
    int64_t maxLag_ = INT64_MIN;
};

// Stands in for the window: it has a fixed client size and keeps the last picture with its place,
// for the tests to compare.
class FakeSurface : public media::IPlayerSurface {
public:
    FakeSurface(int w, int h) : w_(w), h_(h) {}
    void ClientSize(int& w, int& h) override {
        w = w_;
        h = h_;
    }
    void Present(const TFrameBitmap& picture, int left, int top) override {
        std::lock_guard lock(m_);
        width = picture.Width;
        height = picture.Height;
        this->left = left;
        this->top = top;
        last = picture;
        // Counted last and under the lock. A test that sees the count above zero and then takes m_
        // finds the fields of a complete picture.
        ++presents;
    }
    void Clear() override { ++clears; }
    std::mutex m_;
    // The place starts at -1 because 0 is an expected result and must not pass by default.
    int width = 0, height = 0, left = -1, top = -1;  // guarded by m_
    TFrameBitmap last;                               // guarded by m_
    std::atomic<int> presents{0};
    std::atomic<int> clears{0};

private:
    int w_, h_;
};

}  // namespace

TEST(Player, PlaysAFiveSecondClipToItsEndInAboutFiveSecondsOnTheSoundClock) {
    FakeSurface surface(290, 166);
    TFFPlayer player;
    Recorder rec(player);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(player.Open(Clip5s(), &surface)) << player.LastError();
    EXPECT_TRUE(player.Statistics().SoundDevice) << "the dummy sound driver should open";
    EXPECT_NEAR(Seconds(player.Duration()), 5.0, 0.1);
    ASSERT_TRUE(rec.WaitState(TPlayState::psEnd, 20s));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the clip is paced and not run through as fast as it decodes. The
    // upper one leaves room for a busy machine.
    EXPECT_GT(wall, 4.5);
    EXPECT_LT(wall, 9.0);
    const auto states = rec.States();
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), TPlayState::psPlay);
    // The last of the 125 pictures is due at 124 * 40 ms = 4.96 s, so only the final few may be
    // missing.
    EXPECT_GT(Seconds(rec.LastPosition()), 4.7);
    // Reported positions keep up with the sound.
    EXPECT_LE(rec.MaxLag(), 100000);
    // Positions only go forward.
    const auto positions = rec.Positions();
    // Equal neighbours are allowed, a step back is not.
    for (size_t i = 1; i < positions.size(); ++i) ASSERT_GE(positions[i], positions[i - 1]);
    // The clip has 5 * 25 = 125 pictures. Asking for about half lets the player drop late ones on
    // a loaded machine.
    EXPECT_GT(player.Statistics().FramesShown, 60);
    // Still open at the end: paused or not, stop closes it.
    EXPECT_TRUE(player.IsOpen());
    player.Stop(true);
    EXPECT_FALSE(player.IsOpen());
    // The stop is reported even though the end was reported before it.
    EXPECT_EQ(rec.States().back(), TPlayState::psStop);
}

TEST(Player, PauseAndResumeKeepThePosition) {
    TFFPlayer player;
    Recorder rec(player);
    ASSERT_TRUE(player.Open(Clip5s(), nullptr)) << player.LastError();
    // Well into the clip, so a fall back to the start on resume would show in the positions.
    ASSERT_TRUE(rec.WaitFor([&] { return rec.LastPosition() > 1000000; }, 10s));
    player.Pause();
    EXPECT_EQ(player.State(), TPlayState::psPause);
    EXPECT_TRUE(player.PausedOrClosed());
    std::this_thread::sleep_for(100ms);  // a picture on its way may still land
    const int64_t atPause = rec.LastPosition();
    const int64_t clockAtPause = player.Clock();
    std::this_thread::sleep_for(700ms);
    // 700 ms would bring some 17 more pictures if playback went on.
    EXPECT_EQ(rec.LastPosition(), atPause);
    // The clock itself must stand still, give or take a millisecond, not just the pictures.
    EXPECT_NEAR(player.Clock(), clockAtPause, 1000);
    player.Pause();  // paused already: nothing
    // Emptied before Resume, so that the first entry afterwards is the first picture after the
    // pause.
    rec.ClearPositions();
    player.Resume();
    EXPECT_EQ(player.State(), TPlayState::psResume);
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.Positions().empty(); }, 5s));
    const int64_t first = rec.Positions().front();
    EXPECT_GE(first, atPause);
    // The pause lasted at least 800 ms. A clock that had run on meanwhile would make the first
    // picture land beyond these 300 ms.
    EXPECT_LT(first - atPause, 300000);
    const auto states = rec.States();
    // Just one report, although Pause was called twice.
    EXPECT_EQ(std::count(states.begin(), states.end(), TPlayState::psPause), 1);
    EXPECT_EQ(states.back(), TPlayState::psResume);
}

TEST(Player, SeekToThreeSecondsReportsPositionsFromThereOn) {
    FakeSurface surface(290, 166);
    TFFPlayer player;
    Recorder rec(player);
    ASSERT_TRUE(player.Open(Clip5s(), &surface)) << player.LastError();
    // Playback has to be under way first, so the seek interrupts running pictures.
    ASSERT_TRUE(rec.WaitFor([&] { return rec.LastPosition() > 300000; }, 10s));
    player.Seek(3000000, TFFPlayer::kSeekAnyFrame, true);
    // A waiting seek returns with the picture at 3 s shown.
    const int64_t shown = rec.LastPosition();
    // One picture lasts 40 ms, so 2.96 s is the picture just before the target and still counts as
    // 3 s.
    EXPECT_GE(shown, 2960000);
    EXPECT_LT(shown, 3300000);
    // Drops what was reported before and during the seek. From here on, a picture left over from
    // the old position would be caught by the loop below.
    rec.ClearPositions();
    ASSERT_TRUE(rec.WaitFor([&] { return rec.Positions().size() >= 10; }, 10s));
    for (int64_t p : rec.Positions()) EXPECT_GE(p, 2960000);
    // The largest lag is not reset by ClearPositions, so this covers playback on both sides of the
    // seek.
    EXPECT_LE(rec.MaxLag(), 100000);
}

TEST(Player, KeyFrameSeekWhilePausedShowsTheKeyFrameAndStaysPaused) {
    TFFPlayer player;
    Recorder rec(player);
    // With true as the third argument the input opens paused, yet its first picture is still
    // decoded and reported.
    ASSERT_TRUE(player.Open(Clip5s(), nullptr, true)) << player.LastError();
    EXPECT_EQ(player.State(), TPlayState::psPause);
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.Positions().empty(); }, 5s));
    EXPECT_EQ(rec.LastPosition(), 0);
    // Key frames every second: 2.6 s lands on the one at 2 s.
    player.Seek(2600000, TFFPlayer::kSeekKeyFrame, true);
    // Exact, since the seek goes back to the key frame and does not decode on to 2.6 s.
    EXPECT_EQ(rec.LastPosition(), 2000000);
    std::this_thread::sleep_for(300ms);
    // If the seek had set playback going, 300 ms would have moved the position by about seven
    // pictures.
    EXPECT_EQ(rec.LastPosition(), 2000000);
    EXPECT_TRUE(player.PausedOrClosed());
}

TEST(Player, StopWithWaitingReturnsPromptlyAndReportsStop) {
    FakeSurface surface(290, 166);
    TFFPlayer player;
    Recorder rec(player);
    ASSERT_TRUE(player.Open(Clip5s(), &surface));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.LastPosition() > 200000; }, 10s));
    const auto start = std::chrono::steady_clock::now();
    player.Stop(true);
    // More than four seconds of the clip remain, so a stop that let it play out would miss this
    // limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_TRUE(player.PausedOrClosed());
    EXPECT_EQ(player.State(), TPlayState::psStop);
    EXPECT_EQ(rec.States().back(), TPlayState::psStop);
    // The surface is cleared once for the one input that was closed.
    EXPECT_EQ(surface.clears, 1);
    // Nothing open: stop, pause and resume do nothing.
    const size_t reported = rec.States().size();
    player.Stop(false);
    player.Pause();
    player.Resume();
    EXPECT_EQ(rec.States().size(), reported);
}

TEST(Player, InputsWithoutSoundOrPictureStillPlayToTheirEnd) {
    struct Case {
        std::string file;
        bool picture;
    };
    // Both inputs last two seconds, so they share the time limits, and each gets a fresh surface,
    // player and Recorder.
    for (const Case& c : {Case{SilentClip(), true}, Case{SoundOnly(), false}}) {
        SCOPED_TRACE(c.file);
        FakeSurface surface(290, 166);
        TFFPlayer player;
        Recorder rec(player);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(player.Open(c.file, &surface)) << player.LastError();
        ASSERT_TRUE(rec.WaitState(TPlayState::psEnd, 15s));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GT(wall, 1.6);
        EXPECT_LT(wall, 6.0);
        TFrameBitmap frame;
        // Without a picture stream CurrentFrame returns false, and nothing may have been
        // presented.
        EXPECT_EQ(player.CurrentFrame(frame), c.picture);
        EXPECT_EQ(surface.presents > 0, c.picture);
        // Positions are reported for sound alone too, so a caller's position display works without
        // pictures.
        EXPECT_GT(Seconds(rec.LastPosition()), 1.8);
    }
}

TEST(Player, BrokenOrMissingInputsDoNotOpen) {
    for (const std::string& file : {BrokenFile(), testsupport::MediaDir() + "/no_such_file.mp4"}) {
        SCOPED_TRACE(file);
        TFFPlayer player;
        Recorder rec(player);
        EXPECT_FALSE(player.Open(file, nullptr));
        EXPECT_FALSE(player.LastError().empty());
        EXPECT_FALSE(player.IsOpen());
        // A failed open reports no state at all: neither a psPlay nor a psStop to match it.
        EXPECT_TRUE(rec.States().empty());
        player.Seek(1000000, 0, true);  // nothing open: returns at once
    }
}

TEST(Player, FrameBitmapDepths) {
    TFFPlayer player;
    Recorder rec(player);
    // Opened paused, so the same first picture stays current while the depth is changed around it.
    ASSERT_TRUE(player.Open(SilentClip(), nullptr, true));
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.Positions().empty(); }, 5s));
    struct Depth {
        int bits;
        int stride;  // rows padded to 4 bytes
    };
    // A row is 160 pixels times the bytes of a pixel, with 15 bits stored in two bytes: 160 * 2 =
    // 320. All five row lengths are multiples of 4 already, so no padding is added at this width.
    for (const Depth& d :
         {Depth{8, 160}, Depth{15, 320}, Depth{16, 320}, Depth{24, 480}, Depth{32, 640}}) {
        SCOPED_TRACE(d.bits);
        player.SetBitsPixel(d.bits);
        EXPECT_EQ(player.BitsPixel(), d.bits);
        TFrameBitmap frame;
        ASSERT_TRUE(player.CurrentFrame(frame));
        EXPECT_EQ(frame.Width, 160);
        EXPECT_EQ(frame.Height, 120);
        EXPECT_EQ(frame.BitsPerPixel, d.bits);
        EXPECT_EQ(frame.Stride, d.stride);
        EXPECT_EQ(frame.Pixels.size(), static_cast<size_t>(d.stride) * 120);
    }
    for (int bad : {0, 4, 12, 48}) {
        try {
            player.SetBitsPixel(bad);
            // Reached only when SetBitsPixel did not throw.
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid BitsPixel " + std::to_string(bad));
        }
    }
    // The refused values left the last accepted depth in place.
    EXPECT_EQ(player.BitsPixel(), 32);
}

TEST(Player, TheCurrentFrameIsThePictureTheToolDecodes) {
    TFFPlayer player;
    Recorder rec(player);
    // Paused on the first picture, which is the one the tool writes with -frames:v 1.
    ASSERT_TRUE(player.Open(SilentClip(), nullptr, true));
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.Positions().empty(); }, 5s));
    player.SetBitsPixel(24);
    TFrameBitmap frame;
    ASSERT_TRUE(player.CurrentFrame(frame));
    std::string raw;
    ASSERT_EQ(
        testsupport::RunCommand("ffmpeg -v error -i " + testsupport::ShellQuote(SilentClip()) +
                                    " -frames:v 1 -f rawvideo -pix_fmt bgr24 -",
                                &raw),
        0);
    // Checked before the loops, which index up to the last of these 57600 bytes.
    ASSERT_EQ(raw.size(), 160u * 120 * 3);
    double difference = 0;
    // Our rows are reached through Row because they have their own stride, while the tool's are
    // packed at 480 bytes. The cast to uint8_t matters where char is signed: a byte of 200 would
    // otherwise count as -56.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160 * 3; ++x)
            difference += std::abs(int(frame.Row(y)[x]) - int(uint8_t(raw[(y * 160) * 3 + x])));
    // A mean of under 3 in 255 steps allows for rounding in the colour conversion, but not for
    // another picture or swapped channels.
    EXPECT_LT(difference / (160 * 120 * 3), 3.0);
}

// The mean difference of a 24- or 32-bit picture and a packed bgr24 one.
double MeanDifference(const TFrameBitmap& ours, const std::string& bgr24) {
    // A pixel takes 3 or 4 bytes. Only the first three are compared, so the fourth byte of a
    // 32-bit picture has no influence.
    const int bpp = ours.BitsPerPixel / 8;
    // A size that does not match gives a value far above any limit used here, so the check fails
    // instead of reading past the end.
    if (bgr24.size() != size_t(ours.Width) * ours.Height * 3 || ours.Width <= 0) return 1e9;
    double sum = 0;
    for (int y = 0; y < ours.Height; ++y)
        for (int x = 0; x < ours.Width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(ours.Row(y)[x * bpp + c]) -
                                int(uint8_t(bgr24[(size_t(y) * ours.Width + x) * 3 + c])));
    return sum / (double(ours.Width) * ours.Height * 3);
}

// The command's result is not looked at here. If it writes nothing, the text stays empty and
// MeanDifference returns its large value.
std::string ToolFirstPicture(const std::string& path, const std::string& filters) {
    std::string raw;
    testsupport::RunCommand(
        "ffmpeg -v error -i " + testsupport::ShellQuote(path) + " -frames:v 1" +
            (filters.empty() ? "" : " -vf " + testsupport::ShellQuote(filters)) +
            " -f rawvideo -pix_fmt bgr24 -",
        &raw);
    return raw;
}

TEST(Player, AnHlgClipShowsAndSnapsTheSdrPicture) {
    const std::string clip = testsupport::MakeHdrClip(320, 180, "arib-std-b67");
    // The tool runs the same filter text the library supplies for these colour tags, which makes
    // it a close reference.
    const std::string mapped =
        ToolFirstPicture(clip, media::SdrFilterText({"arib-std-b67", "bt2020", "bt2020nc"}));
    // The second reference is the SDR master. It is compared loosely, since it has not been
    // through the HDR form and back.
    const std::string master = ToolFirstPicture(testsupport::MakeSdrMaster(320, 180), "");
    // The surface has the clip's own size, so the shown picture is not scaled and can be compared
    // pixel by pixel.
    FakeSurface surface(320, 180);
    TFFPlayer player;
    Recorder rec(player);
    ASSERT_TRUE(player.Open(clip, &surface, true)) << player.LastError();
    ASSERT_TRUE(rec.WaitFor([&] { return surface.presents > 0; }, 30s));
    TFrameBitmap shown, snapshot;
    {
        // Copied under the lock, because Present may be writing the fields on another thread.
        std::lock_guard lock(surface.m_);
        shown = surface.last;
    }
    // Changed only after the shown picture was taken. The snapshot is 24-bit whatever depth was
    // presented, and MeanDifference takes both.
    player.SetBitsPixel(24);
    ASSERT_TRUE(player.CurrentFrame(snapshot));
    // Display and snapshot are separate outputs, and both must carry the mapped colours.
    for (const TFrameBitmap* picture : {&shown, &snapshot}) {
        EXPECT_LT(MeanDifference(*picture, mapped), 3.0);
        EXPECT_LT(MeanDifference(*picture, master), 20.0);
    }
}

TEST(Player, PicturesFitTheSurfaceKeepingTheirShapeAndStandUpright) {
    struct Case {
        std::string file;
        int width, height, left, top;
        int frameWidth, frameHeight;  // CurrentFrame, upright
    };
    std::string rotation;
    testsupport::RunCommand(
        "ffprobe -v error -select_streams v -show_entries "
        "stream_side_data=rotation -of csv=p=0 " +
            testsupport::ShellQuote(RotatedClip()),
        &rotation);
    // Proves that the patched matrix took effect before the player is judged by it. Only three
    // characters are compared, as more text such as a line end may follow.
    ASSERT_EQ(rotation.substr(0, 3), "-90") << "the tool should see the clip turned";
    // Sizes round to nearest and margins round down on the 290 x 166 surface. At 4:3 the width is
    // 166 * 4 / 3 = 221.3, so 221, with (290 - 221) / 2 = 34 at the left. At 16:9 the height is
    // 290 * 9 / 16 = 163.1, so 163, with 1 above. The turned clip gets 166 * 3 / 4 = 124.5, so
    // 125, with 82 at the left.
    for (const Case& c : {Case{SilentClip(), 221, 166, 34, 0, 160, 120},
                          Case{WideDvdFrames(), 290, 163, 0, 1, 720, 576},
                          Case{RotatedClip(), 125, 166, 82, 0, 120, 160}}) {
        SCOPED_TRACE(c.file);
        FakeSurface surface(290, 166);
        TFFPlayer player;
        Recorder rec(player);
        ASSERT_TRUE(player.Open(c.file, &surface, true)) << player.LastError();
        ASSERT_TRUE(rec.WaitFor([&] { return surface.presents > 0; }, 5s));
        {
            std::lock_guard lock(surface.m_);
            EXPECT_EQ(surface.width, c.width);
            EXPECT_EQ(surface.height, c.height);
            EXPECT_EQ(surface.left, c.left);
            EXPECT_EQ(surface.top, c.top);
        }
        TFrameBitmap frame;
        ASSERT_TRUE(player.CurrentFrame(frame));
        // CurrentFrame is not fitted to the surface: the wide clip keeps its stored 720 x 576,
        // while the turned one swaps its sides.
        EXPECT_EQ(frame.Width, c.frameWidth);
        EXPECT_EQ(frame.Height, c.frameHeight);
    }
}

// Mirrored sources are shown as the tool shows them: the first picture is
// the tool's first picture, pixel for pixel near enough.
TEST(Player, AMirroredSourceShowsAsTheToolShowsIt) {
    // The -1 in the second row turns the vertical axis over and leaves the horizontal one alone.
    static const uint32_t kMirrored[9] = {0x10000, 0, 0, 0, 0xFFFF0000u, 0, 0, 0, 0x40000000};
    const std::string clip = MatrixClip("mirrored", kMirrored);
    std::string tool;
    testsupport::RunCommand("ffmpeg -v error -i " + testsupport::ShellQuote(clip) +
                                " -frames:v 1 -f rawvideo -pix_fmt bgr24 -",
                            &tool);
    ASSERT_EQ(tool.size(), 160u * 120 * 3);
    FakeSurface surface(290, 166);
    TFFPlayer player;
    Recorder rec(player);
    // Set before Open: the depth belongs to the player, not to the input.
    player.SetBitsPixel(24);
    ASSERT_TRUE(player.Open(clip, &surface, true)) << player.LastError();
    ASSERT_TRUE(rec.WaitFor([&] { return surface.presents > 0; }, 10s));
    TFrameBitmap frame;
    ASSERT_TRUE(player.CurrentFrame(frame));
    // A mirror leaves the size as it was, unlike a quarter turn, so only the pixels below can tell
    // whether it was applied.
    ASSERT_EQ(frame.Width, 160);
    ASSERT_EQ(frame.Height, 120);
    double difference = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160 * 3; ++x)
            difference += std::abs(int(frame.Row(y)[x]) - int(uint8_t(tool[(y * 160) * 3 + x])));
    EXPECT_LT(difference / tool.size(), 6.0) << "the picture is upside down";
}

TEST(Player, FileOpenEventCanSetTheScreenSize) {
    FakeSurface surface(290, 166);
    TFFPlayer player;
    Recorder rec(player);
    int64_t duration = 0;
    int frameWidth = 0;
    // The last two arguments are references. They come in with the surface's size, and what the
    // handler leaves in them is the area the picture is fitted into.
    player.OnFileOpen = [&](int64_t d, int w, int, int& sw, int& sh) {
        duration = d;
        frameWidth = w;
        EXPECT_EQ(sw, 290);  // the surface's client size
        EXPECT_EQ(sh, 166);
        // 80 x 60 has the clip's own 4:3 shape, so the picture fills it exactly and no margin
        // blurs the result.
        sw = 80;
        sh = 60;
    };
    ASSERT_TRUE(player.Open(SilentClip(), &surface, true));
    // Read straight after Open, so the handler has to have run before Open returns.
    EXPECT_NEAR(Seconds(duration), 2.0, 0.1);
    EXPECT_EQ(frameWidth, 160);
    ASSERT_TRUE(rec.WaitFor([&] { return surface.presents > 0; }, 5s));
    // Declared last and so released first: the Recorder's destructor stops the player, whose
    // threads may still need m_ in Present.
    std::lock_guard lock(surface.m_);
    EXPECT_EQ(surface.width, 80);
    EXPECT_EQ(surface.height, 60);
}

TEST(Player, StartPositionIsUsedOnceAndResetOnClose) {
    TFFPlayer player;
    Recorder rec(player);
    // Has to be set before Open, which starts from it.
    player.SetStartPosition(2000000);
    ASSERT_TRUE(player.Open(Clip5s(), nullptr, true));
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.Positions().empty(); }, 5s));
    // The first picture reported is already the one at 2 s, with no picture from the start of the
    // clip before it.
    EXPECT_NEAR(Seconds(rec.Positions().front()), 2.0, 0.05);
    player.Stop(true);
    // -1 stands for no start position, so the next input would begin at its start.
    EXPECT_EQ(player.StartPosition(), -1);
}

TEST(Player, VolumeAndMute) {
    TFFPlayer player;
    struct Case {
        int set, got;
    };
    // Values outside 0 to 128 are pulled to the nearer end, not refused: 200 gives 128 and -5
    // gives 0. None of this needs an open input.
    for (const Case& c : {Case{0, 0}, Case{80, 80}, Case{128, 128}, Case{200, 128}, Case{-5, 0}}) {
        player.SetAudioVolume(c.set);
        EXPECT_EQ(player.AudioVolume(), c.got);
    }
    EXPECT_FALSE(player.Mute());
    player.SetMute(true);
    EXPECT_TRUE(player.Mute());
}

TEST(Player, QueuedEventsOfAClosedInputAreDropped) {
    TFFPlayer player;
    std::vector<std::function<void()>> queue;
    std::mutex m;
    // Stores the events instead of running them, as a window's message queue would. The player's
    // threads may post at any time, hence the lock.
    player.SetDispatcher([&](std::function<void()> event) {
        std::lock_guard lock(m);
        queue.push_back(std::move(event));
    });
    int positions = 0;
    std::vector<TPlayState> states;
    // The counters need no lock, since the stored events run in the loop below on the test's own
    // thread.
    player.OnPosition = [&](int64_t) { ++positions; };
    player.OnState = [&](TPlayState s) { states.push_back(s); };
    ASSERT_TRUE(player.Open(Clip5s(), nullptr));
    // Long enough for about a dozen pictures to be queued.
    std::this_thread::sleep_for(500ms);
    player.Stop(true);
    std::vector<std::function<void()>> events;
    {
        std::lock_guard lock(m);
        // Taken out under the lock and run without it, so an event that posts another one cannot
        // block on the mutex.
        events.swap(queue);
    }
    // More than the two state events, so there were position events to drop and the zero below
    // means something.
    EXPECT_GT(events.size(), 2u);
    for (auto& e : events) e();
    EXPECT_EQ(positions, 0);  // the input was closed before they ran
    // Only positions go stale with the input. The state events still arrive, in order, even after
    // the close.
    EXPECT_EQ(states, (std::vector<TPlayState>{TPlayState::psPlay, TPlayState::psStop}));
}

TEST(Player, AStopAmongTheMessagesOfAWaitingSeekEndsTheWait) {
    TFFPlayer player;
    Recorder rec(player);
    // The window's messages run while a seek waits; one of them stops.
    player.SetMessagePump([&] {
        // The pump can be called again after the stop, and the check keeps it from stopping twice.
        if (player.IsOpen()) player.Stop(false);
    });
    ASSERT_TRUE(player.Open(Clip5s(), nullptr, true));
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.Positions().empty(); }, 5s));
    const auto start = std::chrono::steady_clock::now();
    player.Seek(4000000, TFFPlayer::kSeekAnyFrame, true);
    // The seek has to notice that its input is gone, as the picture it waits for will never come.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(rec.States().back(), TPlayState::psStop);
}

TEST(Player, ADvdTitlePlaysThroughItsLocator) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    // The list counts from 0 and the locator from 1, so at(2) is Title=3.
    const dvdtest::AuthoredTitle& title = disc.titles.at(2);  // 16:9, 2 s, MPEG sound
    const std::string locator =
        "opendvd:" + disc.root +
        "|Title=3,FromChapter=1,ToChapter=1,AudioID=" + std::to_string(title.audio.at(0).id) +
        ",SubtitleID=0,AudioChannels=2,Deinterlace=0";
    FakeSurface surface(290, 166);
    TFFPlayer player;
    Recorder rec(player);
    const auto start = std::chrono::steady_clock::now();
    // A locator goes through the same Open as a file path.
    ASSERT_TRUE(player.Open(locator, &surface)) << player.LastError();
    EXPECT_TRUE(player.Statistics().SoundDevice);
    ASSERT_TRUE(rec.WaitState(TPlayState::psEnd, 20s));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The title lasts two seconds, so the bounds are set as for the short clips above.
    EXPECT_GT(wall, 1.5);
    EXPECT_LT(wall, 8.0);
    EXPECT_GT(Seconds(rec.LastPosition()), 1.5);
    {
        std::lock_guard lock(surface.m_);
        // The height follows from the width: 290 * 9 / 16 = 163.1.
        EXPECT_EQ(surface.width, 290);  // 16:9 across the panel
        EXPECT_EQ(surface.height, 163);
    }
    TFrameBitmap frame;
    ASSERT_TRUE(player.CurrentFrame(frame));
    EXPECT_EQ(frame.Width, 720);  // the disc's own size
    EXPECT_EQ(frame.Height, 576);
}
