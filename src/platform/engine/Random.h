// One seeded random source per device: the same seed replays the same match.
#pragma once

#include <cstdint>

#include "platform/engine/Math.h"
#include "platform/engine/Xoshiro.h"

namespace vz {

class Random {
  public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);

    uint64_t NextU64();
    /// Uniform in [0, 1], both ends included.
    float Value();
    /// Uniform float in [min, max], both ends included.
    float Range(float min, float max);
    /// Uniform integer in [min, max): the upper end is never drawn; returns min when max <= min.
    int Range(int min, int max);
    /// Uniform point inside the unit sphere (length <= 1).
    Vector3 InsideUnitSphere();
    /// Uniform point inside the unit circle.
    Vector2 InsideUnitCircle();

  private:
    Xoshiro256 core_;
};

}  // namespace vz
