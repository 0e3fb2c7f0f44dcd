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

    // The first input's tags, as the tool copies them by default.
    void CopyFileInfo(const AVFormatContext* in);

    // An input's chapters, cut to what the output keeps: `startUs` is the
    // input time that became output time `offsetUs`, `limitUs` how much of
    // the input the output takes. "-map_chapters -1" keeps none.
    void CopyChapters(const AVFormatContext* in, int64_t startUs, int64_t limitUs,
                      int64_t offsetUs);

    // A source stream's tags; converted streams name their encoder as the tool does.
    void CopyStreamTags(int index, const AVStream* in, const AVCodec* encoder);

    // Takes the packet (timestamps in `tb`); it waits until every stream is ready.
    void Write(int index, AVPacket* pkt, AVRational tb);

    // Writes the trailer and gives the file its final name.
    void Finish();

private:
    void MaybeStart();
    // The text's own -metadata and -disposition, over what was copied.
    void ApplyStreamOptions();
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
