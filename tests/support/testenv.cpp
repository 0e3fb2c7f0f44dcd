// Every test program runs without a display and without a sound card,
// also when started by hand outside ctest; a value already set wins.
#include <cstdlib>
#include <cstring>

#include "tests/support/testmedia.h"

namespace {

const bool kHeadless = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

// A run on a German desktop (LC_ALL=de_DE.UTF-8) gets the C library's German
// locale too, as such a desktop has, before anything reads the environment.
const bool kGermanDesktop = [] {
    const char* all = std::getenv("LC_ALL");
    if (all && std::strncmp(all, "de_DE", 5) == 0) testsupport::GermanLocale();
    return true;
}();

}  // namespace

// Under AddressSanitizer: libdvdread 6.1 loses its reader when DVDOpen2
// cannot open the path it is given, and returns nothing to free it with;
// fontconfig (under Qt's font database) and x265 keep what they allocate
// once for the life of the process. tools/sanitizer/lsan.supp says the same
// for the programs the tests start.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdvdread.so\nleak:libfontconfig.so\nleak:FcConfigParseAndLoad\n"
           "leak:FcInitLoadConfigAndFonts\nleak:x265_malloc\nleak:libx265.so\n";
}

// Under ThreadSanitizer: the FFmpeg libraries are not instrumented, so the
// atomic reference counts that hand a frame from one of their threads to
// ours are invisible and every last unref looks like a race (and zscale's
// buffers, made on libavfilter's slice threads, look freed unguarded).
extern "C" const char* __tsan_default_suppressions() {
    return "race:libavutil.so\nrace:libavcodec.so\nrace:libavfilter.so\nrace:libzimg.so\n";
}
