/*
 * Lays out 24-bit pictures in memory and copies or resamples them. Layout fills the sizes and the
 * row table, and the pixel code here goes through Rows rather than counting on a fixed stride, so
 * owned and wrapped pictures mix freely. SetSize and Assign turn a wrapping instance into an
 * owning one. The resize methods read this picture and write into a target whose size the caller
 * has already set; both hand equal sizes to BlitTo, and ResizeBilinear falls back on ResizeNearest
 * for a source one pixel wide.
 */
#include "edit/effects/fastbmp.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define QV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QV_AVX2_CLONES
#endif

namespace effects {

// Width mod 4 is the right padding because 3 x width + width is a multiple of 4: a width of 5
// gives 15 + 1 = 16 bytes. The row pointers go straight into `data`, so the layout must be made
// again whenever that memory is reallocated.
void TFastRGB::Layout(uint8_t* data, int width, int height) {
    Width = width;
    Height = height;
    RowPad = width % 4;
    RowStride = StrideFor(width);
    ByteSize = RowStride * height;
    Data = data;
    Rows.resize(height);
    for (int y = 0; y < height; ++y) Rows[y] = data + static_cast<size_t>(y) * RowStride;
}

TFastBMP::TFastBMP(int width, int height) { SetSize(width, height); }

TFastBMP TFastBMP::Wrap(uint8_t* bits, int width, int height, int stride) {
    TFastBMP b;
    b.wrapped_ = true;
    b.Layout(bits, width, height);
    // Layout assumed the packed stride, so the stride, the byte size and each row pointer are
    // replaced with the caller's spacing.
    b.RowStride = stride;
    b.ByteSize = stride * height;
    for (int y = 0; y < height; ++y) b.Rows[y] = bits + static_cast<size_t>(y) * stride;
    return b;
}

void TFastBMP::SetSize(int width, int height, bool clear) {
    width = width < 0 ? 0 : width;
    height = height < 0 ? 0 : height;
    // A wrapping picture never takes this shortcut, even at the same size, since it has to end up
    // with memory of its own. The wrapped rows are left as they were.
    if (!wrapped_ && width == Width && height == Height && Data) {
        if (clear) std::memset(own_.data(), 0, own_.size());
        return;
    }
    wrapped_ = false;
    // Fresh memory is zeroed whatever `clear` says; the flag matters only when the old memory is
    // kept.
    own_.assign(static_cast<size_t>(StrideFor(width)) * height, 0);
    Layout(own_.data(), width, height);
}

void TFastBMP::Assign(const TFastBMP& source) {
    if (&source == this) return;
    if (wrapped_ || Width != source.Width || Height != source.Height || !Data) {
        wrapped_ = false;
        own_.assign(static_cast<size_t>(StrideFor(source.Width)) * source.Height, 0);
        Layout(own_.data(), source.Width, source.Height);
    }
    // Copying by rows lets the two strides differ; the padding bytes are not copied.
    for (int y = 0; y < Height; ++y)
        std::memcpy(Rows[y], source.Rows[y], 3 * static_cast<size_t>(Width));
}

void TFastBMP::BlitTo(TFastBMP& target, int x, int y) const {
    // x0 to x1 and y0 to y1 are the source columns and rows that land inside the target. With
    // Width 10, a target 8 wide and x = -3, columns 3 to 9 go to target columns 0 to 6; with x =
    // 5, columns 0 to 2 go to 5 to 7.
    int x0 = x < 0 ? -x : 0;
    int y0 = y < 0 ? -y : 0;
    int x1 = Width < target.Width - x ? Width : target.Width - x;
    int y1 = Height < target.Height - y ? Height : target.Height - y;
    if (x1 <= x0 || y1 <= y0) return;
    for (int j = y0; j < y1; ++j) {
        std::memmove(target.Rows[j + y] + 3 * (x0 + x), Rows[j] + 3 * x0,
                     3 * static_cast<size_t>(x1 - x0));
    }
}

namespace {

inline void CopyPixel(uint8_t* d, const uint8_t* s) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

// One target row of the bilinear resampling, byte by byte; built for AVX2
// besides the baseline, picked at load. w0 ... w3 as the resampling defines
// them; no sum leaves 32 bits (255 x 32768 at most).
QV_AVX2_CLONES void BilinearRow(uint8_t* __restrict d, const int32_t* __restrict fxb,
                                const uint8_t* __restrict a0, const uint8_t* __restrict a1,
                                const uint8_t* __restrict b0, const uint8_t* __restrict b1, int n,
                                int fy) {
    // The four weights always add up to 32768, because w0 and w2 are taken as remainders, so an
    // even colour comes out unchanged. For fx = 16384 and fy = 8192 they are 12288, 12288, 4096
    // and 4096.
    for (int k = 0; k < n; ++k) {
        const int fx = fxb[k];
        const int w1 = (fx * (32768 - fy)) >> 15;
        const int w0 = 32768 - fy - w1;
        const int w3 = (fx * fy) >> 15;
        const int w2 = fy - w3;
        d[k] = static_cast<uint8_t>((a0[k] * w0 + a1[k] * w1 + b0[k] * w2 + b1[k] * w3) >> 15);
    }
}

// Real to integer, halves to even (the rounding of the rest of the program).
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

void TFastBMP::ResizeNearest(TFastBMP& target) const {
    const int tw = target.Width, th = target.Height;
    if (tw < 1 || th < 1 || Width < 1 || Height < 1) return;
    if (tw == Width && th == Height) {
        BlitTo(target, 0, 0);
        return;
    }
    if (tw >= Width && th >= Height) {
        // Each source pixel becomes a block; later blocks overwrite the overlap.
        const float rx = static_cast<float>(tw) / static_cast<float>(Width);
        const float ry = static_cast<float>(th) / static_cast<float>(Height);
        // The block size is the ratio rounded up or a little more, so no gap is left between
        // blocks. From 4 to 10 columns the ratio is 2.5 and the block 3, with left edges 0, 2, 5
        // and 7.
        const int bx = RoundHalfEven(static_cast<double>(rx) + 0.5);
        const int by = RoundHalfEven(static_cast<double>(ry) + 0.5);
        std::vector<int> left(Width);
        for (int i = 0; i < Width; ++i) left[i] = static_cast<int>(static_cast<double>(i) * rx);
        for (int j = 0; j < Height; ++j) {
            const int top = static_cast<int>(static_cast<double>(j) * ry);
            const int bottom = top + by < th ? top + by : th;
            for (int ty = top; ty < bottom; ++ty) {
                uint8_t* d = target.Rows[ty];
                const uint8_t* s = Rows[j];
                for (int i = 0; i < Width; ++i) {
                    const int right = left[i] + bx < tw ? left[i] + bx : tw;
                    for (int tx = left[i]; tx < right; ++tx) CopyPixel(d + 3 * tx, s + 3 * i);
                }
            }
        }
        return;
    }
    // 16.16 fixed point steps.
    const int64_t xs = (static_cast<int64_t>(Width) * 65536) / tw;
    const int64_t ys = (static_cast<int64_t>(Height) * 65536) / th;
    std::vector<int> col(tw);
    for (int i = 0; i < tw; ++i) col[i] = 3 * static_cast<int>((i * xs) >> 16);
    for (int j = 0; j < th; ++j) {
        const uint8_t* s = Rows[static_cast<int>((j * ys) >> 16)];
        uint8_t* d = target.Rows[j];
        for (int i = 0; i < tw; ++i) CopyPixel(d + 3 * i, s + col[i]);
    }
}

void TFastBMP::ResizeBilinear(TFastBMP& target) const {
    const int tw = target.Width, th = target.Height;
    if (tw < 1 || th < 1 || Width < 1 || Height < 1) return;
    // With a single column there is no right neighbour to blend with.
    if (Width == 1) {
        ResizeNearest(target);
        return;
    }
    if (tw == Width && th == Height) {
        BlitTo(target, 0, 0);
        return;
    }
    // Stepping over Width - 1 keeps each left column at most Width - 2, so the read one pixel
    // further right stays in the row. From 5 to 8 columns the step is 16384, and target column 3
    // lies halfway between source columns 1 and 2.
    const int xs = static_cast<int>((static_cast<int64_t>(Width - 1) * 32768) / tw);
    const int ys = static_cast<int>((static_cast<int64_t>(Height - 1) * 32768) / th);
    // Per target byte: the horizontal fraction of its column. Per source row
    // (made when first needed, kept while rows move down): the row's pixels
    // at each target column's left and right source column, byte by byte, so
    // each target row is one loop over bytes.
    const size_t n = 3 * static_cast<size_t>(tw);
    std::vector<int32_t> fxb(n);
    std::vector<int> col(tw);
    for (int i = 0; i < tw; ++i) {
        const int x = i * xs;
        col[i] = 3 * (x >> 15);
        fxb[3 * i] = fxb[3 * i + 1] = fxb[3 * i + 2] = x & 32767;
    }
    struct Spread {
        // -1 matches no source row, so both slots are filled on first use.
        int row = -1;
        std::vector<uint8_t> left, right;
    };
    Spread spread[2];
    const auto spreadOf = [&](int r) -> const Spread& {
        for (Spread& s : spread)
            if (s.row == r) return s;
        // Rows only move down: replace the one further up.
        Spread& s = spread[0].row < spread[1].row ? spread[0] : spread[1];
        s.row = r;
        s.left.resize(n);
        s.right.resize(n);
        const uint8_t* src = Rows[r];
        for (int i = 0; i < tw; ++i) {
            for (int k = 0; k < 3; ++k) {
                s.left[3 * i + k] = src[col[i] + k];
                s.right[3 * i + k] = src[col[i] + 3 + k];
            }
        }
        return s;
    };
    for (int j = 0; j < th; ++j) {
        const int y = j * ys;
        const int r0i = y >> 15;
        // A picture one row high has no second row; its weight is 0 anyway.
        const int r1i = r0i + 1 < Height ? r0i + 1 : Height - 1;
        const Spread& a = spreadOf(r0i);
        // This call cannot overwrite the slot behind `a`: if it has to load a row, the other slot
        // holds a smaller row number and is the one replaced.
        const Spread& b = spreadOf(r1i);
        BilinearRow(target.Rows[j], fxb.data(), a.left.data(), a.right.data(), b.left.data(),
                    b.right.data(), static_cast<int>(n), y & 32767);
    }
}

}  // namespace effects
