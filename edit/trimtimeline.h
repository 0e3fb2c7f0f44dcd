// The edit window's trimming arithmetic: the 703-pixel timeline with its two
// markers, the kept-span bar, the played bar, and the typed time fields.
// Plain values, no window: the window keeps the marker places and asks here.
//
// Mapping. A start time t puts the start marker's left edge at
// t / (duration / 703) + 11, and a left edge x stands for (x - 11) x
// (duration / 703). The end marker uses the same scale shifted by 8 pixels:
// its left edge is t / (duration / 703) + 19, and x stands for (x - 19) x
// (duration / 703). So the end marker rests at 722 for the full duration, and
// the kept-span bar, which runs from start left + 10 to end left + 2, covers
// exactly [t0 / scale + 21, t1 / scale + 21]: the 703 pixels from 21 to 724
// are the whole item, for both markers alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace edit {

constexpr int kTimelineWidth = 703;
constexpr int kStartMarkerHome = 11;  // start marker left for time 0
constexpr int kEndMarkerOffset = 19;  // end marker left for time 0
constexpr int kEndMarkerLast = 722;   // end marker left for the full duration
constexpr int kMarkerGap = 11;        // the markers never come closer than this

// Nearest integer, halves to even.
int64_t RoundEven(double value);

struct TBar {
    int Left = 0;
    int Width = 0;
};

class TTimeline {
public:
    // A duration below 1 µs is taken as 1, so no place divides by zero. A
    // wider window gives a longer line: `width` pixels for the whole item,
    // the end marker's last place as many pixels further right.
    explicit TTimeline(int64_t duration, int width = kTimelineWidth);

    int Width() const { return width_; }
    int EndLast() const { return kEndMarkerLast + (width_ - kTimelineWidth); }

    int64_t Duration() const { return duration_; }
    // Timeline pixels of a time: t / (duration / width), to the nearest.
    int Pixels(int64_t t) const;

    int StartLeft(int64_t t) const { return Pixels(t) + kStartMarkerHome; }
    int EndLeft(int64_t t) const { return Pixels(t) + kEndMarkerOffset; }
    // Times of marker places, kept within 0 ... duration.
    int64_t StartTime(int left) const;
    int64_t EndTime(int left) const;

    // A drag of `dx` screen pixels: the marker's new left edge. The start
    // marker stays at 11 or right of it and 11 pixels left of the end marker;
    // the end marker stays 11 pixels right of the start marker and at 722 or
    // left of it.
    static int DragStart(int startLeft, int endLeft, int dx);
    static int DragEnd(int startLeft, int endLeft, int dx, int endLast = kEndMarkerLast);

    // The kept-span bar between the markers.
    static TBar Bar(int startLeft, int endLeft) {
        return {startLeft + 10, endLeft - startLeft - 8};
    }
    // Width of the played bar at position p: pixels of p less pixels of the
    // kept span's start, never below 0.
    int PlayWidth(int64_t p, int64_t workStart) const;

private:
    int64_t duration_;
    int width_;
    double scale_;  // µs per pixel
};

// A typed time "hh:mm:ss" (each part a real number, "00:00:02.5" allowed) in
// µs; nothing when the text is invalid: 7 characters or fewer, not exactly
// three parts, a part that is no number, or a value out of all reason.
std::optional<int64_t> ParseTimeText(const std::string& text);
// A time as the Start and End fields show it: "hh:mm:ss.t", the tenths cut
// (never rounded up past the time itself), so a span set to a fraction of a
// second by the markers shows as it will be cut.
std::string TimeTenthsText(int64_t microseconds);

}  // namespace edit
