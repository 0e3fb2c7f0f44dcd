/*
 * Decodes a track's packets, runs the sound through a filter graph and hands it to one encoder,
 * whose packets go to the muxer. BeginInput, Packet and EndInput run once round per joined input
 * and rebuild decoder and graph; encoder, FIFO and the output position nextOut_ carry on, so the
 * parts form one track. The encoder opens late, in Pull, because its parameters come from the
 * graph's sink. The flag behind in_.ended stops further decoding of an input. Flush comes after
 * everything else.
 */
#include "media/fftask_audio.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace media {
namespace {

// How much of an input's sound may decode to nothing before it is given up.
// Meanwhile the muxer holds the pictures, as the header waits for the sound.
constexpr int64_t kGiveUpUs = 10 * AV_TIME_BASE;
// Catches packets whose timestamps are missing or hardly advance. With good ones the time limit
// comes first: 2000 packets of 1024 samples at 48 kHz last about 43 s.
constexpr int64_t kGiveUpPackets = 2000;

}  // namespace

// Clears what belongs to one input and leaves nextOut_, the encoder and the FIFO alone. An input
// without a sound stream counts as ended at once and gets no decoder.
void AudioStage::BeginInput(const AudioInput& input) {
    in_ = input;
    graph_.reset();
    decoder_.reset();
    sampleRate_ = 0;
    sampleFormat_ = -1;
    av_channel_layout_uninit(&layout_.layout);
    endUs_ = 0;
    packets_ = 0;
    firstPacketUs_ = lastPacketUs_ = AV_NOPTS_VALUE;
    decodedAny_ = false;
    if (!decoded_) decoded_ = MakeFrame();
    if (in_.stream < 0) {
        *in_.ended = true;
        return;
    }
    decoder_.emplace(in_.format->streams[in_.stream], in_.format, *in_.options);
}

// Once the input has ended, for instance because its time limit was reached, later packets are
// dropped here undecoded. The packet count and times are taken before decoding, so Undecodable
// also sees packets that yield nothing.
void AudioStage::Packet(const AVPacket* pkt) {
    if (*in_.ended || !decoder_) return;
    ++packets_;
    if (pkt->pts != AV_NOPTS_VALUE) {
        const int64_t at =
            av_rescale_q(pkt->pts, in_.format->streams[in_.stream]->time_base, AV_TIME_BASE_Q);
        if (firstPacketUs_ == AV_NOPTS_VALUE) firstPacketUs_ = at;
        lastPacketUs_ = at;
    }
    decoder_->Send(pkt);
    while (decoder_->Receive(decoded_.get())) {
        decodedAny_ = true;
        Frame(decoded_.get());
    }
}

// An open encoder rules this out, as its parameters are settled and the muxer already has them.
// Otherwise a single decoded frame is enough to keep the track, and without one the end of the
// input, the packet count or the time span decides.
bool AudioStage::Undecodable(bool inputEnded) const {
    if (encoder_.IsOpen() || decodedAny_ || in_.stream < 0) return false;
    if (inputEnded) return true;
    if (packets_ >= kGiveUpPackets) return true;
    return firstPacketUs_ != AV_NOPTS_VALUE && lastPacketUs_ - firstPacketUs_ >= kGiveUpUs;
}

void AudioStage::Abandon() {
    graph_.reset();
    decoder_.reset();
    if (in_.ended) *in_.ended = true;
}

// The parameters come from the stream, not the decoder, so they outlive the reset. With the
// decoder gone, Pull opens the encoder with 0 raw bits per sample.
void AudioStage::SilenceInput() {
    const AVCodecParameters* par = in_.format->streams[in_.stream]->codecpar;
    decoder_.reset();
    *in_.ended = true;
    OpenSilent(par->sample_rate, par->ch_layout.nb_channels, &par->ch_layout);
}

void AudioStage::OpenSilent(int sampleRate, int channels, const AVChannelLayout* layout) {
    if (encoder_.IsOpen()) return;
    // One frame of silence of that sound through a graph of its own opens
    // the encoder as the sound would; the part's end pads the rest
    // (PadSilence).
    FramePtr f = MakeFrame();
    if (!f) Fail("encoder", AVERROR(ENOMEM));
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = sampleRate > 0 ? sampleRate : 48000;
    // A layout that is missing or fails the check is replaced by the default one for the channel
    // count, or by stereo when that is unknown too.
    if (layout && layout->nb_channels > 0 && av_channel_layout_check(layout))
        Check("encoder", av_channel_layout_copy(&f->ch_layout, layout));
    else
        av_channel_layout_default(&f->ch_layout, channels > 0 ? channels : 2);
    f->nb_samples = 1024;
    Check("encoder", av_frame_get_buffer(f.get(), 0));
    av_samples_set_silence(f->extended_data, 0, f->nb_samples, f->ch_layout.nb_channels,
                           AVSampleFormat(f->format));
    // Time 0 is the input's own start; Pull adds the input's offset in the output.
    f->pts = 0;
    graph_.reset();
    BuildGraph(f.get());
    graph_->Push(f.get(), f->nb_samples);
    Pull();
}

