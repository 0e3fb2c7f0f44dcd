#include "platform/sound.h"

#include <SDL.h>

#include <QApplication>

namespace platform {

SdlSoundPlayer::SdlSoundPlayer(std::function<void()> beep) : beep_(std::move(beep)) {
    if (!beep_) beep_ = [] { QApplication::beep(); };
}

SdlSoundPlayer::~SdlSoundPlayer() {
    CloseDevice();
    if (sdlReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSoundPlayer::CloseDevice() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void SdlSoundPlayer::PlayAsync(const std::string& path) {
    CloseDevice();  // a new sound cuts the one before
    if (!sdlReady_) {
        // SDL would otherwise take over SIGINT and SIGTERM, and the program
        // would no longer end when the session asks it to.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdlReady_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (!sdlReady_ || path.empty() || !SDL_LoadWAV(path.c_str(), &spec, &samples, &length)) {
        beep_();
        return;
    }
    spec.callback = nullptr;  // queued, so no thread of ours waits for the end
    spec.userdata = nullptr;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    if (device_ == 0 || SDL_QueueAudio(device_, samples, length) != 0) {
        SDL_FreeWAV(samples);
        CloseDevice();
        beep_();
        return;
    }
    SDL_FreeWAV(samples);
    SDL_PauseAudioDevice(device_, 0);
}

uint32_t SdlSoundPlayer::PendingBytes() const {
    return device_ == 0 ? 0 : SDL_GetQueuedAudioSize(device_);
}

}  // namespace platform
