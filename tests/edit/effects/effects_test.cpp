// The effects against pixels worked out by an independent reference
// (make_expected.py, pixel by pixel from the effects' definitions), and the
// edge cases of each effect.
#include "edit/effects/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "edit/effects/fastbmp.h"
#include "edit/effects/oldline.h"
#include "edit/effects/random.h"
#include "edit/effects/renderer.h"

using namespace effects;

namespace {

// The name is the key looked up in Ops(). The pixels are the result of that effect on the 5x4
// input, 60 bytes with no row padding.
struct SmallCase {
    const char* name;
    std::vector<uint8_t> pixels;
};
// Width and height are those of the target; the source is the 5x4 input in each case.
struct ResizeCase {
    bool nearest;
    int width, height;
    std::vector<uint8_t> pixels;
};
// Here width and height are the size of the MakePattern input, and hash is the Fnv value of the
// picture after the effect.
struct BigCase {
    const char* name;
    int width, height;
    uint64_t hash;
};
// One source size and one target size with two checksums, one for each way of resampling.
struct BigResize {
    int width, height, targetWidth, targetHeight;
    uint64_t nearest, bilinear;
};
struct RenderRun {
    const char* name;
    int width, height, lineValue;
    // The order is that of the pointer list in Settings(), from Brightness to Blue; a change to
    // one must be made in the other.
    int values[12];
    bool flip, mirror;
    // One checksum for each of the 40 frames of a run, which are rendered in turn on one state.
    // The frame loop in the renderer test relies on this length.
    uint64_t hashes[40];
    int lineCount;
};

#include "tests/edit/effects/expected_data.inc"

// The stored checksums depend on this formula, so changing a factor invalidates them. The x * y
// and x ^ y terms keep rows from being plain shifts of each other. Pattern(1, 2, 1) is 37 + 182 +
// 53 + 14 + 9 = 295, which the mask turns into 39.
int Pattern(int x, int y, int c) {
    return (x * 37 + y * 91 + c * 53 + x * y * 7 + (x ^ y) * 3) & 255;
}

// A shift moves the pattern sideways: pixel x holds what pixel x + shift has without it. This
// gives different pictures of the same size, for the blend's second source and for successive
// frames.
TFastBMP MakePattern(int w, int h, int shift = 0) {
    TFastBMP b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                b.Rows[y][3 * x + c] = static_cast<uint8_t>(Pattern(x + shift, y, c));
    return b;
}

// The bytes come packed, while the rows of the picture may be padded: 5 pixels take 15 bytes but a
// row stride of 16. One copy of the whole block would therefore put all rows after the first out
// of place.
TFastBMP FromBytes(int w, int h, const uint8_t* bytes) {
    TFastBMP b(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(b.Rows[y], bytes + 3 * w * y, 3 * w);
    return b;
}

// The reverse of FromBytes: rows from index 0 up, without their padding, so comparisons never
// depend on what the padding holds. A picture with no rows gives an empty vector.
std::vector<uint8_t> Bytes(const TFastBMP& b) {
    std::vector<uint8_t> v;
    for (int y = 0; y < b.Height; ++y) v.insert(v.end(), b.Rows[y], b.Rows[y] + 3 * b.Width);
    return v;
}

// The 64-bit FNV-1a hash: each byte is mixed in by xor before the multiplication, which wraps
// modulo 2^64. Because it runs over Bytes(), the same pixels give the same value whatever the row
// stride.
uint64_t Fnv(const TFastBMP& b) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (uint8_t v : Bytes(b)) {
        h ^= v;
        h *= 0x100000001B3ULL;
    }
    return h;
}

using Op = std::function<void(TFastBMP&)>;

// The C++ side of each named case of the reference.
const std::map<std::string, Op>& Ops() {
    // Built once, on the first call. Callers compare an iterator from one call with end() from
    // another, which is valid only because each call returns this same map.
    static const std::map<std::string, Op> ops = {
        {"AdjustBrightness(100)", [](TFastBMP& b) { AdjustBrightness(b, 100); }},
        {"AdjustBrightness(-100)", [](TFastBMP& b) { AdjustBrightness(b, -100); }},
        {"AdjustBrightness(37)", [](TFastBMP& b) { AdjustBrightness(b, 37); }},
        {"AdjustContrast(100)", [](TFastBMP& b) { AdjustContrast(b, 100); }},
        {"AdjustContrast(-200)", [](TFastBMP& b) { AdjustContrast(b, -200); }},
        {"AdjustContrast(-77)", [](TFastBMP& b) { AdjustContrast(b, -77); }},
        {"AdjustSaturation(128)", [](TFastBMP& b) { AdjustSaturation(b, 128); }},
        {"AdjustSaturation(400)", [](TFastBMP& b) { AdjustSaturation(b, 400); }},
        {"AdjustSaturation(300)", [](TFastBMP& b) { AdjustSaturation(b, 300); }},
        {"ShiftChannels(60,-90,200)", [](TFastBMP& b) { ShiftChannels(b, 60, -90, 200); }},
        {"ShiftChannels(-30,45,0)", [](TFastBMP& b) { ShiftChannels(b, -30, 45, 0); }},
        {"AddNoise(80,seed 7)",
         [](TFastBMP& b) {
             // The generator is made inside the operation, so each run starts from the seed's
             // first number. One that outlived the call would make the result depend on which
             // cases ran before. The seed must agree with the key.
             TRandom r(7);
             AddNoise(b, 80, r);
         }},
        {"AddNoise(255,seed 99)",
         [](TFastBMP& b) {
             TRandom r(99);
             AddNoise(b, 255, r);
         }},
        {"Pixelate(2,2)", [](TFastBMP& b) { Pixelate(b, 2, 2); }},
        {"Pixelate(3,2)", [](TFastBMP& b) { Pixelate(b, 3, 2); }},
        {"Pixelate(1,1)", [](TFastBMP& b) { Pixelate(b, 1, 1); }},
        {"Pixelate(4,5)", [](TFastBMP& b) { Pixelate(b, 4, 5); }},
        {"Pixelate(30,30)", [](TFastBMP& b) { Pixelate(b, 30, 30); }},
        {"QuadBlur(1)", [](TFastBMP& b) { QuadBlur(b, 1); }},
        {"QuadBlur(2)", [](TFastBMP& b) { QuadBlur(b, 2); }},
        {"QuadBlur(3)", [](TFastBMP& b) { QuadBlur(b, 3); }},
        {"BlurPasses(2)", [](TFastBMP& b) { BlurPasses(b, 2); }},
        {"BlurPasses(10)", [](TFastBMP& b) { BlurPasses(b, 10); }},
        {"SharpenPixels(1)", [](TFastBMP& b) { SharpenPixels(b, 1); }},
        {"SharpenPixels(2)", [](TFastBMP& b) { SharpenPixels(b, 2); }},
        {"SharpenPixels(3)", [](TFastBMP& b) { SharpenPixels(b, 3); }},
        {"SharpenPixels(10)", [](TFastBMP& b) { SharpenPixels(b, 10); }},
        {"EmbossPixels", [](TFastBMP& b) { EmbossPixels(b); }},
        {"FlipRows", [](TFastBMP& b) { FlipRows(b); }},
        {"MirrorRows", [](TFastBMP& b) { MirrorRows(b); }},
    };
    return ops;
}

// ------------------------------------------------------------ fixtures

TEST(EffectsReference, SmallPicturesPixelByPixel) {
    for (const SmallCase& c : kSmallCases) {
        SCOPED_TRACE(c.name);
        auto op = Ops().find(c.name);
        // A name in the data without an entry in Ops() stops the test here, before the end
        // iterator would be dereferenced.
        ASSERT_NE(op, Ops().end());
        // The effects work in place, so each case needs a new copy of the input.
        TFastBMP b = FromBytes(5, 4, kSmallInput);
        op->second(b);
        EXPECT_EQ(Bytes(b), c.pixels);
    }
}

TEST(EffectsReference, OddSizesByChecksum) {
    for (const BigCase& c : kBigCases) {
        SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        auto op = Ops().find(c.name);
        ASSERT_NE(op, Ops().end());
        // The reference's checksum holds for exactly this unshifted pattern at this size.
        TFastBMP b = MakePattern(c.width, c.height);
        op->second(b);
        EXPECT_EQ(Fnv(b), c.hash);
    }
}

// The fixture's in-place order shows: QuadBlur(1) of pixel (1, 1) reads the
// already blurred row 0, so it differs from a blur of the untouched picture.
TEST(EffectsReference, NeighbourhoodEffectsReadRowsAboveAlreadyChanged) {
    const std::vector<std::pair<std::string, std::function<void(TFastBMP&, TFastBMP&)>>> effects = {
        {"QuadBlur(1)", [](TFastBMP& b, TFastBMP&) { QuadBlur(b, 1); }},
        {"SharpenPixels(1)", [](TFastBMP& b, TFastBMP&) { SharpenPixels(b, 1); }},
    };
    for (const auto& [name, fn] : effects) {
        SCOPED_TRACE(name);
        TFastBMP b = FromBytes(5, 4, kSmallInput);
        TFastBMP unused;
        fn(b, unused);
        // The same effect computed on a copy that is never changed.
        TFastBMP orig = FromBytes(5, 4, kSmallInput);
        // Counts channels instead of demanding a difference in each, since the two ways of
        // computing can agree by chance after rounding.
        int differs = 0;
        for (int c = 0; c < 3; ++c) {
            const auto at = [&](int x, int y) { return static_cast<int>(orig.Rows[y][3 * x + c]); };
            int fromOriginal;
            if (name[0] == 'Q') {
                // With radius 1 the blur takes the mean of the four diagonal neighbours, and the
                // pixel itself has no part in it. The integer division drops the remainder.
                fromOriginal = (at(2, 2) + at(2, 0) + at(0, 2) + at(0, 0)) / 4;
            } else {
                int sum = 0;
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 3; ++x)
                        if (x != 1 || y != 1) sum += at(x, y);
                // The centre counts 256 and the eight neighbours 16 each, 128 together, so the
                // weights add up to the divisor and a flat area keeps its value: for 100
                // everywhere, (25600 - 12800) / 128 = 100.
                fromOriginal = ClampByte((256 * at(1, 1) - 16 * sum) / 128);
            }
            // Byte 3 of row 1 is where pixel (1, 1) begins.
            if (b.Rows[1][3 + c] != fromOriginal) ++differs;
        }
        EXPECT_GT(differs, 0);
    }
}

