// How the creature enters a match: once the match has begun (the partner was seen and the
// spawner runs), the master client creates it as a room-owned object at a hide point far from
// both players. Room-owned, it stays when the master leaves and passes to the other device.
#pragma once

#include <string>

#include "match/NetMessages.h"
#include "platform/engine/Component.h"

namespace vz {

class CreatureEntrance final : public Component {
  public:
    /// The creature's template.
    std::string creatureTemplate{msg::kCreatureTemplate};
    /// Seconds between tries while no hide point is found.
    float retrySeconds = 1;

    void Start() override;

  private:
    Routine Enter();
    bool CreaturePresent() const;
};

}  // namespace vz
