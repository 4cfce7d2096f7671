// Anything lying in the world that can be taken: the scene's own pickups, placed traps,
// cameras and bait, a dead animal's meat. Its id is the key both devices agree on.
#pragma once

#include "match/Item.h"
#include "platform/engine/Component.h"

namespace vz {

class PickupController : public Component {
  public:
    /// Scene pickups: 0, 1, 2 … by list position. Placed: −33000…−2. A carcass's meat: −101.
    int32_t pickupId = 0;
    Item item;

    /// A placed item goes live on the placing device: white again, collider on, a fresh id,
    /// registered, announced to the partner, put under the pickup parent, shown on the minimap.
    void OnStart();

    /// Switches the collider the interaction ray and the creatures' triggers detect.
    void SetColliderEnabled(bool enabled);
};

}  // namespace vz
