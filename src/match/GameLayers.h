// The layers the game puts its objects on for its own ray casts: the physics knows layers only
// by number, the game says what each holds.
#pragma once

#include "platform/physics/Layers.h"

namespace vz::layer {

/// What gameplay rays (the rifle, the placement preview, footsteps) pass through: the local
/// player's own body, the animals' senses, the flare.
inline constexpr int kGameplayIgnored = 8;
/// Every layer but kGameplayIgnored.
inline constexpr physics::LayerMask kGameplayRays =
    physics::kAllLayers & ~physics::LayerBit(kGameplayIgnored);

}  // namespace vz::layer
