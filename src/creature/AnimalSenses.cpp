// What the animal notices: players within earshot, bait for the creature, traps and bait it
// walks into.
#include <limits>

#include "creature/AnimalController.h"
#include "match/AnimatorNames.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/animation/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "player/PlayerController.h"

namespace vz {

namespace {
/// The object has a collider the physics world sees (on, on an active object).
bool InWorld(const GameObject& o) {
    for (const physics::Collider* c : o.GetComponents<physics::Collider>())
        if (c->inWorld()) return true;
    return false;
}
}  // namespace

Routine AnimalController::EchoSearch() {
    co_await Seconds{echoDelay};
    if (IsMine() && state == States::Patrol) {
        // Only the two players carry the tag "Player": look at them rather than sweep a sphere
        // through the forest's colliders, which costs far more.
        PlayerController* heard = nullptr;
        float nearest = std::numeric_limits<float>::infinity();
        const Vector3 here = transform().position();
        GameController* game = gController.get();
        for (PlayerController* p :
             {game ? game->myPlayer.get() : nullptr, game ? game->otherPlayer.get() : nullptr}) {
            if (!p || p->knocked || p->dead() || p->gameObject().tag != msg::tag::kPlayer ||
                !InWorld(p->gameObject()))
                continue;
            const float d = glm::distance(here, p->transform().position());
            if (d <= echoRadius && d < nearest) {
                nearest = d;
                heard = p;
            }
        }
        if (heard) {
            AddAgressor(5, &heard->gameObject());
            if (anim) anim->SetBool(walk_, false);
            SetState(predator ? States::Chase : States::Run);
        } else if (predator && state == States::Patrol) {
            SearchMeat();
        }
    }
    StartRoutine(EchoSearch());
}

void AnimalController::SearchMeat() {
    if (!bigfoot) return;
    GameController* game = gController.get();
    if (!game) return;
    // Every bait lying in the world is in the match's registry; carcasses are not bait.
    GameObject* bait = nullptr;
    float nearest = std::numeric_limits<float>::infinity();
    const Vector3 here = transform().position();
    const float reach = 6 * echoRadius;
    for (const Ref<PickupController>& entry : game->pickups) {
        PickupController* pickup = entry.get();
        if (!pickup || pickup->item.type != ItemType::Meat) continue;
        GameObject& o = pickup->gameObject();
        if (o.tag != msg::tag::kPickup || o.GetComponent<AnimalController>() || !InWorld(o))
            continue;
        const float d = glm::distance(here, o.transform().position());
        if (d <= reach && d < nearest) {
            nearest = d;
            bait = &o;
        }
    }
    if (!bait) return;
    AddAgressor(3, bait);
    if (anim) anim->SetBool(walk_, false);
    if (predator) SetState(States::Chase);
}

// ---- traps and bait ---------------------------------------------------------------------------

void AnimalController::OnTriggerEnter(physics::Collider& other) {
    GameObject& o = other.gameObject();
    if (o.tag != msg::tag::kPickup) return;
    auto* pickup = o.GetComponent<PickupController>();
    if (!pickup) return;
    if (pickup->item.type == ItemType::Trap && pickup->item.value > 0) {
        if (IsMine()) {
            SetState(States::Stun);
            if (auto* view = gameObject().GetComponent<net::NetworkView>())
                view->RPC(msg::kGetDamage, net::Target::All, 5.0f, int32_t{-1});
            else
                GetDamage(5, -1);
        }
        pickup->item.value = 0;
        if (auto* lock = o.GetComponentInChildren<anim::Animator>(true))
            lock->SetTrigger(animator::kLock);
    }
    if (pickup->item.type == ItemType::Meat && IsMine()) {
        GameController* game = gController.get();
        if (auto* view = game ? game->gameObject().GetComponent<net::NetworkView>() : nullptr)
            view->RPC(msg::kDestroyPickup, net::Target::All, pickup->pickupId);
    }
}

}  // namespace vz