TEST(EffectsReference, Resampling) {
    for (const ResizeCase& c : kResizeCases) {
        SCOPED_TRACE(std::string(c.nearest ? "nearest " : "bilinear ") + std::to_string(c.width) +
                     "x" + std::to_string(c.height));
        TFastBMP src = FromBytes(5, 4, kSmallInput);
        TFastBMP dst(c.width, c.height);
        if (c.nearest) {
            src.ResizeNearest(dst);
        } else {
            src.ResizeBilinear(dst);
        }
        EXPECT_EQ(Bytes(dst), c.pixels);
    }
    for (const BigResize& c : kBigResizes) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                     std::to_string(c.targetWidth) + "x" + std::to_string(c.targetHeight));
        TFastBMP src = MakePattern(c.width, c.height);
        // Both targets are filled from the same source, so the second checksum also depends on the
        // first resampling leaving the source as it was.
        TFastBMP a(c.targetWidth, c.targetHeight), b(c.targetWidth, c.targetHeight);
        src.ResizeNearest(a);
        src.ResizeBilinear(b);
        EXPECT_EQ(Fnv(a), c.nearest);
        EXPECT_EQ(Fnv(b), c.bilinear);
    }
}

TEST(EffectsReference, OnePixelWideGoesThroughNearest) {
    TFastBMP thin = FromBytes(1, 3, kThinInput);
    TFastBMP bilinear(4, 5), nearest(4, 5);
    thin.ResizeBilinear(bilinear);
    thin.ResizeNearest(nearest);
    EXPECT_EQ(Bytes(bilinear),
              std::vector<uint8_t>(std::begin(kThinBilinear4x5), std::end(kThinBilinear4x5)));
    // Beyond matching the fixture, the two results must be the same, since a single column offers
    // no second one to interpolate with.
    EXPECT_EQ(Bytes(bilinear), Bytes(nearest));
}

