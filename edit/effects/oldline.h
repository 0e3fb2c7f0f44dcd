// TOLDLine: one vertical scratch of the old-film look. It is drawn once per
// rendered old-film frame, drifts sideways by its speed and runs out after
// its life.
#pragma once

#include <cstdint>

#include "edit/effects/fastbmp.h"
#include "edit/effects/random.h"

namespace effects {

// A colour as the system keeps one: 0x00BBGGRR.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;

class TOLDLine {
public:
    TOLDLine(double x, TColor color, double speed, int life)
        : Life(life), X(x), Speed(speed), Color(color) {}

    // x = random(frameWidth), black, speed (random(10) - 5) / 5, life random(90) + 10.
    static TOLDLine MakeRandom(TRandom& random, int frameWidth);

    // Draws the line from the top to the bottom of `target` at X to the
    // nearest integer (nothing when that lies outside), then moves and ages
    // it. Returns the column drawn, -1 when none.
    int DrawStep(TFastBMP& target);

    bool Finished = false;
    int Life = 0;      // frames left to draw
    double X = 0;      // pixels from the left
    double Speed = 0;  // pixels added to X after each frame
    TColor Color = clBlack;
};

}  // namespace effects
