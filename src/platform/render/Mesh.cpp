/*
 * Checks a mesh's streams against each other and measures its box; nothing is cached, so both walk
 * the data again on each call.
 */
#include "platform/render/Mesh.h"

namespace vz::render {

bool Mesh::Valid() const {
    const size_t n = positions.size();
    if ((!normals.empty() && normals.size() != n) || (!uvs.empty() && uvs.size() != n) ||
        (!colors.empty() && colors.size() != n) || indices.size() % 3 != 0)
        return false;
    for (uint32_t i : indices)
        if (i >= n) return false;
    return true;
}

Bounds Mesh::bounds() const {
    if (positions.empty()) return {};
    // Starts from a real position, since starting from zero would stretch the box to the origin.
    Bounds b{positions[0], positions[0]};
    for (const Vector3& p : positions) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

}  // namespace vz::render
