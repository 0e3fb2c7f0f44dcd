#include "conversion/itemprogress.h"

#include <algorithm>

void TItemProgress::Report(int64_t now, int64_t position, int64_t total, int pass, int passes,
                           int encode) {
    if (start_ < 0 || encode != encode_) start_ = now;
    encode_ = encode;
    passes = std::max(passes, 1);
    pass = std::clamp(pass, 1, passes);
    total = std::max<int64_t>(total, 0);
    position = std::clamp<int64_t>(position, 0, total);
    total_ = total;
    // Pass k of n: the passes before it are done, this one is its share.
    position_ = static_cast<int64_t>(
        (static_cast<double>(pass - 1) * total + static_cast<double>(position)) / passes + 0.5);
}
