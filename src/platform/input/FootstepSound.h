// Where footsteps go to be heard: the audio module's component on the player object implements
// this, and Footsteps calls every one it finds there at each step.
#pragma once

namespace vz::input {

class FootstepSound {
  public:
    virtual ~FootstepSound() = default;
    /// One step landed. `step` counts the steps since the component was enabled, from 1.
    virtual void PlayFootstep(int step) = 0;
};

}  // namespace vz::input
