// The mux stage of an encoder task: the output file. Streams are declared
// first and described as their encoders open; packets that come before
// every stream is ready are held, then the header is written and the held
// packets follow. The file is written under a temporary name beside the
// target and renamed only by Finish(), so a failed or stopped task leaves no
// file posing as a good one. Owned and used by the task's worker thread,
// which also runs the sound's stages.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "media/fftask_stage.h"

namespace media {

class MuxerStage {
public:
    MuxerStage(const OutputPlan& plan, const AVIOInterruptCB& interrupt);
    ~MuxerStage();

    bool GlobalHeader() const { return ctx_->oformat->flags & AVFMT_GLOBALHEADER; }
    AVFormatContext* Context() { return ctx_.get(); }

    int AddStream();
    void SetEncoded(int index, AVCodecContext* enc, AVRational frameRate);
    // The same from a copy of an encoder's parameters, for an encoder that
    // already runs on another thread.
    void SetEncoded(int index, const AVCodecParameters* par, AVRational timeBase,
                    AVRational frameRate);
    void SetCopied(int index, const AVStream* in);

    // The first input's tags and chapters, as the tool copies them by default.
    // `startUs` is the input time that became 0, `limitUs` the output length.
    void CopyFileInfo(const AVFormatContext* in, int64_t startUs, int64_t limitUs);

    // A source stream's tags; converted streams name their encoder as the tool does.
    void CopyStreamTags(int index, const AVStream* in, const AVCodec* encoder);

    // Takes the packet (timestamps in `tb`); it waits until every stream is ready.
    void Write(int index, AVPacket* pkt, AVRational tb);

    // Writes the trailer and gives the file its final name.
    void Finish();

private:
    void MaybeStart();
    void WriteNow(AVPacket* pkt);
    void Abandon();

    const OutputPlan& plan_;
    AVIOInterruptCB interrupt_;
    OutputFormatPtr ctx_;
    std::string writePath_;
    bool direct_ = false;
    bool faststart_ = false;  // the index goes in front of the media data
    bool opened_ = false;
    bool started_ = false;
    bool done_ = false;
    std::vector<bool> ready_;
    std::deque<PacketPtr> queue_;
};

}  // namespace media
