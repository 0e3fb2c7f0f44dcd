// Black bars: the rows and columns at a picture's edges that a letterbox or
// pillarbox filled with black, found over many pictures of a video so that
// only what every one of them shows black counts. A dark scene keeps its
// edges: a bar must be black in the bright pictures too, and a missed bar
// is better than a cut picture.
//
// Plain functions on the caller's thread; DetectBlackBars moves the read
// position of the decoder it is given.
#pragma once

#include <cstdint>

#include "media/ffdecoder.h"

namespace media {

// Lines cut off each side, in pixels of the upright picture. Every count is
// even, so a 4:2:0 picture stays whole.
struct TBlackBars {
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;
    bool Found = false;  // at least one picture with something else than black was seen

    bool operator==(const TBlackBars&) const = default;
};

// The black lines at the edges of one picture (24 or 32 bits per pixel),
// not rounded; kUnsure for a side whose black fades into a dark picture
// rather than ending at a step to light. Found is false for a picture that
// is black all over.
inline constexpr int kUnsure = -1;
TBlackBars MeasureBlackBars(const TBGRBitmap& picture);

// The bars that `samples` pictures spread evenly over [from, to) µs of the
// decoder's open video agree on: each side the least any picture shows,
// rounded down to an even count. Nothing when no picture holds more than
// black, or the open file has no video.
TBlackBars DetectBlackBars(TFFDecoder& decoder, int64_t from, int64_t to, int samples = 16);

}  // namespace media
