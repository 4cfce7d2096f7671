/*
 * Takes over a triangle list, checks it once and lends both arrays out through Describe.
 */
#include "platform/physics/MeshCollider.h"

namespace vz::physics {

MeshCollider::MeshCollider(std::vector<Vector3> vertices, std::vector<int32_t> indices)
    : vertices_(std::move(vertices)), indices_(std::move(indices)) {
    bool ok = indices_.size() % 3 == 0;
    // With 4 vertices, an index of 4 or -1 fails, and one failure drops every triangle.
    for (int32_t i : indices_) ok = ok && i >= 0 && static_cast<size_t>(i) < vertices_.size();
    if (!ok) indices_.clear();
}

ShapeDesc MeshCollider::Describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Mesh;
    d.vertices = &vertices_;
    d.indices = &indices_;
    return d;
}

}  // namespace vz::physics
