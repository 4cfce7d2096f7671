// What a ray cast reports about the first collider it met.
#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace vz::physics {

class Collider;

struct RaycastHit {
    /// The collider hit; reads as none once that collider is destroyed, so a hit may be kept.
    Ref<Collider> collider;
    Vector3 point{0, 0, 0};   ///< world position of the hit
    Vector3 normal{0, 1, 0};  ///< unit surface normal at the hit, facing the ray's origin
    float distance = 0;       ///< metres from the ray's origin to `point`
    int shape = -1;           ///< which shape of a SceneryCollider was hit; -1 for other colliders
};

}  // namespace vz::physics
