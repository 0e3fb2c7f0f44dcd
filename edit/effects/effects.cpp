#include "edit/effects/effects.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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
            const uint8_t a0 = table[p[i]], a1 = table[p[i + 1]], a2 = table[p[i + 2]],
                          a3 = table[p[i + 3]];
            const uint8_t a4 = table[p[i + 4]], a5 = table[p[i + 5]], a6 = table[p[i + 6]],
                          a7 = table[p[i + 7]];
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

// ClampByte(v div 128) with the division toward zero: a negative v gives 0 either way.
inline uint8_t Div128Clamp(int v) {
    v = v < 0 ? 0 : v >> 7;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

namespace {

#if defined(__SSE2__)
// Runs `lanes` over every byte of every pixel, eight bytes widened to 16 bits
// at a time; the last bytes of a row that do not fill a vector go through the
// table. `lanes` computes exactly what the table holds.
template <typename Lanes>
void MapBytesWith(TFastBMP& bmp, const uint8_t (&table)[256], Lanes lanes) {
    const size_t n = 3 * static_cast<size_t>(bmp.Width);
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < bmp.Height; ++y) {
        uint8_t* p = bmp.Rows[y];
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i lo = lanes(_mm_unpacklo_epi8(x, zero));
            const __m128i hi = lanes(_mm_unpackhi_epi8(x, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(lo, hi));
        }
        for (; i < n; ++i) p[i] = table[p[i]];
    }
}
#endif

}  // namespace

