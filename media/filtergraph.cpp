/*
 * Builds a libavfilter graph around a piece of chain text and moves frames through it. The
 * constructor does all the setup, in the order libavfilter needs: graph options, end points,
 * parsing, configuration; an object that exists is therefore ready for frames. Pushing records the
 * furthest frame end, which closing hands to the sources as the time the input stops. Running dry
 * and reaching the end are normal results of pulling, while other errors throw.
 */
#include "media/filtergraph.h"

#include <algorithm>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace media {

// The time base is one tick per sample, so the caller must give pts in samples. A 48 kHz stereo
// float planar frame yields
// "time_base=1/48000:sample_rate=48000:sample_fmt=fltp:channel_layout=stereo".
std::string AudioSourceArgs(const AVFrame* frame) {
    char layout[128] = "";
    AVChannelLayout described{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&described, frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&described, &frame->ch_layout);
    av_channel_layout_describe(&described, layout, sizeof layout);
    av_channel_layout_uninit(&described);
    return "time_base=1/" + std::to_string(frame->sample_rate) +
           ":sample_rate=" + std::to_string(frame->sample_rate) +
           ":sample_fmt=" + av_get_sample_fmt_name(AVSampleFormat(frame->format)) +
           ":channel_layout=" + layout;
}

FilterGraph::FilterGraph(bool audio, const std::string& sourceArgs, const std::string& chain,
                         const std::string& scaleOptions, const std::string& resampleOptions,
                         const std::string& threads, const std::string& overlayArgs) {
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) Fail("filter", AVERROR(ENOMEM));
    // These options must be in place before filters are created: threading is set up with the
    // first filter, and the scaler options are applied while the chain is parsed.
    if (!threads.empty()) av_opt_set(graph_.get(), "threads", threads.c_str(), 0);
    if (!scaleOptions.empty()) graph_->scale_sws_opts = av_strdup(scaleOptions.c_str());
    if (!resampleOptions.empty())
        av_opt_set(graph_.get(), "aresample_swr_opts", resampleOptions.c_str(), 0);
    const AVFilter* src = avfilter_get_by_name(audio ? "abuffer" : "buffer");
    const AVFilter* sink = avfilter_get_by_name(audio ? "abuffersink" : "buffersink");
    Check("filter", avfilter_graph_create_filter(&src_, src, "in", sourceArgs.c_str(), nullptr,
                                                 graph_.get()));
    Check("filter",
          avfilter_graph_create_filter(&sink_, sink, "out", nullptr, nullptr, graph_.get()));
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    // Both lists get owners before the null check, so if one allocation fails the other is still
    // freed.
    FilterInOutPtr outOwner(outputs), inOwner(inputs);
    if (!outputs || !inputs) Fail("filter", AVERROR(ENOMEM));
    // The names are seen from the chain: our source is an open output that feeds the chain's "in",
    // and our sink an open input fed by its "out". The names are duplicated because freeing the
    // list frees them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    if (!overlayArgs.empty()) {
        Check("filter", avfilter_graph_create_filter(&overlay_, src, "sub", overlayArgs.c_str(),
                                                     nullptr, graph_.get()));
        outputs->next = avfilter_inout_alloc();
        if (!outputs->next) Fail("filter", AVERROR(ENOMEM));
        outputs->next->name = av_strdup("sub");
        outputs->next->filter_ctx = overlay_;
    }
    // Parsing consumes entries and changes both list heads, so ownership is given up for the call
    // and whatever remains is taken back, on failure too.
    AVFilterInOut* in = inOwner.release();
    AVFilterInOut* out = outOwner.release();
    int ret = avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &in, &out, nullptr);
    inOwner.reset(in);
    outOwner.reset(out);
    if (ret < 0) Fail(ComponentError("filter", ret) + " in '" + chain + "'");
    Check("filter", avfilter_graph_config(graph_.get(), nullptr));
}

void FilterGraph::Push(AVFrame* frame, int64_t end) {
    // The maximum is kept, so a frame that ends earlier than a previous one can't pull the end
    // back.
    end_ = std::max(end_, end);
    int ret = av_buffersrc_add_frame_flags(src_, frame, 0);
    // AVERROR_EOF means the graph wants no more input, for example after a trim has reached its
    // end; the frame is then simply not used.
    if (ret < 0 && ret != AVERROR_EOF) Fail("filter", ret);
}

// Only for a graph built with `overlayArgs`; otherwise overlay_ is null.
void FilterGraph::PushOverlay(AVFrame* frame) {
    int ret = av_buffersrc_add_frame_flags(overlay_, frame, 0);
    if (ret < 0 && ret != AVERROR_EOF) Fail("filter", ret);
}

void FilterGraph::Close() {
    for (AVFilterContext* source : {src_, overlay_}) {
        if (!source) continue;
        // If nothing was pushed, end_ is still INT64_MIN and the source closes without a known end
        // time.
        int ret = av_buffersrc_close(source, end_ == INT64_MIN ? AV_NOPTS_VALUE : end_, 0);
        if (ret < 0 && ret != AVERROR_EOF) Fail("filter", ret);
    }
}

AVRational FilterGraph::TimeBase() const { return av_buffersink_get_time_base(sink_); }

AVRational FilterGraph::FrameRate() const { return av_buffersink_get_frame_rate(sink_); }

// Call it before the first Pull, or frames already taken will have other sizes.
void FilterGraph::SetFrameSize(int samples) {
    av_buffersink_set_frame_size(sink_, unsigned(samples));
}

// Pass an empty frame: the result is moved into it, so the caller must unref it between calls.
int FilterGraph::Pull(AVFrame* frame) {
    int ret = av_buffersink_get_frame(sink_, frame);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) Fail("filter", ret);
    return ret;
}

}  // namespace media
