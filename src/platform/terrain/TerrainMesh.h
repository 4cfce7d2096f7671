// The ground as a triangle list, for the nav-mesh build and triangle-mesh colliders.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/terrain/HeightField.h"

namespace vz::terrain {

struct TerrainMesh {
    std::vector<Vector3> vertices;  ///< one per height sample, row-major like the HeightField
    /// Three indices per triangle, two triangles per grid cell split along the (i, j)-(i+1, j+1)
    /// diagonal. Winding: cross(b - a, c - a) points up (+y).
    std::vector<int32_t> indices;

    size_t triangleCount() const { return indices.size() / 3; }
};

/// Every cell of the height field as two triangles (513 x 513 samples: 524,288 triangles).
TerrainMesh BuildTerrainMesh(const HeightField& ground);

}  // namespace vz::terrain
