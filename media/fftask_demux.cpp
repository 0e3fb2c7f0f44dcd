#include "media/fftask_demux.h"

#include "media/streamfacts.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace media {

namespace {}  // namespace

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
    // The output begins where the streams it takes begin: a data stream
    // (broadcast cues) or a track left out that starts earlier adds no
    // time of nothing before the first picture or sound.
    int64_t takenStart = INT64_MAX;
    for (int idx : {choice_.video, choice_.audio}) {
        if (idx < 0) continue;
        const AVStream* st = fmt_->streams[idx];
        if (st->start_time != AV_NOPTS_VALUE)
            takenStart =
                std::min(takenStart, av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
    }
    // A lead of a few packets (an encoder's delay) keeps the file's clock,
    // as the tool does.
    constexpr int64_t kLeadUs = AV_TIME_BASE / 4;
    if (takenStart != INT64_MAX && takenStart > fileStart + kLeadUs) fileStart = takenStart;
    takenStartUs_ = std::max<int64_t>(fileStart, 0);
    // A length worked out from the first and last times or from the rate,
    // or a fragmented movie's, is an estimate; the packets tell the truth.
    lengthEstimated_ = fmt_->duration_estimation_method != AVFMT_DURATION_FROM_STREAM ||
                       (fmt_->iformat && std::strstr(fmt_->iformat->name, "mp4") &&
                        IsFragmentedMovie(input.locator));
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
        auto listed = [idx](const std::vector<int>& streams) {
            return std::find(streams.begin(), streams.end(), idx) != streams.end();
        };
        if (idx != choice_.video && idx != choice_.painted && !listed(choice_.audios) &&
            !listed(choice_.subtitles))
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
        MendClock(pkt);
        Hold(pkt);
        return true;
    }
}

// Where the packets of the streams taken end, as the output's time.
void DemuxStage::Hold(const AVPacket* pkt) {
    if (pkt->stream_index != choice_.video && pkt->stream_index != choice_.audio) return;
    const int64_t time = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (time == AV_NOPTS_VALUE) return;
    const AVRational tb = fmt_->streams[pkt->stream_index]->time_base;
    const int64_t end =
        av_rescale_q(time + std::max<int64_t>(pkt->duration, 0), tb, AV_TIME_BASE_Q) - startUs_;
    heldUs_ = std::max(heldUs_, std::min(end, limitUs_));
}

int64_t DemuxStage::JudgedSpan(int64_t headerSpan) const {
    if (lengthEstimated_ && heldUs_ > 0)
        return headerSpan > 0 ? std::min(headerSpan, heldUs_) : heldUs_;
    // A length the header gives counts from time 0; what lies before the
    // taken streams begin is no part of the output.
    if (headerSpan > takenStartUs_ && takenStartUs_ > 0) return headerSpan - takenStartUs_;
    return headerSpan;
}

// A broadcast or IPTV recording restarts or jumps its clock where pieces
// were joined. As the tool does for such formats: a packet more than 10 s
// from where its stream's last one ended, or more than 0.1 s before where
// that one began, moves the clock of the whole input by the jump, so the
// pieces follow one another. In other formats the clock never jumps on
// purpose: a time more than 30 hours from where the stream's last packet
// ended is damage, and the packet loses it (its pictures and sound follow
// the ones before), as the tool drops it.
void DemuxStage::MendClock(AVPacket* pkt) {
    constexpr int64_t kJumpUs = 10 * int64_t{AV_TIME_BASE};
    constexpr int64_t kBackUs = AV_TIME_BASE / 10;
    constexpr int64_t kDamagedUs = 30 * 3600 * int64_t{AV_TIME_BASE};
    const size_t index = size_t(pkt->stream_index);
    if (index >= nextDtsUs_.size()) return;
    AVStream* st = fmt_->streams[index];
    const AVMediaType type = st->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && !mendClock_) return;
    const AVRational tb = st->time_base;
    if (mendClock_) {
        const int64_t offset = av_rescale_q(clockOffsetUs_, AV_TIME_BASE_Q, tb);
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
    } else if (nextDtsUs_[index] != AV_NOPTS_VALUE) {
        const auto damaged = [&](int64_t time) {
            if (time == AV_NOPTS_VALUE) return false;
            const int64_t delta = av_rescale_q(time, tb, AV_TIME_BASE_Q) - nextDtsUs_[index];
            return delta < -kDamagedUs || delta > kDamagedUs;
        };
        const bool dtsDamaged = damaged(pkt->dts), ptsDamaged = damaged(pkt->pts);
        if (dtsDamaged || ptsDamaged)
            Log(LogLevel::Debug, "input: stream " + std::to_string(index) +
                                     " has a packet whose time is damaged; dropped the time");
        if (dtsDamaged) pkt->dts = AV_NOPTS_VALUE;
        if (ptsDamaged) pkt->pts = AV_NOPTS_VALUE;
    }
    int64_t duration = av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q);
    if (duration <= 0 && type == AVMEDIA_TYPE_VIDEO) {
        AVRational rate = av_guess_frame_rate(fmt_, st, nullptr);
        if (rate.num > 0 && rate.den > 0) duration = av_rescale(AV_TIME_BASE, rate.den, rate.num);
    }
    duration = std::max<int64_t>(duration, 0);
    if (pkt->dts == AV_NOPTS_VALUE) {
        // The stream goes on where its last packet ended.
        if (!mendClock_ && nextDtsUs_[index] != AV_NOPTS_VALUE) {
            lastDtsUs_[index] = nextDtsUs_[index];
            nextDtsUs_[index] += duration;
        }
        return;
    }
    int64_t dts = av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
    if (mendClock_ && nextDtsUs_[index] != AV_NOPTS_VALUE) {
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
    lastDtsUs_[index] = dts;
    nextDtsUs_[index] = dts + duration;
}

}  // namespace media
