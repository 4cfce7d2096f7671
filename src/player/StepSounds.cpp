/*
 * Casts a ray down at each counted step, picks the clip set that suits the ground it hits, and
 * plays one clip from it.
 */
#include "player/StepSounds.h"

#include "match/GameLayers.h"
#include "match/NetMessages.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsWorld.h"

namespace vz {

void StepSounds::PlayFootstep(int step) {
    if (!source) return;
    // What is underfoot: a short ray down past the player's own body.
    const std::vector<std::shared_ptr<const audio::AudioClip>>* set = &clips;
    // Starting 0.5 above the object's position, the 1.5 ray ends 1.0 below it; a miss keeps
    // `clips`.
    const Vector3 from = transform().position() + Vector3(0, 0.5f, 0);
    if (const auto hit = physics::PhysicsWorld::Of(scene()).Raycast(
            from, {0, -1, 0}, 1.5f, layer::kGameplayRays, physics::QueryTriggers::Ignore)) {
        const physics::Collider* under = hit->collider.get();
        if (under && under->gameObject().tag != msg::tag::kTerrain)
            set = &rockClips;
        else if (hit->normal.y < 0.9f)
            set = &earthClips;  // steeper than about 25 degrees
    }
    if (set->empty()) set = &clips;
    if (set->empty()) return;
    // The step count wraps round the set: with 3 clips, step 4 plays index 1. The modulo needs the
    // empty check above.
    source->PlayOneShot((*set)[static_cast<size_t>(step) % set->size()], volume);
}

}  // namespace vz
