#include "edit/effects/random.h"

#if defined(__x86_64__) || defined(__i386__)
#define QV_AVX2_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define QV_AVX2_CLONES
#endif

namespace effects {

QV_AVX2_CLONES void FillMixed(uint32_t* out, int count, uint32_t first, uint32_t key) {
    constexpr uint32_t kGolden = 0x9E3779B9U;
    // (first + i) x golden + key, stepped by adding golden (wraps the same way).
    uint32_t v = first * kGolden + key;
    for (int i = 0; i < count; ++i, v += kGolden) out[i] = Mix32(v);
}

}  // namespace effects
