// What a bot knows of the forest around it: the animals its camera sees short of the fog (or
// hears close by, or that make a sound), and the pickups it has seen lying about. Nothing it
// could not see or hear from its own player's place.
#pragma once

#include <string>
#include <vector>

#include "match/Item.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace vz {
class AnimalController;
class GameObject;
class PickupController;
class Scene;
}  // namespace vz

namespace vz::bot {

struct Sighting {
    Ref<AnimalController> animal;
    bool creature = false;
    Vector3 aimPoint{0, 0, 0};  ///< the middle of its body, world metres
    Vector3 velocity{0, 0, 0};  ///< metres per second, from what was seen of it
    float distance = 0;         ///< metres from the bot's eyes
    double firstSeen = 0;       ///< game seconds
    double lastSeen = 0;
    bool inView = false;  ///< sensed this frame (else remembered for a moment)
    bool seen = false;    ///< in sight this frame, short of the fog and clear of trunks
};

struct SeenPickup {
    Ref<PickupController> pickup;
    Vector3 position{0, 0, 0};
    ItemType type = ItemType::Amo;
    bool carcass = false;     ///< meat on a dead animal
    double ignoreUntil = -1;  ///< game seconds: tried and refused ("full") or out of reach
};

class BotEyes {
  public:
    /// Looks from `eye` along `forward` with the fog ending `viewDistance` metres out. `now` is
    /// game time in seconds; `ignore` an object it should not count (its own placement preview).
    void Look(Scene& scene, const Vector3& eye, const Vector3& forward, float viewDistance,
              double now, const GameObject* ignore);
    /// Pickups lying at the start of the match; later ones (the team's own placements) are
    /// not worth taking back.
    void NoteStartingPickups(Scene& scene);

    const std::vector<Sighting>& animals() const { return animals_; }
    std::vector<SeenPickup>& pickups() { return pickups_; }
    /// The nearest predator seen within `range` that runs at the bot, is at its heels or at the
    /// heels of the partner at `partner` (if any), or is the creature. Deer never count.
    const Sighting* NearestThreat(float range, const Vector3* partner = nullptr) const;
    /// The nearest wolf or boar seen within `range`, whatever it is doing (not the creature).
    const Sighting* NearestPredator(float range) const;
    /// Running at the bot, as a chase runs (faster than any patrol walks).
    bool Charging(const Sighting& s) const;

  private:
    bool Clear(Scene& scene, const Vector3& eye, const Vector3& to, const GameObject& target) const;
    void LookAtPickups(Scene& scene, const Vector3& eye, const Vector3& forward, float viewDistance,
                       const GameObject* ignore);

    std::vector<Sighting> animals_;
    std::vector<SeenPickup> pickups_;
    std::vector<Ref<GameObject>> starting_;
    Vector3 eye_{0, 0, 0};
    int frame_ = 0;
};

}  // namespace vz::bot
