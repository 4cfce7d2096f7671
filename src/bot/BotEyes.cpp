/*
 * Keeps a bot's short memory of the animals and pickups it could have noticed from where it
 * stands. Look refreshes the animals on each call and hands over to LookAtPickups on every fifth;
 * both test distance, a view cone and a clear line. The threat queries then work from the stored
 * sightings without searching the scene, so their answers are as old as the last Look.
 * NoteStartingPickups has to run before pickups lying about from the start can count. Pointers
 * returned by the queries point into animals_ and may dangle after the next Look.
 */
#include "bot/BotEyes.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "creature/AnimalController.h"
#include "match/GameLayers.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsWorld.h"

namespace vz::bot {

namespace {

constexpr float kHalfFieldOfView = 60;  // degrees either side of the view's middle
constexpr float kFootstepsHeard = 6;    // metres: close enough to hear it move, seen or not
constexpr float kSoundHeard = 40;       // metres: a growl or a cry gives its direction
constexpr float kCreatureHeard = 45;    // metres: the creature's steps and breath, awake
constexpr double kRemembered = 1.5;     // seconds an animal out of sight stays in mind

// Climbs from o to the root, so a hit on a limb's collider counts as a hit on the animal that owns
// it.
bool IsOrUnder(const GameObject& o, const GameObject& target) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (&t->gameObject() == &target) return true;
    return false;
}

// Expects forward to be of unit length. The clamp matters because rounding can push the dot
// product just past 1, where acos returns NaN.
float AngleOffView(const Vector3& forward, const Vector3& to) {
    const float len = glm::length(to);
    if (len < 1e-4f) return 0;
    return std::acos(std::clamp(glm::dot(forward, to / len), -1.0f, 1.0f)) * math::kRad2Deg;
}

/// The middle of an animal's body: its collider's centre, or a little above its feet.
Vector3 BodyMiddle(const AnimalController& a) {
    if (const physics::Collider* c = a.mainCollider.get())
        return c->transform().TransformPoint(c->center());
    return a.transform().position() + Vector3(0, 0.5f, 0);
}

}  // namespace

// The line counts as clear when nothing is hit, when the hit lies in the last 0.6 m, or when the
// target itself is hit. For a target 10 m away, a hit at 9.5 m passes and a tree at 5 m blocks.
// Under half a metre no ray is cast.
bool BotEyes::Clear(Scene& scene, const Vector3& eye, const Vector3& to,
                    const GameObject& target) const {
    const Vector3 d = to - eye;
    const float len = glm::length(d);
    if (len < 0.5f) return true;
    const auto hit =
        physics::PhysicsWorld::Of(scene).Raycast(eye, d / len, len, layer::kGameplayRays);
    if (!hit || hit->distance >= len - 0.6f) return true;
    const physics::Collider* c = hit->collider.get();
    return c && IsOrUnder(c->gameObject(), target);
}

void BotEyes::NoteStartingPickups(Scene& scene) {
    starting_.clear();
    for (GameObject* o : scene.FindGameObjectsWithTag(msg::tag::kPickup)) starting_.emplace_back(o);
}

void BotEyes::Look(Scene& scene, const Vector3& eye, const Vector3& forward, float viewDistance,
                   double now, const GameObject* ignore) {
    eye_ = eye;
    // An animal not sensed in this call keeps its entry with both flags off, so the bot remembers
    // it without taking it for visible.
    for (Sighting& s : animals_) s.inView = s.seen = false;
    for (const std::string_view tag : {msg::tag::kAnimal, msg::tag::kCreature})
        for (GameObject* o : scene.FindGameObjectsWithTag(tag)) {
            auto* a = o->GetComponent<AnimalController>();
            if (!a || a->currHp <= 0) continue;
            const Vector3 body = BodyMiddle(*a);
            const float d = glm::distance(body, eye);
            bool sensed = false, seen = false;
            // Sight is tried first, with the ray last because it needs a physics query. An animal
            // that fails falls through to the hearing tests, which ignore direction and obstacles
            // and leave seen false.
            if (d <= viewDistance && AngleOffView(forward, body - eye) < kHalfFieldOfView &&
                Clear(scene, eye, body, *o)) {
                sensed = seen = true;
            } else if (d < kFootstepsHeard) {
                sensed = true;
            } else if (d < kSoundHeard && a->audioSource && a->audioSource->isPlaying()) {
                sensed = true;  // only its direction, but the bot will turn and look
            } else if (a->bigfoot && d < kCreatureHeard && a->mainCollider &&
                       a->mainCollider->enabled()) {
                sensed = true;  // its steps and breath carry through the fog
            }
            if (!sensed) continue;
            auto it = std::find_if(animals_.begin(), animals_.end(),
                                   [&](const Sighting& s) { return s.animal.get() == a; });
            if (it == animals_.end()) {
                Sighting s;
                s.animal = a;
                s.creature = a->bigfoot;
                s.aimPoint = body;
                s.firstSeen = now;
                s.lastSeen = now;
                animals_.push_back(s);
                it = animals_.end() - 1;
            } else {
                const double dt = now - it->lastSeen;
                // A move of 0.2 m in 0.05 s is 4 m/s, and blending 30% of that into a standstill
                // gives 1.2. A gap of a second or more says nothing about the present speed, and a
                // tiny one would divide by almost zero, so both reset it. aimPoint still holds the
                // old position here and must be updated afterwards.
                if (dt > 1e-4 && dt < 1.0) {
                    const Vector3 v = (body - it->aimPoint) / static_cast<float>(dt);
                    it->velocity = glm::mix(it->velocity, v, 0.3f);
                } else {
                    it->velocity = {0, 0, 0};
                }
                it->aimPoint = body;
                it->lastSeen = now;
            }
            it->distance = d;
            it->inView = true;
            it->seen = seen;
        }
    // The tag is checked again because an animal can stop being tagged as one while it is still
    // remembered.
    std::erase_if(animals_, [&](const Sighting& s) {
        const AnimalController* a = s.animal.get();
        return !a || a->currHp <= 0 || now - s.lastSeen > kRemembered ||
               (a->gameObject().tag != msg::tag::kAnimal &&
                a->gameObject().tag != msg::tag::kCreature);
    });
    // Pickups lie still: a look every few frames is as good as every frame.
    if (frame_++ % 5 == 0) LookAtPickups(scene, eye, forward, viewDistance, ignore);
}

