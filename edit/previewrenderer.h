// The edit window's preview render, off the user-interface thread.
//
// The window hands over a request (a copy of the working frame, the crop to
// cut from it, the twelve values and the two flips) and goes on at once. One
// worker thread renders requests one at a time; a request that arrives while
// another waits replaces it, so a slider dragged across its range costs at
// most one render behind the user, and the last request is always rendered:
// the right view ends on the final values.
//
// Ownership and threads: the renderer state (lines, flips, old-film clip,
// random generator) belongs to the worker while this object lives; the window
// changes it only through requests (RebuildLines, RewindClip, the flips of a
// render), which the worker applies before its next render. `done` runs on
// the worker thread with each finished picture; the window forwards it to the
// UI thread. The destructor waits for the render in progress.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "edit/cropgeometry.h"
#include "edit/effects/renderer.h"

namespace edit {

struct TPreviewRequest {
    // The whole working frame, shared and never changed: slider steps on
    // one frame send the same picture without copying it.
    std::shared_ptr<const effects::TFastBMP> Frame;
    bool Cropped = false;  // cut `Crop` out first
    TCrop Crop;
    effects::TEffectSettings Settings;
    bool FlipVertical = false;
    bool MirrorHorizontal = false;
    // The conversion's turn (clockwise degrees) and grey, after the crop.
    int Rotation = 0;
    bool Grayscale = false;
    double PixelAspect = 1;  // of the frame, as it is shown; the render keeps it (turned with it)
};

class TPreviewRenderer {
public:
    // `serial` counts requests from 1; a later serial is a later request.
    // `pixelAspect` is the request's.
    using Done =
        std::function<void(effects::TFastBMP&& picture, uint64_t serial, double pixelAspect)>;

    TPreviewRenderer(effects::TRendererState& state, Done done);
    ~TPreviewRenderer();
    TPreviewRenderer(const TPreviewRenderer&) = delete;
    TPreviewRenderer& operator=(const TPreviewRenderer&) = delete;

    // Queues a render, replacing one that has not started; its serial.
    uint64_t Submit(TPreviewRequest request);
    // The old-film slider's new line list, made before the next render.
    void RebuildLines(int oldFilm, int frameWidth);
    // The old-film clip back to its start, before the next render.
    void RewindClip();

    // True while a render waits or runs.
    bool Busy() const;
    // Waits until nothing waits or runs.
    void WaitIdle();
    // Renders done so far (every finished request, replaced ones not).
    uint64_t Rendered() const;

    // The render itself, on the calling thread: crop, turn, grey, then effects.
    static effects::TFastBMP Render(effects::TRendererState& state, TPreviewRequest& request);

private:
    void Run();

    effects::TRendererState& state_;  // the worker's while it lives
    Done done_;
    mutable std::mutex lock_;  // guards everything below
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<TPreviewRequest> pending_;
    uint64_t pendingSerial_ = 0;
    std::optional<std::pair<int, int>> lines_;
    bool rewind_ = false;
    bool running_ = false;
    bool stop_ = false;
    uint64_t serial_ = 0;
    uint64_t rendered_ = 0;
    std::thread worker_;  // last: starts once the rest is set
};

}  // namespace edit
