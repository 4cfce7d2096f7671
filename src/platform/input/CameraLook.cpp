#include "platform/input/CameraLook.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/input/FirstPersonInput.h"

namespace vz::input {

void CameraLook::OnEnable() {
    // Pick up the tilt the camera has now: after standing up it comes back from wherever the
    // fall left it, and the look must continue from there rather than snap.
    if (GameObject* t = pitchTarget.get())
        pitch_ = std::clamp(math::DeltaAngle(0, t->transform().localEulerAngles().x), minPitch,
                            maxPitch);
}

void CameraLook::Update() {
    const FirstPersonInput* in = gameObject().GetComponent<FirstPersonInput>();
    const Vector2 look = in ? in->look() : Vector2(0, 0);
    if (look.x != 0) transform().Rotate({0, look.x * sensitivityX, 0}, true);
    if (GameObject* t = pitchTarget.get()) {
        pitch_ =
            std::clamp(pitch_ - (invertY ? -look.y : look.y) * sensitivityY, minPitch, maxPitch);
        t->transform().SetLocalRotation(math::Euler(pitch_, 0, 0));
    }
}

}  // namespace vz::input
