/*
 * Routes the libraries' log lines and the program's own to one sink, sets the libraries up once,
 * and compares their run-time major versions with the headers'. InitLibraries installs
 * LibraryLogCallback, which turns each libav message into a line for Log; Log and SetLogSink share
 * one mutex. ShowLibraryBanners counts only before the first InitLibraries, since neither
 * overwrites an SVT_LOG that is already set. The remaining functions give error texts, look up
 * encoders and append chapters.
 */
#include "media/avlibs.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <SDL2/SDL_version.h>

#include "media/avowners.h"
#include "media/threads.h"

namespace media {
namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& Sink() {
    static LogSink sink;
    return sink;
}

// Unset, empty and "0" mean quiet; any other value, even "false", means verbose.
bool VerboseFromEnvironment() {
    const char* value = std::getenv("QV_LOG");
    return value && *value && std::string(value) != "0";
}

void LibraryLogCallback(void* avcl, int level, const char* fmt, va_list args) {
    // av_log hands every message to an installed callback, so the level set in InitLibraries takes
    // effect only through this test.
    if (level > av_log_get_level()) return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &printPrefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    // Lower numbers are more severe in libav, so fatal and panic messages also become Error, and
    // verbose ones Debug.
    LogLevel ours = level <= AV_LOG_ERROR     ? LogLevel::Error
                    : level <= AV_LOG_WARNING ? LogLevel::Warning
                    : level <= AV_LOG_INFO    ? LogLevel::Info
                                              : LogLevel::Debug;
    Log(ours, text);
}

}  // namespace

std::string AvErrorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(averror, text, sizeof text) < 0)
        std::snprintf(text, sizeof text, "error %d", averror);
    return text;
}

std::string ComponentError(const char* component, int averror) {
    return std::string(component) + ": " + AvErrorText(averror);
}

void SetLogSink(LogSink sink) {
    std::lock_guard lock(SinkMutex());
    // An empty sink brings back the standard error output.
    Sink() = std::move(sink);
}

void Log(LogLevel level, const std::string& text) {
    static const bool verbose = VerboseFromEnvironment();
    // The lock is held while the sink runs, so lines never overlap and the sink is not replaced
    // during a call. The mutex is not recursive: a sink must not call Log or SetLogSink itself.
    std::lock_guard lock(SinkMutex());
    if (Sink()) {
        Sink()(level, text);
    } else if (level == LogLevel::Error || verbose) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void ShowLibraryBanners() { setenv("SVT_LOG", "3", 0); }

void InitLibraries() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the set-up is complete.
    std::call_once(once, [] {
        av_log_set_level(VerboseFromEnvironment() ? AV_LOG_VERBOSE : AV_LOG_WARNING);
        // SVT-AV1 writes its banner and settings straight to standard error
        // at every encoder it opens; its errors only, unless asked for
        // (QV_LOG, ShowLibraryBanners, or the user's own SVT_LOG).
        if (!VerboseFromEnvironment()) setenv("SVT_LOG", "1", 0);
        av_log_set_callback(LibraryLogCallback);
        // A conversion runs a dozen threads that pass frames to one another;
        // glibc would give most of them a heap of their own, each keeping
        // what was freed in it. Two per usable core keep the peak near the tool's.
        mallopt(M_ARENA_MAX, 2 * UsableProcessors());
    });
}

namespace {
bool SdlMatches() {
    SDL_version linked;
    SDL_GetVersion(&linked);
    return linked.major == SDL_MAJOR_VERSION;
}
}  // namespace

bool LoadLibraries(const std::string& dataFolder) {
    InitLibraries();
    // With an error code the folder check does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    if (!std::filesystem::is_directory(dataFolder, ec)) return false;
    return AV_VERSION_MAJOR(avformat_version()) == LIBAVFORMAT_VERSION_MAJOR &&
           AV_VERSION_MAJOR(avcodec_version()) == LIBAVCODEC_VERSION_MAJOR &&
           AV_VERSION_MAJOR(avutil_version()) == LIBAVUTIL_VERSION_MAJOR &&
           AV_VERSION_MAJOR(avfilter_version()) == LIBAVFILTER_VERSION_MAJOR &&
           AV_VERSION_MAJOR(swscale_version()) == LIBSWSCALE_VERSION_MAJOR &&
           AV_VERSION_MAJOR(swresample_version()) == LIBSWRESAMPLE_VERSION_MAJOR && SdlMatches();
}

}  // namespace media

namespace media {
bool HasEncoder(const std::string& name) {
    return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}
}  // namespace media

namespace media {

bool AddChapter(AVFormatContext* ctx, int64_t id, int num, int den, int64_t start, int64_t end,
                const AVDictionary* metadata) {
    // Until release() below, the owner frees the chapter and its tags on each early return.
    ChapterPtr chapter(static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter))));
    if (!chapter) return false;
    chapter->id = id;
    chapter->time_base = AVRational{num, den};
    chapter->start = start;
    chapter->end = end;
    void* grown = av_realloc_array(ctx->chapters, ctx->nb_chapters + 1, sizeof(AVChapter*));
    if (!grown || (metadata && av_dict_copy(&chapter->metadata, metadata, 0) < 0)) {
        // A successful realloc may have moved the array, so the context must take the new pointer
        // even when copying the tags failed. nb_chapters stays as it was, which leaves the extra
        // slot unused. If the realloc itself failed, the old array is still valid and stays in
        // place.
        if (grown) ctx->chapters = static_cast<AVChapter**>(grown);
        return false;
    }
    ctx->chapters = static_cast<AVChapter**>(grown);
    ctx->chapters[ctx->nb_chapters++] = chapter.release();
    return true;
}

}  // namespace media
