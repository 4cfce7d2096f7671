// rotator: turns its object at a steady speed in degrees per second, whatever the frame rate.
// (Its per-frame sibling `Rotator` lives in RotatorPerFrame.h.)
#pragma once

#include "platform/engine/Component.h"

namespace vz {

class rotator final : public Component {
  public:
    /// Degrees per second about the object's own axes.
    float xSpeed = 0;
    float ySpeed = 1;
    float zSpeed = 0;

    void Update() override;
};

}  // namespace vz
