// The sound stage of an encoder task, on the task's worker thread (beside
// the muxer and the subtitles).
//
// It owns, over the whole task, the sound encoder and the output sound
// clock, and the FIFO through which fixed frame size encoders (AC-3, MP2,
// WMA) get whole frames; for each input in turn, the input's sound decoder
// and its graph (a FilterGraph: atrim, volume, the user's chain, aformat to
// what the encoder takes), rebuilt when the source sound changes. The
// encoder opens from the first filtered frame, of the first input that has
// sound; joined inputs before it open it with silence of that sound's rate
// and channels (OpenSilent), so the muxer need not hold their pictures. A
// joined input without sound, or with less of it than pictures, gets
// silence (PadSilence) so the next input's sound stays with its pictures. Its packets go to the
// muxer on the same thread; it moves the task's progress on.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "media/fftask_decode.h"
#include "media/fftask_encode.h"
#include "media/fftask_mux.h"
#include "media/fftask_progress.h"
#include "media/filtergraph.h"

namespace media {

// One input's sound, as the loop describes it before the input's threads start.
struct AudioInput {
    AVFormatContext* format = nullptr;       // the input, owned by its demux stage
    int stream = -1;                         // -1: the input gives no sound
    const ParsedOptions* options = nullptr;  // the input's options, for its decoder
    int64_t startUs = 0;                     // input position that becomes 0
    int64_t limitUs = INT64_MAX;
    int64_t offsetUs = 0;                // output time where the input starts
    std::atomic<bool>* ended = nullptr;  // set once the input's sound is through
    const std::string* chain = nullptr;  // the input's own sound chain; null: the output's
};

class AudioStage {
public:
    // `nth` is the stream's place among the output's sound streams.
    AudioStage(const OutputPlan& out, MuxerStage& muxer, int stream, bool globalHeader,
               const TaskCancel& cancel, TaskProgress& progress, int nth = 0)
        : out_(out),
          muxer_(muxer),
          stream_(stream),
          channels_(size_t(nth) < out.audioChannels.size() ? out.audioChannels[size_t(nth)]
                                                           : out.channels),
          globalHeader_(globalHeader),
          cancel_(cancel),
          progress_(progress),
          encoder_(out.audioCodec) {}

    bool IsOpen() const { return encoder_.IsOpen(); }
    int Stream() const { return stream_; }  // the muxer's

    // Opens the input's decoder.
    void BeginInput(const AudioInput& input);
    // One demuxed packet of the input's sound.
    void Packet(const AVPacket* pkt);
    // The input was read to its end: what the decoder and graph still hold.
    void EndInput();
    // The input's sound gave packets but not one frame, over kGiveUpUs of
    // them, or up to its end: the sound cannot be decoded.
    bool Undecodable(bool inputEnded) const;
    // The sound is left out: what the decoder and graph hold goes.
    void Abandon();
    // This input's sound cannot be decoded but a later input's may: this
    // input gives silence from here, and opens the encoder if nothing has.
    void SilenceInput();
    // Opens the encoder, if nothing has, as sound of that rate and layout
    // (or channels) would: for a joined part without sound before the first
    // with some, so the muxer need not hold that part's pictures.
    void OpenSilent(int sampleRate, int channels, const AVChannelLayout* layout = nullptr);
    // Where the input's sound ends (µs of output time).
    int64_t EndUs() const { return endUs_; }
    // Silence up to `endUs`, for the part of a joined input that has no sound.
    void PadSilence(int64_t endUs);

    // At the end of the task: the FIFO's last part frame, while the encoder
    // still takes frames; then, once the pictures are through, the flush.
    void SendRest() { SendFifoFrames(true); }
    void Flush();

private:
    void Frame(AVFrame* frame);
    void BuildGraph(const AVFrame* in);
    std::string AudioFormat();
    // What the graph gives; its end ends the input unless `endsInput` is false.
    void Pull(bool endsInput = true);
    void Send(AVFrame* f);
    void WriteSilence(int samples);
    void SendFifoFrames(bool last);
    void Drain();

    const OutputPlan& out_;
    MuxerStage& muxer_;
    const int stream_;
    const int channels_;  // -ac for this stream; 0: the source's
    const bool globalHeader_;
    const TaskCancel& cancel_;
    TaskProgress& progress_;

    // The whole task's.
    EncoderStage encoder_;
    AudioFifoPtr fifo_;  // fixed frame size encoders' sound, see Send
    FramePtr decoded_, filtered_;
    PacketPtr encoded_;
    bool finishing_ = false;
    int64_t nextIn_ = 0;
    int64_t nextOut_ = 0;  // in the encoder's 1/sample rate

    // The current input's.
    AudioInput in_;
    std::optional<DecoderStage> decoder_;
    std::optional<FilterGraph> graph_;
    // Source sound parameters the graph was built for.
    int sampleRate_ = 0, sampleFormat_ = -1;
    struct Layout {
        AVChannelLayout layout{};
        ~Layout() { av_channel_layout_uninit(&layout); }
    } layout_;
    int64_t endUs_ = 0;
    // What the decoder was given, and whether a frame came of it.
    int64_t packets_ = 0;
    int64_t firstPacketUs_ = AV_NOPTS_VALUE, lastPacketUs_ = AV_NOPTS_VALUE;
    bool decodedAny_ = false;
};

}  // namespace media
