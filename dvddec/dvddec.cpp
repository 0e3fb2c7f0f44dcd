// The exported C functions. One enumeration's titles are kept between
// DVDEnumTitle and the DVDGetTitle calls that follow it; a mutex makes the
// calls safe from any thread. No exception leaves the library.
#include "dvddec/dvddec.h"

#include <dvdread/version.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "dvddec/discreader.h"

namespace {

std::mutex gTitlesLock;
dvddec::TitleList gTitles;  // protected by gTitlesLock

std::mutex gLogLock;
DVDLogCallback gLogCallback = nullptr;  // protected by gLogLock
void* gLogOpaque = nullptr;             // protected by gLogLock

int LevelOf(dvd_logger_level_t level) {
    switch (level) {
        case DVD_LOGGER_LEVEL_ERROR:
            return DVDDEC_LOG_ERROR;
        case DVD_LOGGER_LEVEL_WARN:
            return DVDDEC_LOG_WARNING;
        case DVD_LOGGER_LEVEL_INFO:
            return DVDDEC_LOG_INFO;
        default:
            return DVDDEC_LOG_DEBUG;
    }
}

// libdvdread's messages, one line each to the caller's
// callback, without the stars of libdvdread's banners.
void ForwardLog(void*, dvd_logger_level_t level, const char* format, va_list args) {
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard lock(gLogLock);
    if (!gLogCallback) return;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        size_t first = line.find_first_not_of("* \t");
        if (first == std::string_view::npos) continue;
        line = line.substr(first, line.find_last_not_of("* \t") - first + 1);
        gLogCallback(gLogOpaque, LevelOf(level), std::string(line).c_str());
    }
}

const dvd_logger_cb kLogger = {ForwardLog};

void LogText(int level, const std::string& text) {
    std::lock_guard lock(gLogLock);
    if (gLogCallback) gLogCallback(gLogOpaque, level, text.c_str());
}

}  // namespace

extern "C" {

DVDDEC_API int DVDInitialize(const char* caller) {
    try {
        LogText(DVDDEC_LOG_DEBUG, std::string("plug-in ready for ") + (caller ? caller : "?") +
                                      ", libdvdread " DVDREAD_VERSION_STRING);
        return 1;
    } catch (...) {
        return 0;
    }
}

DVDDEC_API int DVDEnumTitle(const char* sourcePath) {
    try {
        std::lock_guard lock(gTitlesLock);
        gTitles.clear();
        if (!sourcePath || !*sourcePath) return 0;
        gTitles = dvddec::ReadTitles(sourcePath, &kLogger, LogText);
        for (const auto& title : gTitles)
            if (title) return static_cast<int>(gTitles.size());
        // Not one title can be described: the source is no usable DVD.
        gTitles.clear();
        return 0;
    } catch (...) {
        std::lock_guard lock(gTitlesLock);
        gTitles.clear();
        return 0;
    }
}

DVDDEC_API int DVDGetTitle(int titleIndex, TDVDTitleInfo* info) {
    try {
        if (!info) return 0;
        std::lock_guard lock(gTitlesLock);
        if (titleIndex < 0 || titleIndex >= static_cast<int>(gTitles.size())) return 0;
        const auto& title = gTitles[titleIndex];
        if (!title) return 0;
        std::memcpy(info, &*title, sizeof *info);
        return 1;
    } catch (...) {
        return 0;
    }
}

DVDDEC_API int DVDGetLibVersion(void) { return DVDREAD_VERSION; }

DVDDEC_API void DVDSetLogCallback(DVDLogCallback callback, void* opaque) {
    std::lock_guard lock(gLogLock);
    gLogCallback = callback;
    gLogOpaque = opaque;
}

}  // extern "C"
