#include "edit/effects/effects.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace effects {

namespace {

// Maps every byte of every pixel through one table.
void MapBytes(TFastBMP& bmp, const uint8_t (&table)[256]) {
    const size_t n = 3 * static_cast<size_t>(bmp.Width);
    for (int y = 0; y < bmp.Height; ++y) {
        uint8_t* p = bmp.Rows[y];
        size_t i = 0;
        // Eight lookups per step keep the loads independent of the stores.
        for (; i + 8 <= n; i += 8) {
            const uint8_t a0 = table[p[i]], a1 = table[p[i + 1]], a2 = table[p[i + 2]], a3 = table[p[i + 3]];
            const uint8_t a4 = table[p[i + 4]], a5 = table[p[i + 5]], a6 = table[p[i + 6]], a7 = table[p[i + 7]];
            p[i] = a0;
            p[i + 1] = a1;
            p[i + 2] = a2;
            p[i + 3] = a3;
            p[i + 4] = a4;
            p[i + 5] = a5;
            p[i + 6] = a6;
            p[i + 7] = a7;
        }
        for (; i < n; ++i) p[i] = table[p[i]];
    }
}

// Maps one channel (0 blue, 1 green, 2 red) of every pixel through a table.
void MapChannel(TFastBMP& bmp, int channel, const uint8_t (&table)[256]) {
    for (int y = 0; y < bmp.Height; ++y) {
        uint8_t* p = bmp.Rows[y] + channel;
        for (int x = 0; x < bmp.Width; ++x) p[3 * x] = table[p[3 * x]];
    }
}

// ClampByte(v div 128) with the division toward zero: a negative v gives 0 either way.
inline uint8_t Div128Clamp(int v) {
    v = v < 0 ? 0 : v >> 7;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

void AdjustBrightness(TFastBMP& bmp, int amount) {
    uint8_t t[256];
    for (int i = 0; i < 256; ++i) {
        t[i] = amount > 0 ? ClampByte(i + ((255 - i) * amount) / 256) : ClampByte(i - (i * std::abs(amount)) / 256);
    }
    MapBytes(bmp, t);
}

void AdjustContrast(TFastBMP& bmp, int amount) {
    uint8_t t[256];
    for (int i = 0; i < 256; ++i) {
        const int d = (std::abs(128 - i) * amount) / 256;  // toward zero
        t[i] = ClampByte(i < 127 ? i - d : i + d);
    }
    MapBytes(bmp, t);
}

void AdjustSaturation(TFastBMP& bmp, int amount) {
    int a[256];
    for (int i = 0; i < 256; ++i) a[i] = (i * amount) / 256;
    // Grey level by channel sum: entries 3i, 3i + 1, 3i + 2 hold i - a[i].
    int gray[768];
    for (int sum = 0; sum < 768; ++sum) gray[sum] = sum / 3 - a[sum / 3];
    for (int y = 0; y < bmp.Height; ++y) {
        uint8_t* p = bmp.Rows[y];
        for (int x = 0; x < bmp.Width; ++x, p += 3) {
            const int g = gray[p[0] + p[1] + p[2]];
            p[0] = ClampByte(g + a[p[0]]);
            p[1] = ClampByte(g + a[p[1]]);
            p[2] = ClampByte(g + a[p[2]]);
        }
    }
}

void ShiftChannels(TFastBMP& bmp, int red, int green, int blue) {
    const int shift[3] = {blue, green, red};
    for (int c = 0; c < 3; ++c) {
        if (shift[c] == 0) continue;  // an identity table changes nothing
        uint8_t t[256];
        for (int i = 0; i < 256; ++i) t[i] = ClampByte(i + shift[c]);
        MapChannel(bmp, c, t);
    }
}

void AddNoise(TFastBMP& bmp, int amount, TRandom& random) {
    if (amount < 1) return;
    const int half = amount / 2;
    std::vector<uint32_t> r(bmp.Width);
    for (int y = 0; y < bmp.Height; ++y) {
        random.Fill(r.data(), bmp.Width);
        uint8_t* p = bmp.Rows[y];
        for (int x = 0; x < bmp.Width; ++x, p += 3) {
            const int d = static_cast<int>((static_cast<uint64_t>(r[x]) * static_cast<uint32_t>(amount)) >> 32) - half;
            p[0] = ClampByte(p[0] + d);
            p[1] = ClampByte(p[1] + d);
            p[2] = ClampByte(p[2] + d);
        }
    }
}

void Pixelate(TFastBMP& bmp, int width, int height) {
    const int W = bmp.Width, H = bmp.Height;
    if (width < 1 || height < 1 || W < 1 || H < 1) return;
    const int dx = (width + 1) / 2, dy = (height + 1) / 2;  // the sample's offset, ceil(size / 2)
    std::vector<uint8_t> pattern(3 * static_cast<size_t>(W));
    for (int top = 0; top < H; top += height) {
        // A band that would pass the bottom edge ends one row before it.
        const int bottom = top + height > H ? H - 2 : top + height - 1;
        if (bottom < top) break;
        const uint8_t* sample = bmp.Rows[top + dy < H ? top + dy : H - 1];
        // Every block of the band samples this band's sample row before any
        // block of it is filled, so one pattern row serves the whole band.
        int end = 0;
        for (int left = 0; left < W; left += width) {
            const int right = left + width > W ? W - 2 : left + width - 1;
            if (right < left) break;
            const uint8_t* s = sample + 3 * (left + dx < W ? left + dx : W - 1);
            const uint8_t b = s[0], g = s[1], r = s[2];
            for (int x = left; x <= right; ++x) {
                pattern[3 * x] = b;
                pattern[3 * x + 1] = g;
                pattern[3 * x + 2] = r;
            }
            end = right + 1;
        }
        for (int y = top; y <= bottom; ++y) std::memcpy(bmp.Rows[y], pattern.data(), 3 * static_cast<size_t>(end));
    }
}

namespace {

// One row where the rows above and below are other rows: no pixel of the
// current row is read, so the interior is one vectorisable loop.
void QuadBlurRow(uint8_t* __restrict c, const uint8_t* __restrict up, const uint8_t* __restrict down, int W, int s) {
    auto edge = [&](int x) {
        const int l = 3 * ClampRange(x - s, 0, W - 1), r = 3 * ClampRange(x + s, 0, W - 1);
        for (int k = 0; k < 3; ++k) c[3 * x + k] = static_cast<uint8_t>((up[r + k] + up[l + k] + down[r + k] + down[l + k]) >> 2);
    };
    const int firstEnd = s < W ? s : W;
    for (int x = 0; x < firstEnd; ++x) edge(x);
    const int off = 3 * s, end = 3 * (W - s);
    for (int k = 3 * s; k < end; ++k) {
        c[k] = static_cast<uint8_t>((up[k + off] + up[k - off] + down[k + off] + down[k - off]) >> 2);
    }
    for (int x = W - s > s ? W - s : s; x < W; ++x) edge(x);
}

// Any row, read straight from the picture as it is at that moment.
void QuadBlurRowInPlace(TFastBMP& bmp, int y, int s) {
    const int W = bmp.Width, H = bmp.Height;
    const uint8_t* up = bmp.Rows[ClampRange(y - s, 0, H - 1)];
    const uint8_t* down = bmp.Rows[ClampRange(y + s, 0, H - 1)];
    uint8_t* c = bmp.Rows[y];
    for (int x = 0; x < W; ++x) {
        const int l = 3 * ClampRange(x - s, 0, W - 1), r = 3 * ClampRange(x + s, 0, W - 1);
        for (int k = 0; k < 3; ++k) c[3 * x + k] = static_cast<uint8_t>((up[r + k] + up[l + k] + down[r + k] + down[l + k]) >> 2);
    }
}

}  // namespace

void QuadBlur(TFastBMP& bmp, int radius) {
    const int s = std::abs(radius);
    const int W = bmp.Width, H = bmp.Height;
    if (s == 0 || W < 1 || H < 1) return;  // radius 0 averages a pixel with itself
    for (int y = 0; y < H; ++y) {
        const int yu = ClampRange(y - s, 0, H - 1), yd = ClampRange(y + s, 0, H - 1);
        if (yu != y && yd != y) {
            QuadBlurRow(bmp.Rows[y], bmp.Rows[yu], bmp.Rows[yd], W, s);
        } else {
            QuadBlurRowInPlace(bmp, y, s);
        }
    }
}

void BlurPasses(TFastBMP& bmp, int amount) {
    for (int r = amount; r >= 1; --r) QuadBlur(bmp, r);
}

namespace {

// Any row, read straight from the picture as it is at that moment.
void SharpenRowInPlace(TFastBMP& bmp, int y, int s) {
    const int W = bmp.Width, H = bmp.Height;
    const uint8_t* up = bmp.Rows[ClampRange(y - s, 0, H - 1)];
    const uint8_t* down = bmp.Rows[ClampRange(y + s, 0, H - 1)];
    uint8_t* c = bmp.Rows[y];
    for (int x = 0; x < W; ++x) {
        const int l = 3 * ClampRange(x - s, 0, W - 1), r = 3 * ClampRange(x + s, 0, W - 1), m = 3 * x;
        for (int k = 0; k < 3; ++k) {
            const int sum = up[l + k] + up[m + k] + up[r + k] + c[l + k] + c[r + k] + down[l + k] + down[m + k] + down[r + k];
            c[m + k] = Div128Clamp(256 * c[m + k] - 16 * sum);
        }
    }
}

// A row whose rows above and below are other rows: everything but the left
// neighbour (already new when it lies left of the pixel) is summed in one
// vectorisable pass.
void SharpenPartRow(int* __restrict part, const uint8_t* __restrict c, const uint8_t* __restrict up,
                    const uint8_t* __restrict down, int W, int s) {
    auto edge = [&](int x) {
        const int l = 3 * ClampRange(x - s, 0, W - 1), r = 3 * ClampRange(x + s, 0, W - 1), m = 3 * x;
        for (int k = 0; k < 3; ++k) {
            part[m + k] = 256 * c[m + k] - 16 * (up[l + k] + up[m + k] + up[r + k] + c[r + k] + down[l + k] + down[m + k] + down[r + k]);
        }
    };
    const int firstEnd = s < W ? s : W;
    for (int x = 0; x < firstEnd; ++x) edge(x);
    const int off = 3 * s, end = 3 * (W - s);
    for (int k = 3 * s; k < end; ++k) {
        part[k] = 256 * c[k] - 16 * (up[k - off] + up[k] + up[k + off] + c[k + off] + down[k - off] + down[k] + down[k + off]);
    }
    for (int x = W - s > s ? W - s : s; x < W; ++x) edge(x);
}

// Then the left neighbours are added in order.
void SharpenRow(uint8_t* c, const uint8_t* up, const uint8_t* down, int W, int s, int* part) {
    SharpenPartRow(part, c, up, down, W, s);
    const int firstEnd = s < W ? s : W;
    const int off = 3 * s;
    // Left neighbours: pixel 0 sees itself (unchanged), 1 ... s - 1 see pixel 0.
    const int lead = 3 * firstEnd;
    for (int k = 0; k < lead; ++k) c[k] = Div128Clamp(part[k] - 16 * c[k % 3]);
    if (s == 1) {
        int b = c[0], g = c[1], r = c[2];
        for (int m = 3; m < 3 * W; m += 3) {
            b = c[m] = Div128Clamp(part[m] - 16 * b);
            g = c[m + 1] = Div128Clamp(part[m + 1] - 16 * g);
            r = c[m + 2] = Div128Clamp(part[m + 2] - 16 * r);
        }
    } else {
        for (int k = lead; k < 3 * W; ++k) c[k] = Div128Clamp(part[k] - 16 * c[k - off]);
    }
}

}  // namespace

void SharpenPixels(TFastBMP& bmp, int radius) {
    const int s = std::abs(radius);
    const int W = bmp.Width, H = bmp.Height;
    if (s == 0 || W < 1 || H < 1) return;  // every neighbour is the centre: no change
    std::vector<int> part(3 * static_cast<size_t>(W));
    for (int y = 0; y < H; ++y) {
        const int yu = ClampRange(y - s, 0, H - 1), yd = ClampRange(y + s, 0, H - 1);
        if (yu != y && yd != y) {
            SharpenRow(bmp.Rows[y], bmp.Rows[yu], bmp.Rows[yd], W, s, part.data());
        } else {
            SharpenRowInPlace(bmp, y, s);
        }
    }
}

void EmbossPixels(TFastBMP& bmp) {
    const int W = bmp.Width, H = bmp.Height;
    if (W < 1 || H < 1) return;
    // The last two rows all take one pixel: column 1 of the last row, as it
    // was before (the last column when the picture is one pixel wide).
    const uint8_t* q = bmp.Rows[H - 1] + 3 * (W > 1 ? 1 : 0);
    const uint8_t fixed[3] = {q[0], q[1], q[2]};
    for (int y = 0; y + 2 < H; ++y) {
        uint8_t* __restrict c = bmp.Rows[y];
        const uint8_t* __restrict n = bmp.Rows[y + 1];
        const int last = 3 * (W - 1);
        for (int k = 0; k < last; ++k) c[k] = static_cast<uint8_t>((c[k] + 255 - n[k + 3]) >> 1);
        for (int k = last; k < last + 3; ++k) c[k] = static_cast<uint8_t>((c[k] + 255 - n[k]) >> 1);
    }
    for (int y = H >= 2 ? H - 2 : 0; y < H; ++y) {
        uint8_t* c = bmp.Rows[y];
        for (int x = 0; x < W; ++x, c += 3) {
            for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>((c[k] + 255 - fixed[k]) >> 1);
        }
    }
}

void FlipRows(TFastBMP& bmp) {
    const size_t n = 3 * static_cast<size_t>(bmp.Width);
    std::vector<uint8_t> t(n);
    for (int a = 0, b = bmp.Height - 1; a < b; ++a, --b) {
        std::memcpy(t.data(), bmp.Rows[a], n);
        std::memcpy(bmp.Rows[a], bmp.Rows[b], n);
        std::memcpy(bmp.Rows[b], t.data(), n);
    }
}

void MirrorRows(TFastBMP& bmp) {
    for (int y = 0; y < bmp.Height; ++y) {
        uint8_t* p = bmp.Rows[y];
        for (int a = 0, b = 3 * (bmp.Width - 1); a < b; a += 3, b -= 3) {
            const uint8_t t0 = p[a], t1 = p[a + 1], t2 = p[a + 2];
            p[a] = p[b];
            p[a + 1] = p[b + 1];
            p[a + 2] = p[b + 2];
            p[b] = t0;
            p[b + 1] = t1;
            p[b + 2] = t2;
        }
    }
}

void MultiplyBlend(TFastBMP& dest, TFastBMP& source1, const TFastBMP& source2, int amount) {
    if (dest.Width != source1.Width || dest.Height != source1.Height || source2.Width != source1.Width ||
        source2.Height != source1.Height) {
        return;
    }
    const int n = 3 * source1.Width;
    for (int y = 0; y < source1.Height; ++y) {
        uint8_t* d = dest.Rows[y];
        uint8_t* s1 = source1.Rows[y];
        const uint8_t* s2 = source2.Rows[y];
        for (int k = 0; k < n; ++k) {
            const int m = s1[k] * s2[k] / 255;
            s1[k] = static_cast<uint8_t>(m);
            // >> on a negative value floors, as the blend asks.
            d[k] = static_cast<uint8_t>((s2[k] + ((amount * (m - s2[k])) >> 8)) & 255);
        }
    }
}

}  // namespace effects
