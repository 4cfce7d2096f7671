// An oriented box, `size` metres along the object's local axes.
#pragma once

#include "platform/physics/Collider.h"

namespace vz::physics {

class BoxCollider : public Collider {
  public:
    explicit BoxCollider(const Vector3& size = {1, 1, 1}, const Vector3& center = {0, 0, 0})
        : size_(size) {
        SetCenter(center);
    }

    /// Full edge lengths in metres [Limit: > 0 each].
    const Vector3& size() const { return size_; }
    void SetSize(const Vector3& size) {
        size_ = size;
        ShapeChanged();
    }

    ShapeDesc Describe() const override {
        ShapeDesc d;
        d.kind = ShapeDesc::Kind::Box;
        d.halfExtents = size_ * 0.5f;
        return d;
    }

  private:
    Vector3 size_;
};

}  // namespace vz::physics
