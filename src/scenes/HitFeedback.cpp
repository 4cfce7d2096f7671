/*
 * Turns drops in animals' health into a blood puff, a flinch and a hit mark, and low player health
 * into heartbeat and breathing. Nothing here is told of a shot: each frame the health and the
 * local player's aggression points are compared with the values kept from the frame before. Any
 * drop gives a puff; the mark also needs the local player's points to have risen. The puff then
 * animates and destroys itself.
 */
#include "scenes/HitFeedback.h"

#include <algorithm>

#include "creature/AnimalController.h"
#include "match/GameController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/render/Material.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshRenderer.h"
#include "player/PlayerController.h"
#include "scenes/ModelAnimation.h"
#include "scenes/Sounds.h"

namespace vz::scenes {

namespace {

// Sums every entry held for this player, so repeated entries add up; a null player gives 0.
float PointsOf(const AnimalController& animal, const GameObject* player) {
    float points = 0;
    for (const Agressor& a : animal.agressors)
        if (player && a.obj.get() == player) points += a.agroPoints;
    return points;
}

/// Swells, drifts and thins out, then goes.
class BloodPuff : public Component {
  public:
    std::vector<std::pair<Transform*, Vector3>> blobs;  // each with its drift, metres a second
    void Update() override {
        age_ += time().deltaTime;
        // Runs from 0 to 1 over the puff's life and stays there, so size ends at 2.3 and opacity
        // at 0. Halfway, opacity is 0.85 * 0.25, about 0.21.
        const float t = std::min(age_ / kLife, 1.0f);
        for (auto& [blob, drift] : blobs) {
            blob->SetLocalPosition(drift * age_);
            blob->SetLocalScale(Vector3(0.7f + 1.6f * t));
            if (auto* r = blob->gameObject().GetComponent<render::MeshRenderer>())
                r->material().SetMainColor(Color(1, 1, 1, 0.85f * (1 - t) * (1 - t)));
        }
        if (age_ >= kLife) scene().Destroy(gameObject());
    }

