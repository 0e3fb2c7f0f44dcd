// The subtitle stage of an encoder task, on the task's worker thread (beside
// the muxer and the sound).
//
// It owns the output's subtitle streams: the j-th chosen subtitle stream of
// each input feeds the j-th output stream, described to the muxer from the
// first input that has one. Their packets are copied as they are (-c:s
// copy) or decoded and encoded again with the input's decoder and the
// stream's encoder (as the tool's do_subtitle_out), times shifted into the
// output's clock and cut to the input's span. A side input (a subtitle file
// beside a task that does not join) feeds the output streams after the
// parts' own; it is read whole before the parts, the muxer holding its
// packets until their time comes. Picture subtitles burnt into
// the pictures are not this stage's: SubtitlePainter (fftask_paint.h)
// paints them on the filter thread, from packets the demux thread posts.
#pragma once

#include <cstdint>
#include <vector>

#include "media/fftask_mux.h"
#include "media/fftask_stage.h"

namespace media {

class SubtitleStage {
public:
    // Adds the output's subtitle streams to the muxer.
    SubtitleStage(const OutputPlan& out, MuxerStage& muxer, bool globalHeader);

    // An input and its chosen subtitle streams: sets up what is not yet, and
    // opens the input's decoders when they are converted.
    void BeginInput(AVFormatContext* input, const std::vector<int>& chosen, int64_t startUs,
                    int64_t limitUs, int64_t offsetUs);
    // One demuxed packet of a chosen stream.
    void Packet(AVPacket* pkt);
    // Every output stream was described by some input.
    bool Ready() const;

    // Reads every chosen subtitle of a side input into output streams
    // `first` on, with its own start and span.
    template <typename Read>
    void TakeSideInput(AVFormatContext* input, const std::vector<int>& chosen, int first,
                       int64_t startUs, int64_t limitUs, Read&& read) {
        Source side;
        Begin(side, input, chosen, first, startUs, limitUs, 0);
        PacketPtr pkt = MakePacket();
        while (read(pkt.get())) {
            Packet(side, pkt.get());
            av_packet_unref(pkt.get());
        }
    }

private:
    // One output subtitle stream.
    struct Output {
        explicit Output(int index) : stream(index) {}
        int stream;
        bool ready = false;                  // described to the muxer
        AVCodecID codec = AV_CODEC_ID_NONE;  // the source codec it was set up for
        CodecContextPtr encoder;             // when converted
    };

    // An input's chosen streams, feeding output streams `first` on.
    struct Source {
        AVFormatContext* input = nullptr;  // owned by its demux stage
        std::vector<int> chosen;
        int first = 0;
        std::vector<CodecContextPtr> decoders;  // beside chosen, when converted
        int64_t startUs = 0, limitUs = INT64_MAX, offsetUs = 0;
    };

    void Begin(Source& source, AVFormatContext* input, const std::vector<int>& chosen, int first,
               int64_t startUs, int64_t limitUs, int64_t offsetUs);
    void Packet(Source& source, AVPacket* pkt);
    void Convert(AVCodecContext* decoder, const Output& to, AVPacket* pkt);

    const OutputPlan& out_;
    MuxerStage& muxer_;
    const bool globalHeader_;
    std::vector<Output> outputs_;

    Source current_;  // the part being read
};

}  // namespace media
