/*
 * Converts between item times in microseconds and marker places in pixels, and between times and
 * their text. One scale, microseconds per pixel, is set at construction: Pixels divides by it,
 * while StartTime and EndTime take off their marker's offset and multiply by it. The drag
 * functions work on places alone, so a dragged place still has to be turned into a time.
 */
#include "edit/trimtimeline.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace edit {

int64_t RoundEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

TTimeline::TTimeline(int64_t duration, int width)
    : duration_(std::max<int64_t>(duration, 1)),
      width_(std::max(width, kTimelineWidth)),
      scale_(static_cast<double>(duration_) / width_) {}

int TTimeline::Pixels(int64_t t) const {
    // With 7,030,000 µs over 703 pixels the scale is 10,000, so 25,000 µs gives 2.5 and rounds to
    // 2.
    const double px = static_cast<double>(t) / scale_;
    // Times far outside the item still give places on (or just off) the line.
    return static_cast<int>(RoundEven(std::clamp(px, -1e6, 1e6)));
}

int64_t TTimeline::StartTime(int left) const {
    return std::clamp<int64_t>(RoundEven((left - kStartMarkerHome) * scale_), 0, duration_);
}

int64_t TTimeline::EndTime(int left) const {
    return std::clamp<int64_t>(RoundEven((left - kEndMarkerOffset) * scale_), 0, duration_);
}

int TTimeline::DragStart(int startLeft, int endLeft, int dx) {
    // std::clamp needs ordered bounds: with the end marker at 15 the upper bound is 11, not 4.
    const int hi = std::max(kStartMarkerHome, endLeft - kMarkerGap);
    return std::clamp(startLeft + dx, kStartMarkerHome, hi);
}

int TTimeline::DragEnd(int startLeft, int endLeft, int dx, int endLast) {
    const int lo = std::min(endLast, startLeft + kMarkerGap);
    return std::clamp(endLeft + dx, lo, endLast);
}

int TTimeline::PlayWidth(int64_t p, int64_t workStart) const {
    return std::max(0, Pixels(p) - Pixels(workStart));
}

namespace {

// A part read as a real number with a point, the whole part or nothing.
std::optional<double> ReadNumber(const std::string& part) {
    // strtod sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    if (end == part.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return {};
    return v;
}

}  // namespace

std::optional<int64_t> ParseTimeText(const std::string& text) {
    if (text.size() <= 7) return {};
    std::vector<std::string> parts;
    std::string part;
    // The added colon closes the last part; empty parts are dropped, so a run of separators counts
    // as one.
    for (char c : text + ":") {
        if (c == ':' || c == ' ' || c == '\t') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (parts.size() != 3) return {};
    constexpr double kFactors[] = {3600e6, 60e6, 1e6};
    // A thousand years: far beyond any item, far inside 64 bits.
    constexpr double kLimit = 3.2e16;
    double total = 0;
    int64_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> v = ReadNumber(parts[i]);
        if (!v || *v == -1) return {};
        const double product = *v * kFactors[i];
        // Magnitudes are summed so that parts of opposite sign cannot cancel and slip under the
        // limit.
        total += std::fabs(product);
        if (total > kLimit) return {};
        value += RoundEven(product);
    }
    return value;
}

std::string TimeTenthsText(int64_t microseconds) {
    // 2,560,000 µs is 25 tenths and shows as 00:00:02.5; a negative time shows as zero.
    const int64_t tenths = std::max<int64_t>(microseconds, 0) / 100'000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%lld",
                  static_cast<long long>(tenths / 36000), static_cast<long long>(tenths / 600 % 60),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    return text;
}

}  // namespace edit
