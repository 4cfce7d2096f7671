// A fixed triangle mesh (both faces solid to rays). Static only: a Rigidbody never takes it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/Collider.h"

namespace vz::physics {

class MeshCollider : public Collider {
  public:
    /// Three indices per triangle into `vertices` (object-local). Out-of-range indices and a
    /// count that is not a multiple of three leave the mesh empty (it then touches nothing).
    MeshCollider(std::vector<Vector3> vertices, std::vector<int32_t> indices);

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int32_t>& indices() const { return indices_; }
    size_t triangleCount() const { return indices_.size() / 3; }

    ShapeDesc Describe() const override;

  private:
    std::vector<Vector3> vertices_;
    std::vector<int32_t> indices_;
};

}  // namespace vz::physics
