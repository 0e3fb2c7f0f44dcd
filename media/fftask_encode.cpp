/*
 * Sets up the picture, sound and subtitle encoders and runs the frame and packet exchange for the
 * first two. Pictures open in two steps, PrepareVideo and then OpenVideo, while OpenAudio does
 * both at once; each takes its format from what the filters really deliver. Receive also feeds the
 * two-pass log, so packets have to be drained to the end for that log to be complete. Failures go
 * to Fail, since an encoder error, unlike a damaged input packet, is not skipped.
 */
#include "media/fftask_encode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "media/threads.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/avstring.h>
#include <libavutil/pixdesc.h>
}

namespace media {

// Fills the context but leaves it unopened; OpenVideo must follow, and settings made on the
// context in between still count. Calling this again starts from a new context.
void EncoderStage::PrepareVideo(const OutputPlan& plan, const AVFrame& first, AVRational rate,
                                int decoderBits) {
    Alloc();
    AVCodecContext* c = ctx_.get();
    c->width = first.width;
    c->height = first.height;
    c->pix_fmt = AVPixelFormat(first.format);
    // The plan holds the shape of the whole picture, the encoder wants that of one pixel: 16:9 at
    // 720x576 gives 16/9 * 576/720 = 64/45.
    c->sample_aspect_ratio = plan.aspect.num
                                 ? av_mul_q(plan.aspect, AVRational{c->height, c->width})
                                 : first.sample_aspect_ratio;
    c->framerate = rate;
    // One tick is one frame, so at 25 fps the time base is 1/25 and frame times must count frames.
    c->time_base = av_inv_q(rate);
    c->color_range = first.color_range;
    c->color_primaries = first.color_primaries;
    c->color_trc = first.color_trc;
    c->colorspace = first.colorspace;
    c->chroma_sample_location = first.chroma_location;
    // The smaller depth wins: a 10-bit source in an 8-bit format gives 8, and an 8-bit source in a
    // 10-bit format also gives 8.
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(c->pix_fmt))
        c->bits_per_raw_sample = std::min(decoderBits, d->comp[0].depth);
    if (plan.videoQuality >= 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // libavcodec takes the quality in lambda units, 118 to a step, so 2.5 becomes 295.
        c->global_quality = static_cast<int>(FF_QP2LAMBDA * plan.videoQuality);
    }
    if (plan.videoTag) c->codec_tag = plan.videoTag;
    if (plan.passLogOwn) OpenPassLog(plan);
}

void EncoderStage::OpenVideo(const OutputPlan& plan, bool globalHeader) {
    Open(plan.videoCodecOptions, globalHeader);
}

void EncoderStage::OpenAudio(const OutputPlan& plan, AVFilterContext* sink, int decoderBits,
                             bool globalHeader) {
    Alloc();
    AVCodecContext* c = ctx_.get();
    c->sample_fmt = AVSampleFormat(av_buffersink_get_format(sink));
    c->sample_rate = av_buffersink_get_sample_rate(sink);
    Check("encoder", av_buffersink_get_ch_layout(sink, &c->ch_layout));
    c->time_base = AVRational{1, c->sample_rate};
    // A 24-bit source sent as 16-bit samples gives min(24, 2 << 3) = 16.
    c->bits_per_raw_sample = std::min(decoderBits, av_get_bytes_per_sample(c->sample_fmt) << 3);
    if (plan.audioQuality >= 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = static_cast<int>(FF_QP2LAMBDA * plan.audioQuality);
    }
    if (plan.audioTag) c->codec_tag = plan.audioTag;
    Open(plan.audioCodecOptions, globalHeader);
}

// A null frame starts the flush, and a repeated flush passes because EOF is let through. A full
// encoder (EAGAIN) is a failure here, so callers drain with Receive between frames.
void EncoderStage::Send(AVFrame* frame) {
    int ret = avcodec_send_frame(ctx_.get(), frame);
    if (ret < 0 && ret != AVERROR_EOF) Fail("encoder", ret);
}

bool EncoderStage::Receive(AVPacket* pkt) {
    int ret = avcodec_receive_packet(ctx_.get(), pkt);
    // As the tool: the first pass's statistics after each packet and at the end.
    if (ret >= 0 || ret == AVERROR_EOF) WritePassLog();
    // Buffered statistics may fail to reach the disk until the close, hence the check. The release
    // comes first so that the owner cannot close the file a second time.
    if (ret == AVERROR_EOF && passLog_) {
        FILE* f = passLog_.release();
        if (std::fclose(f) != 0) Fail("encoder: cannot write the log file '" + passLogPath_ + "'");
    }
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return false;
    Check("encoder", ret);
    // By its first packet every thread of the codec has started; x265's pool
    // threads pin themselves to their whole NUMA node as they start.
    if (!threadsKept_) {
        threadsKept_ = true;
        KeepThreadsInsideOwnSet();
    }
    return true;
}

