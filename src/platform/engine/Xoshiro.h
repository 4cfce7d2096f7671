// xoshiro256** seeded through splitmix64: the one random core of the game. Integer maths only,
// so a seed yields the same numbers on every compiler and CPU (std distributions do not).
// Header-only, so modules that must not link the engine (the forest generator) share it too.
#pragma once

#include <cstdint>

namespace vz {

class Xoshiro256 {
  public:
    explicit Xoshiro256(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed) {
        for (uint64_t& word : s_) word = SplitMix64(seed);
    }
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
    static uint64_t SplitMix64(uint64_t& state) {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

  private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4]{};
};

}  // namespace vz
