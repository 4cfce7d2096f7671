// What the movement controller moves through: the physics module's character capsule walks it
// over the ground and against trunks. A component that implements this on the player object is
// found by the controller each frame; without one the controller moves the transform itself.
#pragma once

#include "platform/engine/Math.h"

namespace vz::input {

class CharacterMotor {
  public:
    virtual ~CharacterMotor() = default;
    /// Moves by `delta` metres (world space) this frame, sliding along what it runs into.
    virtual void Move(const Vector3& delta) = 0;
    /// Standing on the ground after the last Move.
    virtual bool isGrounded() const = 0;
};

}  // namespace vz::input
