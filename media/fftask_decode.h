// The decode stage of an encoder task: one libavcodec decoder per chosen
// input stream, fed packets and drained into frames. A
// damaged packet is logged and skipped, as the ffmpeg tool does, so one bad
// spot does not end a conversion. The picture's decoder runs on its own
// thread of the task, fed by the demux thread through the decode queue
// (fftask.cpp); the sound's belongs to
// the sound stage (fftask_audio.h) on the task's worker thread.
#pragma once

#include "media/fftask_stage.h"

namespace media {

class DecoderStage {
public:
    DecoderStage(AVStream* st, AVFormatContext* fmt, const ParsedOptions& input);

    void Send(const AVPacket* pkt);
    // False when the decoder needs more input or has ended.
    bool Receive(AVFrame* frame);
    AVCodecContext* Context() { return ctx_.get(); }
    // Pictures that could not be decoded, or only in part (the decoder
    // refused their packet, or hid its damage), so far.
    int64_t Damaged() const { return damaged_; }

private:
    CodecContextPtr ctx_;
    int64_t damaged_ = 0;
};

// A decoder for a subtitle stream that is converted, not copied.
CodecContextPtr OpenSubtitleDecoder(AVStream* st);

}  // namespace media