TEST(EffectsReference, OnePixelHighBilinearStaysInsideThePicture) {
    // A single row has no row below it to blend with, which is the vertical counterpart of the
    // one-column case.
    TFastBMP flat = FromBytes(4, 1, kFlatInput);
    TFastBMP out(6, 3);
    flat.ResizeBilinear(out);
    EXPECT_EQ(Bytes(out),
              std::vector<uint8_t>(std::begin(kFlatBilinear6x3), std::end(kFlatBilinear6x3)));
}

TEST(EffectsReference, MultiplyBlend) {
    // Two results are expected for each amount, because the blend writes to its first source as
    // well as to the destination.
    struct Case {
        int amount;
        const uint8_t* dest;
        const uint8_t* first;
    } cases[] = {{255, kBlend255Dest, kBlend255First}, {100, kBlend100Dest, kBlend100First}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        // New sources for each amount: a first source left over from the previous case would
        // already be blended.
        TFastBMP s1 = FromBytes(5, 4, kSmallInput), s2 = FromBytes(5, 4, kBlendSecond), d(5, 4);
        MultiplyBlend(d, s1, s2, c.amount);
        // 60 is 5 x 4 pixels of 3 bytes, the length of each expected array.
        EXPECT_EQ(Bytes(d), std::vector<uint8_t>(c.dest, c.dest + 60));
        EXPECT_EQ(Bytes(s1), std::vector<uint8_t>(c.first, c.first + 60));
    }
}

// ------------------------------------------------------------ edge cases

TEST(EffectsEdges, NeutralValuesChangeNothing) {
    // Saturation is a factor in 256ths, so its neutral value is 256, while the others are neutral
    // at 0. For Pixelate one zero block side is enough to leave the picture alone.
    const std::vector<std::pair<const char*, Op>> neutral = {
        {"AdjustSaturation(256)", [](TFastBMP& b) { AdjustSaturation(b, 256); }},
        {"AdjustBrightness(0)", [](TFastBMP& b) { AdjustBrightness(b, 0); }},
        {"AdjustContrast(0)", [](TFastBMP& b) { AdjustContrast(b, 0); }},
        {"ShiftChannels(0,0,0)", [](TFastBMP& b) { ShiftChannels(b, 0, 0, 0); }},
        {"QuadBlur(0)", [](TFastBMP& b) { QuadBlur(b, 0); }},
        {"SharpenPixels(0)", [](TFastBMP& b) { SharpenPixels(b, 0); }},
        {"Pixelate(0,5)", [](TFastBMP& b) { Pixelate(b, 0, 5); }},
    };
    for (const auto& [name, op] : neutral) {
        SCOPED_TRACE(name);
        TFastBMP b = MakePattern(37, 23);
        op(b);
        EXPECT_EQ(Bytes(b), Bytes(MakePattern(37, 23)));
    }
}

TEST(EffectsEdges, SaturationZeroMakesChannelsEqual) {
    TFastBMP b = MakePattern(37, 23);
    // A separate copy is needed, as the grey level has to be worked out from the channels before
    // the effect.
    const TFastBMP orig = MakePattern(37, 23);
    AdjustSaturation(b, 0);
    for (int y = 0; y < b.Height; ++y) {
        for (int x = 0; x < b.Width; ++x) {
            const uint8_t* p = b.Rows[y] + 3 * x;
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            const uint8_t* o = orig.Rows[y] + 3 * x;
            // The grey level is the plain mean, rounded down: channels 10, 20 and 31 give 61 / 3 =
            // 20.
            ASSERT_EQ(p[0], (o[0] + o[1] + o[2]) / 3);
        }
    }
}

