// Sits on the first-person hands next to their animator: the shot and reload animations call
// in here at their firing moment and at their end, and it passes the call to the player.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace vz {

class PlayerController;

class HandsRefer final : public Component {
  public:
    HandsRefer();

    /// The firing moment of the shot animation.
    void Shot();
    /// The end of the reload animation.
    void Reload();

    void Start() override;

  private:
    Ref<PlayerController> playerController;
};

}  // namespace vz
