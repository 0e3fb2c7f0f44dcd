// Process-wide set-up of the FFmpeg libraries: their log output, our error
// texts, and the check that the libraries we run on are the ones we built on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct AVFormatContext;
struct AVDictionary;

namespace media {

// The text of a libav error code, prefixed with the component that met it:
// ComponentError("decoder", AVERROR(ENOENT)) -> "decoder: No such file or directory".
std::string ComponentError(const char* component, int averror);
std::string AvErrorText(int averror);

enum class LogLevel { Error, Warning, Info, Debug };
using LogSink = std::function<void(LogLevel, const std::string&)>;

// Sends the libraries' log lines (and our own) to `sink`. Without a sink,
// errors go to standard error and everything else is dropped; QV_LOG=1 in the
// environment lets every line through. Safe to call from any thread.
void SetLogSink(LogSink sink);
void Log(LogLevel level, const std::string& text);

// Lets the encoder libraries that print to standard error themselves
// (SVT-AV1's banner) do so; call before the first media entry point.
void ShowLibraryBanners();

// Installs the log routing once; every media entry point calls it.
void InitLibraries();

// The load operation of the program's start-up: succeeds when `dataFolder`
// exists and the run-time libraries' major versions equal the build's.
bool LoadLibraries(const std::string& dataFolder);

}  // namespace media

namespace media {
// True when the linked libavcodec has an encoder of this name.
bool HasEncoder(const std::string& name);

// Appends a chapter (times in `num`/`den` seconds, tags copied from
// `metadata`, which may be null) to `ctx`, which owns it from then on:
// libav frees a context's chapters with it. False when out of memory.
bool AddChapter(AVFormatContext* ctx, int64_t id, int num, int den, int64_t start, int64_t end,
                const AVDictionary* metadata);
}  // namespace media
