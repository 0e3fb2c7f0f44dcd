// The per-pixel picture effects. Each works in place on one TFastBMP.
//
// Colour effects map every byte through a table built once per call.
// Neighbourhood effects run rows from the top down and pixels from left to
// right in place, so rows above the current one (and pixels to its left)
// already hold their new values; neighbour indices are limited to the picture.
#pragma once

#include "edit/effects/fastbmp.h"
#include "edit/effects/random.h"

namespace effects {

// a > 0 lightens toward white, a < 0 darkens toward black.
void AdjustBrightness(TFastBMP& bmp, int amount);
// a > 0 spreads values away from the middle grey, a < 0 flattens toward it.
void AdjustContrast(TFastBMP& bmp, int amount);
// 256 leaves the picture, 0 makes it grey, larger values saturate more.
void AdjustSaturation(TFastBMP& bmp, int amount);
// Adds to each channel, clamped.
void ShiftChannels(TFastBMP& bmp, int red, int green, int blue);
// Adds random(amount) - amount div 2 to the three channels of each pixel.
void AddNoise(TFastBMP& bmp, int amount, TRandom& random);
// Blocks of width x height filled with one colour; sizes below 1 do nothing.
void Pixelate(TFastBMP& bmp, int width, int height);
// Average of the four diagonal neighbours at distance `radius`.
void QuadBlur(TFastBMP& bmp, int radius);
// QuadBlur with radius n, n - 1, ... 1.
void BlurPasses(TFastBMP& bmp, int amount);
// 2 x centre - mean of the eight neighbours at spacing `radius`.
void SharpenPixels(TFastBMP& bmp, int radius);
// (p + 255 - q) div 2, q the pixel one row down and one column right.
void EmbossPixels(TFastBMP& bmp);
// Upside down.
void FlipRows(TFastBMP& bmp);
// Left to right.
void MirrorRows(TFastBMP& bmp);
// Turned clockwise by 90, 180 or 270 degrees (any other angle: unchanged);
// a quarter turn swaps the sides.
void TurnClockwise(TFastBMP& bmp, int degrees);
// First source1 := source1 x source2 div 255 per channel; then
// dest := source2 + floor(amount x (source1 - source2) / 256) mod 256.
// All three of one size (else nothing happens); dest may be source1.
void MultiplyBlend(TFastBMP& dest, TFastBMP& source1, const TFastBMP& source2, int amount);

}  // namespace effects