TEST(EffectsEdges, TableValues) {
    // The amount is divided by 256 and not 255, so the full range is not quite reached: brightness
    // 255 on 0 adds 255 * 255 / 256 = 254. Contrast 255 on 100 moves it by 28 * 255 / 256 = 27,
    // down to 73.
    struct Case {
        const char* name;
        std::function<void(TFastBMP&)> op;
        int in, out;
    } cases[] = {
        {"brightness 255 on 0", [](TFastBMP& b) { AdjustBrightness(b, 255); }, 0, 254},
        {"brightness 255 on 255", [](TFastBMP& b) { AdjustBrightness(b, 255); }, 255, 255},
        {"brightness -255 on 255", [](TFastBMP& b) { AdjustBrightness(b, -255); }, 255, 1},
        {"contrast 255 on 0", [](TFastBMP& b) { AdjustContrast(b, 255); }, 0, 0},
        {"contrast 255 on 127", [](TFastBMP& b) { AdjustContrast(b, 255); }, 127, 127},
        {"contrast 255 on 255", [](TFastBMP& b) { AdjustContrast(b, 255); }, 255, 255},
        {"contrast 255 on 100", [](TFastBMP& b) { AdjustContrast(b, 255); }, 100, 73},
        {"contrast -255 on 0", [](TFastBMP& b) { AdjustContrast(b, -255); }, 0, 127},
        {"contrast -255 on 126", [](TFastBMP& b) { AdjustContrast(b, -255); }, 126, 127},
        {"contrast -255 on 255", [](TFastBMP& b) { AdjustContrast(b, -255); }, 255, 129},
        {"shift +300 on 10", [](TFastBMP& b) { ShiftChannels(b, 300, 300, 300); }, 10, 255},
        {"shift -300 on 250", [](TFastBMP& b) { ShiftChannels(b, -300, -300, -300); }, 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFastBMP b(3, 2);
        // Nine bytes are the 3 pixels of a row; the padding is neither set nor checked.
        for (int y = 0; y < 2; ++y) std::memset(b.Rows[y], c.in, 9);
        c.op(b);
        for (int y = 0; y < 2; ++y)
            for (int k = 0; k < 9; ++k) EXPECT_EQ(b.Rows[y][k], c.out);
    }
}

// Every amount of the sliders' range against the tables as defined, on
// rows holding every byte value, of widths that leave vector tails.
TEST(EffectsEdges, ColourTablesForEveryAmount) {
    // A width of 86 is the smallest whose row, 258 bytes, can hold all 256 values. The step of 7
    // is odd, so 256 bytes in succession take each value once. The rows of width 5 have only 15
    // bytes.
    for (int w : {86, 256, 5}) {
        TFastBMP in(w, 2);
        for (int y = 0; y < 2; ++y)
            for (int k = 0; k < 3 * w; ++k)
                in.Rows[y][k] = static_cast<uint8_t>((k * 7 + y * 131) % 256);
        // The range goes past 255 on both sides so that the clamping is used too: brightness 300
        // on 0 gives 255 * 300 / 256 = 298, cut to 255.
        for (int a = -300; a <= 300; ++a) {
            int tb[256], tc[256];
            for (int i = 0; i < 256; ++i) {
                tb[i] = a > 0 ? ClampByte(i + ((255 - i) * a) / 256)
                              : ClampByte(i - (i * std::abs(a)) / 256);
                // The distance from 128 is scaled before the division. For a negative amount d is
                // negative, so the same two branches pull values towards the middle. The upper
                // branch starts at 127, not 128: with amount 300, d is 1 there and 127 becomes
                // 128.
                const int d = (std::abs(128 - i) * a) / 256;
                tc[i] = ClampByte(i < 127 ? i - d : i + d);
            }
            TFastBMP b, c, sh;
            // Each amount starts again from the untouched input, which the checks below also read
            // as the source value.
            b.Assign(in);
            c.Assign(in);
            sh.Assign(in);
            AdjustBrightness(b, a);
            AdjustContrast(c, a);
            ShiftChannels(sh, a, -a / 2, a / 3);
            for (int y = 0; y < 2; ++y)
                for (int k = 0; k < 3 * w; ++k) {
                    const int v = in.Rows[y][k];
                    ASSERT_EQ(b.Rows[y][k], tb[v]) << "brightness " << a << " of " << v;
                    ASSERT_EQ(c.Rows[y][k], tc[v]) << "contrast " << a << " of " << v;
                    // The third argument of ShiftChannels applies to byte 0 of a pixel and the
                    // first to byte 2, so this list runs the other way round. For a = -100 it is
                    // -33, 50, -100.
                    const int shift[3] = {a / 3, -a / 2, a};
                    ASSERT_EQ(sh.Rows[y][k], ClampByte(v + shift[k % 3]))
                        << "shift " << a << " of " << v;
                }
        }
    }
}

TEST(EffectsEdges, SaturationAndNoiseForManyAmounts) {
    const TFastBMP in = MakePattern(59, 7);
    // Amounts above 256 exaggerate the colours, and the range goes on past four times the neutral
    // value.
    for (int a = 0; a <= 1100; a += 7) {
        TFastBMP b;
        b.Assign(in);
        AdjustSaturation(b, a);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 59; ++x) {
                const uint8_t* o = in.Rows[y] + 3 * x;
                const int s = (o[0] + o[1] + o[2]) / 3;
                // Above 256 this turns negative, and the products are truncated separately, which
                // decides the last digit. With s = 100 and a = 511 it is 100 - 199 = -99; a
                // channel of 120 then gives -99 + 239 = 140.
                const int gray = s - s * a / 256;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(b.Rows[y][3 * x + c], ClampByte(gray + o[c] * a / 256))
                        << "saturation " << a;
            }
    }
    for (int a : {1, 2, 3, 50, 255, 256, 5000, 100000}) {
        TFastBMP b;
        b.Assign(in);
        // Two generators with one seed: the effect uses up r1, while r2 replays the same numbers
        // for the check.
        TRandom r1(a), r2(a);
        AddNoise(b, a, r1);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 59; ++x) {
                // One number is drawn per pixel, row by row from the left, and shared by its three
                // channels. Drawing in another order or once per channel would put r2 out of step.
                // Amount 1 can only give 0 - 0, so it changes nothing; 255 gives -127 to 127.
                const int d = r2.Next(a) - a / 2;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(b.Rows[y][3 * x + c], ClampByte(in.Rows[y][3 * x + c] + d))
                        << "noise " << a;
            }
    }
}

