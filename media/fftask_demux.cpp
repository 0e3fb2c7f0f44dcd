#include "media/fftask_demux.h"

#include <algorithm>
#include <string>
#include <vector>

namespace media {

DemuxStage::DemuxStage(const InputPlan& input, const OutputPlan& out, int64_t outputStartUs,
                       int64_t limitUs, const AVIOInterruptCB& interrupt, const TaskCancel& cancel)
    : cancel_(cancel) {
    DictPtr fopts = ToDict(input.options.formatOptions);
    std::string error;
    source_ =
        OpenInputSource(input.locator, input.options.formatName, DictSlot(fopts), interrupt, error);
    CheckStop(cancel_);
    if (!source_) Fail(error);
    fmt_ = source_->Format();
    std::vector<StreamSummary> streams;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
        AVStream* st = fmt_->streams[i];
        StreamSummary s;
        s.index = int(i);
        s.type = st->codecpar->codec_type;
        s.codecId = st->codecpar->codec_id;
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        s.channels = st->codecpar->ch_layout.nb_channels;
        s.disposition = st->disposition;
        streams.push_back(s);
    }
    choice_ = ChooseStreams(streams, input.number, input.options, out);
    if (!choice_.error.empty()) Fail(choice_.error);
    int64_t fileStart = fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0;
    int64_t ss = input.options.startUs.value_or(0);
    if (ss > 0) {
        int64_t target = fileStart + ss;
        // Painted subtitles shown when the output starts were sent before
        // it: read from a while earlier (the filters drop those pictures).
        constexpr int64_t kPaintedLeadUs = 5 * int64_t{AV_TIME_BASE};
        if (choice_.painted >= 0) target = std::max(fileStart, target - kPaintedLeadUs);
        if (avformat_seek_file(fmt_, -1, INT64_MIN, target, target, 0) < 0)
            Log(LogLevel::Warning, "input: could not seek to " + std::to_string(ss) + " us");
    }
    startUs_ = fileStart + ss + outputStartUs;
    limitUs_ = limitUs;
    if (input.options.durationUs) limitUs_ = std::min(limitUs_, *input.options.durationUs);

    mendClock_ = fmt_->iformat && (fmt_->iformat->flags & AVFMT_TS_DISCONT);
    lastDtsUs_.assign(fmt_->nb_streams, AV_NOPTS_VALUE);
    nextDtsUs_.assign(fmt_->nb_streams, AV_NOPTS_VALUE);
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
        int idx = int(i);
        if (idx != choice_.video && idx != choice_.audio && idx != choice_.painted &&
            std::find(choice_.subtitles.begin(), choice_.subtitles.end(), idx) ==
                choice_.subtitles.end())
            fmt_->streams[i]->discard = AVDISCARD_ALL;
    }
}

bool DemuxStage::Read(AVPacket* pkt) {
    for (;;) {
        PausePoint(cancel_);
        int ret = av_read_frame(fmt_, pkt);
        if (ret == AVERROR(EAGAIN)) continue;
        if (ret == AVERROR_EOF) return false;
        if (ret < 0) {
            CheckStop(cancel_);
            Fail("input", ret);
        }
        if (mendClock_) MendClock(pkt);
        return true;
    }
}

// A broadcast or IPTV recording restarts or jumps its clock where pieces
// were joined. As the tool does for such formats: a packet more than 10 s
// from where its stream's last one ended, or more than 0.1 s before where
// that one began, moves the clock of the whole input by the jump, so the
// pieces follow one another.
void DemuxStage::MendClock(AVPacket* pkt) {
    constexpr int64_t kJumpUs = 10 * int64_t{AV_TIME_BASE};
    constexpr int64_t kBackUs = AV_TIME_BASE / 10;
    const size_t index = size_t(pkt->stream_index);
    if (index >= nextDtsUs_.size()) return;
    AVStream* st = fmt_->streams[index];
    const AVRational tb = st->time_base;
    const int64_t offset = av_rescale_q(clockOffsetUs_, AV_TIME_BASE_Q, tb);
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
    if (pkt->dts == AV_NOPTS_VALUE) return;
    int64_t dts = av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
    if (nextDtsUs_[index] != AV_NOPTS_VALUE) {
        const int64_t delta = dts - nextDtsUs_[index];
        if (delta < -kJumpUs || delta > kJumpUs || dts + kBackUs < lastDtsUs_[index]) {
            clockOffsetUs_ -= delta;
            const int64_t shift = av_rescale_q(delta, AV_TIME_BASE_Q, tb);
            pkt->dts -= shift;
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
            dts -= delta;
            Log(LogLevel::Debug, "input: the clock of stream " + std::to_string(index) +
                                     " jumps by " + std::to_string(delta) + " us; joined");
        }
    }
    int64_t duration = av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q);
    if (duration <= 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        AVRational rate = av_guess_frame_rate(fmt_, st, nullptr);
        if (rate.num > 0 && rate.den > 0) duration = av_rescale(AV_TIME_BASE, rate.den, rate.num);
    }
    lastDtsUs_[index] = dts;
    nextDtsUs_[index] = dts + std::max<int64_t>(duration, 0);
}

}  // namespace media
