// The forest's own random streams, on the game's xoshiro256** core: the same seed gives the
// same world, bit for bit, on every device.
#pragma once

#include <cstdint>

#include "platform/engine/Xoshiro.h"

namespace vz::terrain {

class Rng {
  public:
    explicit Rng(uint64_t seed) : core_(seed) {}
    /// A stream of its own for one part of the world (trees, rocks …), so that changing how
    /// many bushes there are does not move a single tree.
    Rng(uint64_t seed, uint64_t stream) : Rng(seed ^ (stream * 0xD1B54A32D192ED03ull)) {}

    uint64_t Next() { return core_.Next(); }
    /// Uniform in [0, 1): the top 24 bits scaled exactly, no rounding differences anywhere.
    float Unit() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    /// Uniform in [lo, hi).
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    /// Uniform integer in [0, n); 0 when n <= 0.
    int Below(int n) {
        if (n <= 0) return 0;
        return static_cast<int>(((Next() >> 32) * static_cast<uint64_t>(n)) >> 32);
    }

  private:
    Xoshiro256 core_;
};

}  // namespace vz::terrain
