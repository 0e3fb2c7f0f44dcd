// Every test program runs without a display and without a sound card,
// also when started by hand outside ctest; a value already set wins.
#include <cstdlib>

namespace {

const bool kHeadless = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace
