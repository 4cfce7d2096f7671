/*
 * Walks the list of animators by index in the Animation phase and advances those still present and
 * active. A step can fire events that register or unregister animators during the walk, so
 * Register appends and Unregister empties a slot, which is removed once the pass is over.
 */
#include "platform/animation/AnimationSystem.h"

#include <algorithm>

#include "platform/animation/Animator.h"
#include "platform/engine/Device.h"

namespace vz::anim {

void AnimationSystem::OnPhase(Phase phase) {
    if (phase != Phase::Animation) return;
    const float dt = scene_.device().time().deltaTime;
    advancing_ = true;
    // Animators enabled by an event during this pass start moving next frame.
    const size_t n = animators_.size();
    // An index stays valid when Register grows the vector in mid-pass; an iterator might not.
    for (size_t i = 0; i < n; ++i) {
        Animator* a = animators_[i].get();
        if (a && a->isActiveAndEnabled()) a->Advance(dt);
    }
    advancing_ = false;
    std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
}

void AnimationSystem::Register(Animator& animator) {
    // A second registration is ignored, or the animator would advance twice a frame.
    for (const auto& r : animators_)
        if (r.get() == &animator) return;
    animators_.emplace_back(animator);
}

void AnimationSystem::Unregister(Animator& animator) {
    for (auto& r : animators_) {
        if (r.get() == &animator) {
            r.reset();  // compacted after the pass; erasing now would shift the pass's indices
            break;
        }
    }
    if (!advancing_) std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
}

size_t AnimationSystem::animatorCount() const {
    return static_cast<size_t>(
        std::count_if(animators_.begin(), animators_.end(),
                      [](const Ref<Animator>& r) { return r && r->isActiveAndEnabled(); }));
}

}  // namespace vz::anim