// Every channel sum 0 ... 765 once: the grey level of each.
TEST(EffectsEdges, SaturationOverEveryChannelSum) {
    TFastBMP in(766, 1);
    for (int i = 0; i < 766; ++i) {
        // The channels are filled one after the other, so that their sum is the column number:
        // column 300 holds 255, 45, 0 and column 600 holds 255, 255, 90.
        uint8_t* p = in.Rows[0] + 3 * i;
        p[0] = static_cast<uint8_t>(std::min(i, 255));
        p[1] = static_cast<uint8_t>(std::clamp(i - 255, 0, 255));
        p[2] = static_cast<uint8_t>(std::max(i - 510, 0));
    }
    for (int a : {0, 1, 100, 255, 256, 257, 510, 1024}) {
        TFastBMP b;
        b.Assign(in);
        AdjustSaturation(b, a);
        for (int i = 0; i < 766; ++i) {
            const uint8_t* o = in.Rows[0] + 3 * i;
            // The sum of the three channels is i by construction, so i / 3 is the mean.
            const int s = i / 3, gray = s - s * a / 256;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(b.Rows[0][3 * i + c], ClampByte(gray + o[c] * a / 256))
                    << a << " sum " << i;
        }
    }
}

TEST(EffectsEdges, Pixelate30On100Wide) {
    TFastBMP b = MakePattern(100, 40);
    Pixelate(b, 30, 30);
    const TFastBMP o = MakePattern(100, 40);
    const auto same = [](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 3) == 0; };
    // Bounds are inclusive. A block takes the colour of the pixel 15 right of and 15 below its
    // corner, cut to the last column and row: 90 + 15 = 105 becomes 99, and 30 + 15 = 45 becomes
    // 39. The blocks end at column 98 and row 38.
    struct Block {
        int left, right, top, bottom, sampleX, sampleY;
    } blocks[] = {
        {0, 29, 0, 29, 15, 15},  {30, 59, 0, 29, 45, 15}, {60, 89, 0, 29, 75, 15},
        {90, 98, 0, 29, 99, 15}, {0, 29, 30, 38, 15, 39}, {90, 98, 30, 38, 99, 39},
    };
    for (const Block& k : blocks) {
        for (int y = k.top; y <= k.bottom; ++y)
            for (int x = k.left; x <= k.right; ++x)
                ASSERT_TRUE(same(b.Rows[y] + 3 * x, o.Rows[k.sampleY] + 3 * k.sampleX))
                    << x << "," << y;
    }
    // The last column and the last row belong to no block and keep their own pixels.
    for (int y = 0; y < 40; ++y)
        EXPECT_TRUE(same(b.Rows[y] + 3 * 99, o.Rows[y] + 3 * 99)) << "column 99, row " << y;
    for (int x = 0; x < 100; ++x)
        EXPECT_TRUE(same(b.Rows[39] + 3 * x, o.Rows[39] + 3 * x)) << "row 39, column " << x;
}

TEST(EffectsEdges, MultiplyBlend255IsTheProduct) {
    TFastBMP s1 = MakePattern(37, 23), s2 = MakePattern(37, 23, 5), d(37, 23);
    // The product is checked against this copy, because s1 is overwritten by the blend.
    const TFastBMP a = MakePattern(37, 23);
    MultiplyBlend(d, s1, s2, 255);
    for (int y = 0; y < 23; ++y)
        for (int k = 0; k < 3 * 37; ++k)
            ASSERT_EQ(d.Rows[y][k], a.Rows[y][k] * s2.Rows[y][k] / 255);
    // At full amount the first source ends up as the product too, not as it was.
    EXPECT_EQ(Bytes(s1), Bytes(d));
}

TEST(EffectsEdges, MultiplyBlendOfDifferentSizesDoesNothing) {
    // 5x4 and 4x5 have the same number of pixels, so comparing the totals alone would not tell
    // them apart.
    TFastBMP s1 = MakePattern(5, 4), s2 = MakePattern(4, 5), d(5, 4);
    MultiplyBlend(d, s1, s2, 255);
    EXPECT_EQ(Bytes(s1), Bytes(MakePattern(5, 4)));
    // The untouched destination is compared with a newly made picture, which needs new pictures to
    // start with the same contents.
    EXPECT_EQ(Bytes(d), Bytes(TFastBMP(5, 4)));
}

