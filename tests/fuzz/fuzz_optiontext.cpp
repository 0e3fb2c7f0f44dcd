#include <cstddef>
#include <cstdint>
#include <string>

#include "media/optiontext.h"

// The first byte picks input or output and the norm hints; the rest is the
// option text. Whatever it holds, parsing ends with a verdict, and a refusal
// always says why.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    media::TargetHints hints;
    hints.normFromTimeBase = (mode >> 1) % 3;
    hints.normFromFrameRate = (mode >> 3) % 3;
    media::ParsedOptions parsed;
    std::string error;
    const bool ok = media::ParseOptionText(text, mode & 1, hints, parsed, error);
    if (!ok && error.empty()) __builtin_trap();
    for (char type : {'v', 'a', 's'}) {
        media::MatchSpec(parsed.codecNames, type);
        media::MatchSpec(parsed.filters, type);
    }
    for (const std::string& word : media::SplitOptionWords(text))
        if (word.find('"') != std::string::npos) __builtin_trap();
    return 0;
}
