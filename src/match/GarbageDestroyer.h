// Removes its own object, on this device only, a while after it enters the scene (chat lines,
// effects).
#pragma once

#include "platform/engine/Component.h"

namespace vz {

class GarbageDestroyer final : public Component {
  public:
    float delay = 0;  ///< seconds of game time

    void Start() override;

  private:
    Routine Remove();
};

}  // namespace vz
