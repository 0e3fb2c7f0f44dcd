// The turn a video stream's display matrix asks for: phones store portrait
// video as landscape pictures with a matrix that says "show this turned".
// Read as the ffmpeg tool reads it, so the decoder's pictures, the encoder's
// filter chain and the tool's output all show the same upright picture.
#pragma once

#include <string>
#include <vector>

#include "media/avowners.h"
#include "media/ffdecoder.h"

struct AVStream;

namespace media {

// One step, in the tool's filter names: the four transposes of
// libavfilter's "transpose" filter, and the two mirrors.
enum class TTurnStep { CClockFlip, Clock, CClock, ClockFlip, HFlip, VFlip };
using TTurn = std::vector<TTurnStep>;

// The steps that bring the stream's pictures upright; empty when they are
// upright already or the matrix turns by an angle other than a right angle.
TTurn StreamTurn(const AVStream* stream);
// The display matrix read from nine numbers (libavutil's layout).
TTurn MatrixTurn(const int32_t matrix[9]);

// "transpose=clock", "hflip,vflip"; empty for no steps.
std::string TurnFilterText(const TTurn& turn);
// True when the turn swaps width and height.
bool TurnSwapsSides(const TTurn& turn);
// Applies the steps to a picture in place.
void TurnBitmap(TBGRBitmap& bitmap, const TTurn& turn);
// The same on any packed picture of `bytesPerPixel`; rows of the turned
// picture are padded to 4 bytes.
void TurnPixels(int& width, int& height, int& stride, std::vector<uint8_t>& pixels,
                int bytesPerPixel, const TTurn& turn);
// A packed BGR24 frame turned by the steps, with the frame's properties.
FramePtr TurnedBgrFrame(const AVFrame* bgr, const TTurn& turn);

}  // namespace media