void AudioStage::EndInput() {
    // The decoder is drained before the graph is closed, since its last frames still have to pass
    // through the graph. An incomplete encoder frame may stay in the FIFO for the next input.
    if (decoder_ && !*in_.ended) {
        decoder_->Send(nullptr);
        while (decoder_->Receive(decoded_.get())) {
            decodedAny_ = true;
            Frame(decoded_.get());
        }
    }
    if (graph_) {
        graph_->Close();
        Pull();
    }
    graph_.reset();
    decoder_.reset();
}

// Puts the frame on a clock that counts samples from the input's start. With startUs at 2 s, a pts
// of 2500 in 1/1000 s at 48 kHz becomes 120000 - 96000 = 24000. A frame without a timestamp is
// placed at nextIn_, where the one before it ended.
void AudioStage::Frame(AVFrame* frame) {
    AVStream* st = in_.format->streams[in_.stream];
    AVRational tb{1, frame->sample_rate};
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame->pts;
    int64_t shifted;
    if (pts == AV_NOPTS_VALUE)
        shifted = nextIn_;
    else
        shifted =
            av_rescale_q(pts, st->time_base, tb) - av_rescale_q(in_.startUs, AV_TIME_BASE_Q, tb);
    nextIn_ = shifted + frame->nb_samples;
    frame->pts = shifted;
    if (graph_ && (frame->sample_rate != sampleRate_ || frame->format != sampleFormat_ ||
                   av_channel_layout_compare(&frame->ch_layout, &layout_.layout) != 0)) {
        // The sound changed: the old graph's end is not the input's.
        graph_->Close();
        // Passing false keeps this graph's end from setting the ended flag, which would make
        // Packet drop the rest of the input.
        Pull(false);
        graph_.reset();
    }
    if (!graph_) BuildGraph(frame);
    graph_->Push(frame, frame->pts + frame->nb_samples);
    av_frame_unref(frame);
    Pull();
}

