// A freshly placed trap keeps creatures' paths off it for a while, then lets them walk in.
#pragma once

#include "platform/engine/Component.h"

namespace vz {

class TrapDelay final : public Component {
  public:
    static constexpr float kSeconds = 15;

    void Start() override;

  private:
    Routine Release();
};

}  // namespace vz
