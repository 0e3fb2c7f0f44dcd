// Writes the wait window's loading animation into the program folder.
#include <cstdio>
#include <string>

#include "widgets/gifwriter.h"

// Exits with 2 for a wrong argument count, 1 when encoding yields no bytes or writing fails, and 0
// on success. Empty output is never passed on for writing.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.gif\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> gif = widgets::MakeLoadGif();
    std::string error;
    if (gif.empty() || !widgets::WriteFileAtomically(argv[1], gif, &error)) {
        std::fprintf(stderr, "make_loadgif: %s\n", gif.empty() ? "encoding failed" : error.c_str());
        return 1;
    }
    return 0;
}
