/*
 * Copies the ground's samples and grid measures once, at construction, and describes them to the
 * physics world from that copy, so later changes to the source do not show here.
 */
#include "platform/physics/HeightFieldCollider.h"

namespace vz::physics {

HeightFieldCollider::HeightFieldCollider(const terrain::HeightField& ground)
    : heights_(ground.samples()),
      resolution_(ground.resolution()),
      spacing_(ground.spacing()),
      minX_(ground.minX()),
      minZ_(ground.minZ()),
      minHeight_(ground.MinHeight()),
      maxHeight_(ground.MaxHeight()) {}

ShapeDesc HeightFieldCollider::Describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::HeightField;
    // Lent, not copied: the pointer is good only while this collider lives.
    d.heights = &heights_;
    d.resolution = resolution_;
    d.spacing = spacing_;
    d.minX = minX_;
    d.minZ = minZ_;
    d.minHeight = minHeight_;
    d.maxHeight = maxHeight_;
    return d;
}

}  // namespace vz::physics
