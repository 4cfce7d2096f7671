// The animal's life around its states: start and end, the frame's choice of state, the aggression
// list and the day rest. The states, the senses and the bite, damage and death each have a file.
#include "creature/AnimalController.h"

#include <algorithm>

#include "environment/MobileSkySystem.h"
#include "match/AnimatorNames.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMeshDesc.h"
#include "platform/navigation/NavWorld.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"
#include "player/PlayerController.h"

namespace vz {

namespace {
constexpr float kFleeAgro = 55;           // summed points above which the creature flees
constexpr float kAttackWindow = 0.15f;    // sky time below which the night attack may start
constexpr float kTurnPerFrame = 3;        // degrees toward the destination when it bites
constexpr float kReplanDistance = 0.05f;  // a destination that moved less is not asked again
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
    // An animal without a view counts as owned, so the machine also runs with no network.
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
    // Cleared so that a second call could not take the same animal off twice.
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
    return a && glm::distance(transform().position(), a->destination()) < distanceToTarget;
}

void AnimalController::SetDestination(const Vector3& target) {
    nav::NavAgent* a = agent.get();
    if (!a) return;
    // Asking the crowd again for the same point every frame only restarts its path search.
    if (a->hasPath() && glm::distance(a->destination(), target) < kReplanDistance) return;
    a->SetDestination(target);
    destinationSet_ = true;
}

// Gives none when the scene has no nav mesh or no walkable point lies within the radius. Callers
// then leave the agent's old destination in place.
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
    // An empty list has to leave here, as the draw below would have no valid index to give.
    if (fxs.empty() || !audioSource) return;
    audioSource->PlayOneShot(
        fxs[static_cast<size_t>(random().Range(0, static_cast<int>(fxs.size())))]);
}

void AnimalController::SendSleepBody(int32_t sleep) {
    // With a view the change reaches every device, this one included; without one it is made here
    // directly.
    if (auto* view = gameObject().GetComponent<net::NetworkView>())
        view->RPC(msg::kSleepBody, net::Target::All, sleep);
    else
        SleepBody(sleep);
}

void AnimalController::DestroyEverywhere() {
    if (auto* net = net::NetClient::Of(device()))
        net->Destroy(gameObject());
    else
        scene().Destroy(gameObject());
}

PlayerController* AnimalController::PlayerOf(GameObject& o) const {
    // A collider may sit on a child of the player, so the search climbs to the object that holds
    // the controller. That is the same object the aggression list stores, which lets a bite find
    // its entry.
    return o.GetComponentInParent<PlayerController>();
}

const MobileSkySystem* AnimalController::Sky() const {
    const GameController* game = gController.get();
    return game ? game->skyController.get() : nullptr;
}

bool AnimalController::Night() const {
    const MobileSkySystem* sky = Sky();
    return sky && sky->night;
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
    const GameController* game = gController.get();
    const MobileSkySystem* sky = Sky();
    const bool night = Night();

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

// ---- aggression -----------------------------------------------------------------------------

void AnimalController::SortAgressors() {
    // Mostly one entry: the sort would still ask for a scratch buffer every frame.
    if (agressors.size() < 2) return;
    std::stable_sort(agressors.begin(), agressors.end(),
                     [](const Agressor& x, const Agressor& y) { return AggroCompare(x, y) < 0; });
}

// 12 points against 8 give -1, so the 12 goes first. Equal points give 0, which the sort's lambda
// turns into false both ways, as a strict ordering needs.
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
        // A running night attack is not broken off by a new grudge; the entry is just stored.
        if (state != States::Agression) SetState(chaseOrFlee);
        return;
    }
    for (Agressor& e : agressors) {
        if (e.obj.get() == _go) {
            // Credit for a known target leaves the state alone, so repeated hits by the same
            // player do not end a stun or a flight.
            e.agroPoints += _ap;
            return;
        }
    }
    // A newcomer to a non-empty list enters with 5 points on top.
    agressors.emplace_back(5 + _ap, _go);
    if (state != States::Agression) SetState(chaseOrFlee);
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