TEST(EffectsEdges, FlipAndMirrorTwiceRestore) {
    for (auto [w, h] : {std::pair{37, 23}, {1, 1}, {2, 5}, {6, 1}}) {
        TFastBMP b = MakePattern(w, h);
        FlipRows(b);
        MirrorRows(b);
        // A single pixel is its own flip and mirror image, so only larger sizes must differ.
        if (h > 1 || w > 1) {
            EXPECT_NE(Bytes(b), Bytes(MakePattern(w, h)));
        }
        // Flipping acts on rows and mirroring on columns, so their order does not matter and
        // repeating the pair undoes it.
        FlipRows(b);
        MirrorRows(b);
        EXPECT_EQ(Bytes(b), Bytes(MakePattern(w, h)));
    }
}

TEST(EffectsEdges, EmptyPicturesAreLeftAlone) {
    TFastBMP e;
    TRandom r;
    AdjustBrightness(e, 10);
    AdjustSaturation(e, 10);
    AddNoise(e, 10, r);
    Pixelate(e, 3, 3);
    QuadBlur(e, 2);
    SharpenPixels(e, 2);
    EmbossPixels(e);
    FlipRows(e);
    MirrorRows(e);
    TFastBMP t(4, 4);
    e.ResizeBilinear(t);
    e.ResizeNearest(t);
    // The opposite case: a full source into an empty target.
    MakePattern(3, 3).ResizeBilinear(e);
    EXPECT_EQ(Bytes(t), Bytes(TFastBMP(4, 4)));
}

// ------------------------------------------------------------ layout

TEST(FastBMP, RowLayout) {
    // A row of 3w bytes plus w % 4 is always a multiple of 4, since 3w + w is 4w. For w = 37 that
    // is 111 + 1 = 112.
    for (int w : {1, 2, 3, 4, 5, 37, 1280}) {
        TFastBMP b(w, 3);
        EXPECT_EQ(b.RowPad, w % 4);
        EXPECT_EQ(b.RowStride, 3 * w + w % 4);
        EXPECT_EQ(b.RowStride % 4, 0);
        EXPECT_EQ(b.ByteSize, b.RowStride * 3);
        EXPECT_EQ(b.Rows[0], b.Data);
        // The difference is positive: a higher row index lies at a higher address, with row 0 at
        // the start of the data.
        EXPECT_EQ(b.Rows[2] - b.Rows[0], 2 * b.RowStride);
    }
}

TEST(FastBMP, BlitToCutsAtTheEdges) {
    TFastBMP src = MakePattern(3, 2), dst(4, 3);
    src.BlitTo(dst, 2, 2);
    // At (2, 2) only columns 2 and 3 of the last row lie inside, so two pixels of source row 0
    // arrive, at byte 6.
    EXPECT_EQ(0, std::memcmp(dst.Rows[2] + 6, src.Rows[0], 6));
    EXPECT_EQ(Bytes(dst).size(), 36u);
    int nonzero = 0;
    for (uint8_t v : Bytes(dst)) nonzero += v != 0;
    // Those 6 bytes are the only ones that may be set, in a picture that starts as zeros. It is an
    // upper bound because a copied pattern byte can itself be 0.
    EXPECT_LE(nonzero, 6);
    src.BlitTo(dst, -1, -1);
    // An offset of -1 cuts off source row 0 and column 0, so source pixel (1, 1) lands at (0, 0).
    EXPECT_EQ(0, std::memcmp(dst.Rows[0], src.Rows[1] + 3, 6));
}

// ------------------------------------------------------------ random numbers

TEST(Random, SameSeedSameNumbersAndRange) {
    TRandom a(5), b(5), c(6);
    int differ = 0;
    for (int i = 0; i < 1000; ++i) {
        const int n = 1 + i % 97;
        const int va = a.Next(n);
        // Both generators must be asked once per round with the same limit to stay in step.
        EXPECT_EQ(va, b.Next(n));
        ASSERT_GE(va, 0);
        ASSERT_LT(va, n);
        differ += va != c.Next(n);
    }
    // Different seeds still agree now and then, and with a limit of 1 each number is 0, so only a
    // clear majority has to differ.
    EXPECT_GT(differ, 500);
    EXPECT_EQ(a.Next(0), 0);
}

TEST(Random, FillEqualsNextAlsoAcrossTheCounterWord) {
    TRandom a(3), b(3);
    // Skipping 2^32 - 2 numbers leaves two before the 32-bit boundary, so the block of six runs
    // across it.
    a.Skip(0xFFFFFFFEULL);
    b.Skip(0xFFFFFFFEULL);
    uint32_t filled[6];
    a.Fill(filled, 6);
    for (uint32_t v : filled) EXPECT_EQ(v, b.Next32());
}

// ------------------------------------------------------------ old-film lines

TEST(OldLine, DrawStepRoundsHalvesToEvenAndAges) {
    // Column -1 means that nothing is drawn. On a picture 5 wide, -0.6 rounds to -1 and 5.49 to 5,
    // both outside, while -0.5 rounds to 0 and 4.5 to 4, both inside.
    struct Case {
        double x, speed;
        int life, column;
    } cases[] = {{2.5, 1, 3, 2}, {3.5, 1, 3, 4}, {-0.5, 1, 3, 0}, {-0.6, 1, 3, -1},
                 {4.4, 0, 3, 4}, {4.5, 0, 3, 4}, {5.49, 0, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        TFastBMP b = MakePattern(5, 3);
        TOLDLine line(c.x, clBlack, c.speed, c.life);
        EXPECT_EQ(line.DrawStep(b), c.column);
        if (c.column >= 0) {
            for (int y = 0; y < 3; ++y) {
                const uint8_t* p = b.Rows[y] + 3 * c.column;
                EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0);
            }
        }
        // The picture changes exactly when a column is reported, so a line outside must not touch
        // a pixel.
        EXPECT_EQ(Bytes(b) != Bytes(MakePattern(5, 3)), c.column >= 0);
        // The line moves and ages on each step, even one that draws nothing; it is finished when
        // its last life is used up.
        EXPECT_DOUBLE_EQ(line.X, c.x + c.speed);
        EXPECT_EQ(line.Life, c.life - 1);
        EXPECT_EQ(line.Finished, c.life == 1);
    }
}

