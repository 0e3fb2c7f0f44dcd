// The filter stage of an encoder task: one libavfilter graph per stream
// (buffer source, the chain the task loop builds from the output options,
// buffer sink), rebuilt by the loop when the source picture or sound
// changes. Also the BGR pictures the frame hooks work on, which sit between
// decoding and filtering and between filtering and encoding. The picture's
// graph and hooks run on the task's filter thread, the sound's graph on its
// worker thread.
#pragma once

#include <cstdint>
#include <string>

#include "media/fftask_stage.h"

namespace media {

class FilterStage {
public:
    // With `overlayArgs`, the graph has a second picture source, "sub", which
    // the chain names (labelled "[in]...[out]") beside "in".
    FilterStage(bool audio, const std::string& sourceArgs, const std::string& chain,
                const std::string& scaleOptions, const std::string& resampleOptions,
                const std::string& threads, const std::string& overlayArgs = {});

    // Pushes a frame; remembers where it ends (`end`, in the source time base).
    void Push(AVFrame* frame, int64_t end);
    // Pushes a frame to the second source.
    void PushOverlay(AVFrame* frame);
    // Ends the input at the end of the last frame, so that filters which
    // hold a frame back (fps) give it its full length, as the tool does.
    void Close();
    // 0: a frame came; AVERROR(EAGAIN): needs input; AVERROR_EOF: ended.
    int Pull(AVFrame* frame);
    AVFilterContext* Sink() { return sink_; }

private:
    FilterGraphPtr graph_;
    AVFilterContext* src_ = nullptr;   // owned by graph_
    AVFilterContext* sink_ = nullptr;  // owned by graph_
    AVFilterContext* overlay_ = nullptr;  // owned by graph_; null without a second source
    int64_t end_ = INT64_MIN;
};

// Turns frames into the 24-bit BGR pictures the hooks take and back.
class HookPicture {
public:
    FramePtr ToBgr(const AVFrame* src);
    FramePtr FromBgr(const AVFrame* bgr, AVPixelFormat format);

private:
    BufferPoolPtr pool_;
    SwsPtr toBgr_;
    SwsPtr fromBgr_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace media
