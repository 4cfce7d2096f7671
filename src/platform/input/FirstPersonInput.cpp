/*
 * Sums the touch controls, the desktop devices and the bots into one move and one look on each
 * call, keeping no state of its own.
 */
#include "platform/input/FirstPersonInput.h"

#include "platform/engine/Device.h"
#include "platform/input/InputService.h"

namespace vz::input {

Vector2 FirstPersonInput::move() const {
    if (!isActiveAndEnabled()) return {0, 0};
    Vector2 m{0, 0};
    if (const Joystick* j = moveJoystick.get()) m += j->value();
    if (const InputService* in = InputService::Of(device()))
        m += in->keyboardMove() + in->botMove();
    const float len = glm::length(m);
    // Stick (0, 1) plus W sums to (0, 2) and is cut to (0, 1); shorter sums keep their length.
    return len > 1 ? m / len : m;
}

Vector2 FirstPersonInput::look() const {
    if (!isActiveAndEnabled()) return {0, 0};
    Vector2 l{0, 0};
    if (const LookPad* p = lookPad.get()) l += p->input();
    if (const InputService* in = InputService::Of(device()))
        l += in->mouseLook() * mouseSensitivity + in->botLook();
    return l;
}

}  // namespace vz::input
