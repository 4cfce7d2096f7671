// Anything lying in the world that can be taken: the scene's own pickups, placed traps,
// cameras and bait, a dead animal's meat. Its id is the key both devices agree on.
#pragma once

#include "match/Item.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace vz::physics {
class Collider;
}

namespace vz {

class PickupController final : public Component {
  public:
    /// Scene pickups: 0, 1, 2 … by list position. Placed: −33000…−2. A carcass's meat: −101.
    int32_t pickupId = 0;
    Item item;
    /// A dead animal's body: meat cut from it leaves the body for the partner, and only this
    /// collider (the one the interaction ray finds) goes off on the cutting device. None for
    /// every other pickup, which goes when taken.
    Ref<physics::Collider> carcassCollider;

    /// A placed item goes live on the placing device: white again, collider on, a fresh id,
    /// registered, announced to the partner, put under the pickup parent, shown on the minimap.
    void OnStart();

    /// Switches the collider the interaction ray and the creatures' triggers detect.
    void SetColliderEnabled(bool enabled);
};

}  // namespace vz