namespace {

// Row kernels the compiler vectorises (the pixel's three bytes become
// shuffles); built for AVX2 and SSSE3 besides the baseline, picked at load.
#if defined(__x86_64__) || defined(__i386__)
#define QV_VECTOR_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define QV_VECTOR_CLONES
#endif

// Saturation for 0 <= a <= 1024: s = sum div 3; each channel c becomes
// clamp(s - (s x a) div 256 + (c x a) div 256); no product leaves 32 bits.
QV_VECTOR_CLONES void SaturationRow(uint8_t* __restrict p, int w, int a) {
    for (int x = 0; x < w; ++x) {
        const int b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
        const int s = (b + g + r) / 3;
        const int gray = s - ((s * a) >> 8);
        p[3 * x] = ClampByte(gray + ((b * a) >> 8));
        p[3 * x + 1] = ClampByte(gray + ((g * a) >> 8));
        p[3 * x + 2] = ClampByte(gray + ((r * a) >> 8));
    }
}

// One row of noise: d = random(amount) - amount div 2 per pixel, added to its
// three bytes. A d beyond +-4096 clamps every byte the same way as d itself.
QV_VECTOR_CLONES void NoiseRow(uint8_t* __restrict p, int w, int amount, TRandom& random,
                               uint32_t* __restrict r) {
    random.Fill(r, w);
    const int half = amount / 2;
    for (int x = 0; x < w; ++x) {
        int d =
            static_cast<int>((static_cast<uint64_t>(r[x]) * static_cast<uint32_t>(amount)) >> 32) -
            half;
        d = d < -4096 ? -4096 : (d > 4096 ? 4096 : d);
        p[3 * x] = ClampByte(p[3 * x] + d);
        p[3 * x + 1] = ClampByte(p[3 * x + 1] + d);
        p[3 * x + 2] = ClampByte(p[3 * x + 2] + d);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Noise for amounts up to 256, where every d fits a signed byte: sixteen d
// spread over their pixels' 48 bytes with byte shuffles, then added with
// unsigned saturation (positive and negative parts apart), which is the clamp.
__attribute__((target("ssse3"))) void NoiseRowBytes(uint8_t* __restrict p, int w, int amount,
                                                    TRandom& random, uint32_t* __restrict r,
                                                    int8_t* __restrict d) {
    random.Fill(r, w);
    const int half = amount / 2;
    for (int x = 0; x < w; ++x) {
        d[x] = static_cast<int8_t>(
            static_cast<int>((static_cast<uint64_t>(r[x]) * static_cast<uint32_t>(amount)) >> 32) -
            half);
    }
    const __m128i spread[3] = {
        _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
        _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10),
        _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15)};
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
        const __m128i up = _mm_and_si128(dv, _mm_cmpgt_epi8(dv, zero));
        const __m128i down = _mm_and_si128(_mm_sub_epi8(zero, dv),
                                           _mm_cmpgt_epi8(zero, dv));  // -(-128) reads as 128
        for (int v = 0; v < 3; ++v) {
            __m128i* q = reinterpret_cast<__m128i*>(p + 3 * x + 16 * v);
            const __m128i px = _mm_adds_epu8(_mm_loadu_si128(q), _mm_shuffle_epi8(up, spread[v]));
            _mm_storeu_si128(q, _mm_subs_epu8(px, _mm_shuffle_epi8(down, spread[v])));
        }
    }
    for (; x < w; ++x) {
        for (int c = 0; c < 3; ++c) p[3 * x + c] = ClampByte(p[3 * x + c] + d[x]);
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Byte shuffles between 16 pixels (48 bytes, three vectors) and their three
// channel vectors: kSplit[c][v] takes channel c's bytes out of vector v,
// kJoin[v][c] puts channel c's bytes back into vector v; 0x80 gives 0.
struct ShuffleTables {
    alignas(16) uint8_t split[3][3][16];
    alignas(16) uint8_t join[3][3][16];
    constexpr ShuffleTables() : split(), join() {
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 3; ++v)
                for (int j = 0; j < 16; ++j) {
                    const int from = 3 * j + c;  // byte of pixel j, channel c
                    split[c][v][j] = from / 16 == v ? static_cast<uint8_t>(from % 16) : 0x80;
                    const int at = 16 * v + j;  // byte j of vector v
                    join[v][c][j] = at % 3 == c ? static_cast<uint8_t>(at / 3) : 0x80;
                }
    }
};
constexpr ShuffleTables kShuffles;

// Saturation for 0 <= a <= 1024, sixteen pixels at a time: channels apart,
// s = sum div 3 (the high half of sum x 21846, exact up to 765), then
// clamp(s - (s x a) div 256 + (c x a) div 256) per channel, joined again.
__attribute__((target("ssse3"))) void SaturationRowBytes(uint8_t* p, int w, int a) {
    const __m128i zero = _mm_setzero_si128(), av = _mm_set1_epi16(static_cast<short>(a));
    const __m128i third = _mm_set1_epi16(21846);
    const auto mask = [](const uint8_t* m) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    };
    const auto scale = [&](__m128i x) { return _mm_mulhi_epu16(_mm_slli_epi16(x, 8), av); };
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        __m128i* q = reinterpret_cast<__m128i*>(p + 3 * x);
        const __m128i v[3] = {_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2)};
        __m128i ch[3];
        for (int c = 0; c < 3; ++c) {
            ch[c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], mask(kShuffles.split[c][0])),
                                              _mm_shuffle_epi8(v[1], mask(kShuffles.split[c][1]))),
                                 _mm_shuffle_epi8(v[2], mask(kShuffles.split[c][2])));
        }
        __m128i lo[3], hi[3];
        for (int c = 0; c < 3; ++c) {
            lo[c] = _mm_unpacklo_epi8(ch[c], zero);
            hi[c] = _mm_unpackhi_epi8(ch[c], zero);
        }
        const __m128i slo =
            _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(lo[0], lo[1]), lo[2]), third);
        const __m128i shi =
            _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(hi[0], hi[1]), hi[2]), third);
        const __m128i glo = _mm_sub_epi16(slo, scale(slo)), ghi = _mm_sub_epi16(shi, scale(shi));
        for (int c = 0; c < 3; ++c) {
            ch[c] = _mm_packus_epi16(_mm_add_epi16(glo, scale(lo[c])),
                                     _mm_add_epi16(ghi, scale(hi[c])));
        }
        for (int o = 0; o < 3; ++o) {
            _mm_storeu_si128(
                q + o,
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(ch[0], mask(kShuffles.join[o][0])),
                                          _mm_shuffle_epi8(ch[1], mask(kShuffles.join[o][1]))),
                             _mm_shuffle_epi8(ch[2], mask(kShuffles.join[o][2]))));
        }
    }
    if (x < w) SaturationRow(p + 3 * x, w - x, a);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The brightness and contrast lanes below, 32 bytes at a time. Unpacking and
