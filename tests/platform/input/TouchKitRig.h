// A device with the input service, the touch controls on a canvas (movement stick lower left,
// look pad on the right half, a fire button inside the look pad's area) and a player object
// carrying the kit. Screen 1280 × 720 at canvas scale 1.
#pragma once

#include "EngineTestSupport.h"
#include "platform/input/CameraLook.h"
#include "platform/input/FirstPersonInput.h"
#include "platform/input/Footsteps.h"
#include "platform/input/InputService.h"
#include "platform/input/Joystick.h"
#include "platform/input/LookPad.h"
#include "platform/input/MovementController.h"
#include "platform/ui/Button.h"

namespace vz::input::test {

struct TouchKitRig {
    vz::test::TestDevice t;
    InputService* input = nullptr;
    GameObject* controllerCanvas = nullptr;
    Joystick* joystick = nullptr;
    LookPad* lookPad = nullptr;
    ui::Button* fire = nullptr;
    int fireClicks = 0;

    GameObject* player = nullptr;
    GameObject* camera = nullptr;
    FirstPersonInput* kitInput = nullptr;
    MovementController* movement = nullptr;
    CameraLook* look = nullptr;
    Footsteps* footsteps = nullptr;

    static constexpr Vector2 kStickCentre{200, 200};  // radius 75
    static constexpr Vector2 kPadPoint{900, 400};
    static constexpr Vector2 kFirePoint{1200, 80};

    TouchKitRig();
    void Frame() { t.Frames(1, 0.02f); }
};

}  // namespace vz::input::test
