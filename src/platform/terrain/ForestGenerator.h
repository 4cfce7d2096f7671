// Builds the seeded forest: value-noise hills, a flat spawn clearing, then trees, rocks,
// bushes and grass scattered by rejection sampling.
#pragma once

#include "platform/terrain/Forest.h"
#include "platform/terrain/TerrainDesc.h"

namespace vz::terrain {

/// The same `desc` gives the same Forest bit for bit on any device: a private integer PRNG, no
/// std distributions, no threads, no transcendental functions (only + - * / and sqrt, which
/// IEEE rounds exactly), and the library is built without fused multiply-add contraction.
/// Asserts on a nonsensical description (resolution < 2, size <= 0).
Forest Generate(const TerrainDesc& desc);

}  // namespace vz::terrain
