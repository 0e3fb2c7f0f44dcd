// The effects' random numbers: a seedable, counter-based generator, so a
// render is the same for the same seed and the same sequence of calls, and
// a whole row of numbers can be made in one loop the compiler vectorises.
#pragma once

#include <cstdint>

namespace effects {

// out[i] = Mix32((first + i) x golden + key) for i < count; one loop built
// for AVX2 besides the baseline (the 32-bit multiplies need it to be fast).
void FillMixed(uint32_t* out, int count, uint32_t first, uint32_t key);

// A 32-bit integer hash with good avalanche (two multiply-xorshift rounds).
inline uint32_t Mix32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

class TRandom {
public:
    explicit TRandom(uint32_t seed = 1) : seed_(seed) {}

    void SetSeed(uint32_t seed) {
        seed_ = seed;
        counter_ = 0;
    }

    // The next 32 random bits: Mix32(low counter word x golden + key), the key
    // made from the seed and the high counter word.
    uint32_t Next32() {
        const uint32_t lo = static_cast<uint32_t>(counter_);
        const uint32_t key = Key(static_cast<uint32_t>(counter_ >> 32));
        ++counter_;
        return Mix32(lo * kGolden + key);
    }

    // Uniform over 0 ... n - 1; 0 when n < 1.
    int Next(int n) {
        if (n < 1) return 0;
        return static_cast<int>((static_cast<uint64_t>(Next32()) * static_cast<uint32_t>(n)) >> 32);
    }

    // The next `count` values of Next32, in order.
    void Fill(uint32_t* out, int count) {
        while (count > 0) {
            const uint32_t lo = static_cast<uint32_t>(counter_);
            const uint32_t key = Key(static_cast<uint32_t>(counter_ >> 32));
            const uint64_t room = 0x100000000ULL - lo;  // values before the high word changes
            const int n = static_cast<uint64_t>(count) < room ? count : static_cast<int>(room);
            FillMixed(out, n, lo, key);
            counter_ += static_cast<uint64_t>(n);
            out += n;
            count -= n;
        }
    }

    // Moves on as if `count` values had been drawn.
    void Skip(uint64_t count) { counter_ += count; }

private:
    static constexpr uint32_t kGolden = 0x9E3779B9U;
    uint32_t Key(uint32_t high) const { return Mix32(seed_ ^ (high * kGolden)); }

    uint32_t seed_;
    uint64_t counter_ = 0;
};

}  // namespace effects
