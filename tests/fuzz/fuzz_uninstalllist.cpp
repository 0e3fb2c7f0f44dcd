// libFuzzer target: the uninstall list reader and the inside-the-folder test
// on whatever text a damaged or hostile Uninstall.txt holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "uninstaller/uninstalllist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto entries = uninstall::ParseUninstallList(text);
    if (!entries) return 0;
    for (const auto& entry : *entries) {
        // Whatever a line holds, a path judged inside the folder is, once
        // its "." and ".." are resolved, the folder or below it.
        if (uninstall::LexicallyInside("/opt/qovinta/", entry.path, true)) {
            const std::string normal =
                std::filesystem::path(entry.path).lexically_normal().string();
            if (normal.rfind("/opt/qovinta/", 0) != 0 && normal != "/opt/qovinta") std::abort();
        }
        if (entry.kind == uninstall::TListEntry::Kind::Invalid) continue;
        if (entry.path.empty()) std::abort();
    }
    return 0;
}
