// Base of every collider: a shape on a game object that follows the object's transform. An
// enabled collider on an active object is in its scene's PhysicsWorld; a disabled one, or one on
// an inactive object, is invisible to every query and contact.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz::physics {

class PhysicsWorld;
class Rigidbody;

namespace detail {
struct ColliderRecord;
}

/// The shape a collider stands for, in its object's local space (before the object's scale).
/// The world builds its own representation from this; concrete colliders fill it in.
struct ShapeDesc {
    enum class Kind { Box, Sphere, Capsule, HeightField, Mesh };
    Kind kind = Kind::Box;
    Vector3 halfExtents{0.5f, 0.5f, 0.5f};  ///< box
    float radius = 0.5f;                    ///< sphere, capsule
    float height = 2;                       ///< capsule, end to end along its local y axis
    /// Capsule that stays upright whatever the object's rotation (character controllers).
    bool upright = false;

    // Height field: `resolution` × `resolution` samples, row-major (x fastest), spacing metres
    // apart, sample (0, 0) at local (minX, h, minZ). Borrowed from the collider.
    const std::vector<float>* heights = nullptr;
    int resolution = 0;
    float spacing = 1;
    float minX = 0, minZ = 0;
    float minHeight = 0, maxHeight = 0;

    // Triangle mesh, three indices per triangle. Borrowed from the collider.
    const std::vector<Vector3>* vertices = nullptr;
    const std::vector<int32_t>* indices = nullptr;
};

/// One shape of a SceneryCollider: scenery that only stands there (a trunk, a rock).
struct SceneryShape {
    ShapeDesc shape;            ///< a box or an upright capsule, metres
    Vector3 position{0, 0, 0};  ///< centre of the shape in its collider object's local space
    float yawDegrees = 0;       ///< turn about the vertical axis
    int layer = 0;              ///< the layer queries see this shape on [0..31]
};

class Collider : public Component {
  public:
    Collider() = default;
    ~Collider() override;

    /// A trigger reports contacts (OnTriggerEnter on both objects) but blocks nothing.
    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);

    /// Offset of the shape from the object's origin, in the object's local space.
    const Vector3& center() const { return center_; }
    void SetCenter(const Vector3& center);

    /// Scenery that never moves (terrain, trunks, rocks): its pose is read when it enters the
    /// world and never again, which keeps thousands of them free of per-step work. Set it
    /// before the collider is enabled.
    bool isStatic = false;

    /// The body this collider is part of (a Rigidbody on the same object), or nullptr.
    Rigidbody* attachedRigidbody() const;
    /// In its scene's physics world: enabled, on an object active in the hierarchy.
    bool inWorld() const { return record_ != nullptr; }

    /// Whether a world point lies inside the shape as the world last saw it. Height fields and
    /// meshes have no inside; a collider not in the world contains nothing.
    bool ContainsPoint(const Vector3& worldPoint) const;

    virtual ShapeDesc Describe() const = 0;
    /// The many shapes of a SceneryCollider; nullptr for every one-shape collider.
    virtual const std::vector<SceneryShape>* scenery() const { return nullptr; }

    void OnEnable() final;
    void OnDisable() final;

  protected:
    /// Concrete colliders call this after changing a dimension.
    void ShapeChanged();

    // Owned by the world while in it; read by controllers that move themselves.
    detail::ColliderRecord* record_ = nullptr;
    PhysicsWorld* world_ = nullptr;

  private:
    friend class PhysicsWorld;
    uint32_t serial_ = 0;  // registration order in its world, 1-based; kept for determinism
    Vector3 center_{0, 0, 0};
    bool isTrigger_ = false;
};

}  // namespace vz::physics