// packing both work within 128-bit halves, so bytes keep their places.
__attribute__((target("avx2"))) void BrightnessContrastAvx2(TFastBMP& bmp,
                                                            const uint8_t (&table)[256],
                                                            bool contrast, int amount) {
    const size_t n = 3 * static_cast<size_t>(bmp.Width);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_set1_epi16(static_cast<short>(amount < 0 ? -amount : amount));
    const __m256i c255 = _mm256_set1_epi16(255), c128 = _mm256_set1_epi16(128);
    const __m256i c126 = _mm256_set1_epi16(126);
    const __m256i flip = amount >= 0 ? _mm256_set1_epi16(-1) : zero;
    for (int y = 0; y < bmp.Height; ++y) {
        uint8_t* p = bmp.Rows[y];
        size_t i = 0;
        for (; i + 32 <= n; i += 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            __m256i h[2] = {_mm256_unpacklo_epi8(x, zero), _mm256_unpackhi_epi8(x, zero)};
            for (__m256i& v : h) {
                if (contrast) {
                    const __m256i m = _mm256_srli_epi16(
                        _mm256_mullo_epi16(_mm256_abs_epi16(_mm256_sub_epi16(v, c128)), a), 8);
                    const __m256i neg = _mm256_xor_si256(_mm256_cmpgt_epi16(v, c126), flip);
                    v = _mm256_add_epi16(v, _mm256_sub_epi16(_mm256_xor_si256(m, neg), neg));
                } else if (amount > 0) {
                    v = _mm256_add_epi16(
                        v, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(c255, v), a), 8));
                } else {
                    v = _mm256_sub_epi16(v, _mm256_srli_epi16(_mm256_mullo_epi16(v, a), 8));
                }
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_packus_epi16(h[0], h[1]));
        }
        for (; i < n; ++i) p[i] = table[p[i]];
    }
}
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void AdjustBrightness(TFastBMP& bmp, int amount) {
    uint8_t t[256];
    for (int i = 0; i < 256; ++i) {
        t[i] = amount > 0 ? ClampByte(i + ((255 - i) * amount) / 256)
                          : ClampByte(i - (i * std::abs(amount)) / 256);
    }
#if defined(__x86_64__) || defined(__i386__)
    if (kHaveAvx2 && amount >= -255 && amount <= 255) {
        BrightnessContrastAvx2(bmp, t, false, amount);
        return;
    }
#endif
#if defined(__SSE2__)
    // Within +-255 every product fits 16 unsigned bits: the table in vector lanes.
    if (amount >= -255 && amount <= 255) {
        const __m128i a = _mm_set1_epi16(static_cast<short>(std::abs(amount)));
        if (amount > 0) {
            const __m128i c255 = _mm_set1_epi16(255);
            MapBytesWith(bmp, t, [&](__m128i x) {
                return _mm_add_epi16(x,
                                     _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(c255, x), a), 8));
            });
        } else {
            MapBytesWith(bmp, t, [&](__m128i x) {
                return _mm_sub_epi16(x, _mm_srli_epi16(_mm_mullo_epi16(x, a), 8));
            });
        }
        return;
    }
#endif
    MapBytes(bmp, t);
}