// Remembers the format it was built for, which Frame compares with each later frame to notice a
// change.
void AudioStage::BuildGraph(const AVFrame* in) {
    sampleRate_ = in->sample_rate;
    sampleFormat_ = in->format;
    av_channel_layout_uninit(&layout_.layout);
    av_channel_layout_copy(&layout_.layout, &in->ch_layout);
    const std::string sourceArgs = AudioSourceArgs(in);
    // Sound before the input's start has negative times after the shift in Frame, and the trim
    // cuts it off. The end is added only when there is a limit; INT64_MAX means none.
    std::string chain = "atrim=start=0";
    if (in_.limitUs != INT64_MAX) chain += ":end=" + std::to_string(in_.limitUs) + "us";
    // 256 is unchanged volume, so 128 gives volume=0.500000.
    if (out_.options.audioVolume != 256) {
        char v[64];
        std::snprintf(v, sizeof v, ",volume=%f", out_.options.audioVolume / 256.0);
        chain += v;
    }
    // An input's own chain replaces the general one, even when it is empty.
    const std::string& userChain = in_.chain ? *in_.chain : out_.audioFilter;
    if (!userChain.empty()) chain += "," + userChain;
    // The format filter stands last so that the encoder gets what it takes whatever the chain
    // before it does.
    chain += "," + AudioFormat();
    graph_.emplace(true, sourceArgs, chain, "flags=bicubic",
                   OptionString(out_.options.resampleOptions, ':'), "");
    // A graph built after the encoder opened is told the frame size here; for the first one Pull
    // does it.
    if (encoder_.IsOpen() && !(out_.audioCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        graph_->SetFrameSize(encoder_.Context()->frame_size);
}

// The aformat filter that makes the graph deliver what the encoder takes.
std::string AudioStage::AudioFormat() {
    // An open encoder can't change, so a later input is converted to exactly its format, rate and
    // layout.
    if (encoder_.IsOpen()) {
        AVCodecContext* e = encoder_.Context();
        char layout[128] = "";
        av_channel_layout_describe(&e->ch_layout, layout, sizeof layout);
        return std::string("aformat=sample_fmts=") + av_get_sample_fmt_name(e->sample_fmt) +
               ":sample_rates=" + std::to_string(e->sample_rate) + ":channel_layouts=" + layout;
    }
    const AVCodec* c = out_.audioCodec;
    std::string f = "aformat";
    char sep = '=';
    // Before that, the codec's lists leave the choice to the filter. A null list adds no
    // restriction, and sep is '=' until the first option is written, then ':'.
    if (c->sample_fmts) {
        std::vector<std::string> names;
        for (const AVSampleFormat* p = c->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
            names.push_back(av_get_sample_fmt_name(*p));
        f += sep + ("sample_fmts=" + JoinNames(names));
        sep = ':';
    }
    if (out_.sampleRate > 0) {
        f += sep + ("sample_rates=" + std::to_string(out_.sampleRate));
        sep = ':';
    } else if (c->supported_samplerates) {
        std::vector<std::string> rates;
        for (const int* p = c->supported_samplerates; *p; ++p) rates.push_back(std::to_string(*p));
        f += sep + ("sample_rates=" + JoinNames(rates));
        sep = ':';
    }
    std::vector<std::string> layouts;
    if (channels_ > 0) {
        AVChannelLayout l{};
        av_channel_layout_default(&l, channels_);
        char name[128] = "";
        av_channel_layout_describe(&l, name, sizeof name);
        av_channel_layout_uninit(&l);
        layouts.push_back(name);
    } else if (c->ch_layouts) {
        for (const AVChannelLayout* p = c->ch_layouts; p->nb_channels; ++p) {
            char name[128] = "";
            av_channel_layout_describe(p, name, sizeof name);
            layouts.push_back(name);
        }
    }
    if (!layouts.empty()) f += sep + ("channel_layouts=" + JoinNames(layouts));
    // The layouts don't move sep on, hence the second test; with no option at all, anull passes
    // the sound through.
    return sep == '=' && layouts.empty() ? "anull" : f;
}

void AudioStage::Pull(bool endsInput) {
    FramePtr& f = filtered_;
    if (!f) f = MakeFrame();
    for (;;) {
        if (!encoder_.IsOpen()) {
            int bits = decoder_ ? decoder_->Context()->bits_per_raw_sample : 0;
            encoder_.OpenAudio(out_, graph_->Sink(), bits, globalHeader_);
            if (!(out_.audioCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
                graph_->SetFrameSize(encoder_.Context()->frame_size);
            // The muxer must know the stream before any silence is padded, as padding already
            // sends packets to it.
            muxer_.SetEncoded(stream_, encoder_.Context(), AVRational{0, 1});
            // The sound begins in a later joined input: the parts before it
            // get silence, so it stays with its pictures.
            if (in_.offsetUs > 0) PadSilence(in_.offsetUs);
        }
        int ret = graph_->Pull(f.get());
        if (ret == AVERROR_EOF) {
            // The graph ends when it is closed or when the trim reaches the input's limit.
            if (endsInput) *in_.ended = true;
            return;
        }
        if (ret < 0) return;
        AVCodecContext* e = encoder_.Context();
        AVRational tb = graph_->TimeBase();
        int64_t pts = f->pts == AV_NOPTS_VALUE
                          ? nextOut_
                          : av_rescale_q(f->pts, tb, e->time_base) +
                                av_rescale_q(in_.offsetUs, AV_TIME_BASE_Q, e->time_base);
        // Sound that would overlap what was already sent is moved later, not cut: with nextOut_ at
        // 48100, a pts of 48000 becomes 48100.
        if (pts < nextOut_) pts = nextOut_;
        f->pts = pts;
        Send(f.get());
        av_frame_unref(f.get());
        endUs_ = av_rescale_q(nextOut_, e->time_base, AV_TIME_BASE_Q);
        progress_.Advance(av_rescale_q(pts, e->time_base, AV_TIME_BASE_Q));
    }
}

// Hands sound (pts in the encoder's time base) to the encoder. Encoders
// of a fixed frame size (AC-3, MP2, WMA) take whole frames only, the last
// one excepted; the filters deliver whole frames within an input, but an
// input's end leaves a part of one. So their sound goes through a FIFO,
// as in the tool, and that part goes out with the next input's first
// samples.
void AudioStage::Send(AVFrame* f) {
    AVCodecContext* e = encoder_.Context();
    const bool variable = out_.audioCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    if (variable || e->frame_size <= 0) {
        nextOut_ = f->pts + f->nb_samples;
        encoder_.Send(f);
        Drain();
        return;
    }
    if (!fifo_) {
        fifo_.reset(av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels, e->frame_size));
        if (!fifo_) Fail("encoder", AVERROR(ENOMEM));
    }
    const int held = av_audio_fifo_size(fifo_.get());
    if (held > 0 && f->pts > nextOut_) {
        // The sound goes on later: silence up to it, or, across a real
        // gap, only to the end of the frame, which then starts afresh.
        int64_t gap = f->pts - nextOut_;
        // With frames of 1536, 500 samples held and a gap of 5000, 1036 samples of silence
        // complete the frame. A gap of 1000 is filled whole and leaves 1500 waiting.
        if (gap > e->frame_size) gap = e->frame_size - held % e->frame_size;
        WriteSilence(int(gap));
        SendFifoFrames(false);
    }
    // With nothing held, a gap becomes a jump in the timestamps instead of silence.
    if (av_audio_fifo_size(fifo_.get()) == 0) nextOut_ = f->pts;
    if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(f->extended_data),
                            f->nb_samples) < f->nb_samples)
        Fail("encoder", AVERROR(ENOMEM));
    nextOut_ += f->nb_samples;
    SendFifoFrames(false);
}

// Needs the FIFO to exist already. Planar formats use one pointer per channel, all into a single
// block, so freeing the first frees everything.
void AudioStage::WriteSilence(int samples) {
    AVCodecContext* e = encoder_.Context();
    if (samples <= 0) return;
    std::vector<uint8_t*> planes(size_t(std::max(e->ch_layout.nb_channels, 1)));
    int linesize = 0;
    uint8_t** data = planes.data();
    Check("encoder",
          av_samples_alloc(data, &linesize, e->ch_layout.nb_channels, samples, e->sample_fmt, 0));
    AvMemoryPtr block(data[0]);
    av_samples_set_silence(data, 0, samples, e->ch_layout.nb_channels, e->sample_fmt);
    int written = av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(data), samples);
    block.reset();
    if (written < samples) Fail("encoder", AVERROR(ENOMEM));
    nextOut_ += samples;
}

// Whole frames from the FIFO to the encoder; at the end also the part left.
void AudioStage::SendFifoFrames(bool last) {
    if (!fifo_) return;
    AVCodecContext* e = encoder_.Context();
    for (;;) {
        int held = av_audio_fifo_size(fifo_.get());
        int n = std::min(held, e->frame_size);
        if (n == 0 || (n < e->frame_size && !last)) return;
        FramePtr f = MakeFrame();
        if (!f) Fail("encoder", AVERROR(ENOMEM));
        f->format = e->sample_fmt;
        f->sample_rate = e->sample_rate;
        f->nb_samples = n;
        Check("encoder", av_channel_layout_copy(&f->ch_layout, &e->ch_layout));
        Check("encoder", av_frame_get_buffer(f.get(), 0));
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(f->extended_data), n) < n)
            Fail("encoder", AVERROR(EIO));
        // nextOut_ is the end of what the FIFO holds, so subtracting the held count gives its
        // first sample. At 5000 with 2000 held, a frame of 1536 gets 3000, and the 464 left start
        // at 4536.
        f->pts = nextOut_ - held;
        encoder_.Send(f.get());
        Drain();
    }
}

