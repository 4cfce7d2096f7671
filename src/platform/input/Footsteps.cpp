#include "platform/input/Footsteps.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/input/FootstepSound.h"
#include "platform/input/MovementController.h"

namespace vz::input {

namespace {
// A jump this long in one frame is a teleport (spawn, stand-up), not a walk.
constexpr float kTeleport = 5;
}  // namespace

void Footsteps::OnEnable() {
    last_ = transform().position();
    // Half a stride in hand, so the first step is heard soon after setting off.
    walked_ = stepDistance * 0.5f;
    steps_ = 0;
}

void Footsteps::Update() {
    const Vector3 now = transform().position();
    const Vector3 d = now - last_;
    last_ = now;
    const float moved = glm::length(Vector2(d.x, d.z));
    const float dt = time().deltaTime;
    const MovementController* mc = gameObject().GetComponent<MovementController>();
    const bool grounded = mc ? mc->isGrounded() : true;
    if (!grounded || dt <= 0 || moved > kTeleport || moved < minSpeed * dt || stepDistance <= 0)
        return;
    walked_ += moved;
    while (walked_ >= stepDistance) {
        walked_ -= stepDistance;
        ++steps_;
        for (FootstepSound* s : gameObject().GetComponents<FootstepSound>())
            s->PlayFootstep(steps_);
    }
}

}  // namespace vz::input
