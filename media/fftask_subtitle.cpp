/*
 * Carries subtitle packets from the inputs to the muxer, either copied or decoded and encoded
 * again. Setting up an input opens its decoders and describes output streams that are not yet
 * ready; packets are then matched to an output, cut to the input's span, shifted to output time
 * and written. Decoders are replaced with each new part, while the encoders and the ready marks
 * stay for the whole task. A side input uses the same path with a Source of its own, so it does
 * not disturb the part being read.
 */
#include "media/fftask_subtitle.h"

#include <algorithm>
#include <cstring>

#include "media/fftask_decode.h"
#include "media/fftask_encode.h"
#include "media/streamfacts.h"

namespace media {

SubtitleStage::SubtitleStage(const OutputPlan& out, MuxerStage& muxer, bool globalHeader)
    : out_(out), muxer_(muxer), globalHeader_(globalHeader) {
    for (int i = 0; i < out_.subtitles; ++i) outputs_.emplace_back(muxer_.AddStream());
}

// Parts start at output stream 0, and each call replaces the state of the part before it.
void SubtitleStage::BeginInput(AVFormatContext* input, const std::vector<int>& chosen,
                               int64_t startUs, int64_t limitUs, int64_t offsetUs) {
    Begin(current_, input, chosen, 0, startUs, limitUs, offsetUs);
}

void SubtitleStage::Begin(Source& source, AVFormatContext* input, const std::vector<int>& chosen,
                          int first, int64_t startUs, int64_t limitUs, int64_t offsetUs) {
    source.input = input;
    source.chosen = chosen;
    source.first = first;
    source.startUs = startUs;
    source.limitUs = limitUs;
    source.offsetUs = offsetUs;
    source.decoders.clear();
    // Chosen streams beyond the last output are ignored: with 3 outputs and first = 2, j = 0 feeds
    // output 2 and j = 1 ends the loop. Packet repeats this bound, so it does not index past the
    // decoders opened here.
    for (size_t j = 0; j < source.chosen.size() && first + j < outputs_.size(); ++j) {
        AVStream* st = input->streams[source.chosen[j]];
        Output& sub = outputs_[first + j];
        // Opened before the ready check, since a later part needs its own decoder even when the
        // output was set up earlier. Copying stores a null to keep the decoders in step with
        // `chosen`.
        source.decoders.emplace_back(out_.subtitleCopy ? nullptr : OpenSubtitleDecoder(st));
        if (sub.ready) continue;
        sub.codec = st->codecpar->codec_id;
        if (out_.subtitleCopy) {
            muxer_.SetCopied(sub.stream, st);
        } else {
            sub.encoder = OpenSubtitleEncoder(out_, source.decoders[j].get(), globalHeader_);
            muxer_.SetEncoded(sub.stream, sub.encoder.get(), AVRational{0, 1});
            muxer_.CopyStreamTags(sub.stream, st, out_.subtitleCodec);
        }
        sub.ready = true;
    }
    // Converted tracks that only a later part of a joined task has: set up
    // now (the muxer describes every stream before the first packet), from
    // the text styles a decoder gives a plain text track. (Side inputs' own
    // streams come after the parts'.)
    const size_t parts = outputs_.size() - size_t(std::max(out_.sideSubtitles, 0));
    // With 4 outputs of which 1 is for side inputs, parts is 3; a first part with one chosen
    // stream sets up outputs 1 and 2 here and leaves 3 to the side input. Copied streams can't be
    // set up this way, as their description comes from a source stream.
    for (size_t j = source.chosen.size(); first == 0 && j < parts && !out_.subtitleCopy; ++j) {
        Output& sub = outputs_[j];
        if (sub.ready) continue;
        sub.encoder = OpenSubtitleEncoder(out_, nullptr, globalHeader_);
        if (j < out_.subtitleLanguages.size() && !out_.subtitleLanguages[j].empty())
            muxer_.SetStreamTag(sub.stream, "language", out_.subtitleLanguages[j]);
        muxer_.SetEncoded(sub.stream, sub.encoder.get(), AVRational{0, 1});
        sub.ready = true;
    }
}

// Also true when the task has no subtitle outputs.
bool SubtitleStage::Ready() const {
    for (const auto& sub : outputs_)
        if (!sub.ready) return false;
    return true;
}

void SubtitleStage::Packet(AVPacket* pkt) { Packet(current_, pkt); }

void SubtitleStage::Packet(Source& source, AVPacket* pkt) {
    // A stream that was not chosen gives j == chosen.size(), and its packet is dropped by the next
    // check.
    const size_t j = std::find(source.chosen.begin(), source.chosen.end(), pkt->stream_index) -
                     source.chosen.begin();
    if (j >= source.chosen.size() || source.first + j >= outputs_.size()) return;
    const Output& sub = outputs_[source.first + j];
    AVStream* st = source.input->streams[pkt->stream_index];
    // Copied packets must be of the codec the stream was described with;
    // converted ones are each input's decoder's.
    if (!sub.ready || (out_.subtitleCopy && st->codecpar->codec_id != sub.codec)) return;
    if (IsBoxedWebVtt(st) && !UnboxWebVtt(pkt)) return;  // a sample without a cue
    int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE) return;
    // With a time base of 1/1000, a start of 5 s and an offset of 60 s, a packet at 7000 has shift
    // 5000, rel 2000000 and offset 60000, and leaves with pts 62000.
    int64_t shift = av_rescale_q(source.startUs, AV_TIME_BASE_Q, st->time_base);
    int64_t rel = av_rescale_q(ts - shift, st->time_base, AV_TIME_BASE_Q);
    // The packet's own start decides: one that begins before the span is dropped whole, even if it
    // would still be showing, and one exactly at the limit is out.
    if (rel < 0 || rel >= source.limitUs) return;
    int64_t offset = av_rescale_q(source.offsetUs, AV_TIME_BASE_Q, st->time_base);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset - shift;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset - shift;
    if (out_.subtitleCopy)
        muxer_.Write(sub.stream, pkt, st->time_base);
    else
        Convert(source.decoders[j].get(), sub, pkt);
}

