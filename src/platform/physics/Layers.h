// Layer masks for ray casts and overlap tests: bit n selects the objects on layer n (0..31).
#pragma once

#include <cstdint>

namespace vz::physics {

using LayerMask = uint32_t;

constexpr LayerMask LayerBit(int layer) { return layer >= 0 && layer < 32 ? (1u << layer) : 0u; }

inline constexpr LayerMask kAllLayers = 0xffffffffu;
/// Objects on this layer are left out of the default ray casts (but found by explicit masks).
inline constexpr int kIgnoreRaycastLayer = 2;
/// What a ray cast tests when the caller names no mask: every layer but kIgnoreRaycastLayer.
inline constexpr LayerMask kDefaultRaycastLayers = kAllLayers & ~LayerBit(kIgnoreRaycastLayer);

/// Whether a query finds trigger colliders.
enum class QueryTriggers { Hit, Ignore };

}  // namespace vz::physics
