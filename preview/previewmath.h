// The arithmetic of the preview's seek bar and volume bar: plain functions
// the window calls, so the mapping between bar values, gauge widths and
// times can be tested without a window.
#pragma once

#include <cstdint>

namespace preview {

constexpr int kSeekMaximum = 279;  // the seek bar's range is 0..279
constexpr int kVolumeMaximum = 128;

// Nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

// Gauge1 beside the seek bar and Gauge2 beside the volume bar, in pixels.
int SeekGaugeWidth(int value);
// Gauge1 under a seek bar drawn wider than its designed 279 pixels (a wider
// window): the gauge's full length grows by as much as the bar; at the
// designed width it is SeekGaugeWidth(value).
int SeekGaugeWidth(int value, int barWidth);
constexpr int kSeekBarDesignWidth = 279;
int VolumeGaugeWidth(int value);

// The time a seek bar value stands for: value x duration div maximum.
int64_t SeekBarTime(int value, int maximum, int64_t duration);
// The seek bar value of a position: position x maximum div duration, 0 when
// the duration is unknown.
int SeekBarValue(int64_t position, int maximum, int64_t duration);

// Play only starts when the duration comes to at least one whole second
// (to the nearest second, halves to even).
bool PlayableDuration(int64_t duration);

}  // namespace preview
