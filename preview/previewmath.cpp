/*
 * Maps between bar values, gauge pixels and times with stateless integer or half-to-even
 * arithmetic.
 */
#include "preview/previewmath.h"

#include <algorithm>
#include <cmath>

namespace preview {

int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

int SeekGaugeWidth(int value) { return RoundHalfEven(value * 0.9535); }

// Value 279 on a 379-pixel bar gives 266.03 + 100, so 366.
int SeekGaugeWidth(int value, int barWidth) {
    const int extra = std::max(0, barWidth - kSeekBarDesignWidth);
    return RoundHalfEven(value * 0.9535 + double(value) * extra / kSeekMaximum);
}
int VolumeGaugeWidth(int value) { return RoundHalfEven(value * 0.5585); }

int64_t SeekBarTime(int value, int maximum, int64_t duration) {
    if (maximum <= 0) return 0;
    return static_cast<int64_t>(value) * duration / maximum;
}

// Truncates: 5 s of 10 s gives 139 of 279, which SeekBarTime turns back into about 4.98 s.
int SeekBarValue(int64_t position, int maximum, int64_t duration) {
    if (duration <= 0) return 0;
    // The product fits: positions are below 2^63 / 2^9 µs (about 570 years).
    return static_cast<int>(position * maximum / duration);
}

// 500000 µs rounds to 0 and is refused; 500001 passes.
bool PlayableDuration(int64_t duration) {
    return std::nearbyint(static_cast<double>(duration) / 1000000.0) > 0;
}

}  // namespace preview