TEST(OldLine, RebuildMakesValueDivFivePlusOneRandomLines) {
    TRendererState state(11);
    for (auto [value, count] : {std::pair{0, 1}, {4, 1}, {5, 2}, {29, 6}, {30, 7}}) {
        // The same state is rebuilt for each value, so the count also shows that the old lines are
        // replaced and not added to.
        state.RebuildLines(value, 64);
        ASSERT_EQ(static_cast<int>(state.Lines.size()), count);
        for (const TOLDLine& l : state.Lines) {
            EXPECT_GE(l.X, 0);
            EXPECT_LT(l.X, 64);
            EXPECT_GE(l.Speed, -1.0);
            // The small margin allows for the rounding of a speed computed in doubles.
            EXPECT_LE(l.Speed, 0.8 + 1e-9);
            EXPECT_GE(l.Life, 10);
            EXPECT_LE(l.Life, 99);
            EXPECT_EQ(l.Color, clBlack);
            EXPECT_FALSE(l.Finished);
        }
    }
}

// ------------------------------------------------------------ the renderer

// A clip of `frames` pictures made from a formula, as the reference has it.
class StandInClip : public IFilmClip {
public:
    StandInClip(int frames, int w, int h) : frames_(frames), w_(w), h_(h) {}
    // Frames are numbered from 1. The end is reported only after a Decode past the last frame has
    // failed, not on delivering that frame, and cur_ then still names the last picture.
    bool Decode() override {
        ++decodes;
        if (pos_ < frames_) {
            cur_ = ++pos_;
            return true;
        }
        eof_ = true;
        return false;
    }
    bool Eof() const override { return eof_; }
    // Refused positions are counted too. A rewind leaves cur_ alone, so CopyFrame goes on giving
    // the old picture until the next Decode.
    bool Seek(int64_t position) override {
        ++seeks;
        if (position != 0) return false;
        pos_ = 0;
        eof_ = false;
        return true;
    }
    bool CopyFrame(TFastBMP& target) override {
        // Before the first successful Decode there is no picture, and the target is left as it is.
        if (cur_ == 0) return false;
        // The values written below are a remainder of 0 to 96 taken from 255, so they lie between
        // 159 and 255. The frame number enters the formula, so the test can tell the pictures
        // apart.
        target.SetSize(w_, h_);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                for (int c = 0; c < 3; ++c)
                    target.Rows[y][3 * x + c] = static_cast<uint8_t>(
                        (255 - ((x * 11 + y * 5 + cur_ * 29 + c * 17) % 97)) & 255);
        return true;
    }
    // Read by the tests while the renderer owns the clip; failed calls count as well.
    int decodes = 0, seeks = 0;

private:
    // pos_ is how far decoding has come and goes back to 0 on a rewind; cur_ is the frame that
    // CopyFrame gives.
    int frames_, w_, h_, pos_ = 0, cur_ = 0;
    bool eof_ = false;
};

// Taking the array by reference fixes its length, so a list of any other length does not compile.
TEffectSettings Settings(const int (&v)[12]) {
    TEffectSettings s;
    int* f[12] = {&s.Brightness, &s.Contrast, &s.Saturation, &s.Mosaic, &s.Blur,  &s.Sharpen,
                  &s.Emboss,     &s.Noise,    &s.OldFilm,    &s.Red,    &s.Green, &s.Blue};
    for (int i = 0; i < 12; ++i) *f[i] = v[i];
    return s;
}

// Renders the reference's frame sequences through the encoder hook entry on
// padded rows, frame by frame: lines, dust, the looping clip and the chain.
TEST(Renderer, MatchesTheReferenceFrameByFrame) {
    for (const RenderRun& run : kRenderRuns) {
        SCOPED_TRACE(run.name);
        // One state serves the whole run, as lines, clip and random numbers carry over from frame
        // to frame. Seed, clip and the call order here all belong to what the checksums were made
        // from.
        TRendererState state(1234);
        state.FlipVertical = run.flip;
        state.MirrorHorizontal = run.mirror;
        state.Clip = std::make_unique<StandInClip>(5, 9, 7);
        state.RebuildLines(run.lineValue, run.width);
        const TEffectSettings s = Settings(run.values);
        const int stride = TFastRGB::StrideFor(run.width) + 8;  // rows wider than needed
        for (int f = 0; f < 40; ++f) {
            SCOPED_TRACE(f);
            const TFastBMP in = MakePattern(run.width, run.height, f);
            // The filler value marks the extra bytes of each row, so that a write beyond the
            // visible pixels shows up below.
            std::vector<uint8_t> hook(static_cast<size_t>(stride) * run.height, 0xAB);
            for (int y = 0; y < run.height; ++y)
                std::memcpy(hook.data() + y * stride, in.Rows[y], 3 * run.width);
            RenderConversionFrame(state, s, hook.data(), run.width, run.height, stride);
            TFastBMP out = TFastBMP::Wrap(hook.data(), run.width, run.height, stride);
            // Stops at the first wrong frame, since later ones build on the same state and would
            // tell nothing new.
            ASSERT_EQ(Fnv(out), run.hashes[f]);
            for (int y = 0; y < run.height; ++y)
                for (int k = 3 * run.width; k < stride; ++k) ASSERT_EQ(hook[y * stride + k], 0xAB);
        }
        EXPECT_EQ(static_cast<int>(state.Lines.size()), run.lineCount);
        // The flag must be down again after each frame, as a state marked busy does not render.
        EXPECT_FALSE(state.RenderBusy);
    }
}

