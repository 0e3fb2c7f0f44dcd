/* The DVD plug-in's C interface, as the converter binds it with dlopen.
 *
 * DVDEnumTitle reads the title table of a disc device, a VIDEO_TS folder
 * (or its parent) or an ISO image and keeps the title records; DVDGetTitle
 * copies one of them out. Title index i is the disc's title number i + 1,
 * the number an opendvd: locator carries. A title whose IFO data is
 * damaged stays in the count but DVDGetTitle refuses it, so the numbering
 * never shifts. All calls are serialised inside the library. */
#ifndef QOVINTA_DVDDEC_H
#define QOVINTA_DVDDEC_H

#include "dvddec/dvdtitleinfo.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DVDDEC_API __attribute__((visibility("default")))

/* Nonzero when the library is ready. The text names the caller; it is only logged. */
DVDDEC_API int DVDInitialize(const char* caller);

/* Reads the titles of `sourcePath` (UTF-8). Returns their number, or 0 when
 * the source holds no readable title. Replaces the titles read before. */
DVDDEC_API int DVDEnumTitle(const char* sourcePath);

/* Fills `info` with title `titleIndex` (0-based) of the last enumeration.
 * Nonzero when filled; 0 for an index out of range or a damaged title. */
DVDDEC_API int DVDGetTitle(int titleIndex, TDVDTitleInfo* info);

/* The libdvdread version the library was built with, as major*10000 +
 * minor*100 + micro. */
DVDDEC_API int DVDGetLibVersion(void);

/* Levels of the log callback, in the order the converter's log uses. */
enum { DVDDEC_LOG_ERROR = 0, DVDDEC_LOG_WARNING = 1, DVDDEC_LOG_INFO = 2, DVDDEC_LOG_DEBUG = 3 };

typedef void (*DVDLogCallback)(void* opaque, int level, const char* text);

/* Optional: where libdvdread's messages go (one line each, no newline).
 * Without a callback they are dropped; nothing is written to stdout or
 * stderr. Pass NULL to detach. The callback runs inside the library's
 * calls and must not call the library itself. */
DVDDEC_API void DVDSetLogCallback(DVDLogCallback callback, void* opaque);

#ifdef __cplusplus
}
#endif

#endif