// Unlike animals, a pickup stays in the list until it is gone, with the position and type it had
// when first noticed.
void BotEyes::LookAtPickups(Scene& scene, const Vector3& eye, const Vector3& forward,
                            float viewDistance, const GameObject* ignore) {
    std::erase_if(pickups_, [](const SeenPickup& p) { return !p.pickup; });
    for (GameObject* o : scene.FindGameObjectsWithTag(msg::tag::kPickup)) {
        if (o == ignore) continue;
        auto* p = o->GetComponent<PickupController>();
        if (!p) continue;
        const bool carcass = o->GetComponent<AnimalController>() != nullptr;
        const bool lyingAbout = std::any_of(starting_.begin(), starting_.end(),
                                            [&](const Ref<GameObject>& s) { return s.get() == o; });
        // A sprung trap (its jaws shut) is worth taking up: that sets it again.
        const bool sprung = p->item.type == ItemType::Trap && p->item.value <= 0;
        // Anything else, such as an item put down later, is passed over.
        if (!carcass && !lyingAbout && !sprung) continue;
        if (std::any_of(pickups_.begin(), pickups_.end(),
                        [&](const SeenPickup& s) { return s.pickup.get() == p; }))
            continue;
        // Aims a little above the ground so that the ray does not run into it; the stored position
        // is the unraised one.
        const Vector3 at = o->transform().position() + Vector3(0, 0.2f, 0);
        const float d = glm::distance(at, eye);
        if (d > viewDistance || AngleOffView(forward, at - eye) > kHalfFieldOfView ||
            !Clear(scene, eye, at, *o))
            continue;
        SeenPickup s;
        s.pickup = p;
        s.position = o->transform().position();
        s.type = p->item.type;
        s.carcass = carcass;
        pickups_.push_back(s);
    }
}

// Needs both speed and direction: at 7 m/s, heading 60 degrees off the bot closes at 3.5 m/s and
// counts, 70 degrees closes at 2.4 and does not. As velocity is smoothed, a sudden 7 m/s run from
// a standstill passes 4.5 on the third update (2.1, 3.6, 4.6).
bool BotEyes::Charging(const Sighting& s) const {
    const Vector3 away = eye_ - s.aimPoint;
    const float len = glm::length(away);
    if (len < 1e-3f) return true;
    // Running, not walking: a patrol walks at 2.5-3.5 m/s, a chase runs at 6-8.
    const Vector3 flat(s.velocity.x, 0, s.velocity.z);
    return glm::length(flat) > 4.5f && glm::dot(flat, away / len) > 3.0f;
}

const Sighting* BotEyes::NearestThreat(float range, const Vector3* partner) const {
    const Sighting* best = nullptr;
    for (const Sighting& s : animals_) {
        // For an animal that is only remembered, this is the distance when it was last sensed.
        if (s.distance > range) continue;
        const AnimalController* a = s.animal.get();
        // A deer only ever runs away: nothing to shoot at.
        const bool predator = a && a->predator;
        if (!predator) continue;
        const bool onPartner = partner && glm::distance(*partner, s.aimPoint) < 6;
        // A predator that is merely walking about further off is no threat yet; the creature is
        // one at any distance within range.
        if (!(s.creature || Charging(s) || onPartner || s.distance < 6)) continue;
        if (!best || s.distance < best->distance) best = &s;
    }
    return best;
}

// Takes calm predators too, but leaves out the creature. Returns null when none is in range.
const Sighting* BotEyes::NearestPredator(float range) const {
    const Sighting* best = nullptr;
    for (const Sighting& s : animals_) {
        const AnimalController* a = s.animal.get();
        if (!a || !a->predator || s.creature || s.distance > range) continue;
        if (!best || s.distance < best->distance) best = &s;
    }
    return best;
}

}  // namespace vz::bot