// Decodes one subtitle packet (timestamps already in output time) and
// encodes it for the muxer, as the tool's do_subtitle_out.
void SubtitleStage::Convert(AVCodecContext* decoder, const Output& to, AVPacket* pkt) {
    SubtitleHolder holder;
    AVSubtitle& sub = holder.sub;
    int got = 0;
    int ret = avcodec_decode_subtitle2(decoder, &sub, &got, pkt);
    // An undecodable packet costs only itself, whereas an encoder failure below ends the task.
    if (ret < 0) {
        Log(LogLevel::Warning, ComponentError("decoder", ret));
        return;
    }
    if (!got || sub.pts == AV_NOPTS_VALUE) return;
    AVCodecContext* e = to.encoder.get();
    const bool dvb = e->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    std::vector<uint8_t> buffer(1 << 20);
    int64_t pts = sub.pts;
    // A DVB subtitle takes two packets: one with the picture, and one without rectangles that
    // clears it. With start 0 and end 3000 ms, a subtitle at 10 s gives packets at 10 s and 13 s.
    for (int i = 0; i < (dvb ? 2 : 1); ++i) {
        unsigned rects = sub.num_rects;
        // The encoder insists on a start_display_time of 0, so the delay moves into pts. On the
        // first pass, 10 s shown from 500 to 2500 ms becomes 10.5 s shown from 0 to 2000 ms.
        sub.pts = pts + av_rescale_q(sub.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
        sub.end_display_time -= sub.start_display_time;
        sub.start_display_time = 0;
        if (i == 1) sub.num_rects = 0;
        int size = avcodec_encode_subtitle(e, buffer.data(), int(buffer.size()), &sub);
        // Restored before the size check can throw, because freeing a subtitle walks num_rects and
        // would miss the rectangles.
        if (i == 1) sub.num_rects = rects;
        if (size < 0) Fail("encoder", size);
        PacketPtr out = MakePacket();
        Check("encoder", av_new_packet(out.get(), size));
        memcpy(out->data, buffer.data(), size);
        out->pts = sub.pts;
        out->duration = av_rescale_q(sub.end_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
        if (dvb && i == 1) out->pts += out->duration;
        out->dts = out->pts;
        muxer_.Write(to.stream, out.get(), AV_TIME_BASE_Q);
    }
}

}  // namespace media
