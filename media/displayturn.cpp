/*
 * Turns a stream's display matrix into a short list of transposes and mirrors, and applies that
 * list to pixels or writes it as filter text. StreamTurn fetches the matrix from the stream's side
 * data and MatrixTurn chooses the steps. TurnFilterText serves a libavfilter chain, while
 * TurnPixels does the same work in memory for TurnBitmap and TurnedBgrFrame. The steps depend on
 * their order, and an empty list means the picture stays as it is.
 */
#include "media/displayturn.h"

#include <cmath>
#include <cstring>

#include "media/fftask_stage.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace media {

TTurn MatrixTurn(const int32_t matrix[9]) {
    // The angle the picture must turn clockwise to stand upright, 0..360.
    double theta = -std::round(av_display_rotation_get(matrix));
    // A matrix with a zero scale has no angle and av_display_rotation_get gives NaN, which is
    // taken as no turn.
    if (!std::isfinite(theta)) return {};
    // Brings the angle into 0..360: -90 gives floor(-0.25 + 0.0025) = -1 and so becomes 270.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // The angle comes from matrix[0] and matrix[1] alone. A plain quarter turn has matrix[3]
    // opposite in sign to matrix[1]; the same sign means the picture is mirrored too, which calls
    // for a flipping transpose.
    if (std::fabs(theta - 90) < 1.0)
        return {matrix[3] > 0 ? TTurnStep::CClockFlip : TTurnStep::Clock};
    if (std::fabs(theta - 270) < 1.0)
        return {matrix[3] < 0 ? TTurnStep::ClockFlip : TTurnStep::CClock};
    TTurn turn;
    // Both signs negative give two mirrors, which together are a half turn. With matrix[4]
    // positive the picture is mirrored sideways and HFlip alone is right.
    if (std::fabs(theta - 180) < 1.0) {
        if (matrix[0] < 0) turn.push_back(TTurnStep::HFlip);
        if (matrix[4] < 0) turn.push_back(TTurnStep::VFlip);
    } else if (std::fabs(theta) < 1.0 && matrix[4] < 0) {
        turn.push_back(TTurnStep::VFlip);
    }
    return turn;
}

TTurn StreamTurn(const AVStream* stream) {
    if (!stream) return {};
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) return {};
    int32_t matrix[9];
    // Copied out because a byte pointer promises no alignment for int32_t.
    std::memcpy(matrix, data, sizeof matrix);
    return MatrixTurn(matrix);
}

std::string TurnFilterText(const TTurn& turn) {
    std::string text;
    for (TTurnStep step : turn) {
        if (!text.empty()) text += ",";
        switch (step) {
            case TTurnStep::CClockFlip:
                text += "transpose=cclock_flip";
                break;
            case TTurnStep::Clock:
                text += "transpose=clock";
                break;
            case TTurnStep::CClock:
                text += "transpose=cclock";
                break;
            case TTurnStep::ClockFlip:
                text += "transpose=clock_flip";
                break;
            case TTurnStep::HFlip:
                text += "hflip";
                break;
            case TTurnStep::VFlip:
                text += "vflip";
                break;
        }
    }
    return text;
}

// Two transposes cancel out, so the answer flips with each one; mirrors leave the sides alone.
bool TurnSwapsSides(const TTurn& turn) {
    bool swapped = false;
    for (TTurnStep step : turn)
        if (step != TTurnStep::HFlip && step != TTurnStep::VFlip) swapped = !swapped;
    return swapped;
}

void TurnPixels(int& width, int& height, int& stride, std::vector<uint8_t>& pixels,
                int bytesPerPixel, const TTurn& turn) {
    const int bytes = bytesPerPixel;
    for (TTurnStep step : turn) {
        const int w = width, h = height;
        const bool swap = step != TTurnStep::HFlip && step != TTurnStep::VFlip;
        const int ow = swap ? h : w, oh = swap ? w : h;
        // Rounds the row up to 4 bytes: 5 pixels of 3 bytes take 15, stored as 16.
        const int outStride = (ow * bytes + 3) / 4 * 4;
        std::vector<uint8_t> out(static_cast<size_t>(outStride) * oh);
        for (int y = 0; y < oh; ++y) {
            uint8_t* row = out.data() + static_cast<size_t>(y) * outStride;
            for (int x = 0; x < ow; ++x) {
                // Where the output pixel comes from, as libavfilter's
                // transpose and flip filters take it.
                int sx = x, sy = y;
                switch (step) {
                    case TTurnStep::CClockFlip:
                        sx = y, sy = x;
                        break;
                    case TTurnStep::Clock:
                        // Output pixel (0,0) comes from source (0, h-1): the bottom left corner
                        // moves to the top left, which is a clockwise turn.
                        sx = y, sy = h - 1 - x;
                        break;
                    case TTurnStep::CClock:
                        sx = w - 1 - y, sy = x;
                        break;
                    case TTurnStep::ClockFlip:
                        sx = w - 1 - y, sy = h - 1 - x;
                        break;
                    case TTurnStep::HFlip:
                        sx = w - 1 - x;
                        break;
                    case TTurnStep::VFlip:
                        sy = h - 1 - y;
                        break;
                }
                std::memcpy(row + x * bytes,
                            pixels.data() + static_cast<size_t>(sy) * stride + sx * bytes, bytes);
            }
        }
        // The next step reads these as its source, so size, stride and pixels must change
        // together.
        width = ow;
        height = oh;
        stride = outStride;
        pixels = std::move(out);
    }
}

void TurnBitmap(TBGRBitmap& bitmap, const TTurn& turn) {
    TurnPixels(bitmap.Width, bitmap.Height, bitmap.Stride, bitmap.Pixels, bitmap.BitsPerPixel / 8,
               turn);
}

FramePtr TurnedBgrFrame(const AVFrame* bgr, const TTurn& turn) {
    TBGRBitmap bitmap;
    bitmap.Width = bgr->width;
    bitmap.Height = bgr->height;
    bitmap.Stride = bgr->width * 3;
    bitmap.Pixels.resize(static_cast<size_t>(bitmap.Stride) * bgr->height);
    // Goes row by row because linesize may hold padding, or be negative for a picture stored
    // bottom up; hence the signed offset.
    for (int y = 0; y < bgr->height; ++y)
        std::memcpy(bitmap.Row(y), bgr->data[0] + static_cast<ptrdiff_t>(y) * bgr->linesize[0],
                    bitmap.Stride);
    TurnBitmap(bitmap, turn);

    FramePtr out = MakeFrame();
    out->width = bitmap.Width;
    out->height = bitmap.Height;
    out->format = AV_PIX_FMT_BGR24;
    // av_frame_get_buffer needs the size and format set beforehand. av_frame_copy_props carries
    // over timestamps and the like but not the size, so the turned width and height stay.
    Check("hook", av_frame_get_buffer(out.get(), 0));
    Check("hook", av_frame_copy_props(out.get(), bgr));
    for (int y = 0; y < bitmap.Height; ++y)
        std::memcpy(out->data[0] + static_cast<ptrdiff_t>(y) * out->linesize[0], bitmap.Row(y),
                    bitmap.Width * 3);
    return out;
}

}  // namespace media
