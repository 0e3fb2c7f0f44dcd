/*
 * Builds and drives a libavfilter graph, and converts pictures to BGR and back for the hooks.
 * FilterStage's constructor makes the source and sink, parses the chain between them and
 * configures the whole. Frames then go in through Push or PushOverlay and come out through Pull;
 * Close marks the end, after which Pull delivers what the filters still held. HookPicture stands
 * apart from the graph and keeps its scalers and buffer pool from one picture to the next.
 */
#include "media/fftask_filter.h"

#include <algorithm>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace media {

FilterStage::FilterStage(bool audio, const std::string& sourceArgs, const std::string& chain,
                         const std::string& scaleOptions, const std::string& resampleOptions,
                         const std::string& threads, const std::string& overlayArgs) {
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) Fail("filter", AVERROR(ENOMEM));
    // Graph options come before the first filter, because filters pick them up when they are
    // created or configured.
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
    // The names are seen from the chain's outside: outputs lists the open ends that feed it (our
    // sources), inputs the end it feeds (our sink).
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    FilterInOutPtr outOwner(outputs), inOwner(inputs);
    if (!outputs || !inputs) Fail("filter", AVERROR(ENOMEM));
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
    // The parser takes linked entries off both lists and hands back the rest, so the owners let go
    // for the call and free what remains, also after an error.
    AVFilterInOut* in = inOwner.release();
    AVFilterInOut* out = outOwner.release();
    int ret = avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &in, &out, nullptr);
    inOwner.reset(in);
    outOwner.reset(out);
    if (ret < 0) Fail(ComponentError("filter", ret) + " in '" + chain + "'");
    Check("filter", avfilter_graph_config(graph_.get(), nullptr));
}

void FilterStage::Push(AVFrame* frame, int64_t end) {
    end_ = std::max(end_, end);
    // Without flags the graph takes over the frame's reference and leaves the frame empty. EOF
    // means the graph wants no more, as after a trim, and the frame is simply dropped.
    int ret = av_buffersrc_add_frame_flags(src_, frame, 0);
    if (ret < 0 && ret != AVERROR_EOF) Fail("filter", ret);
}

void FilterStage::PushOverlay(AVFrame* frame) {
    int ret = av_buffersrc_add_frame_flags(overlay_, frame, 0);
    if (ret < 0 && ret != AVERROR_EOF) Fail("filter", ret);
}

void FilterStage::Close() {
    for (AVFilterContext* source : {src_, overlay_}) {
        if (!source) continue;
        // If no frame was ever pushed there is no end to give. Otherwise a last frame at 100
        // lasting 40 ticks ends the stream at 140, not at 100.
        int ret = av_buffersrc_close(source, end_ == INT64_MIN ? AV_NOPTS_VALUE : end_, 0);
        if (ret < 0 && ret != AVERROR_EOF) Fail("filter", ret);
    }
}

int FilterStage::Pull(AVFrame* frame) {
    int ret = av_buffersink_get_frame(sink_, frame);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) Fail("filter", ret);
    return ret;
}

FramePtr HookPicture::ToBgr(const AVFrame* src) {
    const int w = src->width, h = src->height;
    // Pads each row to a multiple of four bytes: a width of 1918 needs 5754 bytes plus 1918 % 4 =
    // 2, so 5756.
    const int stride = 3 * w + w % 4;
    // The pool's buffers have one fixed size, so a new picture size needs a new pool; otherwise
    // buffers are reused from frame to frame.
    if (!pool_ || w != width_ || h != height_) {
        pool_.reset(av_buffer_pool_init(size_t(stride) * h + 64, nullptr));
        width_ = w;
        height_ = h;
    }
    // The call reuses the old scaler if nothing changed and frees it if something did, so the
    // pointer must not stay owned here meanwhile.
    toBgr_.reset(sws_getCachedContext(toBgr_.release(), w, h, AVPixelFormat(src->format), w, h,
                                      AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!toBgr_ || !pool_) Fail("hook: cannot convert the picture");
    FramePtr out = MakeFrame();
    out->buf[0] = av_buffer_pool_get(pool_.get());
    if (!out->buf[0]) Fail("hook", AVERROR(ENOMEM));
    out->data[0] = out->buf[0]->data;
    out->linesize[0] = stride;
    out->width = w;
    out->height = h;
    out->format = AV_PIX_FMT_BGR24;
    // Copies timestamps along with colour tags, so the tags below have to be set after it.
    av_frame_copy_props(out.get(), src);
    out->color_range = AVCOL_RANGE_JPEG;  // RGB is full range whatever the source was
    out->colorspace = AVCOL_SPC_RGB;
    sws_scale(toBgr_.get(), src->data, src->linesize, 0, h, out->data, out->linesize);
    return out;
}

FramePtr HookPicture::FromBgr(const AVFrame* bgr, AVPixelFormat format) {
    const int w = bgr->width, h = bgr->height;
    fromBgr_.reset(sws_getCachedContext(fromBgr_.release(), w, h, AV_PIX_FMT_BGR24, w, h, format,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!fromBgr_) Fail("hook: cannot convert the picture back");
    FramePtr out = MakeFrame();
    out->width = w;
    out->height = h;
    out->format = format;
    Check("hook", av_frame_get_buffer(out.get(), 0));
    av_frame_copy_props(out.get(), bgr);
    // The properties copied from the BGR picture call it full-range RGB, which must not reach the
    // encoder.
    out->color_range = AVCOL_RANGE_MPEG;
    out->colorspace = AVCOL_SPC_UNSPECIFIED;
    sws_scale(fromBgr_.get(), bgr->data, bgr->linesize, 0, h, out->data, out->linesize);
    return out;
}

}  // namespace media
