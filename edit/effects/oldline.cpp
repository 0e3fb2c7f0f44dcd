/*
 * Creates a vertical line with random position, speed and life, then draws and ages it one step
 * per call until Finished is set.
 */
#include "edit/effects/oldline.h"

#include <cmath>

namespace effects {

TOLDLine TOLDLine::MakeRandom(TRandom& random, int frameWidth) {
    // Separate statements fix the order of the random draws, which constructor arguments would
    // not.
    const double x = random.Next(frameWidth);
    const double speed = (random.Next(10) - 5) / 5.0;
    const int life = random.Next(90) + 10;
    return TOLDLine(x, clBlack, speed, life);
}

int TOLDLine::DrawStep(TFastBMP& target) {
    const double r = std::nearbyint(X);  // halves to even
    int drawn = -1;
    if (r >= 0 && r < target.Width) {
        const int x = static_cast<int>(r);
        const uint8_t b = static_cast<uint8_t>(Color >> 16), g = static_cast<uint8_t>(Color >> 8),
                      red = static_cast<uint8_t>(Color);
        for (int y = 0; y < target.Height; ++y) {
            uint8_t* p = target.Rows[y] + 3 * x;
            p[0] = b;
            p[1] = g;
            p[2] = red;
        }
        drawn = x;
    }
    // Runs even when nothing was drawn, so a line outside the picture still ages and can drift in.
    X += Speed;
    Life -= 1;
    if (Life <= 0) Finished = true;
    return drawn;
}

}  // namespace effects
