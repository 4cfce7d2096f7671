// What a hit looks and sounds like, on every device: a puff of blood at the animal and a flinch
// of its body; and for the shooter alone a mark round the crosshair and a dull knock. It watches
// the animals' health and aggression lists (a hit lowers the one and raises the shooter's entry
// in the other), so the firing and damage code stays as it is. And being hurt: the heart and
// the breath of a player low on health.
#pragma once

#include <vector>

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

class HitFeedback : public Component {
  public:
    Ref<GameController> game;
    /// The mark round the crosshair, shown for `markSeconds` after each of the shooter's hits.
    Ref<GameObject> marker;
    float markSeconds = 0.25f;

    void LateUpdate() override;

    /// Seconds the marker stays up yet (tests).
    float markLeft() const { return markLeft_; }

  private:
    struct Watched {
        Ref<AnimalController> animal;
        float hp = 0;
        float myPoints = 0;
    };
    void Puff(AnimalController& animal);

    static constexpr int kSearchEvery = 30;  // frames between looks for new animals (a second)
    std::vector<Watched> watched_;
    int untilSearch_ = 0;
    float markLeft_ = 0;
};

/// The local player's own body when badly hurt: a heartbeat and ragged breath, louder the lower
/// the health (from `threshold` down), silent again once healed or dead.
class HurtSounds : public Component {
  public:
    Ref<GameController> game;
    Ref<audio::AudioSource> heart, breath;
    float threshold = 35;  ///< health at and below which they start

    void LateUpdate() override;
};

/// A few dark red blobs swelling and fading out over half a second where an animal is hit.
void SpawnBloodPuff(Scene& scene, const Vector3& at, const Vector3& toward);

}  // namespace vz::scenes
