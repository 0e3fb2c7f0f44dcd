/*
 * Renders preview pictures on one worker thread, so the thread that asks does not wait for them.
 * Requests, line rebuilds and clip rewinds each wait in a slot guarded by `lock_`, where a newer
 * one replaces an older. `Run` empties all three slots at once, works with the lock released, and
 * hands the picture to `done_`.
 */
#include "edit/previewrenderer.h"

#include "edit/effects/effects.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <utility>

namespace edit {

TPreviewRenderer::TPreviewRenderer(effects::TRendererState& state, Done done)
    : state_(state), done_(std::move(done)), worker_([this] { Run(); }) {}

// Work still waiting is dropped, but a render under way finishes first, its `done_` call included.
TPreviewRenderer::~TPreviewRenderer() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

uint64_t TPreviewRenderer::Submit(TPreviewRequest request) {
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_ = std::move(request);
        // A replaced request never reaches `done_`: if 5 is rendering while 6 and 7 are submitted,
        // `done_` gets 5 and 7.
        serial = pendingSerial_ = ++serial_;
    }
    wake_.notify_all();
    return serial;
}

void TPreviewRenderer::RebuildLines(int oldFilm, int frameWidth) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        lines_ = std::make_pair(oldFilm, frameWidth);
    }
    wake_.notify_all();
}

void TPreviewRenderer::RewindClip() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        rewind_ = true;
    }
    wake_.notify_all();
}

bool TPreviewRenderer::Busy() const {
    std::lock_guard<std::mutex> guard(lock_);
    return running_ || pending_.has_value() || lines_ || rewind_;
}

void TPreviewRenderer::WaitIdle() {
    std::unique_lock<std::mutex> guard(lock_);
    // Called from inside `done_` this would never return, because `running_` is still set there.
    idle_.wait(guard, [this] { return !running_ && !pending_ && !lines_ && !rewind_; });
}

uint64_t TPreviewRenderer::Rendered() const {
    std::lock_guard<std::mutex> guard(lock_);
    return rendered_;
}

effects::TFastBMP TPreviewRenderer::Render(effects::TRendererState& state,
                                           TPreviewRequest& request) {
    effects::TFastBMP picture;
    if (!request.Frame) return picture;
    if (request.Cropped)
        picture = CutCrop(*request.Frame, request.Crop);
    else
        picture.Assign(*request.Frame);
    effects::TurnClockwise(picture, request.Rotation);
    // A quarter turn swaps the sides, so an aspect of 1.25 becomes 0.8. It is changed in the
    // request because `Run` reads it from there after the render.
    if (request.Rotation == 90 || request.Rotation == 270)
        request.PixelAspect = request.PixelAspect > 0 ? 1 / request.PixelAspect : 1;
    if (request.Grayscale) effects::AdjustSaturation(picture, 0);
    state.FlipVertical = request.FlipVertical;
    state.MirrorHorizontal = request.MirrorHorizontal;
    effects::RenderFrame(state, request.Settings, picture);
    return picture;
}

void TPreviewRenderer::Run() {
    // Under load the window's own thread goes first: a late preview is
    // better than a stalled window.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    // Linux keeps the nice value per thread, so using the thread id slows this thread alone.
    setpriority(PRIO_PROCESS, tid, getpriority(PRIO_PROCESS, tid) + 5);
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stop_ || pending_ || lines_ || rewind_; });
        if (stop_) break;
        running_ = true;
        std::optional<std::pair<int, int>> lines = std::exchange(lines_, std::nullopt);
        const bool rewind = std::exchange(rewind_, false);
        std::optional<TPreviewRequest> request = std::exchange(pending_, std::nullopt);
        // Read under the same lock as the request, before another `Submit` can change it.
        const uint64_t serial = pendingSerial_;
        guard.unlock();
        try {
            // Rebuild and rewind come first so that a picture taken in the same round shows them.
            if (lines) state_.RebuildLines(lines->first, lines->second);
            if (rewind && state_.Clip) state_.Clip->Seek(0);
            if (request) {
                effects::TFastBMP picture = Render(state_, *request);
                if (done_) done_(std::move(picture), serial, request->PixelAspect);
            }
        } catch (const std::exception&) {
            // Out of memory for one picture: the view keeps the last one.
        }
        guard.lock();
        // Failed renders count too.
        if (request) ++rendered_;
        running_ = false;
        // Work that arrived during the render keeps waiters asleep for another round.
        if (!pending_ && !lines_ && !rewind_) idle_.notify_all();
    }
    running_ = false;
    idle_.notify_all();
}

}  // namespace edit