void EncoderStage::OpenPassLog(const OutputPlan& plan) {
    passLogPath_ = plan.passLogPath;
    // The two bits are independent. With both set (3), the old log must be read before the open
    // for writing below empties it.
    if (plan.videoPass & 2) {
        // Read whole into libav's memory; the context's owner frees it (avowners.h).
        std::unique_ptr<FILE, FileCloser> in(std::fopen(passLogPath_.c_str(), "rb"));
        std::string text;
        char buffer[65536];
        size_t got = 0;
        while (in && (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
            text.append(buffer, got);
        if (!in || std::ferror(in.get()))
            Fail("encoder: cannot read the log file '" + passLogPath_ + "' for pass-2 encoding");
        ctx_->stats_in = av_strdup(text.c_str());
        if (!ctx_->stats_in) Fail("encoder", AVERROR(ENOMEM));
    }
    if (plan.videoPass & 1) {
        passLog_.reset(std::fopen(passLogPath_.c_str(), "wb"));
        if (!passLog_)
            Fail("encoder: cannot write the log file '" + passLogPath_ +
                 "' for pass-1 encoding: " + std::strerror(errno));
    }
}

void EncoderStage::WritePassLog() {
    // stats_out stays null for encoders that give no statistics.
    if (!passLog_ || !ctx_->stats_out) return;
    if (std::fputs(ctx_->stats_out, passLog_.get()) < 0)
        Fail("encoder: cannot write the log file '" + passLogPath_ + "'");
}

void EncoderStage::Alloc() {
    ctx_.reset(avcodec_alloc_context3(codec_));
    if (!ctx_) Fail("encoder", AVERROR(ENOMEM));
}

// Context flags and fields have to be set by now, as libavcodec reads them while opening; the
// global header, for one, is produced there. The options are copied so that the default thread
// count never enters the plan.
void EncoderStage::Open(const OptionMap& options, bool globalHeader) {
    if (globalHeader) ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    OptionMap opts = options;
    opts.emplace("threads", "auto");
    DictPtr dict = ToDict(opts);
    int ret = avcodec_open2(ctx_.get(), codec_, DictSlot(dict));
    if (ret < 0) Fail(ComponentError("encoder", ret) + " (opening " + codec_->name + ")");
    // avcodec_open2 takes out the entries it knows, so what is left in the dictionary was not
    // recognised.
    CheckConsumed("encoder", dict.get());
    open_ = true;
}

namespace {

// The styles libavcodec's text decoders give a plain text track (its
// ff_ass_subtitle_header_default), for a track no decoder describes yet.
constexpr const char* kPlainTextStyles =
    "[Script Info]\r\n"
    "ScriptType: v4.00+\r\n"
    "PlayResX: 384\r\n"
    "PlayResY: 288\r\n"
    "ScaledBorderAndShadow: yes\r\n"
    "YCbCr Matrix: None\r\n"
    "\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\r\n"
    "\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";

}  // namespace

// A null decoder is allowed: the plain styles above then stand in for its header, and no picture
// size is set.
CodecContextPtr OpenSubtitleEncoder(const OutputPlan& plan, AVCodecContext* dec,
                                    bool globalHeader) {
    CodecContextPtr enc(avcodec_alloc_context3(plan.subtitleCodec));
    if (!enc) Fail("encoder", AVERROR(ENOMEM));
    AVCodecContext* e = enc.get();
    e->time_base = AV_TIME_BASE_Q;
    if (dec) {
        e->width = dec->width;
        e->height = dec->height;
    }
    const uint8_t* header =
        dec ? dec->subtitle_header : reinterpret_cast<const uint8_t*>(kPlainTextStyles);
    const int headerSize = dec ? dec->subtitle_header_size : int(std::strlen(kPlainTextStyles));
    if (header) {
        // Text styles (ASS header) carry over, as the tool passes them on.
        e->subtitle_header = static_cast<uint8_t*>(av_mallocz(headerSize + 1));
        if (!e->subtitle_header) Fail("encoder", AVERROR(ENOMEM));
        // The buffer is one zeroed byte longer than the header, so the text stays terminated
        // though the stored size leaves that byte out. It comes from libav's allocator because
        // libavcodec frees it.
        memcpy(e->subtitle_header, header, headerSize);
        e->subtitle_header_size = headerSize;
    }
    if (globalHeader) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    DictPtr dict = ToDict(FilterCodecOptions(plan.options.codecOptions, AVMEDIA_TYPE_SUBTITLE,
                                             plan.subtitleCodec, true));
    int ret = avcodec_open2(e, plan.subtitleCodec, DictSlot(dict));
    if (ret < 0)
        Fail(ComponentError("encoder", ret) + " (opening " + plan.subtitleCodec->name + ")");
    return enc;
}

}  // namespace media
