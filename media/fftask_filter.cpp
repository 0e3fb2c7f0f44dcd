#include "media/fftask_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/fftask_paint.h"
#include "media/threads.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace media {

// ---------------------------------------------------------- hook pictures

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

// ---------------------------------------------------------- the stage

void VideoFilterStage::BeginInput(VideoInput input) {
    in_ = std::move(input);
    graph_.reset();
    w_ = h_ = 0;
    firstW_ = firstH_ = 0;
    firstSar_ = AVRational{0, 1};
    format_ = -1;
    rate_ = AVRational{0, 1};
    endUs_ = 0;
    nextIn_ = 0;
}

void VideoFilterStage::Frame(AVFrame* frame) {
    AVStream* st = in_.format->streams[in_.stream];
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame->pts;
    // A raw stream's pictures carry no time: each follows the last by
    // its duration, or one frame of the stream's rate.
    if (pts == AV_NOPTS_VALUE) pts = nextIn_;
    int64_t step = frame->pkt_duration;
    if (step <= 0) {
        AVRational rate = av_guess_frame_rate(in_.format, st, nullptr);
        step = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), st->time_base) : 0;
    }
    nextIn_ = pts + std::max<int64_t>(step, 1);
    frame->pts = pts - av_rescale_q(in_.startUs, AV_TIME_BASE_Q, st->time_base);
    // A picture past what the output takes of this input is never pushed:
    // the graph's end stays at the last one taken, so the rate filter never
    // fills the way to a damaged time far past the end. One just past the
    // end ends the input (nothing more is decoded); one far past it is
    // damage, and the pictures after it may still belong.
    const int64_t atUs = av_rescale_q(frame->pts, st->time_base, AV_TIME_BASE_Q);
    if (in_.limitUs != INT64_MAX && atUs >= in_.limitUs) {
        constexpr int64_t kDamagedPastUs = 10 * int64_t{AV_TIME_BASE};
        av_frame_unref(frame);
        if (atUs - in_.limitUs < kDamagedPastUs) {
            if (graph_) {
                graph_->Close();
                Pull();
                graph_.reset();
            }
            *in_.ended = true;
        }
        return;
    }
    FramePtr hooked;
    AVFrame* in = frame;
    if (hooks_.input) {
        hooked = hookIn_.ToBgr(frame);
        // The effects paint the picture as it is shown.
        if (!in_.turn.empty()) hooked = TurnedBgrFrame(hooked.get(), in_.turn);
        CallHook(hooks_.input, hooked.get(),
                 av_rescale_q(frame->pts, st->time_base, AV_TIME_BASE_Q));
        in = hooked.get();
    }
    if (graph_ && (in->width != w_ || in->height != h_ || in->format != format_)) {
        // The picture changed: finish the old graph, build a new one. The
        // old graph's end is not the input's.
        graph_->Close();
        Pull(false);
        graph_.reset();
    }
    if (!graph_) BuildGraph(in);
    int64_t duration = frame->pkt_duration;
    if (duration <= 0 && rate_.num > 0) duration = av_rescale_q(1, av_inv_q(rate_), st->time_base);
    if (in_.painter) {
        // The subtitles shown at this picture's time, at the same time in the graph.
        FramePtr canvas = in_.painter->CanvasAt(
            av_rescale_q(in->pts, st->time_base, AV_TIME_BASE_Q) + in_.startUs);
        canvas->pts = in->pts;
        graph_->PushOverlay(canvas.get());
    }
    graph_->Push(in, in->pts + std::max<int64_t>(duration, 0));
    av_frame_unref(frame);
    Pull();
}

void VideoFilterStage::EndInput() {
    if (graph_) {
        graph_->Close();
        Pull();
        graph_.reset();
    }
    *in_.ended = true;
}

// Muxers that store each frame's time, where the tool keeps frame times
// instead of filling a constant rate (avi counts as such in the tool).
bool VideoFilterStage::VariableRate() const {
    // -fps_mode says it outright; "passthrough" keeps the frame times too.
    if (auto mode = MatchSpec(out_.options.fpsModes, 'v'); mode && *mode != "auto")
        return *mode != "cfr";
    const AVOutputFormat* f = out_.format;
    return std::strcmp(f->name, "avi") == 0 || (f->flags & AVFMT_VARIABLE_FPS);
}

AVRational VideoFilterStage::OutputRate(AVRational source) const {
    AVRational rate = out_.frameRate.num ? out_.frameRate : source;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    const AVCodec* c = out_.videoCodec;
    if (c->supported_framerates)
        rate = c->supported_framerates[av_find_nearest_q_idx(rate, c->supported_framerates)];
    if (c->id == AV_CODEC_ID_MPEG4) av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    return rate;
}

