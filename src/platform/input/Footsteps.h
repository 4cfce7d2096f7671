// The touch kit's footsteps: one step every `stepDistance` metres walked on the ground, each
// played by the FootstepSound components of the player object.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz::input {

class Footsteps final : public Component {
  public:
    float stepDistance = 1.6f;  ///< metres of ground per step (one stride)
    float minSpeed = 0.5f;      ///< metres per second below which the walk is not heard

    /// Steps since the component was last enabled.
    int steps() const { return steps_; }

    void OnEnable() override;
    void Update() override;

  private:
    Vector3 last_{0, 0, 0};
    float walked_ = 0;
    int steps_ = 0;
};

}  // namespace vz::input
