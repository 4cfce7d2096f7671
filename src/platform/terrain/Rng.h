// The forest's own random stream: xoshiro256** seeded through splitmix64. Integer maths only,
// so a seed yields the same numbers on every compiler and CPU (std distributions do not).
#pragma once

#include <cstdint>

namespace vz::terrain {

class Rng {
public:
    explicit Rng(uint64_t seed) {
        for (uint64_t& word : s_) word = SplitMix64(seed);
    }
    /// A stream of its own for one part of the world (trees, rocks …), so that changing how
    /// many bushes there are does not move a single tree.
    Rng(uint64_t seed, uint64_t stream) : Rng(seed ^ (stream * 0xD1B54A32D192ED03ull)) {}

    uint64_t Next() {
        const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = Rotl(s_[3], 45);
        return result;
    }
    /// Uniform in [0, 1): the top 24 bits scaled exactly, no rounding differences anywhere.
    float Unit() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    /// Uniform in [lo, hi).
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    /// Uniform integer in [0, n); 0 when n <= 0.
    int Below(int n) {
        if (n <= 0) return 0;
        return static_cast<int>(((Next() >> 32) * static_cast<uint64_t>(n)) >> 32);
    }

    static uint64_t SplitMix64(uint64_t& state) {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
};

}  // namespace vz::terrain