std::string VideoFilterStage::EncoderPixelFormats(int sourceFormat) const {
    const AVCodec* c = out_.videoCodec;
    if (out_.pixelFormat != AV_PIX_FMT_NONE) {
        AVPixelFormat f = out_.pixelFormat;
        if (c->pix_fmts) {
            bool ok = false;
            for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) ok |= *p == f;
            if (!ok) f = avcodec_find_best_pix_fmt_of_list(c->pix_fmts, f, 0, nullptr);
        }
        return av_get_pix_fmt_name(f);
    }
    if (!c->pix_fmts) return "";
    // Players, phones and browsers decode 8-bit 4:2:0: every encoder that
    // can write it does, whatever the source. DV picks its own by norm.
    if (c->id != AV_CODEC_ID_DVVIDEO) {
        for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            if (*p == AV_PIX_FMT_YUV420P || *p == AV_PIX_FMT_YUVJ420P)
                return av_get_pix_fmt_name(*p);
    }
    if (hooks_.output) {
        // The hook works on BGR; convert back to what the graph would have chosen.
        return av_get_pix_fmt_name(avcodec_find_best_pix_fmt_of_list(
            c->pix_fmts, AVPixelFormat(sourceFormat), 0, nullptr));
    }
    std::vector<std::string> names;
    for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        names.push_back(av_get_pix_fmt_name(*p));
    return JoinNames(names);
}

void VideoFilterStage::BuildGraph(const AVFrame* in) {
    AVStream* st = in_.format->streams[in_.stream];
    w_ = in->width;
    h_ = in->height;
    format_ = in->format;
    AVRational sourceRate = av_guess_frame_rate(in_.format, st, nullptr);
    rate_ = sourceRate;
    if (!videoRate_.num) videoRate_ = OutputRate(sourceRate);
    if (encoderPixFmts_.empty() && !encoderPixFmtsSet_) {
        encoderPixFmts_ = EncoderPixelFormats(in->format);
        encoderPixFmtsSet_ = true;
    }
    char args[512];
    AVRational sar = in->sample_aspect_ratio.num ? in->sample_aspect_ratio : AVRational{0, 1};
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", in->width,
                  in->height, in->format, st->time_base.num, st->time_base.den, sar.num, sar.den);
    std::string sourceArgs = args;
    if (sourceRate.num > 0 && sourceRate.den > 0)
        sourceArgs += ":frame_rate=" + Rational(sourceRate);

    std::string chain = "trim=start=0";
    if (in_.limitUs != INT64_MAX) chain += ":end=" + std::to_string(in_.limitUs) + "us";
    // A picture size that changes within the input (a damaged or spliced
    // stream): back to the first size, as the tool's scaler does, so the
    // padding and cropping made for it still fit.
    if (firstW_ == 0) {
        firstW_ = in->width;
        firstH_ = in->height;
        firstSar_ = sar;
    } else if (in->width != firstW_ || in->height != firstH_) {
        chain += ",scale=" + std::to_string(firstW_) + ":" + std::to_string(firstH_);
        if (firstSar_.num > 0) chain += ",setsar=" + Rational(firstSar_);
    }
    // Upright first, as the tool turns pictures before the user's filters
    // (the input hook's pictures were turned already).
    if (!hooks_.input && !in_.turn.empty()) chain += "," + TurnFilterText(in_.turn);
    std::string overlayArgs;
    if (in_.painter) {
        // The subtitle canvas goes over the upright picture, before the user's chain.
        chain = "[in]" + chain + "[qvpicture];[qvpicture][sub]" + out_.options.overlay->overlay;
        std::snprintf(args, sizeof args,
                      "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1",
                      in_.painter->CanvasWidth(), in_.painter->CanvasHeight(),
                      int(AV_PIX_FMT_RGB32), st->time_base.num, st->time_base.den);
        overlayArgs = args;
    }
    if (!in_.chain->empty()) chain += "," + *in_.chain;
    std::string sws = "flags=bicubic";
    for (const auto& [k, v] : out_.options.scaleOptions)
        sws = (k == "flags" ? "" : sws + ":") + k + "=" + v;
    if (out_.width > 0 || out_.height > 0)
        chain += ",scale=" + std::to_string(out_.width) + ":" + std::to_string(out_.height);
    if (picture_.open) {
        // A later joined input: fit it into the output picture.
        std::string W = std::to_string(picture_.width), H = std::to_string(picture_.height);
        chain += ",scale=" + W + ":" + H + ":force_original_aspect_ratio=decrease,pad=" + W + ":" +
                 H + ":(ow-iw)/2:(oh-ih)/2,setsar=" +
                 Rational(picture_.aspect.num ? picture_.aspect : AVRational{1, 1});
    }
    // Constant-rate muxers get every frame slot filled (the tool's cfr
    // mode); variable-rate ones keep the frames' own times (see Pull).
    if (!VariableRate()) chain += ",fps=" + Rational(videoRate_);
    // The overlay ends its output just after its last picture rather than
    // at that picture's end: fps still gives it its slot, as the tool does.
    if (!VariableRate() && in_.painter) chain += ":eof_action=pass";
    std::string formats = hooks_.output ? "bgr24" : encoderPixFmts_;
    if (picture_.open) formats = hooks_.output ? "bgr24" : av_get_pix_fmt_name(picture_.format);
    if (!formats.empty()) chain += ",format=pix_fmts=" + formats;
    if (in_.painter) chain += "[out]";
    graph_.emplace(false, sourceArgs, chain, sws, OptionString(out_.options.resampleOptions, ':'),
                   std::to_string(FilterThreads(chain)), overlayArgs);
}

