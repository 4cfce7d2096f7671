#include "player/CapsuleMotor.h"

#include "platform/engine/GameObject.h"
#include "platform/physics/CharacterController.h"

namespace vz {

void CapsuleMotor::Move(const Vector3& delta) {
    auto* capsule = gameObject().GetComponent<physics::CharacterController>();
    // A knocked-down player lies on its substitute collider with the capsule off: nothing moves.
    if (capsule && capsule->isActiveAndEnabled()) capsule->Move(delta);
}

bool CapsuleMotor::isGrounded() const {
    auto* capsule = gameObject().GetComponent<physics::CharacterController>();
    return capsule && capsule->isActiveAndEnabled() && capsule->isGrounded();
}

}  // namespace vz
