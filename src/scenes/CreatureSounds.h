// The creature heard before it is seen: its heavy steps in time with its legs and its breath
// while it is awake, both placed in the world (3D) and reaching past the fog, so a player can
// tell where it moves in the dark.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace vz {
class AnimalController;
}
namespace vz::audio {
class AudioSource;
}
namespace vz::render {
class Renderer;
}

namespace vz::scenes {

class ModelAnimation;

class CreatureSounds final : public Component {
  public:
    Ref<AnimalController> animal;
    Ref<ModelAnimation> motion;
    Ref<audio::AudioSource> steps;   ///< one-shots, one a footfall
    Ref<audio::AudioSource> breath;  ///< the breath loop
    /// The body's renderer: hidden while the creature sleeps by day.
    Ref<render::Renderer> body;

    void LateUpdate() override;

  private:
    float lastPhase_ = 0;
    bool started_ = false;
};

}  // namespace vz::scenes
