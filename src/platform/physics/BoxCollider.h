// An oriented box, `size` metres along the object's local axes.
#pragma once

#include "platform/engine/Assert.h"
#include "platform/physics/Collider.h"

namespace vz::physics {

class BoxCollider final : public Collider {
  public:
    explicit BoxCollider(const Vector3& size = {1, 1, 1}, const Vector3& center = {0, 0, 0})
        : size_(VZ_VERIFY(size.x > 0 && size.y > 0 && size.z > 0) ? size : Vector3(1, 1, 1)) {
        SetCenter(center);
    }

    /// Full edge lengths in metres [Limit: > 0 each; a size outside it is refused].
    const Vector3& size() const { return size_; }
    void SetSize(const Vector3& size) {
        if (!VZ_VERIFY(size.x > 0 && size.y > 0 && size.z > 0)) return;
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