void AdjustContrast(TFastBMP& bmp, int amount) {
    uint8_t t[256];
    for (int i = 0; i < 256; ++i) {
        const int d = (std::abs(128 - i) * amount) / 256;  // toward zero
        t[i] = ClampByte(i < 127 ? i - d : i + d);
    }
#if defined(__x86_64__) || defined(__i386__)
    if (kHaveAvx2 && amount >= -255 && amount <= 255) {
        BrightnessContrastAvx2(bmp, t, true, amount);
        return;
    }
#endif
#if defined(__SSE2__)
    // Within +-255: m = (|128 - i| x |a|) div 256 fits 16 bits; values from 127
    // up move by +m, below by -m (the other way round for a < 0).
    if (amount >= -255 && amount <= 255) {
        const __m128i a = _mm_set1_epi16(static_cast<short>(std::abs(amount)));
        const __m128i c128 = _mm_set1_epi16(128), c126 = _mm_set1_epi16(126);
        // Lanes that move down: below 127 when spreading, from 127 up when flattening.
        const __m128i flip = amount >= 0 ? _mm_set1_epi16(-1) : _mm_setzero_si128();
        MapBytesWith(bmp, t, [&](__m128i x) {
            const __m128i d = _mm_sub_epi16(x, c128);
            const __m128i m =
                _mm_srli_epi16(_mm_mullo_epi16(_mm_max_epi16(d, _mm_sub_epi16(c128, x)), a), 8);
            const __m128i neg = _mm_xor_si128(_mm_cmpgt_epi16(x, c126), flip);
            return _mm_add_epi16(x, _mm_sub_epi16(_mm_xor_si128(m, neg), neg));
        });
        return;
    }
#endif
    MapBytes(bmp, t);
}

void AdjustSaturation(TFastBMP& bmp, int amount) {
    int a[256];
    for (int i = 0; i < 256; ++i) a[i] = (i * amount) / 256;
    // Grey level by channel sum: entries 3i, 3i + 1, 3i + 2 hold i - a[i].
    int16_t gray[768];
    for (int sum = 0; sum < 768; ++sum) gray[sum] = static_cast<int16_t>(sum / 3 - a[sum / 3]);
    // Outside 0 ... 1024 the sums may leave 16 bits: pixel by pixel.
    if (amount < 0 || amount > 1024) {
        for (int y = 0; y < bmp.Height; ++y) {
            uint8_t* p = bmp.Rows[y];
            for (int x = 0; x < bmp.Width; ++x, p += 3) {
                const int g = gray[p[0] + p[1] + p[2]];
                p[0] = ClampByte(g + a[p[0]]);
                p[1] = ClampByte(g + a[p[1]]);
                p[2] = ClampByte(g + a[p[2]]);
            }
        }
        return;
    }
    // 0 ... 1024: the tables' values computed in the row loop.
#if defined(__x86_64__) || defined(__i386__)
    static const bool bytes = __builtin_cpu_supports("ssse3");
    if (bytes) {
        for (int y = 0; y < bmp.Height; ++y) SaturationRowBytes(bmp.Rows[y], bmp.Width, amount);
        return;
    }
#endif
    for (int y = 0; y < bmp.Height; ++y) SaturationRow(bmp.Rows[y], bmp.Width, amount);
}

void ShiftChannels(TFastBMP& bmp, int red, int green, int blue) {
    const int shift[3] = {blue, green, red};
    if (blue == 0 && green == 0 && red == 0) return;  // identity tables change nothing
    uint8_t t[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) t[c][i] = ClampByte(i + shift[c]);
    const size_t n = 3 * static_cast<size_t>(bmp.Width);
#if defined(__SSE2__)
    // Saturating adds and subtractions with the shifts laid out over 48 bytes
    // (16 pixels), so each vector of a block has its own channel pattern.
    alignas(16) uint8_t up[48], down[48];
    for (int j = 0; j < 48; ++j) {
        const int v = shift[j % 3];
        up[j] = static_cast<uint8_t>(v > 0 ? (v > 255 ? 255 : v) : 0);
        down[j] = static_cast<uint8_t>(v < 0 ? (v < -255 ? 255 : -v) : 0);
    }
    __m128i upv[3], downv[3];
    for (int v = 0; v < 3; ++v) {
        upv[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(up + 16 * v));
        downv[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(down + 16 * v));
    }
#endif
    for (int y = 0; y < bmp.Height; ++y) {
        uint8_t* p = bmp.Rows[y];
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 48 <= n; i += 48) {
            for (int v = 0; v < 3; ++v) {
                __m128i* q = reinterpret_cast<__m128i*>(p + i + 16 * v);
                _mm_storeu_si128(
                    q, _mm_subs_epu8(_mm_adds_epu8(_mm_loadu_si128(q), upv[v]), downv[v]));
            }
        }
#endif
        for (; i < n; ++i) p[i] = t[i % 3][p[i]];
    }
}

