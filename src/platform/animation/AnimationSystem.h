// Advances every active animator of a scene once a frame, in the Animation phase, in the
// order they were enabled. Animators add the system to their scene when first enabled.
#pragma once

#include <vector>

#include "platform/engine/Ref.h"
#include "platform/engine/SceneSystem.h"

namespace vz {
class Scene;
}

namespace vz::anim {

class Animator;

class AnimationSystem : public SceneSystem {
  public:
    explicit AnimationSystem(Scene& scene) : scene_(scene) {}

    void OnPhase(Phase phase) override;

    void Register(Animator& animator);
    void Unregister(Animator& animator);
    /// Animators enabled in this scene right now.
    size_t animatorCount() const;

  private:
    Scene& scene_;
    std::vector<Ref<Animator>> animators_;  // enable order; emptied slots compacted after a pass
    bool advancing_ = false;
};

}  // namespace vz::anim
