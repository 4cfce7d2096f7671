// Triangles for a renderer: the game's procedural low-poly shapes (animals, hands, items) are
// built into these on the CPU and shared by every renderer that shows them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"

namespace vz::render {

struct Bounds {
    Vector3 min{0, 0, 0};
    Vector3 max{0, 0, 0};
    Vector3 center() const { return (min + max) * 0.5f; }
    Vector3 size() const { return max - min; }
};

struct Mesh {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;   ///< empty, or one per position
    std::vector<Vector2> uvs;       ///< empty, or one per position
    std::vector<Color> colors;      ///< empty, or one per position
    std::vector<uint32_t> indices;  ///< three per triangle

    /// Every index names a position and every optional stream matches the positions.
    bool Valid() const;
    /// The box around every position (zero size for an empty mesh).
    Bounds bounds() const;
};

}  // namespace vz::render
