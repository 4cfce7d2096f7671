// The touch kit's movement controller: walks the player object where the input points, along
// the ground, with gravity. While `canControl` is off it takes no movement at all (knocked
// down, watching a security camera); the player then only falls.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz::input {

class CharacterMotor;

class MovementController final : public Component {
  public:
    bool canControl = true;
    float speed = 4;          ///< metres per second at full stick
    float acceleration = 40;  ///< metres per second² toward the wanted speed
    float gravity = 20;       ///< metres per second²
    float maxFallSpeed = 20;  ///< metres per second

    /// Velocity of the last frame, metres per second.
    const Vector3& velocity() const { return velocity_; }
    /// Standing on the ground (always, without a motor to ask).
    bool isGrounded() const { return grounded_; }

    void Update() override;
    void OnDisable() override;

  private:
    CharacterMotor* Motor();

    Vector3 velocity_{0, 0, 0};
    bool grounded_ = true;
    // The motor among the object's components, looked up again only when they change (the
    // motor is an interface: finding it is a cast per component).
    CharacterMotor* motor_ = nullptr;
    uint32_t motorLookedAt_ = 0;  // the object's componentsVersion() then
    bool motorLooked_ = false;
};

}  // namespace vz::input
