// The touch kit's input piece on the player object: gathers the movement stick and the look
// pad, plus WASD and the mouse on a desktop and the bots' controls, into one move and one look
// value for the movement controller and the camera look.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/input/Joystick.h"
#include "platform/input/LookPad.h"

namespace vz::input {

class FirstPersonInput final : public Component {
  public:
    Ref<Joystick> moveJoystick;  ///< may be none (desktop, bots)
    Ref<LookPad> lookPad;        ///< may be none
    float mouseSensitivity = 1;  ///< look units per pixel of mouse motion

    /// x strafes right, y walks forward; length 0..1. Zero while this component is disabled.
    Vector2 move() const;
    /// This frame's look: x turns right, y looks up. Zero while disabled.
    Vector2 look() const;
};

}  // namespace vz::input
