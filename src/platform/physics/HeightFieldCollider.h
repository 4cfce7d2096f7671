// The ground as a grid of heights, split into two triangles per cell along the
// (i, j)-(i+1, j+1) diagonal like terrain::TerrainMesh. Static only: a Rigidbody never takes it.
#pragma once

#include <vector>

#include "platform/physics/Collider.h"
#include "platform/terrain/HeightField.h"

namespace vz::physics {

class HeightFieldCollider : public Collider {
  public:
    /// Copies the heights; sample (i, j) sits at object-local (minX + i·spacing, h, minZ +
    /// j·spacing).
    explicit HeightFieldCollider(const terrain::HeightField& ground);

    int resolution() const { return resolution_; }
    float spacing() const { return spacing_; }

    ShapeDesc Describe() const override;

  private:
    std::vector<float> heights_;
    int resolution_;
    float spacing_;
    float minX_, minZ_;
    float minHeight_, maxHeight_;
};

}  // namespace vz::physics