// Fills the output up to endUs and does nothing if it is already that long; the encoder must be
// open. One second at 48 kHz from 0 takes 46 chunks of 1024 and one of 896. Send moves nextOut_
// on, which ends the loop.
void AudioStage::PadSilence(int64_t endUs) {
    AVCodecContext* e = encoder_.Context();
    int64_t end = av_rescale_q(endUs, AV_TIME_BASE_Q, e->time_base);
    int chunk = e->frame_size > 0 ? e->frame_size : 1024;
    while (nextOut_ < end) {
        // The gap may be long, so a stop is looked for at each chunk.
        CheckStop(cancel_);
        FramePtr f = MakeFrame();
        if (!f) Fail("encoder", AVERROR(ENOMEM));
        f->format = e->sample_fmt;
        f->sample_rate = e->sample_rate;
        f->nb_samples = int(std::min<int64_t>(chunk, end - nextOut_));
        Check("encoder", av_channel_layout_copy(&f->ch_layout, &e->ch_layout));
        Check("encoder", av_frame_get_buffer(f.get(), 0));
        av_samples_set_silence(f->extended_data, 0, f->nb_samples, e->ch_layout.nb_channels,
                               e->sample_fmt);
        f->pts = nextOut_;
        Send(f.get());
    }
}

// Nothing here clears finishing_ again, so no sound may be sent after this.
void AudioStage::Flush() {
    finishing_ = true;
    Drain();
}

// Passes the encoder's packets on; at the end also flushes it.
void AudioStage::Drain() {
    if (!encoder_.IsOpen()) return;
    PacketPtr& p = encoded_;
    if (!p) p = MakePacket();
    if (finishing_) encoder_.Send(nullptr);
    while (encoder_.Receive(p.get())) {
        muxer_.Write(stream_, p.get(), encoder_.Context()->time_base);
        av_packet_unref(p.get());
        // Emptying the encoder can take a while, so stops and progress reports are still served.
        if (finishing_) {
            CheckStop(cancel_);
            progress_.Report();
        }
    }
}

}  // namespace media
