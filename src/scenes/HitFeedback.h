// What a hit looks and sounds like, on every device: a puff of blood at the animal and a flinch
// of its body; and for the shooter alone a mark round the crosshair and a dull knock. It hears
// each animal's `hurt`, which names the shooter, so the animals know nothing of what a hit looks
// like. And being hurt: the heart and the breath of a player low on health.
#pragma once

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace vz {
class AnimalController;
class GameController;
}  // namespace vz
namespace vz::audio {
class AudioSource;
}

namespace vz::scenes {

class HitFeedback final : public Component {
  public:
    Ref<GameController> game;
    /// The mark round the crosshair, shown for `markSeconds` after each of the shooter's hits.
    Ref<GameObject> marker;
    float markSeconds = 0.25f;

    void LateUpdate() override;

    /// Seconds the marker stays up yet (tests).
    float markLeft() const { return markLeft_; }

  private:
    void Listen();
    void OnHurt(AnimalController& animal, int32_t shooter);
    void Puff(AnimalController& animal);

    static constexpr int kSearchEvery = 30;  // frames between looks for new animals (a second)
    int untilSearch_ = 0;
    float markLeft_ = 0;
};

/// The local player's own body when badly hurt: a heartbeat and ragged breath, louder the lower
/// the health (from `threshold` down), silent again once healed or dead.
class HurtSounds final : public Component {
  public:
    Ref<GameController> game;
    Ref<audio::AudioSource> heart, breath;
    float threshold = 35;  ///< health at and below which they start

    void LateUpdate() override;
};

/// A few dark red blobs swelling and fading out over half a second where an animal is hit.
void SpawnBloodPuff(Scene& scene, const Vector3& at, const Vector3& toward);

}  // namespace vz::scenes