// The filters have a thread of their own beside the decoder's and the
// encoder's, so slicing each picture over every core (as the tool does,
// filtering on its one thread) costs more in handing over than it gains;
// half the cores still keep a big picture from holding the encoder up.
// Tone mapping works on every pixel in floating point and would hold the
// encoder up on half the cores (1080p HLG to 720p on two cores: the
// encoder waited 0.9 s; on both, 6 % less wall time), so it takes them all.
// A smaller -threads still limits them, as it does in the tool.
int VideoFilterStage::FilterThreads(const std::string& chain) const {
    const bool toneMapping = chain.find("tonemap") != std::string::npos;
    const int cores = UsableProcessors();
    int threads = toneMapping ? cores : std::max(1, cores / 2);
    auto given = out_.videoCodecOptions.find("threads");
    if (given != out_.videoCodecOptions.end()) {
        int n = std::atoi(given->second.c_str());
        if (n > 0) threads = std::min(threads, n);
    }
    return threads;
}

void VideoFilterStage::Pull(bool inputEnds) {
    for (;;) {
        FramePtr f = MakeFrame();
        if (!f) Fail("filter", AVERROR(ENOMEM));
        int ret = graph_->Pull(f.get());
        if (ret == AVERROR_EOF) {
            if (inputEnds) *in_.ended = true;
            return;
        }
        if (ret < 0) return;
        AVRational tb = graph_->TimeBase();
        const AVRational encTb = av_inv_q(videoRate_);
        int64_t pts = 0;
        if (VariableRate()) {
            // The tool's vfr mode: frames keep their times on the output
            // grid; one that falls well behind the grid is dropped.
            double ipts = f->pts == AV_NOPTS_VALUE ? double(lastVideoOut_ + 1)
                                                   : f->pts * av_q2d(tb) / av_q2d(encTb);
            ipts += double(in_.offsetUs) / AV_TIME_BASE / av_q2d(encTb);
            AVRational fr = graph_->FrameRate();
            double duration = fr.num > 0 && fr.den > 0 ? 1 / (av_q2d(fr) * av_q2d(encTb)) : 1;
            duration = std::min(duration, 1.0);
            int64_t next = lastVideoOut_ + 1;
            double delta = ipts - double(next) + duration;
            if (delta <= -0.6) continue;
            pts = delta > 0.6 ? std::max<int64_t>(std::llrint(ipts), next) : next;
        } else {
            pts = f->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(f->pts, tb, encTb);
            pts += av_rescale_q(in_.offsetUs, AV_TIME_BASE_Q, encTb);
            if (pts <= lastVideoOut_) pts = lastVideoOut_ + 1;
        }
        lastVideoOut_ = pts;
        if (hooks_.output) {
            FramePtr bgr = hookOut_.ToBgr(f.get());
            CallHook(hooks_.output, bgr.get(), av_rescale_q(pts, encTb, AV_TIME_BASE_Q),
                     hooks_.outputArea);
            f = hookOut_.FromBgr(bgr.get(), picture_.open
                                                ? picture_.format
                                                : av_get_pix_fmt(encoderPixFmts_.c_str()));
        }
        f->pts = pts;
        if (!picture_.open) picture_ = describe_(*f, videoRate_, in_.decoderBits->load());
        f->pict_type = AV_PICTURE_TYPE_NONE;
        if (out_.videoQuality >= 0) f->quality = picture_.quality;
        if (!out_.aspect.num) f->sample_aspect_ratio = picture_.aspect;
        encodeFrames_.Push(std::move(f));
        progress_.CountFrame();
        endUs_ = av_rescale_q(pts + 1, encTb, AV_TIME_BASE_Q);
        progress_.Advance(av_rescale_q(pts, encTb, AV_TIME_BASE_Q));
    }
}

void VideoFilterStage::CallHook(const std::function<void(THookInfo&)>& hook, AVFrame* bgr,
                                int64_t timestamp, const THookArea& area) {
    THookInfo info;
    info.TaskIndex = taskIndex_;
    info.Bits = bgr->data[0];
    info.Width = bgr->width;
    info.Height = bgr->height;
    info.Stride = bgr->linesize[0];
    const int left = std::clamp(area.Left, 0, bgr->width);
    const int top = std::clamp(area.Top, 0, bgr->height);
    if (area.Width > 0 && area.Height > 0 && left < bgr->width && top < bgr->height) {
        info.Bits += static_cast<ptrdiff_t>(top) * info.Stride + 3 * left;
        info.Width = std::min(area.Width, bgr->width - left);
        info.Height = std::min(area.Height, bgr->height - top);
    }
    info.Timestamp = timestamp;
    hook(info);
}

}  // namespace media
