// Owners for every libav handle the media layer holds. Each one is a
// move-only std::unique_ptr whose deleter calls the library's own free
// function, so no libav object outlives its owner or is freed twice.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {

template <typename T, void (*Release)(T*)>
struct PlainDeleter {
    void operator()(T* p) const noexcept {
        if (p) Release(p);
    }
};

// Adapters for the free functions that take a pointer to the owner.
inline void ReleaseInput(AVFormatContext* p) { avformat_close_input(&p); }
inline void ReleaseOutput(AVFormatContext* p) {
    if (!(p->oformat->flags & AVFMT_NOFILE) && p->pb) avio_closep(&p->pb);
    avformat_free_context(p);
}
inline void ReleaseCodec(AVCodecContext* p) {
    // A second pass's log is the caller's to free: libavcodec only reads it.
    av_freep(&p->stats_in);
    avcodec_free_context(&p);
}
inline void ReleaseCodecParameters(AVCodecParameters* p) { avcodec_parameters_free(&p); }
inline void ReleaseFrame(AVFrame* p) { av_frame_free(&p); }
inline void ReleasePacket(AVPacket* p) { av_packet_free(&p); }
inline void ReleaseGraph(AVFilterGraph* p) { avfilter_graph_free(&p); }
inline void ReleaseInOut(AVFilterInOut* p) { avfilter_inout_free(&p); }
inline void ReleaseSwr(SwrContext* p) { swr_free(&p); }
inline void ReleaseDict(AVDictionary* p) { av_dict_free(&p); }
inline void ReleaseAudioFifo(AVAudioFifo* p) { av_audio_fifo_free(p); }
inline void ReleaseSws(SwsContext* p) { sws_freeContext(p); }

using InputFormatPtr =
    std::unique_ptr<AVFormatContext, PlainDeleter<AVFormatContext, ReleaseInput>>;
using OutputFormatPtr =
    std::unique_ptr<AVFormatContext, PlainDeleter<AVFormatContext, ReleaseOutput>>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, PlainDeleter<AVCodecContext, ReleaseCodec>>;
using CodecParametersPtr =
    std::unique_ptr<AVCodecParameters, PlainDeleter<AVCodecParameters, ReleaseCodecParameters>>;
using FramePtr = std::unique_ptr<AVFrame, PlainDeleter<AVFrame, ReleaseFrame>>;
using PacketPtr = std::unique_ptr<AVPacket, PlainDeleter<AVPacket, ReleasePacket>>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, PlainDeleter<AVFilterGraph, ReleaseGraph>>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, PlainDeleter<AVFilterInOut, ReleaseInOut>>;
using SwrPtr = std::unique_ptr<SwrContext, PlainDeleter<SwrContext, ReleaseSwr>>;
using DictPtr = std::unique_ptr<AVDictionary, PlainDeleter<AVDictionary, ReleaseDict>>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, PlainDeleter<AVAudioFifo, ReleaseAudioFifo>>;
using SwsPtr = std::unique_ptr<SwsContext, PlainDeleter<SwsContext, ReleaseSws>>;

inline FramePtr MakeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr MakePacket() { return PacketPtr(av_packet_alloc()); }

}  // namespace media

// Appended for the encoder's hook pictures.
extern "C" {
#include <libavutil/buffer.h>
}
namespace media {
inline void ReleaseBufferPool(AVBufferPool* p) { av_buffer_pool_uninit(&p); }
using BufferPoolPtr = std::unique_ptr<AVBufferPool, PlainDeleter<AVBufferPool, ReleaseBufferPool>>;
}  // namespace media

// Appended for subtitle conversion: a decoded subtitle, freed with its rects.
namespace media {
struct SubtitleHolder {
    AVSubtitle sub{};
    SubtitleHolder() = default;
    SubtitleHolder(const SubtitleHolder&) = delete;
    SubtitleHolder& operator=(const SubtitleHolder&) = delete;
    ~SubtitleHolder() { avsubtitle_free(&sub); }
};
}  // namespace media

// Appended for the DVD reader's own byte source: the context and its buffer
// (which libavformat may have replaced) go together.
extern "C" {
#include <libavformat/avio.h>
}
namespace media {
inline void ReleaseAvio(AVIOContext* p) {
    av_freep(&p->buffer);
    avio_context_free(&p);
}
using AvioPtr = std::unique_ptr<AVIOContext, PlainDeleter<AVIOContext, ReleaseAvio>>;
}  // namespace media

// Appended for the calls that take an owner's dictionary by AVDictionary**
// (av_dict_set, avio_open2, avformat_write_header): the owner lends it for
// one call and has it back, also when what follows throws.
//   av_dict_set(DictSlot(options), "key", "value", 0);
namespace media {
class DictSlot {
public:
    explicit DictSlot(DictPtr& owner) : owner_(owner), raw_(owner.release()) {}
    ~DictSlot() { owner_.reset(raw_); }
    DictSlot(const DictSlot&) = delete;
    DictSlot& operator=(const DictSlot&) = delete;
    operator AVDictionary**() { return &raw_; }

private:
    DictPtr& owner_;
    AVDictionary* raw_;
};

// Memory from av_malloc and av_samples_alloc (whose planes share one block).
inline void ReleaseAvMemory(uint8_t* p) { av_free(p); }
using AvMemoryPtr = std::unique_ptr<uint8_t, PlainDeleter<uint8_t, ReleaseAvMemory>>;

// A chapter not yet handed to its format context.
inline void ReleaseChapter(AVChapter* p) {
    av_dict_free(&p->metadata);
    av_free(p);
}
using ChapterPtr = std::unique_ptr<AVChapter, PlainDeleter<AVChapter, ReleaseChapter>>;
}  // namespace media
