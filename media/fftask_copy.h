// Streams a task copies as they are, on the task's worker thread beside the
// sound and the muxer: a source's sound packets that the output container
// takes (passthrough), and a song's cover picture. Nothing is decoded; the
// packets keep their bytes and only move in time: the input position that
// becomes 0 and the cut (-ss, -t) fall on whole packets, each packet kept
// when more than half of it lies inside.
#pragma once

#include <atomic>
#include <cstdint>

#include "media/fftask_mux.h"
#include "media/fftask_progress.h"

namespace media {

class PacketCopyStage {
public:
    PacketCopyStage(MuxerStage& muxer, int stream, TaskProgress* progress)
        : muxer_(muxer), stream_(stream), progress_(progress) {}

    int Stream() const { return stream_; }  // the muxer's
    bool IsOpen() const { return described_; }

    // The input stream whose packets follow; the first input describes the
    // output stream. `ended` is set once the cut is reached. `cutStart`: the
    // input is trimmed at `startUs` (-ss); untrimmed, every packet before the
    // end is kept with its time, the encoder's priming included.
    void BeginInput(AVFormatContext* format, int stream, int64_t startUs, int64_t limitUs,
                    int64_t offsetUs, std::atomic<bool>* ended, bool cutStart);
    void Packet(AVPacket* pkt);
    // Where the copied packets end (µs of output time).
    int64_t EndUs() const { return endUs_; }

private:
    MuxerStage& muxer_;
    const int stream_;
    TaskProgress* progress_;  // null: the stream does not move the task on (a cover)
    AVStream* in_ = nullptr;
    int64_t startUs_ = 0, limitUs_ = INT64_MAX, offsetUs_ = 0;
    std::atomic<bool>* ended_ = nullptr;
    bool described_ = false;
    bool cutStart_ = false;
    bool first_ = true;
    int64_t lead_ = 0;    // in the stream's time base: how far the first kept packet began before 0
    int64_t nextTs_ = 0;  // in the stream's time base, for packets without a time
    int64_t endUs_ = 0;
};

}  // namespace media