TEST(Renderer, OldFilm11GivesGrey) {
    for (bool withClip : {false, true}) {
        TRendererState state(9);
        // The clip's pictures are coloured, so this round also checks that their tint does not
        // reach the frame.
        if (withClip) state.Clip = std::make_unique<StandInClip>(4, 6, 5);
        state.RebuildLines(11, 37);
        TEffectSettings s;
        s.OldFilm = 11;
        TFastBMP b = MakePattern(37, 23);
        RenderFrame(state, s, b);
        for (int y = 0; y < b.Height; ++y)
            for (int x = 0; x < b.Width; ++x) {
                const uint8_t* p = b.Rows[y] + 3 * x;
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            }
    }
}

TEST(Renderer, AllZeroAndNoFlipsLeavesTheFrame) {
    TRendererState state;
    TEffectSettings s;
    EXPECT_FALSE(HasEffects(s));
    TFastBMP b = MakePattern(37, 23);
    RenderFrame(state, s, b);
    EXPECT_EQ(Bytes(b), Bytes(MakePattern(37, 23)));
    // The smallest step in a single field is enough to count as an effect.
    s.Blue = 1;
    EXPECT_TRUE(HasEffects(s));
}

// A clip that never yields a picture is tried a bounded number of times per
// frame and the render goes on without it: lines and dust only.
TEST(Renderer, BrokenClipCannotHoldTheRender) {
    TRendererState state(77);
    auto clip = std::make_unique<StandInClip>(0, 4, 4);
    // The raw pointer stays valid after the move because state.Clip then owns the same object and
    // lives to the end of the test.
    StandInClip* c = clip.get();
    state.Clip = std::move(clip);
    state.RebuildLines(0, 10);
    TEffectSettings s;
    s.OldFilm = 1;
    for (int f = 0; f < 5; ++f) {
        TFastBMP b = MakePattern(10, 6);
        RenderFrame(state, s, b);
    }
    // For each of the 5 frames at most 4 decodes and one rewind are allowed; without such limits a
    // clip with no pictures could be retried forever.
    EXPECT_LE(c->decodes, 5 * 4);
    EXPECT_LE(c->seeks, 5);
}

TEST(Renderer, ClipAdvancesTwoFramesPerRenderAndLoops) {
    TRendererState state(1);
    auto clip = std::make_unique<StandInClip>(6, 4, 4);
    StandInClip* c = clip.get();
    state.Clip = std::move(clip);
    TEffectSettings s;
    s.OldFilm = 1;
    std::vector<uint64_t> seen;
    for (int f = 0; f < 7; ++f) {
        TFastBMP b(8, 8);
        RenderFrame(state, s, b);
        TFastBMP pic;
        // Copying reads the current picture without advancing the clip, so looking at it does not
        // disturb the count.
        ASSERT_TRUE(c->CopyFrame(pic));
        seen.push_back(Fnv(pic));
    }
    // Frames 2, 4, 6, then from the start again: 2, 4, 6, 2.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_EQ(seen[0], seen[3]);
    EXPECT_EQ(seen[1], seen[4]);
    EXPECT_EQ(seen[2], seen[5]);
    EXPECT_EQ(seen[0], seen[6]);
    // The clip has 6 frames and is used up after three renders, so it rewinds in the fourth and
    // the seventh.
    EXPECT_EQ(c->seeks, 2);
}

TEST(Renderer, BusyRendererDoesNotRenderAgain) {
    TRendererState state;
    // Set by hand, as it would be while another render is under way.
    state.RenderBusy = true;
    TEffectSettings s;
    s.Brightness = 100;
    TFastBMP b = MakePattern(5, 4);
    RenderFrame(state, s, b);
    EXPECT_EQ(Bytes(b), Bytes(MakePattern(5, 4)));
    // The refused call must not clear the flag, which belongs to the render that set it.
    EXPECT_TRUE(state.RenderBusy);
}

TEST(Renderer, ConversionEntryRefusesBadPictures) {
    TRendererState state;
    TEffectSettings s;
    s.Brightness = 100;
    // 64 bytes are 4 rows with a stride of 16, enough for 4 pixels of 3 bytes and 4 bytes of
    // padding.
    std::vector<uint8_t> bits(64, 7);
    EXPECT_FALSE(RenderConversionFrame(state, s, nullptr, 4, 4, 16));
    EXPECT_FALSE(RenderConversionFrame(state, s, bits.data(), 0, 4, 16));
    EXPECT_FALSE(RenderConversionFrame(state, s, bits.data(), 4, 4, 11));  // stride below 3 x width
    // Refused calls must not have written anything; the valid call below then shows that the
    // settings do change these bytes.
    EXPECT_EQ(bits, std::vector<uint8_t>(64, 7));
    EXPECT_TRUE(RenderConversionFrame(state, s, bits.data(), 4, 4, 16));
    EXPECT_NE(bits, std::vector<uint8_t>(64, 7));
}

}  // namespace
