// A capsule along the object's local y axis: a cylinder with a half sphere on each end.
#pragma once

#include "platform/engine/Assert.h"
#include "platform/physics/Collider.h"

namespace vz::physics {

class CapsuleCollider final : public Collider {
  public:
    explicit CapsuleCollider(float radius = 0.5f, float height = 2,
                             const Vector3& center = {0, 0, 0})
        : radius_(VZ_VERIFY(radius > 0) ? radius : 0.5f), height_(height) {
        SetCenter(center);
    }

    /// Metres [Limit: > 0; a radius outside it is refused].
    float radius() const { return radius_; }
    void SetRadius(float radius) {
        if (!VZ_VERIFY(radius > 0)) return;
        radius_ = radius;
        ShapeChanged();
    }
    /// End to end in metres, caps included; below 2 × radius the capsule is a sphere.
    float height() const { return height_; }
    void SetHeight(float height) {
        height_ = height;
        ShapeChanged();
    }

    ShapeDesc Describe() const override {
        ShapeDesc d;
        d.kind = ShapeDesc::Kind::Capsule;
        d.radius = radius_;
        d.height = height_;
        return d;
    }

  private:
    float radius_;
    float height_;
};

}  // namespace vz::physics
