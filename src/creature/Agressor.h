// One entry of an animal's aggression list: who it is angry at, and how much.
#pragma once

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace vz {

struct Agressor {
    Agressor() = default;
    Agressor(float _ap, GameObject* _go) : agroPoints(_ap), obj(_go) {}

    /// Drops by 1 a second outside the night attack; the entry goes once below 0.
    float agroPoints = 0;
    /// A player's object or a bait's; reads as none once destroyed.
    Ref<GameObject> obj;
};

}  // namespace vz
