// The touch kit's camera look: the look input turns the player object about its vertical axis
// and tilts the camera up and down within limits. Disabled while the player lies on the ground.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace vz {
class GameObject;
}

namespace vz::input {

class CameraLook final : public Component {
  public:
    /// The object that tilts (the camera or the head it rides on); none: only turning.
    Ref<GameObject> pitchTarget;
    float sensitivityX = 0.2f;  ///< degrees of turn per look unit
    float sensitivityY = 0.2f;  ///< degrees of tilt per look unit
    float minPitch = -80;       ///< degrees; negative looks up
    float maxPitch = 80;        ///< degrees; positive looks down
    bool invertY = false;

    /// The present tilt in degrees, positive looking down.
    float pitch() const { return pitch_; }

    void OnEnable() override;
    void Update() override;

  private:
    float pitch_ = 0;
};

}  // namespace vz::input
