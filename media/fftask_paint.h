// Picture subtitles (PGS, VobSub, DVB) painted into an input's pictures, as
// the ffmpeg tool paints them for "[0:v][0:s:K]overlay": each subtitle shown
// is drawn on a transparent canvas of the subtitle stream's size (else the
// largest picture of the input's), and the video graph overlays that canvas
// at the top left of the picture of the same time, before the chain crops
// and scales it, as a DVD title's subpictures are painted.
//
// The demux thread posts the stream's packets; the filter thread, which
// owns the decoder and the canvases, takes the canvas for each picture.
//
// The DVD reader (dvdreader.cpp) paints a title's subpictures with the same
// painter, on the thread that reads the title: it hands over each packet
// (Take) and has the subtitles shown at a picture's time blended straight
// into the 4:2:0 picture (PaintOnto), with the disc's palette already in
// the decoder it gives.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "media/fftask_stage.h"

namespace media {

class SubtitlePainter {
public:
    // Paints stream `stream` of `input`, on a canvas of the size the tool gives it.
    SubtitlePainter(AVFormatContext* input, int stream);
    // Paints what `decoder` decodes into the pictures themselves (PaintOnto);
    // no canvas.
    explicit SubtitlePainter(CodecContextPtr decoder);

    int CanvasWidth() const { return width_; }
    int CanvasHeight() const { return height_; }

    // Demux thread: one packet of the stream, its times untouched.
    void Post(PacketPtr packet);

    // Filter thread: the canvas for the picture shown at `us` (the input's
    // own clock, microseconds), as a new reference; the subtitles posted
    // so far are decoded first.
    FramePtr CanvasAt(int64_t us);

    // The reading thread: decodes one packet of the stream now.
    void Take(AVPacket* packet) { Decode(packet); }
    // The reading thread: blends the subtitles shown at `us` (the packets'
    // clock, microseconds) into a 4:2:0 picture; other pictures are left.
    void PaintOnto(AVFrame* picture, int64_t us);

private:
    struct Shown {
        uint64_t id = 0;  // in decoding order
        int64_t startUs = 0;
        int64_t endUs = INT64_MAX;  // until the next one, when the subtitle gives no end
        struct Rect {
            int x = 0, y = 0, w = 0, h = 0;
            std::vector<uint8_t> index;                // w x h palette entries
            std::vector<uint32_t> palette;             // ARGB
            std::vector<std::array<uint8_t, 4>> yuva;  // the palette as Y, Cb, Cr, A; PaintOnto's
        };
        std::vector<Rect> rects;
    };

    void Decode(AVPacket* packet);
    void Draw();

    std::mutex mutex_;
    std::deque<PacketPtr> inbox_;  // guarded by mutex_

    // The filter thread's (the reading thread's, painting onto pictures).
    CodecContextPtr decoder_;
    bool onto_ = false;  // paints onto pictures: keeps the palettes as YUVA
    int width_ = 0, height_ = 0;
    std::deque<Shown> shown_;
    uint64_t nextId_ = 1;
    std::vector<uint64_t> drawn_;  // the ids of what the canvas shows
    FramePtr canvas_;
};

}  // namespace media
