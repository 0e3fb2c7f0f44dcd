// The encode stage of an encoder task: one libavcodec encoder per output
// stream, opened lazily from the first frame the filters deliver (so its
// picture size and sample format are the graph's), then fed frames and
// drained into packets for the muxer. The picture's encoder is described on
// the task's filter thread (fftask_filter.h), then opened and used only by
// its encode thread (whose priority its codec threads inherit); the sound's
// belongs to the sound stage (fftask_audio.h) on the task's worker thread.
#pragma once

#include <cstdio>
#include <memory>

#include "media/fftask_stage.h"

namespace media {

class EncoderStage {
public:
    explicit EncoderStage(const AVCodec* codec) : codec_(codec) {}

    bool IsOpen() const { return open_; }
    AVCodecContext* Context() { return ctx_.get(); }

    // The picture encoder in two steps: described from the first picture,
    // then opened (where codecs start their threads) by the thread that uses it.
    void PrepareVideo(const OutputPlan& plan, const AVFrame& first, AVRational rate,
                      int decoderBits);
    void OpenVideo(const OutputPlan& plan, bool globalHeader);
    void OpenAudio(const OutputPlan& plan, AVFilterContext* sink, int decoderBits,
                   bool globalHeader);

    void Send(AVFrame* frame);
    // False when the encoder needs more input or has ended.
    bool Receive(AVPacket* pkt);

private:
    struct FileCloser {
        void operator()(FILE* f) const { std::fclose(f); }
    };

    void Alloc();
    void Open(const OptionMap& options, bool globalHeader);
    // Two-pass encoding with a log of our own: pass 2 reads it, pass 1 writes it.
    void OpenPassLog(const OutputPlan& plan);
    void WritePassLog();

    const AVCodec* codec_;
    CodecContextPtr ctx_;
    bool open_ = false;
    bool threadsKept_ = false;                   // KeepThreadsInsideOwnSet after the first packet
    std::unique_ptr<FILE, FileCloser> passLog_;  // pass 1: what the encoder says of each frame
    std::string passLogPath_;
};

// The encoder of a converted subtitle stream, set up from its decoder (null:
// a plain text track's styles).
CodecContextPtr OpenSubtitleEncoder(const OutputPlan& plan, AVCodecContext* dec, bool globalHeader);

}  // namespace media
