// The sound of the player's footsteps: one of a few short clips at every stride the touch
// kit's footsteps count.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/input/FootstepSound.h"

namespace vz::audio {
class AudioClip;
class AudioSource;
}  // namespace vz::audio

namespace vz {

class StepSounds final : public Component, public input::FootstepSound {
  public:
    /// Played in turn, so two steps in a row never sound the same: on the forest floor.
    std::vector<std::shared_ptr<const audio::AudioClip>> clips;
    /// On bare, steep ground and on stone (anything underfoot that is not the terrain); empty
    /// sets fall back to `clips`.
    std::vector<std::shared_ptr<const audio::AudioClip>> earthClips, rockClips;
    Ref<audio::AudioSource> source;
    float volume = 0.6f;

    void PlayFootstep(int step) override;
};

}  // namespace vz
