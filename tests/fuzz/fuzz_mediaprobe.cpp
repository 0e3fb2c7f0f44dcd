#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/avlibs.h"
#include "media/ffdecoder.h"
#include "sources/fileimport.h"

// The import of a file, as adding it to the list does: open, seek, decode,
// read the info text, make the thumbnail, fill the item. The first byte
// picks the file's extension (some demuxers look at it), the rest is the
// file's first megabyte (the seeds are the test media's). Whatever the
// bytes, the import ends with an item or a reason, and a file left out is
// told why.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {".mp4", ".avi", ".ts",  ".webm", ".mkv", ".h264",
                                              ".m4v", ".mpg", ".flv", ".mov",  ".wmv", ".vob",
                                              ".3gp", ".dv",  ".ogv", ""};
    constexpr size_t kMaxBytes = 1 << 20;
    if (size == 0 || size > kMaxBytes + 1) return 0;
    static const std::string folder = [] {
        media::SetLogSink([](media::LogLevel, const std::string&) {});
        std::error_code ec;
        // $TMPDIR, as every program asked for a scratch place (a RAM disk there keeps it fast).
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : std::filesystem::temp_directory_path(ec).string();
        std::string f = base + "/qv-fuzz-probe-" + std::to_string(getpid());
        std::filesystem::create_directories(f, ec);
        return f;
    }();
    const std::string path =
        folder + "/clip" + kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else {
        return 0;
    }
    media::TFFDecoder decoder;
    TFormat profile;
    TLeftOut why = TLeftOut::None;
    auto item = ImportVideoFile(decoder, path, profile, 0, 1, &why);
    if (!item && why == TLeftOut::None) __builtin_trap();
    if (item && why != TLeftOut::None) __builtin_trap();
    // What is said of a file left out is read from the file again.
    if (!item && LeftOutCause(path, why).empty()) __builtin_trap();
    std::remove(path.c_str());
    return 0;
}
