// The 24-bit frame buffer every picture effect works on.
//
// Pixels are 3 bytes, blue, green, red. Rows run from the top down, each
// padded to a multiple of 4 bytes (`RowPad` = width mod 4), and are reached
// through the row table `Rows`. A TFastBMP either owns its pixels or wraps
// rows that another owner laid out the same way (a hook picture of the
// encoder), so an effect can change a frame in place without a copy.
//
// Threads: an instance has no lock; it belongs to whoever made it.
#pragma once

#include <cstdint>
#include <vector>

namespace effects {

// Below 0 gives 0, above 255 gives 255.
inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// lo below lo, hi above hi, else v.
inline int ClampRange(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The pixel layout: sizes, padding and the row table.
class TFastRGB {
public:
    int RowPad = 0;     // width mod 4
    int RowStride = 0;  // 3 x width + RowPad
    int ByteSize = 0;   // RowStride x height
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t*> Rows;  // one entry per row, top row first
    uint8_t* Data = nullptr;     // first byte of the top row

    static int StrideFor(int width) { return 3 * width + width % 4; }

protected:
    void Layout(uint8_t* data, int width, int height);
};

class TFastBMP : public TFastRGB {
public:
    TFastBMP() = default;
    // A black picture of the given size (sizes below 0 count as 0).
    TFastBMP(int width, int height);
    // Wraps `height` rows of `width` pixels at `bits`, `stride` bytes apart;
    // the caller keeps the memory alive. `stride` must be at least 3 x width.
    static TFastBMP Wrap(uint8_t* bits, int width, int height, int stride);

    TFastBMP(TFastBMP&&) = default;
    TFastBMP& operator=(TFastBMP&&) = default;
    TFastBMP(const TFastBMP&) = delete;
    TFastBMP& operator=(const TFastBMP&) = delete;

    // Becomes an owned black picture of the given size; the memory is kept
    // when the size does not change. `clear` false leaves kept pixels as
    // they are, for a picture that is about to be overwritten whole.
    void SetSize(int width, int height, bool clear = true);
    // Becomes an owned copy of `source`.
    void Assign(const TFastBMP& source);
    bool OwnsPixels() const { return !wrapped_; }

    // Copies the whole picture to (x, y) of `target`, cut at its edges.
    void BlitTo(TFastBMP& target, int x, int y) const;
    // Nearest-neighbour resampling into the target's size.
    void ResizeNearest(TFastBMP& target) const;
    // Bilinear resampling into the target's size (15-bit fixed point).
    void ResizeBilinear(TFastBMP& target) const;

private:
    std::vector<uint8_t> own_;
    bool wrapped_ = false;
};

}  // namespace effects
