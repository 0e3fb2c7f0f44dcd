/*
 * Opens libavcodec decoders from a stream's parameters and runs the packet and frame exchange for
 * pictures and sound. Setup problems end in Fail, while errors during decoding are logged and
 * counted, so the caller can go on with the next packet. Subtitle streams get a bare context here,
 * which their caller drives.
 */
#include "media/fftask_decode.h"

#include "media/streamfacts.h"

namespace media {

DecoderStage::DecoderStage(AVStream* st, AVFormatContext* fmt, const ParsedOptions& input) {
    const AVCodec* codec = nullptr;
    char letter = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? 'v' : 'a';
    if (auto name = MatchSpec(input.codecNames, letter))
        codec = avcodec_find_decoder_by_name(name->c_str());
    if (!codec) codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        Fail(std::string("decoder: no decoder for ") + avcodec_get_name(st->codecpar->codec_id));
    ctx_.reset(avcodec_alloc_context3(codec));
    if (!ctx_) Fail("decoder", AVERROR(ENOMEM));
    Check("decoder", avcodec_parameters_to_context(ctx_.get(), st->codecpar));
    ctx_->pkt_timebase = st->time_base;
    if (ctx_->codec_type == AVMEDIA_TYPE_VIDEO)
        ctx_->framerate = av_guess_frame_rate(fmt, st, nullptr);
    // The emplace below adds "threads" only if the options lack it, so a count given by the user
    // stays.
    OptionMap opts = FilterCodecOptions(input.codecOptions, ctx_->codec_type, codec, false);
    // Like the tool: libavcodec picks its own thread count unless told.
    opts.emplace("threads", "auto");
    DictPtr dict = ToDict(opts);
    int ret = avcodec_open2(ctx_.get(), codec, DictSlot(dict));
    Check("decoder", ret);
}

// A null packet starts the flush. A full decoder answers EAGAIN without taking the packet, and
// that passes silently, so call Receive until it gives false before sending more.
void DecoderStage::Send(const AVPacket* pkt) {
    int ret = avcodec_send_packet(ctx_.get(), pkt);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
        Log(LogLevel::Warning, ComponentError("decoder", ret));
        ++damaged_;
    }
}

bool DecoderStage::Receive(AVFrame* frame) {
    int ret = avcodec_receive_frame(ctx_.get(), frame);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return false;
    // An error ends this round of draining just as a need for input does; the count tells them
    // apart.
    if (ret < 0) {
        Log(LogLevel::Warning, ComponentError("decoder", ret));
        ++damaged_;
        return false;
    }
    // A frame with hidden damage is counted but still handed on.
    if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) ++damaged_;
    MendFrameFacts(frame);
    return true;
}

CodecContextPtr OpenSubtitleDecoder(AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        Fail(std::string("decoder: no decoder for ") + avcodec_get_name(st->codecpar->codec_id));
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) Fail("decoder", AVERROR(ENOMEM));
    Check("decoder", avcodec_parameters_to_context(ctx.get(), st->codecpar));
    ctx->pkt_timebase = st->time_base;
    Check("decoder", avcodec_open2(ctx.get(), codec, nullptr));
    return ctx;
}

}  // namespace media
