/*
 * Encodes indexed frames as a looping animated GIF in memory, draws the loading animation, and
 * saves byte arrays to disk. EncodeAnimatedGif checks its input, writes one palette shared by the
 * frames, and has Lzw compress each frame through a BitPacker. MakeLoadGif computes its frames as
 * intensity maps and passes them to that encoder. WriteFileAtomically stands apart and takes any
 * bytes.
 */
#include "widgets/gifwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace widgets {
namespace {

constexpr int kMinCodeSize = 8;
constexpr int kMaxCode = 4095;

// Packs variable-width codes least significant bit first.
class BitPacker {
public:
    // At most 7 bits are left over from the call before, and codes have at most 12, so the 32-bit
    // accumulator cannot overflow. Code 256 in 9 bits emits 0x00 and keeps a single 1; code 5 in 9
    // bits then makes 1 + (5 << 1) = 11 and emits 0x0B.
    void Put(int code, int bits) {
        acc_ |= std::uint32_t(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            bytes_.push_back(std::uint8_t(acc_ & 0xff));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    std::vector<std::uint8_t> Finish() {
        // Leftover bits go out as one last byte padded with zeros. The bytes are moved out, so a
        // packer serves for one stream.
        if (count_ > 0) bytes_.push_back(std::uint8_t(acc_ & 0xff));
        acc_ = 0;
        count_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t acc_ = 0;
    int count_ = 0;
};

std::vector<std::uint8_t> Lzw(const std::vector<std::uint8_t>& pixels) {
    const int clear = 1 << kMinCodeSize;
    const int eoi = clear + 1;
    // next_[code * 256 + byte]: the code that extends code by byte, 0 = none.
    std::vector<std::uint16_t> next(std::size_t(kMaxCode + 1) * 256, 0);
    BitPacker out;
    int codeSize = kMinCodeSize + 1;
    // Codes 0 to 255 are the pixel values, 256 is clear and 257 is end, so the first string added
    // gets 258. That is why 0 can mean "none" in the table.
    int lastCode = eoi;
    out.Put(clear, codeSize);
    int cur = -1;
    for (std::uint8_t px : pixels) {
        if (cur < 0) {
            cur = px;
            continue;
        }
        // cur holds the code of the longest known string so far; it is written only when the next
        // pixel cannot extend it. Pixels 7 7 7 7 give 256, 7, 258, 7, 257: the second pixel
        // creates 258 for "7 7", which the third then matches.
        const std::size_t slot = std::size_t(cur) * 256 + px;
        if (next[slot] != 0) {
            cur = next[slot];
            continue;
        }
        out.Put(cur, codeSize);
        ++lastCode;
        next[slot] = std::uint16_t(lastCode);
        // A decoder adds each string one code later than this loop does. Widening when 512 is
        // assigned, not 511, therefore switches to 10 bits at the same code as the decoder.
        if (lastCode >= (1 << codeSize)) ++codeSize;
        // Codes may not exceed 12 bits, so a full table is dropped and both sides restart at 9
        // bits. The clear code itself still goes out in the old width, and px carries over as the
        // start of the next string.
        if (lastCode == kMaxCode) {
            out.Put(clear, codeSize);
            std::fill(next.begin(), next.end(), 0);
            codeSize = kMinCodeSize + 1;
            lastCode = eoi;
        }
        cur = px;
    }
    if (cur >= 0) out.Put(cur, codeSize);
    out.Put(eoi, codeSize);
    return out.Finish();
}

// GIF stores 16-bit numbers low byte first: 320 becomes 0x40 0x01.
void Put16(std::vector<std::uint8_t>& v, int x) {
    v.push_back(std::uint8_t(x & 0xff));
    v.push_back(std::uint8_t((x >> 8) & 0xff));
}

}  // namespace

std::vector<std::uint8_t> EncodeAnimatedGif(int width, int height,
                                            const std::vector<std::uint32_t>& palette,
                                            const std::vector<GifFrame>& frames) {
    // Sizes must fit the format's 16-bit fields. An empty result is the only sign of rejected
    // input.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || palette.empty() ||
        palette.size() > 256 || frames.empty())
        return {};
    const std::size_t area = std::size_t(width) * std::size_t(height);
    for (const GifFrame& f : frames) {
        if (f.indices.size() != area) return {};
        for (std::uint8_t i : f.indices)
            if (i >= palette.size()) return {};
    }
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(gif, width);
    Put16(gif, height);
    gif.push_back(0xF7);  // global table of 256 entries, 8-bit colour resolution
    gif.push_back(0);
    gif.push_back(0);
    // The header announces 256 colours whatever the palette's size, so missing ones are filled
    // with black; a shorter table would shift everything after it.
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = i < int(palette.size()) ? palette[i] : 0;
        gif.push_back(std::uint8_t(c >> 16));
        gif.push_back(std::uint8_t(c >> 8));
        gif.push_back(std::uint8_t(c));
    }
    const char* loop = "NETSCAPE2.0";
    gif.insert(gif.end(), {0x21, 0xFF, 0x0B});
    gif.insert(gif.end(), loop, loop + 11);
    // A loop count of 0 means repeat forever.
    gif.insert(gif.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
    for (const GifFrame& f : frames) {
        gif.insert(gif.end(), {0x21, 0xF9, 0x04, 0x04});  // disposal: leave in place
        Put16(gif, std::clamp(f.delayCs, 0, 65535));
        gif.insert(gif.end(), {0x00, 0x00});
        gif.push_back(0x2C);
        // Every frame covers the whole canvas from (0, 0), so it replaces the one before without
        // any clearing in between.
        Put16(gif, 0);
        Put16(gif, 0);
        Put16(gif, width);
        Put16(gif, height);
        gif.push_back(0x00);
        gif.push_back(kMinCodeSize);
        const std::vector<std::uint8_t> data = Lzw(f.indices);
        // Image data travels in blocks of at most 255 bytes, each led by its length: 600 bytes
        // become 255, 255 and 90. The zero length after the loop ends the image.
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - at);
            gif.push_back(std::uint8_t(n));
            gif.insert(gif.end(), data.begin() + std::ptrdiff_t(at),
                       data.begin() + std::ptrdiff_t(at + n));
        }
        gif.push_back(0x00);
    }
    gif.push_back(0x3B);
    return gif;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string* error) {
    // The temporary file lies beside the target so the rename stays within one file system. Until
    // then an existing target keeps its old content.
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing before the test brings out errors that appear only when buffered data is
        // flushed; a failed open is caught by the same test.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            if (error) *error = "cannot write " + temp;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        if (error) *error = "cannot rename " + temp + " to " + path;
        return false;
    }
    return true;
}

