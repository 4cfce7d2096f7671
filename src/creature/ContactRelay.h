// Hands the contacts of a child's trigger to the animal it belongs to. The trigger sits on its
// own child so that it can lie on the layer gameplay rays pass through: it reaches a little
// beyond the body (to meet bait at the agent's stopping distance) without stopping shots.
#pragma once

#include "platform/engine/Component.h"

namespace vz {

class ContactRelay final : public Component {
  public:
    void OnTriggerEnter(physics::Collider& other) override;
};

}  // namespace vz
