/*
 * Compares the leg phase with last frame's to time footfalls, and keeps the breath loop running
 * while the creature is alive and shown.
 */
#include "scenes/CreatureSounds.h"

#include <cmath>

#include "creature/AnimalController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Renderer.h"
#include "scenes/ModelAnimation.h"
#include "scenes/Sounds.h"

namespace vz::scenes {

void CreatureSounds::LateUpdate() {
    const AnimalController* a = animal.get();
    const ModelAnimation* m = motion.get();
    if (!a || !m) return;
    const bool alive = a->currHp > 0;
    const render::Renderer* shown = body.get();
    const bool awake = alive && (!shown || shown->enabled());
    // A footfall each time a leg comes down: twice a cycle of the legs.
    const float phase = m->legPhase();
    if (started_ && awake && phase != lastPhase_) {
        // Passing 0.5 or wrapping round counts: 0.4 to 0.6 and 0.9 to 0.1 do, 0.6 to 0.9 does not.
        const bool down = (lastPhase_ < 0.5f && phase >= 0.5f) || phase < lastPhase_;
        if (down)
            if (audio::AudioSource* s = steps.get()) s->PlayOneShot(sounds::CreatureStep(), 1);
    }
    // Stored even while asleep, so waking does not compare against a stale phase.
    lastPhase_ = phase;
    started_ = true;
    if (audio::AudioSource* b = breath.get()) {
        if (awake && !b->isPlaying()) b->Play();
        if (!awake && b->isPlaying()) b->Stop();
    }
}

}  // namespace vz::scenes
