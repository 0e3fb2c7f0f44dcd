/*
 * Moves packets of one output stream from input to muxer, changing only their times. BeginInput
 * sets the cut, the offset and the ended flag for an input, and must run before that input's
 * packets. Packet then drops what falls outside the cut, shifts the rest and raises the flag once
 * the limit is reached. The end time carries over from input to input, and the output stream is
 * described to the muxer once, by the first input that has a stream.
 */
#include "media/fftask_copy.h"

#include <algorithm>

namespace media {

void PacketCopyStage::BeginInput(AVFormatContext* format, int stream, int64_t startUs,
                                 int64_t limitUs, int64_t offsetUs, std::atomic<bool>* ended,
                                 bool cutStart) {
    ended_ = ended;
    cutStart_ = cutStart;
    startUs_ = startUs;
    limitUs_ = limitUs;
    offsetUs_ = offsetUs;
    first_ = true;
    if (stream < 0) {
        in_ = nullptr;
        *ended_ = true;
        return;
    }
    in_ = format->streams[stream];
    if (!described_) {
        muxer_.SetCopied(stream_, in_);
        described_ = true;
    }
}

void PacketCopyStage::Packet(AVPacket* pkt) {
    if (!in_ || *ended_) return;
    const AVRational tb = in_->time_base;
    // A cover picture is one packet, shown from the start.
    if (in_->disposition & AV_DISPOSITION_ATTACHED_PIC) {
        pkt->pts = pkt->dts = av_rescale_q(offsetUs_, AV_TIME_BASE_Q, tb);
        muxer_.Write(stream_, pkt, tb);
        *ended_ = true;
        return;
    }
    int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE) ts = nextTs_;
    const int64_t duration = std::max<int64_t>(pkt->duration, 0);
    nextTs_ = ts + duration;
    const int64_t shift = av_rescale_q(startUs_, AV_TIME_BASE_Q, tb);
    // The packet's middle decides whether it is inside the cut.
    const int64_t middleUs = av_rescale_q(ts - shift, tb, AV_TIME_BASE_Q) +
                             av_rescale_q(duration, tb, AV_TIME_BASE_Q) / 2;
    if (cutStart_ && middleUs < 0) return;
    if (limitUs_ != INT64_MAX && middleUs >= limitUs_) {
        *ended_ = true;
        return;
    }
    // The first packet kept may begin a little before the cut: the rest
    // follow it, so no time is negative.
    if (first_) {
        lead_ = cutStart_ ? std::max<int64_t>(0, shift - ts) : 0;
        first_ = false;
    }
    // With a time base of 1/1000, a start of 10 s and no offset, a packet at 9990 lasting 24 has
    // its middle at 2 ms, so it is kept. Its lead is 10, the move is -9990, and it lands on 0.
    const int64_t move = av_rescale_q(offsetUs_, AV_TIME_BASE_Q, tb) - shift + lead_;
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += move;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += move;
    if (pkt->pts == AV_NOPTS_VALUE && pkt->dts == AV_NOPTS_VALUE) pkt->pts = pkt->dts = ts + move;
    const int64_t endUs = av_rescale_q(ts + move + duration, tb, AV_TIME_BASE_Q);
    muxer_.Write(stream_, pkt, tb);
    endUs_ = std::max(endUs_, endUs);
    if (progress_) progress_->Advance(endUs);
}

}  // namespace media
