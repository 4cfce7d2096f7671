// A sphere; a non-uniform object scale uses its largest axis.
#pragma once

#include "platform/engine/Assert.h"
#include "platform/physics/Collider.h"

namespace vz::physics {

class SphereCollider final : public Collider {
  public:
    explicit SphereCollider(float radius = 0.5f, const Vector3& center = {0, 0, 0})
        : radius_(VZ_VERIFY(radius > 0) ? radius : 0.5f) {
        SetCenter(center);
    }

    /// Metres [Limit: > 0; a radius outside it is refused].
    float radius() const { return radius_; }
    void SetRadius(float radius) {
        if (!VZ_VERIFY(radius > 0)) return;
        radius_ = radius;
        ShapeChanged();
    }

    ShapeDesc Describe() const override {
        ShapeDesc d;
        d.kind = ShapeDesc::Kind::Sphere;
        d.radius = radius_;
        return d;
    }

  private:
    float radius_;
};

}  // namespace vz::physics
