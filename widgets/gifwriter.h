#pragma once

// A small writer of animated GIF89a files (global 256-colour palette, LZW,
// endless loop) and the wait window's loading animation, which the build
// writes beside the program as "Load.gif". Plain C++, no Qt.

#include <cstdint>
#include <string>
#include <vector>

namespace widgets {

struct GifFrame {
    std::vector<std::uint8_t> indices;  // width * height palette indices, rows top down
    int delayCs = 10;                   // hundredths of a second
};

// Encodes frames of one size over one palette (0xRRGGBB, at most 256 entries).
// Returns an empty vector when the arguments do not fit together.
std::vector<std::uint8_t> EncodeAnimatedGif(int width, int height,
                                            const std::vector<std::uint32_t>& palette,
                                            const std::vector<GifFrame>& frames);

// Writes bytes to a temporary file beside path and renames it into place, so a
// failure never leaves a truncated file under the final name.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string* error);

// The loading animation of the wait window: 331 x 10, looping.
constexpr int kLoadGifWidth = 331;
constexpr int kLoadGifHeight = 10;
constexpr int kLoadGifFrames = 20;
std::vector<std::uint8_t> MakeLoadGif();

}  // namespace widgets
