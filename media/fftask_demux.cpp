#include "media/fftask_demux.h"

#include <algorithm>
#include <string>
#include <vector>

namespace media {

DemuxStage::DemuxStage(const InputPlan& input, const OutputPlan& out, int64_t outputStartUs,
                       int64_t limitUs, const AVIOInterruptCB& interrupt,
                       const TaskCancel& cancel)
    : cancel_(cancel) {
    DictPtr fopts = ToDict(input.options.formatOptions);
    AVDictionary* raw = fopts.release();
    std::string error;
    source_ = OpenInputSource(input.locator, input.options.formatName, &raw, interrupt, error);
    fopts.reset(raw);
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
        if (avformat_seek_file(fmt_, -1, INT64_MIN, target, target, 0) < 0)
            Log(LogLevel::Warning, "input: could not seek to " + std::to_string(ss) + " us");
    }
    startUs_ = fileStart + ss + outputStartUs;
    limitUs_ = limitUs;
    if (input.options.durationUs) limitUs_ = std::min(limitUs_, *input.options.durationUs);

    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
        int idx = int(i);
        if (idx != choice_.video && idx != choice_.audio &&
            std::find(choice_.subtitles.begin(), choice_.subtitles.end(), idx) ==
                choice_.subtitles.end())
            fmt_->streams[i]->discard = AVDISCARD_ALL;
    }
}

bool DemuxStage::Read(AVPacket* pkt) {
    for (;;) {
        CheckStop(cancel_);
        int ret = av_read_frame(fmt_, pkt);
        if (ret == AVERROR(EAGAIN)) continue;
        if (ret == AVERROR_EOF) return false;
        if (ret < 0) {
            CheckStop(cancel_);
            Fail("input", ret);
        }
        return true;
    }
}

}  // namespace media
