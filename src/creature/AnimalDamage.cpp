// The bite, the damage the animal takes, and its death: the carcass and, for an ordinary
// animal, its removal.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "creature/AnimalController.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/animation/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "player/PlayerController.h"

namespace vz {

namespace {
// A hit of 10 adds 65 points, enough on its own to pass the creature's flee threshold of 55.
constexpr float kAgroPerDamage = 6.5f;
constexpr int32_t kCorpseId = -101;
}  // namespace

// ---- the bite ---------------------------------------------------------------------------------

void AnimalController::OnAttack() {
    // Only the owner resolves the bite, so each victim gets one damage call rather than one per
    // device.
    if (!IsMine()) return;
    PlayRandomClip();
    // The upper bound is exclusive, so this is a one in three chance, drawn once and shared by
    // everyone this bite hits.
    const bool knock = random().Range(0, 3) == 0;
    const Vector3 here = transform().position();
    // With the default values the sphere spans 0.2 to 1.8 m ahead of the animal, centred 0.6 m up.
    const Vector3 centre = here + math::kUp * attackHight + transform().forward() * attackRange;
    bool hit = false;
    std::vector<const GameObject*>
        bitten;  // a player lying on the ground has two colliders: one bite each
    for (physics::Collider* c :
         physics::PhysicsWorld::Of(scene()).OverlapSphere(centre, attackRadius)) {
        GameObject& o = c->gameObject();
        if (o.tag == msg::tag::kPlayer) {
            PlayerController* p = PlayerOf(o);
            // A dead player is no target: the body in reach is a miss, and no bite reaches its
            // copies (whose every bite would stop the survivor's heal).
            if (p && p->dead()) continue;
            GameObject& playerObject = p ? p->gameObject() : o;
            if (std::find(bitten.begin(), bitten.end(), &playerObject) != bitten.end()) continue;
            bitten.push_back(&playerObject);
            if (auto* view = playerObject.GetComponent<net::NetworkView>())
                view->RPC(msg::kOnGetDamage, net::Target::All, attackDamage, knock, here);
            missCount = 0;
            hit = true;
            // Biting a knocked player wears the grudge down, so another aggressor can sort ahead
            // of it or the entry can drop below 0 and go.
            if (p && p->knocked) {
                for (Agressor& e : agressors) {
                    if (e.obj.get() == &playerObject) {
                        e.agroPoints -= 8;
                        break;
                    }
                }
            }
        } else if ((o.tag == msg::tag::kAnimal || o.tag == msg::tag::kCreature) &&
                   &o != &gameObject()) {
            missCount = 0;
            hit = true;
            log().Debug("Damage to other Animal");
        }
    }
    if (!hit) {
        ++missCount;
        // Any hit resets the count, so it takes three misses in a row to send the creature into
        // hiding.
        if (missCount >= 3 && bigfoot) SetState(States::Hide);
    }
    if (anim) {
        // Draws 0 or 1 as the attack type, then ends this attack; the flag has to be set again for
        // another bite.
        anim->SetInteger(attackType_, random().Range(0, 2));
        anim->SetBool(attack_, false);
    }
}

// ---- damage and death -------------------------------------------------------------------------

void AnimalController::GetDamage(float damage, int32_t fromId) {
    // From the network: a damage that is not a number would leave a health no later hit can end.
    if (!std::isfinite(damage)) {
        log().Error("damage that is not a number dropped");
        return;
    }
    // Hits after death are ignored, so the death steps below run once and add a single pickup and
    // a single removal timer.
    if (currHp <= 0) return;
    currHp -= damage;
    GameController* game = gController.get();
    hurt.Raise(fromId);
    if (currHp <= 0) {
        if (nav::NavAgent* a = agent.get()) {
            // Update returns early on a stopped or disabled agent, which also halts the state
            // machine.
            a->isStopped = true;
            a->SetEnabled(false);
        }
        // With this cleared, a later change of owner does not make Update treat the dead animal as
        // one to take over.
        agentParked_ = false;
        if (anim) anim->SetBool(dead_, true);
        if (mainCollider) mainCollider->SetEnabled(false);
        if (contactTrigger) contactTrigger->SetEnabled(false);
        if (deadCollider) deadCollider->SetEnabled(true);
        // The animal's own object becomes the pickup. This runs on each device that gets the
        // damage call, so the carcass needs no spawning.
        auto& pickup = gameObject().AddComponent<PickupController>();
        pickup.pickupId = kCorpseId;
        pickup.item = meat;
        pickup.carcassCollider = deadCollider;
        gameObject().tag = msg::tag::kPickup;
        if (!bigfoot) StartRoutine(Corpse());
        return;
    }
    // Traps and the health catch-up for a returning player send -1: they take health but leave no
    // grudge.
    if (fromId < 0) return;
    GameObject* from = nullptr;
    PlayerController* me = game ? game->myPlayer.get() : nullptr;
    const auto* myView = me ? me->gameObject().GetComponent<net::NetworkView>() : nullptr;
    // An id that is not the local player's is taken to be the partner's; the lookup fails only
    // when there is no partner either.
    if (me && myView && myView->ownerId == fromId)
        from = &me->gameObject();
    else if (PlayerController* partner = game ? game->otherPlayer.get() : nullptr)
        from = &partner->gameObject();
    if (!from) {
        log().Error("Target with id: " + std::to_string(fromId) + " not found!");
        return;
    }
    AddAgressor(damage * kAgroPerDamage, from);
}

Routine AnimalController::Corpse() {
    co_await Seconds{30};
    // Ownership is checked after the wait, so if the animal changed hands meanwhile, its new owner
    // removes it.
    if (IsMine()) DestroyEverywhere();
}

}  // namespace vz
