// The animal's states, one step a frame on the device that owns it, and the steps they share.
#include <cstddef>

#include "creature/AnimalController.h"
#include "match/GameController.h"
#include "platform/animation/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/navigation/NavAgent.h"
#include "platform/physics/Collider.h"
#include "player/PlayerController.h"

namespace vz {

namespace {
constexpr float kFarFromPlayers = 150;  // an ordinary patrolling animal beyond this from both goes
constexpr float kHideClearance = 200;   // a hide point lies beyond this from both players
constexpr float kNearVictim = 100;      // nearer than this the night attack re-plans every frame
}  // namespace

// ---- shared steps -----------------------------------------------------------------------------

void AnimalController::RunGait() {
    if (anim) anim->SetBool(walk_, false);
    agent->speed = runSpeed;
}

// Returns true only with at least one aggressor listed, so a caller may then take front() without
// asking. On false the state is already Patrol, and the caller has to leave at once or it would go
// on steering for the state it just left.
bool AnimalController::KeepAfterAgressors() {
    RunGait();
    SortAgressors();
    if (!agressors.empty()) return true;
    if (anim) anim->SetBool(run_, false);
    SetState(States::Patrol);
    return false;
}

// Tests arrival anew on each call, so the attack flag stays set while the animal stands at its
// destination and drops once that moves away. Chase ignores the result and keeps biting; Agression
// ends on the first true.
bool AnimalController::BiteIfArrived() {
    if (Arrived()) {
        FaceDestination();
        if (anim) anim->SetBool(attack_, true);
        return true;
    }
    if (anim) {
        anim->SetBool(run_, true);
        anim->SetBool(attack_, false);
    }
    return false;
}

// getPoint carries one trip over many frames: the first call finds a point, later calls only wait
// for arrival, and arrival clears the flag so that the next trip picks a new point. A failed
// search is repeated on the next frame.
bool AnimalController::ReachedHidePoint() {
    if (!getPoint) {
        missCount = 0;
        if (const auto p = GetHidePoint()) SetDestination(*p);
    }
    // Without a hide point there is nothing to arrive at: the old destination does not count.
    if (!getPoint || !Arrived()) return false;
    if (anim) anim->SetBool(run_, false);
    getPoint = false;
    return true;
}

// Sets getPoint together with returning a point; while a trip is under way it returns nothing, so
// the destination stands. The search widens by 30 a try: starting at 250, the third try uses 310.
// A player who is absent sets no limit.
std::optional<Vector3> AnimalController::GetHidePoint() {
    float radius = random().Range(200.0f, 300.0f);
    if (getPoint) return std::nullopt;
    GameController* game = gController.get();
    PlayerController* me = game ? game->myPlayer.get() : nullptr;
    PlayerController* partner = game ? game->otherPlayer.get() : nullptr;
    // Bounded: a mesh with no point far enough from both players must not hang the frame.
    for (int i = 0; i < hidePointTries; ++i, radius += 30) {
        const auto p =
            Sample(transform().position() + random().InsideUnitSphere() * radius, radius);
        if (!p) continue;
        if (me && glm::distance(*p, me->transform().position()) <= kHideClearance) continue;
        if (partner && glm::distance(*p, partner->transform().position()) <= kHideClearance)
            continue;
        getPoint = true;
        return p;
    }
    return std::nullopt;
}

// ---- the states -------------------------------------------------------------------------------

void AnimalController::Decay() {
    // The sum is rebuilt from zero on each call. During Agression it stays at zero here, and the
    // list is neither aged nor pruned, so the victim cannot expire in the middle of the attack.
    sumAgro = 0;
    if (state == States::Agression) return;
    const float dt = time().deltaTime;
    // The index moves on only past an entry that stays: erasing shifts the next one into place i,
    // and stepping then would skip it.
    for (size_t i = 0; i < agressors.size();) {
        Agressor& e = agressors[i];
        // A dead player is no target any more than one who left.
        const PlayerController* player = e.obj ? PlayerOf(*e.obj) : nullptr;
        if (!e.obj || (player && player->dead())) {
            agressors.erase(agressors.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // One point lasts one second: an entry with 10 points stays for about 10 s if nothing tops
        // it up.
        e.agroPoints -= dt;
        sumAgro += e.agroPoints;
        if (e.agroPoints < 0) {
            agressors.erase(agressors.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

void AnimalController::Patrol() {
    nav::NavAgent& a = *agent;
    if (anim) anim->SetBool(run_, false);
    a.speed = walkSpeed;
    timer -= time().deltaTime;
    const bool arrived = Arrived();
    if (anim) {
        // An animal that has arrived stands while the timer runs. Once the timer is out the flag
        // is left alone, because a new destination is picked just below.
        if (arrived && timer > 0) anim->SetBool(walk_, false);
        if (!arrived) anim->SetBool(walk_, true);
    }
    GameController* game = gController.get();
    PlayerController* me = game ? game->myPlayer.get() : nullptr;
    if (timer < 0) {
        const float r = random().Range(15.0f, 47.0f);
        // Wandering is centred on the local player, which keeps the animals near them; without a
        // player the animal wanders around itself.
        const Vector3 around = me ? me->transform().position() : transform().position();
        if (const auto p = Sample(around + random().InsideUnitSphere() * r, r)) SetDestination(*p);
        // The timer restarts even if no point was found, so a failed search costs one wait and is
        // not repeated each frame.
        timer = patrolDelay + random().Range(10.0f, 20.0f);
    }
    // A partner who is absent counts as far away. A non-null `me` implies a non-null `game`, which
    // is why `game` is used below without a check.
    if (!bigfoot && me) {
        PlayerController* partner = game->otherPlayer.get();
        const Vector3 here = transform().position();
        if (glm::distance(here, me->transform().position()) > kFarFromPlayers &&
            (!partner || glm::distance(here, partner->transform().position()) > kFarFromPlayers))
            DestroyEverywhere();
    }
}

void AnimalController::Chase() {
    // Held at 2 throughout the chase, so Patrol waits about two seconds after it before picking a
    // new point.
    timer = 2;
    if (!KeepAfterAgressors()) return;
    if (GameObject* target = agressors.front().obj.get())
        SetDestination(target->transform().position());
    BiteIfArrived();
}

// A new flight point is picked only on arrival, so the animal first finishes the path it already
// has. The offset uses the aggressor's axes: with s = 0.25 and r = 80 it is 20 to the aggressor's
// right and 1 ahead; a negative s goes left.
void AnimalController::Run() {
    if (!KeepAfterAgressors()) return;
    if (Arrived()) {
        const float r = random().Range(55.0f, 100.0f);
        const float s = random().Range(-0.3f, 0.3f);
        if (GameObject* from = agressors.front().obj.get()) {
            const Transform& t = from->transform();
            if (const auto p = Sample(transform().position() + t.forward() + t.right() * s * r, r))
                SetDestination(*p);
        }
        if (anim) anim->SetBool(run_, false);
    } else if (anim) {
        anim->SetBool(run_, true);
    }
}

void AnimalController::Hide() {
    RunGait();
    if (ReachedHidePoint()) {
        // An ordinary animal has no day rest: by day it patrols again.
        SetState(Night() || !bigfoot ? States::Patrol : States::Sleep);
    } else if (anim) {
        anim->SetBool(run_, true);
    }
}

void AnimalController::Stun() {
    if (anim) {
        anim->SetBool(walk_, false);
        anim->SetBool(run_, false);
    }
    // Patrol sets its own speed on its first step, so nothing has to be restored here.
    agent->speed = 0;
    stunTimer -= time().deltaTime;
    if (stunTimer <= 0) {
        SetState(States::Patrol);
        // Refilled on the way out, ready for the next stun.
        stunTimer = 5;
    }
}

void AnimalController::Sleep() {
    const physics::Collider* shown = mainCollider.get();
    if (!Night()) {
        // The collider's state decides whether to send, so the message is not repeated each frame
        // once the body is hidden. The same test guards the way back below.
        if (shown && shown->enabled()) SendSleepBody(0);
        return;
    }
    if (anim) anim->SetBool(walk_, false);
    // By night the creature covers the way to its new hide point at three times its running speed
    // and shows its body only on arrival.
    agent->speed = 3 * runSpeed;
    if (ReachedHidePoint()) {
        SetState(States::Patrol);
        if (shown && !shown->enabled()) SendSleepBody(1);
    }
}

void AnimalController::Agression() {
    RunGait();
    GameController* game = gController.get();
    // The victim is chosen once: while the list holds an entry the toss is not repeated, so the
    // attack does not swing between players.
    if (agressors.empty() && game) {
        // The victim is one of the living: the toss only between two of them.
        PlayerController* me = game->myPlayer.get();
        PlayerController* partner = game->otherPlayer.get();
        if (me && me->dead()) me = nullptr;
        if (partner && partner->dead()) partner = nullptr;
        PlayerController* victim = me ? me : partner;
        if (me && partner && random().Range(0, 2) == 1) victim = partner;
        if (victim) AddAgressor(10, &victim->gameObject());
    }
    GameObject* target = agressors.empty() ? nullptr : agressors.front().obj.get();
    // Checked each frame because the victim can die after being chosen, and Decay removes nobody
    // in this state.
    if (const PlayerController* p = target ? PlayerOf(*target) : nullptr; p && p->dead())
        target = nullptr;
    if (!target) {
        // The victim left the match or died (or nobody is left alive): the attack is off.
        agressors.clear();
        currAgression = true;
        if (anim) anim->SetBool(run_, false);
        SetState(States::Patrol);
        return;
    }
    const Vector3 at = target->transform().position();
    if (glm::distance(transform().position(), at) < kNearVictim) {
        SetDestination(at);
    } else {
        // Far from the victim the path is renewed every 5 s only; an exact position matters little
        // until the creature is close.
        timeToNextPath -= time().deltaTime;
        if (timeToNextPath <= 0) {
            // This goes straight to the agent, so the flag is set by hand.
            agent->SetDestination(at);
            destinationSet_ = true;
            timeToNextPath = 5;
        }
    }
    if (BiteIfArrived()) {
        currAgression = true;
        SetState(States::Patrol);
        // Emptied so that the next attack chooses its victim afresh.
        agressors.clear();
    }
}

}  // namespace vz
