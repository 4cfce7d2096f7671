#include "creature/AnimalController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "environment/MobileSkySystem.h"
#include "match/AnimatorNames.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMeshDesc.h"
#include "platform/navigation/NavWorld.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Renderer.h"
#include "player/PlayerController.h"

namespace vz {

namespace {
constexpr float kFleeAgro = 55;         // summed points above which the creature flees
constexpr float kAttackWindow = 0.15f;  // sky time below which the night attack may start
constexpr float kFarFromPlayers = 150;  // an ordinary patrolling animal beyond this from both goes
constexpr float kHideClearance = 200;   // a hide point lies beyond this from both players
constexpr float kNearVictim = 100;      // nearer than this the night attack re-plans every frame
constexpr float kTurnPerFrame = 3;      // degrees toward the destination when it bites
constexpr float kAgroPerDamage = 6.5f;
constexpr int32_t kCorpseId = -101;
constexpr float kReplanDistance = 0.05f;  // a destination that moved less is not asked again

float Distance(const Vector3& a, const Vector3& b) { return glm::distance(a, b); }

/// The object has a collider the physics world sees (on, on an active object).
bool InWorld(const GameObject& o) {
    for (const physics::Collider* c : o.GetComponents<physics::Collider>())
        if (c->inWorld()) return true;
    return false;
}
}  // namespace

AnimalController::AnimalController() {
    BindMessage(animator::kOnAttack.str(), [this] { OnAttack(); });
}

void AnimalController::RegisterRpcs(net::RpcTable& table) {
    table.Add(msg::kGetDamage, this, &AnimalController::GetDamage);
    table.Add(msg::kSleepBody, this, &AnimalController::SleepBody);
}

bool AnimalController::IsMine() const {
    // Asked several times a frame by every animal: the view is looked for until it is found.
    if (!view_) view_ = gameObject().GetComponent<net::NetworkView>();
    const net::NetworkView* view = view_.get();
    return !view || view->isMine();
}

// ---- lifecycle --------------------------------------------------------------------------------

void AnimalController::Start() {
    audioSource = gameObject().GetComponent<audio::AudioSource>();
    agent = gameObject().GetComponent<nav::NavAgent>();
    anim = gameObject().GetComponent<anim::Animator>();
    if (anim) {
        walk_ = anim->Resolve(animator::kWalk);
        run_ = anim->Resolve(animator::kRun);
        attack_ = anim->Resolve(animator::kAttack);
        dead_ = anim->Resolve(animator::kDead);
        attackType_ = anim->Resolve(animator::kAttackType);
    }
    gController = FindGameController(scene());
    if (nav::NavAgent* a = agent.get()) a->speed = walkSpeed;
    timer = patrolDelay;
    StartRoutine(EchoSearch());
    body.clear();
    for (render::Renderer* r : gameObject().GetComponentsInChildren<render::Renderer>(true))
        body.emplace_back(r);
    if (!bigfoot && gController) {
        ++gController->countOfAnimals;
        counted_ = true;
    }
    // A player back in the match built this animal afresh, unhurt: the device that runs it
    // tells it the health taken since, as one untraced hit (no aggressor), dead or alive.
    fullHp_ = currHp;
    if (GameController* game = gController.get())
        game->partnerReturned.Subscribe(*this, [this](int32_t actor) {
            auto* view = gameObject().GetComponent<net::NetworkView>();
            if (!view || !IsMine() || currHp >= fullHp_) return;
            view->RpcTo(actor, msg::kGetDamage, fullHp_ - currHp, int32_t{-1});
        });
}

void AnimalController::OnDestroy() {
    // Only a copy that was counted is taken off again: one destroyed before its start never was.
    if (counted_ && gController) --gController->countOfAnimals;
    counted_ = false;
}

// ---- small helpers ----------------------------------------------------------------------------

void AnimalController::SetState(States s) {
    // A hide point is only held while hiding or resting: leaving for anything else (a trap, a
    // new grudge) replaces the destination, and the next flight must draw a fresh point.
    if (s != state && s != States::Hide && s != States::Sleep) getPoint = false;
    // A new night attack plans its path in its first frame: a wait left over from the last
    // attack would keep the old destination, and a creature standing on it counts as arrived
    // and ends the attack with nothing bitten.
    if (s == States::Agression && state != States::Agression) timeToNextPath = 0;
    state = s;
}

bool AnimalController::Arrived() const {
    const nav::NavAgent* a = agent.get();
    if (!destinationSet_) return true;
    return a && Distance(transform().position(), a->destination()) < distanceToTarget;
}

void AnimalController::SetDestination(const Vector3& target) {
    nav::NavAgent* a = agent.get();
    if (!a) return;
    // Asking the crowd again for the same point every frame only restarts its path search.
    if (a->hasPath() && Distance(a->destination(), target) < kReplanDistance) return;
    a->SetDestination(target);
    destinationSet_ = true;
}

std::optional<Vector3> AnimalController::Sample(const Vector3& centre, float radius) const {
    const auto* nav = nav::NavWorld::Of(scene());
    if (!nav) return std::nullopt;
    return nav->SamplePosition(centre, radius, nav::kWalkableAreaMask);
}

void AnimalController::FaceDestination() {
    const nav::NavAgent* a = agent.get();
    if (a) {
        Vector3 dir = a->destination() - transform().position();
        if (glm::length(dir) > 1e-5f) {
            const Quaternion want = math::LookRotation(glm::normalize(dir));
            const Quaternion turned =
                math::RotateTowards(transform().rotation(), want, kTurnPerFrame);
            const Vector3 e = math::EulerAngles(turned);
            transform().SetEulerAngles({0, e.y, 0});
        }
    }
    if (anim) anim->SetBool(run_, false);
}

void AnimalController::PlayRandomClip() {
    if (fxs.empty() || !audioSource) return;
    audioSource->PlayOneShot(
        fxs[static_cast<size_t>(random().Range(0, static_cast<int>(fxs.size())))]);
}

void AnimalController::SendSleepBody(int32_t sleep) {
    if (auto* view = gameObject().GetComponent<net::NetworkView>())
        view->RPC(msg::kSleepBody, net::Target::All, sleep);
    else
        SleepBody(sleep);
}

PlayerController* AnimalController::PlayerOf(GameObject& o) const {
    return o.GetComponentInParent<PlayerController>();
}

// ---- the machine, on the owner --------------------------------------------------------------

void AnimalController::Update() {
    nav::NavAgent* a = agent.get();
    if (!IsMine()) {
        // The owner moves this copy through state sync; a crowd agent here would fight it.
        if (a && a->enabled()) {
            a->SetEnabled(false);
            agentParked_ = true;
        }
        return;
    }
    if (agentParked_) {
        // This device took the animal over (the master left): it walks on from where it stands,
        // to a destination of its own at once rather than after the rest of a patrol wait.
        agentParked_ = false;
        if (a && currHp > 0) a->SetEnabled(true);
        timer = 0;
        destinationSet_ = false;
        // Nothing is planned here yet: an attack under way asks for its path at once, or the
        // forgotten destination would count as reached.
        timeToNextPath = 0;
    }
    if (!a || !a->enabled() || a->isStopped) return;
    GameController* game = gController.get();
    MobileSkySystem* sky = game ? game->skyController.get() : nullptr;
    const bool night = sky && sky->night;

    Decay();
    if (game && game->adReady) SetState(States::Hide);
    if (bigfoot && state != States::Hide) {
        if (sumAgro > kFleeAgro)
            SetState(States::Hide);
        else if (!night)
            SetState(States::Sleep);
    }
    if (bigfoot && !currAgression && state != States::Sleep && state != States::Agression) {
        if (sky && sky->time < kAttackWindow && agressors.empty()) {
            if (random().Range(0, 2) == 0)
                SetState(States::Agression);
            else
                currAgression = true;
        }
    }
    // A night relocation cut short (a trap) would leave the creature hidden and untagged, out of
    // reach of shots, for the rest of the night: it shows itself as soon as it leaves its rest.
    if (bigfoot && night && state != States::Sleep && mainCollider && !mainCollider->enabled())
        SendSleepBody(1);
    switch (state) {
        case States::Patrol:
            Patrol();
            break;
        case States::Chase:
            Chase();
            break;
        case States::Run:
            Run();
            break;
        case States::Hide:
            Hide();
            break;
        case States::Stun:
            Stun();
            break;
        case States::Sleep:
            Sleep();
            break;
        case States::Agression:
            Agression();
            break;
    }
}

void AnimalController::Decay() {
    sumAgro = 0;
    if (state == States::Agression) return;
    const float dt = time().deltaTime;
    for (size_t i = 0; i < agressors.size();) {
        Agressor& e = agressors[i];
        // A dead player is no target any more than one who left.
        const PlayerController* player = e.obj ? PlayerOf(*e.obj) : nullptr;
        if (!e.obj || (player && player->dead())) {
            agressors.erase(agressors.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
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
        if (arrived && timer > 0) anim->SetBool(walk_, false);
        if (!arrived) anim->SetBool(walk_, true);
    }
    GameController* game = gController.get();
    PlayerController* me = game ? game->myPlayer.get() : nullptr;
    if (timer < 0) {
        const float r = random().Range(15.0f, 47.0f);
        const Vector3 around = me ? me->transform().position() : transform().position();
        if (const auto p = Sample(around + random().InsideUnitSphere() * r, r)) SetDestination(*p);
        timer = patrolDelay + random().Range(10.0f, 20.0f);
    }
    if (!bigfoot && me) {
        PlayerController* partner = game->otherPlayer.get();
        const Vector3 here = transform().position();
        if (Distance(here, me->transform().position()) > kFarFromPlayers &&
            (!partner || Distance(here, partner->transform().position()) > kFarFromPlayers)) {
            if (auto* net = net::NetClient::Of(device()))
                net->Destroy(gameObject());
            else
                scene().Destroy(gameObject());
        }
    }
}

void AnimalController::Chase() {
    timer = 2;
    if (anim) anim->SetBool(walk_, false);
    agent->speed = runSpeed;
    SortAgressors();
    if (agressors.empty()) {
        if (anim) anim->SetBool(run_, false);
        SetState(States::Patrol);
        return;
    }
    if (GameObject* target = agressors.front().obj.get())
        SetDestination(target->transform().position());
    if (Arrived()) {
        FaceDestination();
        if (anim) anim->SetBool(attack_, true);
    } else if (anim) {
        anim->SetBool(run_, true);
        anim->SetBool(attack_, false);
    }
}

void AnimalController::Run() {
    if (anim) anim->SetBool(walk_, false);
    agent->speed = runSpeed;
    SortAgressors();
    if (agressors.empty()) {
        if (anim) anim->SetBool(run_, false);
        SetState(States::Patrol);
        return;
    }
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
    if (anim) anim->SetBool(walk_, false);
    agent->speed = runSpeed;
    if (!getPoint) {
        missCount = 0;
        if (const auto p = GetHidePoint()) SetDestination(*p);
    }
    // Without a hide point there is nothing to arrive at: the old destination does not count.
    if (getPoint && Arrived()) {
        if (anim) anim->SetBool(run_, false);
        getPoint = false;
        GameController* game = gController.get();
        const bool night = game && game->skyController && game->skyController->night;
        // An ordinary animal has no day rest: by day it patrols again.
        SetState(night || !bigfoot ? States::Patrol : States::Sleep);
    } else if (anim) {
        anim->SetBool(run_, true);
    }
}

void AnimalController::Stun() {
    if (anim) {
        anim->SetBool(walk_, false);
        anim->SetBool(run_, false);
    }
    agent->speed = 0;
    stunTimer -= time().deltaTime;
    if (stunTimer <= 0) {
        SetState(States::Patrol);
        stunTimer = 5;
    }
}

void AnimalController::Sleep() {
    GameController* game = gController.get();
    const bool night = game && game->skyController && game->skyController->night;
    const physics::Collider* shown = mainCollider.get();
    if (!night) {
        if (shown && shown->enabled()) SendSleepBody(0);
        return;
    }
    if (anim) anim->SetBool(walk_, false);
    agent->speed = 3 * runSpeed;
    if (!getPoint) {
        missCount = 0;
        if (const auto p = GetHidePoint()) SetDestination(*p);
    }
    if (getPoint && Arrived()) {
        if (anim) anim->SetBool(run_, false);
        getPoint = false;
        SetState(States::Patrol);
        if (shown && !shown->enabled()) SendSleepBody(1);
    }
}

void AnimalController::Agression() {
    if (anim) anim->SetBool(walk_, false);
    agent->speed = runSpeed;
    GameController* game = gController.get();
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
    if (Distance(transform().position(), at) < kNearVictim) {
        SetDestination(at);
    } else {
        timeToNextPath -= time().deltaTime;
        if (timeToNextPath <= 0) {
            agent->SetDestination(at);
            destinationSet_ = true;
            timeToNextPath = 5;
        }
    }
    if (Arrived()) {
        FaceDestination();
        if (anim) anim->SetBool(attack_, true);
        currAgression = true;
        SetState(States::Patrol);
        agressors.clear();
    } else if (anim) {
        anim->SetBool(run_, true);
        anim->SetBool(attack_, false);
    }
}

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
        if (me && Distance(*p, me->transform().position()) <= kHideClearance) continue;
        if (partner && Distance(*p, partner->transform().position()) <= kHideClearance) continue;
        getPoint = true;
        return p;
    }
    return std::nullopt;
}

// ---- aggression -----------------------------------------------------------------------------

void AnimalController::SortAgressors() {
    // Mostly one entry: the sort would still ask for a scratch buffer every frame.
    if (agressors.size() < 2) return;
    std::stable_sort(agressors.begin(), agressors.end(),
                     [](const Agressor& x, const Agressor& y) { return AggroCompare(x, y) < 0; });
}

int AnimalController::AggroCompare(const Agressor& a, const Agressor& b) {
    if (b.agroPoints < a.agroPoints) return -1;
    if (b.agroPoints > a.agroPoints) return 1;
    return 0;
}

void AnimalController::AddAgressor(float _ap, GameObject* _go) {
    const States chaseOrFlee = predator ? States::Chase : States::Run;
    if (agressors.empty()) {
        PlayRandomClip();
        agressors.emplace_back(_ap, _go);
        if (state != States::Agression) SetState(chaseOrFlee);
        return;
    }
    for (Agressor& e : agressors) {
        if (e.obj.get() == _go) {
            e.agroPoints += _ap;
            return;
        }
    }
    // A newcomer to a non-empty list enters with 5 points on top.
    agressors.emplace_back(5 + _ap, _go);
    if (state != States::Agression) SetState(chaseOrFlee);
}

// ---- senses -----------------------------------------------------------------------------------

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
            const float d = Distance(here, p->transform().position());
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
        const float d = Distance(here, o.transform().position());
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

// ---- the bite ---------------------------------------------------------------------------------

void AnimalController::OnAttack() {
    if (!IsMine()) return;
    PlayRandomClip();
    const bool knock = random().Range(0, 3) == 0;
    const Vector3 here = transform().position();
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
        if (missCount >= 3 && bigfoot) SetState(States::Hide);
    }
    if (anim) {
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
    if (currHp <= 0) return;
    currHp -= damage;
    GameController* game = gController.get();
    hurt.Raise(fromId);
    if (currHp <= 0) {
        if (nav::NavAgent* a = agent.get()) {
            a->isStopped = true;
            a->SetEnabled(false);
        }
        agentParked_ = false;
        if (anim) anim->SetBool(dead_, true);
        if (mainCollider) mainCollider->SetEnabled(false);
        if (contactTrigger) contactTrigger->SetEnabled(false);
        if (deadCollider) deadCollider->SetEnabled(true);
        auto& pickup = gameObject().AddComponent<PickupController>();
        pickup.pickupId = kCorpseId;
        pickup.item = meat;
        pickup.carcassCollider = deadCollider;
        gameObject().tag = msg::tag::kPickup;
        if (!bigfoot) StartRoutine(Corpse());
        return;
    }
    if (fromId < 0) return;
    GameObject* from = nullptr;
    PlayerController* me = game ? game->myPlayer.get() : nullptr;
    const auto* myView = me ? me->gameObject().GetComponent<net::NetworkView>() : nullptr;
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
    if (!IsMine()) co_return;
    if (auto* net = net::NetClient::Of(device()))
        net->Destroy(gameObject());
    else
        scene().Destroy(gameObject());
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

// ---- the day rest -----------------------------------------------------------------------------

void AnimalController::SleepBody(int32_t sleep) {
    const bool wake = sleep >= 1;
    log().Debug(wake ? "wake up neo" : "sleep");
    if (wake) currAgression = false;
    for (const Ref<render::Renderer>& r : body)
        if (render::Renderer* shown = r.get()) shown->SetEnabled(wake);
    if (mainCollider) mainCollider->SetEnabled(wake);
    gameObject().tag = wake ? msg::tag::kCreature : msg::tag::kUntagged;
    if (!wake) return;
    GameController* game = gController.get();
    if (!game) return;
    if (auto* own = game->gameObject().GetComponent<audio::AudioSource>()) own->Play();
    if (PlayerController* me = game->myPlayer.get(); me && me->audioSource && me->fxs.size() > 2)
        me->audioSource->PlayOneShot(me->fxs[2]);
}

}  // namespace vz
