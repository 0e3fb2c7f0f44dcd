// One libavfilter graph: a buffer source ("in", and optionally a second
// one, "sub"), the chain given as filter text, and a buffer sink. Frames go
// in with Push and come out with Pull; Close ends the input. Every stage
// that filters (the task's picture and sound, the decoder's previews, the
// DVD reader's deinterlacer) holds one of these and builds its own chain;
// a graph belongs to the thread that pushes into it. Failures throw
// TaskFailure ("filter: ...").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/fftask_stage.h"

namespace media {

// Pieces of filter text.
inline std::string Rational(AVRational q) {
    return std::to_string(q.num) + "/" + std::to_string(q.den);
}

inline std::string JoinNames(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : "|") + n;
    return s;
}

inline std::string OptionString(const OptionMap& m, char sep) {
    std::string s;
    for (const auto& [k, v] : m) s += (s.empty() ? "" : std::string(1, sep)) + k + "=" + v;
    return s;
}

// The buffer source's arguments for sound frames like `frame` (a layout
// that names no channels reads as the default one of its count).
std::string AudioSourceArgs(const AVFrame* frame);

class FilterGraph {
public:
    // With `overlayArgs`, the graph has a second picture source, "sub", which
    // the chain names (labelled "[in]...[out]") beside "in".
    FilterGraph(bool audio, const std::string& sourceArgs, const std::string& chain,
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

    // What comes out: its time base and frame rate.
    AVRational TimeBase() const;
    AVRational FrameRate() const;
    // Sound comes out in frames of exactly `samples` (the last one excepted).
    void SetFrameSize(int samples);
    // For an encoder that takes its format from what the graph delivers.
    AVFilterContext* Sink() { return sink_; }

private:
    FilterGraphPtr graph_;
    AVFilterContext* src_ = nullptr;      // owned by graph_
    AVFilterContext* sink_ = nullptr;     // owned by graph_
    AVFilterContext* overlay_ = nullptr;  // owned by graph_; null without a second source
    int64_t end_ = INT64_MIN;
};

}  // namespace media
