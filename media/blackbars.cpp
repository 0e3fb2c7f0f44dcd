#include "media/blackbars.h"

#include <algorithm>
#include <vector>

namespace media {

namespace {

// A line is black when its light stays at the black of video: its mean at
// most kMeanLimit, and no more than one pixel in kBrightShare above
// kPixelLimit (the ringing of a coded edge, a speck of noise).
constexpr int kMeanLimit = 16;
constexpr int kPixelLimit = 40;
constexpr int kBrightShare = 64;
// The mean light of the first line past a bar (or the one after it).
constexpr int kEdgeMean = 40;

int Luma(const uint8_t* p) { return (29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8; }

struct LineLight {
    int64_t sum = 0;
    int bright = 0;
    int count = 0;
    void Add(int y) {
        sum += y;
        bright += y > kPixelLimit;
        ++count;
    }
    int64_t Mean() const { return count > 0 ? sum / count : 0; }
    bool Black() const {
        return count > 0 && sum <= int64_t(kMeanLimit) * count && bright * kBrightShare <= count;
    }
};

int Even(int v) { return v & ~1; }

}  // namespace

TBlackBars MeasureBlackBars(const TBGRBitmap& picture) {
    TBlackBars bars;
    const int w = picture.Width, h = picture.Height;
    const int bytes = picture.BitsPerPixel / 8;
    if (w <= 0 || h <= 0 || (bytes != 3 && bytes != 4) || picture.Stride < w * bytes ||
        picture.Pixels.size() < static_cast<size_t>(picture.Stride) * h)
        return bars;
    std::vector<LineLight> rows(h), columns(w);
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = picture.Row(y);
        for (int x = 0; x < w; ++x, p += bytes) {
            const int l = Luma(p);
            rows[y].Add(l);
            columns[x].Add(l);
        }
    }
    // A bar ends at a step to light; black that fades into a dark picture
    // (night, a vignette) tells nothing of where the picture begins.
    auto edge = [](const std::vector<LineLight>& lines, int from, int step) {
        int k = 0;
        const int n = static_cast<int>(lines.size());
        while (k < n && lines[from + step * k].Black()) ++k;
        if (k == n) return n;
        const int next = k + 1 < n ? k + 1 : k;
        const int64_t light =
            std::max(lines[from + step * k].Mean(), lines[from + step * next].Mean());
        return k == 0 || light >= kEdgeMean ? k : kUnsure;
    };
    const int top = edge(rows, 0, 1);
    if (top == h) return bars;  // black all over: says nothing of bars
    const int left = edge(columns, 0, 1);
    bars = {left, edge(columns, w - 1, -1), top, edge(rows, h - 1, -1), true};
    return bars;
}

TBlackBars DetectBlackBars(TFFDecoder& decoder, int64_t from, int64_t to, int samples) {
    TBlackBars agreed;
    if (decoder.VideoStreamCount() <= 0 || samples <= 0) return agreed;
    if (to <= from) to = from + 1;
    TBGRBitmap picture;
    int width = 0, height = 0;
    for (int k = 0; k < samples; ++k) {
        const int64_t at = from + (to - from) * (2 * k + 1) / (2 * samples);
        if (!decoder.Seek(at) || !decoder.Decode() || !decoder.CopyToBitmap(picture)) continue;
        if (width == 0) width = picture.Width, height = picture.Height;
        if (picture.Width != width || picture.Height != height) continue;
        const TBlackBars bars = MeasureBlackBars(picture);
        if (!bars.Found) continue;
        if (!agreed.Found) {
            agreed = bars;
            continue;
        }
        for (auto side :
             {&TBlackBars::Left, &TBlackBars::Right, &TBlackBars::Top, &TBlackBars::Bottom})
            if (bars.*side != kUnsure)
                agreed.*side =
                    agreed.*side == kUnsure ? bars.*side : std::min(agreed.*side, bars.*side);
    }
    // A side no picture could tell keeps everything.
    for (auto side : {&TBlackBars::Left, &TBlackBars::Right, &TBlackBars::Top, &TBlackBars::Bottom})
        if (agreed.*side == kUnsure) agreed.*side = 0;
    agreed.Left = Even(agreed.Left);
    agreed.Right = Even(agreed.Right);
    agreed.Top = Even(agreed.Top);
    agreed.Bottom = Even(agreed.Bottom);
    return agreed;
}

}  // namespace media
