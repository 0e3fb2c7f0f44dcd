// The completion sound: a WAV file played without making the caller wait.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts the sound and returns at once; a file that can't be played
    // gives the desktop's default beep instead of an error.
    virtual void PlayAsync(const std::string& path) = 0;
};

// SDL2 queues the whole WAV on an audio device of its own, which the next
// play or the destructor closes. One owning thread (the UI thread).
class SdlSoundPlayer : public ISoundPlayer {
public:
    // `beep` is the fallback sound; empty: QApplication::beep().
    explicit SdlSoundPlayer(std::function<void()> beep = {});
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    void PlayAsync(const std::string& path) override;
    // Bytes of the current sound not yet handed to the sound card; 0 when
    // nothing plays.
    uint32_t PendingBytes() const;

private:
    void CloseDevice();

    std::function<void()> beep_;
    bool sdlReady_ = false;
    uint32_t device_ = 0;  // SDL_AudioDeviceID, 0 = none
};

}  // namespace platform
