/*
 * Passes a trigger contact up one level: the direct parent's animal handles it, and only while
 * that animal is active and enabled.
 */
#include "creature/ContactRelay.h"

#include "creature/AnimalController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"

namespace vz {

void ContactRelay::OnTriggerEnter(physics::Collider& other) {
    Transform* parent = transform().parent();
    auto* animal = parent ? parent->gameObject().GetComponent<AnimalController>() : nullptr;
    if (animal && animal->isActiveAndEnabled()) animal->OnTriggerEnter(other);
}

}  // namespace vz