void AddNoise(TFastBMP& bmp, int amount, TRandom& random) {
    if (amount < 1) return;
    std::vector<uint32_t> r(bmp.Width);
#if defined(__x86_64__) || defined(__i386__)
    static const bool bytes = __builtin_cpu_supports("ssse3");
    if (bytes && amount <= 256) {
        std::vector<int8_t> d(bmp.Width);
        for (int y = 0; y < bmp.Height; ++y)
            NoiseRowBytes(bmp.Rows[y], bmp.Width, amount, random, r.data(), d.data());
        return;
    }
#endif
    for (int y = 0; y < bmp.Height; ++y) NoiseRow(bmp.Rows[y], bmp.Width, amount, random, r.data());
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
        for (int y = top; y <= bottom; ++y)
            std::memcpy(bmp.Rows[y], pattern.data(), 3 * static_cast<size_t>(end));
    }
}

namespace {

// One row where the rows above and below are other rows: no pixel of the
// current row is read, so the interior is one vectorisable loop.
void QuadBlurRow(uint8_t* __restrict c, const uint8_t* __restrict up,
                 const uint8_t* __restrict down, int W, int s) {
    auto edge = [&](int x) {
        const int l = 3 * ClampRange(x - s, 0, W - 1), r = 3 * ClampRange(x + s, 0, W - 1);
        for (int k = 0; k < 3; ++k)
            c[3 * x + k] =
                static_cast<uint8_t>((up[r + k] + up[l + k] + down[r + k] + down[l + k]) >> 2);
    };
    const int firstEnd = s < W ? s : W;
    for (int x = 0; x < firstEnd; ++x) edge(x);
    const int off = 3 * s, end = 3 * (W - s);
    for (int k = 3 * s; k < end; ++k) {
        c[k] =
            static_cast<uint8_t>((up[k + off] + up[k - off] + down[k + off] + down[k - off]) >> 2);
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
        for (int k = 0; k < 3; ++k)
            c[3 * x + k] =
                static_cast<uint8_t>((up[r + k] + up[l + k] + down[r + k] + down[l + k]) >> 2);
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
        const int l = 3 * ClampRange(x - s, 0, W - 1), r = 3 * ClampRange(x + s, 0, W - 1),
                  m = 3 * x;
        for (int k = 0; k < 3; ++k) {
            const int sum = up[l + k] + up[m + k] + up[r + k] + c[l + k] + c[r + k] + down[l + k] +
                            down[m + k] + down[r + k];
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
        const int l = 3 * ClampRange(x - s, 0, W - 1), r = 3 * ClampRange(x + s, 0, W - 1),
                  m = 3 * x;
        for (int k = 0; k < 3; ++k) {
            part[m + k] = 256 * c[m + k] - 16 * (up[l + k] + up[m + k] + up[r + k] + c[r + k] +
                                                 down[l + k] + down[m + k] + down[r + k]);
        }
    };
    const int firstEnd = s < W ? s : W;
    for (int x = 0; x < firstEnd; ++x) edge(x);
    const int off = 3 * s, end = 3 * (W - s);
    for (int k = 3 * s; k < end; ++k) {
        part[k] = 256 * c[k] - 16 * (up[k - off] + up[k] + up[k + off] + c[k + off] +
                                     down[k - off] + down[k] + down[k + off]);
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

void TurnClockwise(TFastBMP& bmp, int degrees) {
    if (degrees == 180) {
        FlipRows(bmp);
        MirrorRows(bmp);
        return;
    }
    if (degrees != 90 && degrees != 270) return;
    const int w = bmp.Width, h = bmp.Height;
    TFastBMP turned(h, w);
    // Clockwise, source (x, y) lands on (h - 1 - y, x); the other way on (y, w - 1 - x).
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = bmp.Rows[y];
        for (int x = 0; x < w; ++x, src += 3) {
            const int tx = degrees == 90 ? h - 1 - y : y;
            const int ty = degrees == 90 ? x : w - 1 - x;
            uint8_t* dst = turned.Rows[ty] + 3 * tx;
            dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
        }
    }
    bmp = std::move(turned);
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
    if (dest.Width != source1.Width || dest.Height != source1.Height ||
        source2.Width != source1.Width || source2.Height != source1.Height) {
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
