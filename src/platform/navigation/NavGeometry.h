// Input of a nav-mesh build: walkable triangles plus solid shapes that agents must keep off.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"

namespace vz::nav {

/// An upright cylinder (a trunk, a trap).
struct NavCylinder {
    Vector3 base;      ///< centre of the bottom
    float radius = 0;  ///< metres
    float height = 0;  ///< metres
};

/// A box turned about the vertical axis (a rock, a fallen camera).
struct NavBox {
    Vector3 centre;
    Vector3 halfExtents;
    float yawDegrees = 0;  ///< positive clockwise seen from above
};

struct NavGeometry {
    std::vector<Vector3> vertices;
    /// Three per triangle; triangles facing up (cross(b - a, c - a).y > 0) are the ones that
    /// can be walkable.
    std::vector<int32_t> indices;
    /// Solids marked unwalkable (grown by the agent radius) instead of rasterised: cheaper than
    /// their triangles and exact around the trunk.
    std::vector<NavCylinder> cylinders;
    std::vector<NavBox> boxes;
};

}  // namespace vz::nav
