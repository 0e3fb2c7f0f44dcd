// The mux stage of an encoder task: the output file. Streams are declared
// first and described as their encoders open; packets that come before
// every stream is ready are held, then the header is written and the held
// packets follow. The output's name is reserved when the stage is made; the
// file is written under a temporary name beside it and published only by
// Finish(), so a failed or stopped task leaves no file posing as a good one
// and nothing that appeared at the name meanwhile is replaced (partfile.h).
// Owned and used by the task's worker thread; the sound and subtitle stages
// (fftask_audio.h, fftask_subtitle.h) on that thread write into it, the
// picture's packets reach it through the worker's queue.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "media/fftask_stage.h"
#include "media/partfile.h"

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
    // A declared stream that will never be described (its source cannot be
    // decoded): the file is written without it, its packets are dropped.
    // Only before the header is written.
    void Drop(int index);
    bool Started() const { return started_; }

    // The first input's tags, as the tool copies them by default; a file
    // that keeps none of its own but has `sound` (Ogg, Opus keep a song's
    // tags there) gives that stream's.
    void CopyFileInfo(const AVFormatContext* in, const AVStream* sound = nullptr);

    // An input's chapters, cut to what the output keeps: `startUs` is the
    // input time that became output time `offsetUs`, `limitUs` how much of
    // the input the output takes. "-map_chapters -1" keeps none.
    void CopyChapters(const AVFormatContext* in, int64_t startUs, int64_t limitUs,
                      int64_t offsetUs);

    // A source stream's tags; converted streams name their encoder as the tool does.
    void CopyStreamTags(int index, const AVStream* in, const AVCodec* encoder);

    // One tag of a stream, before the header is written.
    void SetStreamTag(int index, const char* key, const std::string& value);

    // Takes the packet (timestamps in `tb`); it waits until every stream is ready.
    void Write(int index, AVPacket* pkt, AVRational tb);

    // Writes the trailer and gives the file its final name.
    void Finish();
    // The output's name: the one reserved, after Finish the file's.
    const std::string& OutputPath() const {
        return reservation_ ? reservation_->Path() : plan_.path;
    }
    // How long the written packets last (µs), first start to last end over
    // all streams; 0 when nothing was written.
    int64_t WrittenUs() const {
        return writtenEndUs_ > writtenStartUs_ ? writtenEndUs_ - writtenStartUs_ : 0;
    }

private:
    void MaybeStart();
    void RebuildWithoutDropped();
    // The file's stream of a declared one; null when dropped.
    AVStream* Declared(int index);
    // The text's own -metadata and -disposition, over what was copied.
    void ApplyStreamOptions();
    void WriteNow(AVPacket* pkt);
    void Abandon();

    const OutputPlan& plan_;
    AVIOInterruptCB interrupt_;
    OutputFormatPtr ctx_;
    std::optional<TOutputReservation> reservation_;  // none when written in place
    std::string writePath_;
    int64_t writtenStartUs_ = INT64_MAX;
    int64_t writtenEndUs_ = INT64_MIN;
    bool direct_ = false;
    bool faststart_ = false;  // the index goes in front of the media data
    bool opened_ = false;
    bool started_ = false;
    bool done_ = false;
    std::vector<bool> ready_;
    std::vector<bool> dropped_;
    std::vector<int> written_;  // a declared stream's index in the file; -1 dropped
    std::deque<PacketPtr> queue_;
};

}  // namespace media
