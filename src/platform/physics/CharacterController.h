// A walking capsule that moves only when told: Move(delta) slides along walls, climbs slopes up
// to `slopeLimit` and steps up to `stepOffset`, and lands on the ground. It is itself a collider
// (upright whatever the object's rotation), found by queries and trigger contacts like any other;
// disable it and enable a substitute collider while the character lies on the ground.
#pragma once

#include <cstdint>

#include "platform/physics/Collider.h"

namespace vz::physics {

/// Which sides of the capsule touched something during the last Move (bits).
enum CollisionFlags : uint8_t {
    kCollidedNone = 0,
    kCollidedSides = 1,
    kCollidedAbove = 2,
    kCollidedBelow = 4,
};

class CharacterController final : public Collider {
  public:
    explicit CharacterController(float radius = 0.4f, float height = 1.8f,
                                 const Vector3& center = {0, 0.9f, 0});

    /// Metres [Limit: > 0; a radius outside it is refused].
    float radius() const { return radius_; }
    void SetRadius(float radius);
    /// End to end in metres, caps included [Limit: >= 2 × radius, checked as it is set; a
    /// height outside it is refused].
    float height() const { return height_; }
    void SetHeight(float height);

    /// Metres; ledges up to this high are stepped onto [Limit: 0 <= step < height, checked as it
    /// is set; a step outside it is refused].
    float stepOffset() const { return stepOffset_; }
    void SetStepOffset(float step);

    float slopeLimit = 45;    ///< degrees; steeper ground is a wall
    float skinWidth = 0.02f;  ///< metres kept between the capsule and what it touches

    /// Moves the object by `motion` (metres, world space; the caller adds gravity), stopping at
    /// and sliding along what is in the way. Does nothing while the controller is disabled or
    /// its object inactive. Returns the sides that touched something.
    CollisionFlags Move(const Vector3& motion);
    /// The last Move ended standing on walkable ground.
    bool isGrounded() const { return grounded_; }
    CollisionFlags collisionFlags() const { return flags_; }
    /// Displacement of the last Move divided by the frame's game time (0 when time stood still).
    const Vector3& velocity() const { return velocity_; }

    ShapeDesc Describe() const override;

  private:
    float radius_;
    float height_;
    float stepOffset_ = 0.3f;
    bool grounded_ = false;
    CollisionFlags flags_ = kCollidedNone;
    Vector3 velocity_{0, 0, 0};
};

}  // namespace vz::physics
