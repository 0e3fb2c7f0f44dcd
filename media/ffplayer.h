// TFFPlayer: the preview player. It opens one input at a time (a file or a
// registered locator such as "opendvd:", see fftask_source.h), plays its
// sound through SDL and hands its pictures, fitted into the target surface,
// to that surface.
//
// Threads and ownership:
// - Every public operation is called from one owning thread (the UI thread).
// - An open input runs on three threads of its own: the demux thread reads
//   packets into two bounded queues and carries out seeks and the end check;
//   the video thread decodes pictures and shows each when the clock reaches
//   it, dropping those that come too late; the audio thread decodes and
//   resamples sound into a short buffer that SDL's callback drains.
// - The clock is the sound's: the position of the samples the device plays
//   now. Without sound (no audio stream, or no device) a system clock started
//   at the first picture takes its place.
// - OnState and OnPosition are handed to the dispatcher (the app queues them
//   onto the UI thread; with no dispatcher they run on the thread that
//   reports them). Events of an input that has been closed since are
//   dropped there. OnFileOpen runs inside Open, on the owning thread.
// - The dispatcher, the pump and the events are set before Open and not
//   changed while an input is open.
// - The surface's Present runs on the video thread; ClientSize and Clear on
//   the owning thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace media {

// The player never steps frame by frame, so it has no step state.
enum class TPlayState { psPlay, psPause, psResume, psStop, psEnd };

// A picture in plain memory, rows from top to bottom `Stride` bytes apart.
// 8 bits: 3-3-2 palette-free colour; 15 and 16 bits: little-endian 5-5-5 and
// 5-6-5; 24 bits: blue, green, red; 32 bits: blue, green, red, 255.
struct TFrameBitmap {
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 32;
    int Stride = 0;
    std::vector<uint8_t> Pixels;

    uint8_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * Stride; }
    const uint8_t* Row(int y) const { return Pixels.data() + static_cast<size_t>(y) * Stride; }
};

// Where the pictures go.
class IPlayerSurface {
public:
    virtual ~IPlayerSurface() = default;
    // The drawable size, read at open when ScreenWidth/ScreenHeight are 0.
    virtual void ClientSize(int& width, int& height) = 0;
    // A 32-bit picture to show with its top-left corner at left, top; the
    // rest of the surface is black. Called on the video thread.
    virtual void Present(const TFrameBitmap& picture, int left, int top) = 0;
    // Back to black (the input was closed).
    virtual void Clear() = 0;
};

// What the player measured since the last open (benchmarks, tests).
struct TPlayerStatistics {
    int64_t FramesShown = 0;
    int64_t FramesDropped = 0;
    int64_t MaxDrift = 0;      // µs, largest |clock - picture time| at showing
    int64_t MeanDrift = 0;     // µs, its mean over the pictures shown
    bool SoundDevice = false;  // the sound went to an SDL device
};

class TFFPlayer {
public:
    using Dispatcher = std::function<void(std::function<void()>)>;
    static constexpr int kSeekKeyFrame = 0;
    static constexpr int kSeekAnyFrame = 4;  // FFmpeg's AVSEEK_FLAG_ANY bit

    TFFPlayer();
    ~TFFPlayer();  // stops and waits for the threads
    TFFPlayer(const TFFPlayer&) = delete;
    TFFPlayer& operator=(const TFFPlayer&) = delete;

    void SetDispatcher(Dispatcher dispatcher);
    // Run while a waiting seek waits, so the window stays responsive.
    void SetMessagePump(std::function<void()> pump);

    // (duration µs, frame width, frame height, screen width, screen height)
    std::function<void(int64_t, int, int, int&, int&)> OnFileOpen;
    std::function<void(int64_t)> OnPosition;  // µs from the start of the input
    std::function<void(TPlayState)> OnState;

    // Closes what was open, opens `locator` and starts playing into
    // `surface` (may be null: nothing is shown), or stays paused on the first
    // picture with `openPaused`. False with LastError set when the input
    // can't be opened or holds neither picture nor sound.
    bool Open(const std::string& locator, IPlayerSurface* surface, bool openPaused = false);
    // Closes the input and reports psStop (when one was open). The threads
    // are ended before it returns either way; `wait` is kept for callers.
    void Stop(bool wait);
    void Pause();
    void Resume();
    bool PausedOrClosed() const;
    TPlayState State() const;
    bool IsOpen() const;
    // `flags` as FFmpeg's seek flags: 0 = the key frame at or before the
    // position, 4 = the picture at the position. `wait`: returns once the
    // first picture after the seek is shown (or the seek failed).
    void Seek(int64_t position, int flags, bool wait);

    // Where the next open starts (µs); -1 = unset. Reset when the player closes.
    void SetStartPosition(int64_t position) { startPosition_ = position; }
    int64_t StartPosition() const { return startPosition_; }

    int AudioVolume() const;
    void SetAudioVolume(int volume);  // 0..128
    bool Mute() const;
    void SetMute(bool mute);

    // Depth of the bitmaps CurrentFrame hands out: 8, 15, 16, 24 or 32;
    // any other value throws std::invalid_argument("Invalid BitsPixel %d").
    int BitsPixel() const { return bitsPixel_; }
    void SetBitsPixel(int bits);
    // The picture on screen at the video's own size (upright); false when
    // no picture has been shown yet.
    bool CurrentFrame(TFrameBitmap& bitmap) const;

    // The picture size on the surface; 0 = the surface's client size at open.
    int ScreenWidth = 0;
    int ScreenHeight = 0;

    int64_t Duration() const;  // µs of the open input, 0 when unknown
    int64_t Clock() const;     // µs, the clock pictures are shown by
    TPlayerStatistics Statistics() const;
    const std::string& LastError() const { return lastError_; }

private:
    struct Session;  // one open input and its threads, in ffplayer.cpp
    void Report(TPlayState state);
    void Close();

    Dispatcher dispatcher_;
    std::function<void()> pump_;
    std::shared_ptr<Session> session_;  // owned by the owning thread
    int64_t startPosition_ = -1;
    int bitsPixel_ = 32;
    std::string lastError_;
    bool sdlReady_ = false;
    // Shared with the session's threads.
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace media
