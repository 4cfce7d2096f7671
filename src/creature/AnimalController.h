// Every animal and the creature. The match counts the ordinary animals through this
// component's start and destruction; the state machine, senses and damage build on it.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace vz::physics {
class Collider;
}

namespace vz {

class GameController;

class AnimalController : public Component {
public:
    /// Chases players that anger it (and smells bait, for the creature).
    bool predator = false;
    /// The creature: rests by day, flees at high aggression, attacks by night, wins on death.
    bool bigfoot = false;
    float currHp = 100;
    /// The carcass's collider, tagged "Pickup": on once the animal is dead; a player who cuts
    /// meat from it switches it off on their own device.
    Ref<physics::Collider> deadCollider;

    void Start() override;
    void OnDestroy() override;

private:
    Ref<GameController> gController;
    bool counted_ = false;  // this copy is in the match's countOfAnimals
};

}  // namespace vz
