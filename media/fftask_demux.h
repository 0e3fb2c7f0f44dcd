// The demux stage of an encoder task: one input opened (a file through
// libavformat, or a locator such as a DVD title through the source
// registered for its prefix, fftask_source.h), its streams chosen the way
// the ffmpeg tool chooses them, the input's -ss applied, the streams that
// feed nothing discarded, and packets read one at a time for the task loop.
// Opened by the task's worker thread; read by the task's demux thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/fftask_source.h"
#include "media/fftask_stage.h"

namespace media {

class DemuxStage {
public:
    // `outputStartUs` is the output's own -ss (given for the first input
    // only), `limitUs` how much of this input the output still takes.
    DemuxStage(const InputPlan& input, const OutputPlan& out, int64_t outputStartUs,
               int64_t limitUs, const AVIOInterruptCB& interrupt, const TaskCancel& cancel);

    AVFormatContext* Format() { return fmt_; }
    const StreamChoice& Choice() const { return choice_; }
    int64_t StartUs() const { return startUs_; }  // input position that becomes 0
    int64_t LimitUs() const { return limitUs_; }

    // Reads the next packet; false at the end of the input.
    bool Read(AVPacket* pkt);

    // After reading: how long the output should have become of this input,
    // told `headerSpan` (µs, 0 unknown), what its header promised: less the
    // time before the taken streams begin; where that is an estimate
    // (times of a transport stream, a fragmented movie's header) no more
    // than what the packets held.
    int64_t JudgedSpan(int64_t headerSpan) const;

private:
    void MendClock(AVPacket* pkt);
    void Hold(const AVPacket* pkt);

    const TaskCancel& cancel_;
    std::unique_ptr<InputSource> source_;
    AVFormatContext* fmt_ = nullptr;  // owned by source_
    StreamChoice choice_;
    int64_t startUs_ = 0;
    int64_t limitUs_ = INT64_MAX;
    int64_t takenStartUs_ = 0;  // where the taken streams begin in the file
    bool lengthEstimated_ = false;
    int64_t heldUs_ = 0;  // the packets' last end so far, output time
    // Formats whose clock may jump (TS, PS): the offset that joins the
    // pieces. Per stream where its last packet began and ended (µs), which
    // in other formats tells a damaged time.
    bool mendClock_ = false;
    int64_t clockOffsetUs_ = 0;
    std::vector<int64_t> lastDtsUs_, nextDtsUs_;
};

}  // namespace media
