/* Stand-ins for a broken DVD plug-in, to test how the binding refuses them.
 * FAKE_REFUSES: every function present, DVDInitialize answers 0.
 * FAKE_INCOMPLETE: DVDGetLibVersion missing. */
#include "dvddec/dvdtitleinfo.h"

#define EXPORT __attribute__((visibility("default")))

EXPORT int DVDInitialize(const char* caller) {
    (void)caller;
#ifdef FAKE_REFUSES
    return 0;
#else
    return 1;
#endif
}

EXPORT int DVDEnumTitle(const char* path) {
    (void)path;
    return 1;
}

EXPORT int DVDGetTitle(int index, TDVDTitleInfo* info) {
    (void)index;
    (void)info;
    return 1;
}

#ifndef FAKE_INCOMPLETE
EXPORT int DVDGetLibVersion(void) { return 1; }
#endif
