// Lets the touch kit's movement controller walk the player through the physics capsule, so the
// player climbs gentle slopes and stops at trunks.
#pragma once

#include "platform/engine/Component.h"
#include "platform/input/CharacterMotor.h"

namespace vz {

class CapsuleMotor final : public Component, public input::CharacterMotor {
  public:
    void Move(const Vector3& delta) override;
    bool isGrounded() const override;
};

}  // namespace vz
