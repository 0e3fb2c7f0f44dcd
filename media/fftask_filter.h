// The picture filter stage of an encoder task, on the task's filter thread.
//
// It owns, over the whole task:
//   - the output frame rate and the pixel formats the picture encoder takes
//     (chosen once, from the first input's first picture);
//   - the video graph of each input (a FilterGraph: trim, turn upright, the
//     painted subtitles' overlay, the user's chain, scale, fit a later joined
//     input into the first one's picture, fps, format), rebuilt when the
//     source picture changes;
//   - the frame hooks: the BGR pictures (HookPicture) handed to the input
//     hook before the graph and to the output hook after it;
//   - the output picture clock (constant or variable rate, as the muxer
//     wants) and the description of the picture encoder from the first
//     filtered picture (EncodedPicture, through the loop's Describe), which
//     the encode thread then opens.
// It takes decoded pictures from the loop (fftask.cpp), pushes filtered
// ones into the encode queue, moves the task's progress on and counts the
// pictures. The painted subtitles' canvases come from the input's
// SubtitlePainter (fftask_paint.h), which the filter thread alone reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "media/displayturn.h"
#include "media/fftask_hooks.h"
#include "media/fftask_progress.h"
#include "media/fftask_queue.h"
#include "media/filtergraph.h"

namespace media {

class SubtitlePainter;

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

// The picture encoder as the filter thread set it up; the encoder itself
// belongs to the encode thread from then on.
struct EncodedPicture {
    bool open = false;
    int width = 0, height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVRational aspect{0, 1};
    int quality = 0;
};

// One input's pictures, as the loop describes them before its threads start.
struct VideoInput {
    AVFormatContext* format = nullptr;  // the input, owned by its demux stage
    int stream = -1;
    int64_t startUs = 0;  // input position that becomes 0
    int64_t limitUs = INT64_MAX;
    int64_t offsetUs = 0;                           // output time where the input starts
    const std::string* chain = nullptr;             // the user's chain for this input
    TTurn turn;                                     // brings this input's pictures upright
    SubtitlePainter* painter = nullptr;             // the subtitles painted in, if any
    const std::atomic<int>* decoderBits = nullptr;  // the picture decoder's bits per sample
    std::atomic<bool>* ended = nullptr;             // set once the input's pictures are through
};

class VideoFilterStage {
public:
    // Sets the picture encoder up from the first filtered picture, the
    // output frame rate and the decoder's bits per sample (the loop's, on
    // this thread); the encode thread opens it with that picture.
    using Describe = std::function<EncodedPicture(const AVFrame&, AVRational, int)>;

    VideoFilterStage(const OutputPlan& out, const TaskHooks& hooks, int taskIndex,
                     Describe describe, StageQueue<FramePtr>& encodeFrames, TaskProgress& progress)
        : out_(out),
          hooks_(hooks),
          taskIndex_(taskIndex),
          describe_(std::move(describe)),
          encodeFrames_(encodeFrames),
          progress_(progress) {}

    // Before the input's threads start.
    void BeginInput(VideoInput input);
    // The filter thread: one decoded picture of the input.
    void Frame(AVFrame* frame);
    // The filter thread: the input's pictures are all in.
    void EndInput();

    // After the input's threads are joined: where its pictures end (µs).
    int64_t EndUs() const { return endUs_; }
    const EncodedPicture& Picture() const { return picture_; }
    // The output's frame rate, fixed before the first picture goes out.
    AVRational OutputFrameRate() const { return videoRate_; }

private:
    bool VariableRate() const;
    AVRational OutputRate(AVRational source) const;
    std::string EncoderPixelFormats(int sourceFormat) const;
    void BuildGraph(const AVFrame* in);
    int FilterThreads(const std::string& chain) const;
    // Takes what the graph gives; its end is the input's unless told not.
    void Pull(bool inputEnds = true);
    // `area`: the part of the picture the hook gets; empty: all of it.
    void CallHook(const std::function<void(THookInfo&)>& hook, AVFrame* bgr, int64_t timestamp,
                  const THookArea& area = {});

    const OutputPlan& out_;
    const TaskHooks& hooks_;
    const int taskIndex_;
    const Describe describe_;
    StageQueue<FramePtr>& encodeFrames_;
    TaskProgress& progress_;

    // The whole task's.
    AVRational videoRate_{0, 0};
    std::string encoderPixFmts_;
    bool encoderPixFmtsSet_ = false;
    HookPicture hookIn_, hookOut_;
    int64_t lastVideoOut_ = -1;  // in 1/rate
    EncodedPicture picture_;

    // The current input's.
    VideoInput in_;
    std::optional<FilterGraph> graph_;
    // Source picture parameters the graph was built for.
    int w_ = 0, h_ = 0, format_ = -1;
    // The input's first picture size and aspect: pictures of another size
    // later in the same input are scaled to it, which the chain was made for.
    int firstW_ = 0, firstH_ = 0;
    AVRational firstSar_{0, 1};
    AVRational rate_{0, 1};  // the source's frame rate
    int64_t endUs_ = 0;
    int64_t nextIn_ = 0;  // where a picture without a time goes, in the stream's time base
};

}  // namespace media