std::vector<std::uint8_t> MakeLoadGif() {
    // Palette: a ramp from the groove colour through the accent to a highlight,
    // so every frame is one intensity map.
    const auto mix = [](std::uint32_t a, std::uint32_t b, double t) {
        std::uint32_t c = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const double x =
                double((a >> shift) & 0xff) * (1 - t) + double((b >> shift) & 0xff) * t;
            c |= std::uint32_t(std::lround(x)) << shift;
        }
        return c;
    };
    const std::uint32_t groove = 0x252B37, accent = 0x3B8CFF, glow = 0xD6E6FF;
    std::vector<std::uint32_t> palette(256);
    for (int i = 0; i < 256; ++i) {
        // Index 0 is the groove colour, the accent is reached at about 191, and 255 is the full
        // highlight.
        const double t = i / 255.0;
        palette[i] =
            t < 0.75 ? mix(groove, accent, t / 0.75) : mix(accent, glow, (t - 0.75) / 0.25);
    }
    // One brightness factor per row, dimming the top and bottom edges. A greater kLoadGifHeight
    // would leave the added rows at 0, and a smaller one would not compile.
    const double rows[kLoadGifHeight] = {0.45, 0.8, 0.95, 1, 1, 1, 1, 0.95, 0.8, 0.45};
    const double half = 64.0;
    const double travel = kLoadGifWidth + half;
    std::vector<GifFrame> frames;
    for (int f = 0; f < kLoadGifFrames; ++f) {
        const double p = double(f) / kLoadGifFrames;
        // An even glide that enters as soon as it has left.
        const double head = -half * 0.5 + travel * p;
        GifFrame frame;
        frame.delayCs = 10;
        frame.indices.resize(std::size_t(kLoadGifWidth) * kLoadGifHeight);
        for (int y = 0; y < kLoadGifHeight; ++y) {
            for (int x = 0; x < kLoadGifWidth; ++x) {
                const auto bump = [&](double centre, double half) {
                    const double d = std::abs(x - centre) / half;
                    // The cut-off also keeps pow() from getting a negative base, which would give
                    // NaN. Halfway out, d = 0.5 yields about 0.574; in the top row that is 0.574 *
                    // 0.45 * 255, so index 66.
                    return d >= 1 ? 0.0 : std::pow(std::cos(d * std::numbers::pi / 2), 1.6);
                };
                const double v = bump(head, half) * rows[y];
                frame.indices[std::size_t(y) * kLoadGifWidth + x] =
                    std::uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L));
            }
        }
        frames.push_back(std::move(frame));
    }
    return EncodeAnimatedGif(kLoadGifWidth, kLoadGifHeight, palette, frames);
}

}  // namespace widgets
