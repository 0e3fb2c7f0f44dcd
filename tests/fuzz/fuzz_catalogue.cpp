/*
 * Feeds arbitrary bytes to the catalogue parser, splits two lists of each format it accepts, and
 * splits the raw text whatever the verdict.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CatalogueResult result = ParseCatalogue(text);
    if (result.ok) {
        for (const TFormat& f : result.formats) {
            SplitValueList(f.SizeList);
            SplitValueList(f.AudioEnclist);
        }
    }
    SplitValueList(text);
    return 0;
}
