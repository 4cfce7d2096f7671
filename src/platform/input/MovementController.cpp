#include "platform/input/MovementController.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/input/CharacterMotor.h"
#include "platform/input/FirstPersonInput.h"

namespace vz::input {

CharacterMotor* MovementController::Motor() {
    const uint32_t version = gameObject().componentsVersion();
    if (!motorLooked_ || motorLookedAt_ != version) {
        motor_ = gameObject().GetComponent<CharacterMotor>();
        motorLookedAt_ = version;
        motorLooked_ = true;
    }
    return motor_;
}

void MovementController::Update() {
    const float dt = time().deltaTime;
    if (dt <= 0) return;

    // The wanted horizontal velocity, relative to where the body faces (its yaw only).
    Vector3 wanted{0, 0, 0};
    const FirstPersonInput* in = gameObject().GetComponent<FirstPersonInput>();
    if (in) {
        const Vector2 m = in->move();
        Vector3 fwd = transform().forward();
        Vector3 right = transform().right();
        fwd.y = 0;
        right.y = 0;
        if (glm::dot(fwd, fwd) > 1e-8f) fwd = glm::normalize(fwd);
        if (glm::dot(right, right) > 1e-8f) right = glm::normalize(right);
        wanted = (right * m.x + fwd * m.y) * speed;
    }

    Vector3 horizontal{velocity_.x, 0, velocity_.z};
    // Control taken away stops the walk at once rather than letting it coast on.
    horizontal =
        canControl ? math::MoveTowards(horizontal, wanted, acceleration * dt) : Vector3(0, 0, 0);

    CharacterMotor* motor = Motor();
    if (!motor) {
        // Nothing to stand on: walk the transform over the plane.
        velocity_ = horizontal;
        grounded_ = true;
        transform().Translate(horizontal * dt, true);
        return;
    }
    float vy = velocity_.y;
    vy = grounded_ ? -gravity * dt : std::max(vy - gravity * dt, -maxFallSpeed);
    velocity_ = {horizontal.x, vy, horizontal.z};
    motor->Move(velocity_ * dt);
    grounded_ = motor->isGrounded();
    if (grounded_ && velocity_.y < 0) velocity_.y = 0;
}

void MovementController::OnDisable() { velocity_ = {0, 0, 0}; }

}  // namespace vz::input
