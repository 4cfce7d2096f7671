// Rotator: turns its object by a fixed angle every frame, so the spin follows the frame rate.
// (Its per-second sibling `rotator` lives in RotatorPerSecond.h.)
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz {

class Rotator final : public Component {
  public:
    /// Degrees about the object's own x, y and z axes, each frame.
    Vector3 angle{0, 0, 0};

    void Update() override;
};

}  // namespace vz