  private:
    static constexpr float kLife = 0.55f;  // seconds
    float age_ = 0;
};

}  // namespace

void SpawnBloodPuff(Scene& scene, const Vector3& at, const Vector3& toward) {
    // Built on the first call and shared by all later puffs; each blob still gets a material of
    // its own.
    static const auto blob = [] {
        render::MeshBuilder b;
        b.Ball({0, 0, 0}, 0.11f, 1, {0.45f, 0.03f, 0.02f, 1}, 0.25f, 91);
        return std::shared_ptr<const render::Mesh>(b.Build());
    }();
    GameObject& puff = scene.CreateObject("BloodPuff");
    puff.transform().SetPosition(at);
    auto& motion = puff.AddComponent<BloodPuff>();
    Random rng(static_cast<uint64_t>(scene.objects().size()) * 7919u + 17u);
    // Too short a vector can't be normalized without dividing by about zero, so +Z stands in.
    const Vector3 back = glm::length(toward) > 1e-4f ? glm::normalize(toward) : Vector3(0, 0, 1);
    for (int i = 0; i < 6; ++i) {
        GameObject& o = scene.CreateObject("Blob", &puff.transform());
        auto& r = o.AddComponent<render::MeshRenderer>();
        r.mesh = blob;
        r.castShadows = false;
        r.sharedMaterial =
            std::make_shared<render::Material>(std::string(render::shaders::kTransparent));
        // Out toward the shooter and a little up, spread round it.
        motion.blobs.emplace_back(
            &o.transform(),
            back * rng.Range(0.4f, 1.2f) + rng.InsideUnitSphere() * 0.6f + Vector3(0, 0.2f, 0));
    }
}

// Does nothing until the game is set. The gone animals must be dropped first, as the comparison
// below dereferences each entry unchecked.
void HitFeedback::LateUpdate() {
    GameController* g = game.get();
    if (!g) return;
    PlayerController* me = g->myPlayer.get();
    const GameObject* myObject = me ? &me->gameObject() : nullptr;
    // Animals come and go: drop the gone each frame, look for new ones (taken in at their
    // present health) now and then, since that means going through every object of the scene.
    std::erase_if(watched_, [](const Watched& w) { return !w.animal; });
    // Counts frames, not seconds. Damage dealt before an animal is found shows no puff, since its
    // health then becomes the baseline.
    if (--untilSearch_ <= 0) {
        untilSearch_ = kSearchEvery;
        for (const auto& o : scene().objects()) {
            if (o->destroyPending()) continue;
            auto* animal = o->GetComponent<AnimalController>();
            if (!animal) continue;
            // A second entry for one animal would puff and flinch twice per hit.
            const bool known = std::any_of(watched_.begin(), watched_.end(), [&](const Watched& w) {
                return w.animal.get() == animal;
            });
            if (!known) watched_.push_back({animal, animal->currHp, PointsOf(*animal, myObject)});
        }
    }
    bool mine = false;
    for (Watched& w : watched_) {
        AnimalController& animal = *w.animal;
        const float points = PointsOf(animal, myObject);
        // From 40 to 36.6 is a hit; healing only moves the baseline. If another player's points
        // rose instead, the puff appears without the mark.
        if (animal.currHp < w.hp) {
            Puff(animal);
            if (points > w.myPoints) mine = true;
        }
        // Stored only after both comparisons, or no change would ever be seen.
        w.hp = animal.currHp;
        w.myPoints = points;
    }
    if (mine) {
        markLeft_ = markSeconds;
        if (me)
            if (audio::AudioSource* hands = me->audioSourceForHands.get())
                hands->PlayOneShot(sounds::HitMark(), 0.8f);
    }
    // Unscaled time lets the mark run out even when game time is slowed. A new hit restarts the
    // full time rather than adding to it.
    markLeft_ = std::max(0.0f, markLeft_ - time().unscaledDeltaTime);
    if (GameObject* m = marker.get(); m && m->activeSelf() != (markLeft_ > 0))
        m->SetActive(markLeft_ > 0);
}

// Volume follows health: with a threshold of 30, health 20 gives 10 / 20.1, about 0.5. At zero
// health the level is 0, so both sounds stop; a missing player counts as 100.
void HurtSounds::LateUpdate() {
    GameController* g = game.get();
    const PlayerController* me = g ? g->myPlayer.get() : nullptr;
    const float hp = me ? me->currHp : 100;
    // Nothing at the threshold, full at a third of it.
    const float level = hp > 0 ? std::clamp((threshold - hp) / (threshold * 0.67f), 0.0f, 1.0f) : 0;
    for (audio::AudioSource* s : {heart.get(), breath.get()}) {
        if (!s) continue;
        s->volume = level;
        if (level > 0 && !s->isPlaying()) s->Play();
        if (level <= 0 && s->isPlaying()) s->Stop();
    }
}

// The spray heads for the local player, whoever fired, or along the animal's forward when there is
// none.
void HitFeedback::Puff(AnimalController& animal) {
    const Transform& body = animal.transform();
    // The chest: a little above half way up the body, toward whoever looks at it here.
    ModelAnimation* motion = animal.gameObject().GetComponentInChildren<ModelAnimation>();
    // A model 2 m high puts the puff 1.2 m up; without a model, 1 m is assumed.
    const float height = motion ? std::max(motion->height, 0.3f) : 1.0f;
    Vector3 toward = body.forward();
    if (GameController* g = game.get())
        if (PlayerController* me = g->myPlayer.get())
            toward = me->transform().position() - body.position();
    // Keeps the direction level, so height differences don't tilt the spray.
    toward.y = 0;
    SpawnBloodPuff(scene(), body.position() + Vector3(0, height * 0.6f, 0), toward);
    if (motion) motion->Flinch();
}

}  // namespace vz::scenes
