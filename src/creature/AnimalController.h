// Every animal and the creature: the per-frame state machine on the device that owns the
// animal's view, its aggression list, hearing and bait search, the bite, damage, traps, death,
// and the creature's day rest. The match counts the ordinary animals through its start and
// destruction.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "creature/Agressor.h"
#include "creature/States.h"
#include "match/AnimatorNames.h"
#include "match/Item.h"
#include "platform/animation/Parameter.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/net/RpcTable.h"

namespace vz::nav {
class NavAgent;
}
namespace vz::anim {
class Animator;
}
namespace vz::audio {
class AudioClip;
class AudioSource;
}  // namespace vz::audio
namespace vz::physics {
class Collider;
}
namespace vz::render {
class Renderer;
}
namespace vz::net {
class NetworkView;
}

namespace vz {

class GameController;
class MobileSkySystem;
class PlayerController;

class AnimalController final : public Component, public net::RpcReceiver {
  public:
    AnimalController();

    Ref<nav::NavAgent> agent;
    Ref<GameController> gController;
    Ref<anim::Animator> anim;
    Ref<audio::AudioSource> audioSource;
    /// Growls and bites, one at random per new grudge and per bite; the bite needs at least one.
    std::vector<std::shared_ptr<const audio::AudioClip>> fxs;
    float attackDamage = 10;
    /// Metres above the origin of the bite sphere's centre.
    float attackHight = 0.6f;
    /// Metres ahead of the origin of the bite sphere's centre.
    float attackRange = 1;
    /// Metres, the bite sphere's radius.
    float attackRadius = 0.8f;
    /// What the corpse yields when picked up.
    Item meat;
    /// Chases players that anger it (and smells bait); otherwise flees them.
    bool predator = false;
    /// The creature: rests by day, flees at high aggression, attacks by night, wins on death.
    bool bigfoot = false;
    /// Seconds before the first patrol point, and added to every later patrol wait.
    float patrolDelay = 2;
    /// Metres: the agent has arrived when nearer than this to its destination.
    float distanceToTarget = 2;
    /// Metres within which a standing player is heard.
    float echoRadius = 15;
    /// Seconds between hearing checks.
    float echoDelay = 1;
    float walkSpeed = 2;  ///< metres per second while patrolling
    float runSpeed = 5;   ///< metres per second in every other moving state
    /// Health; the creature's bar shows currHp / 100.
    float currHp = 100;
    /// A hit took health (currHp already lowered; it may be the killing one), with the shooter's
    /// player number or -1 for a trap.
    Event<int32_t> hurt;
    States state = States::Patrol;
    /// The body collider while alive and awake; enabled doubles as "the body is shown".
    Ref<physics::Collider> mainCollider;
    /// The carcass's collider, tagged "Pickup": on once the animal is dead; a player who cuts
    /// meat from it switches it off on their own device.
    Ref<physics::Collider> deadCollider;
    /// Senses bait and traps (on a child); the body collider is solid and so cannot.
    Ref<physics::Collider> contactTrigger;
    /// Who the animal is angry at; sorted most points first in Chase and Run.
    std::vector<Agressor> agressors;
    /// Every renderer among the children; hidden while the creature rests by day.
    std::vector<Ref<render::Renderer>> body;
    /// Bites in a row that hit nothing.
    int32_t missCount = 0;
    /// Seconds left before the next patrol point.
    float timer = 0;
    /// Seconds left of a trap's stun.
    float stunTimer = 5;
    /// Sum of the aggression points after this frame's decay.
    float sumAgro = 0;
    /// Seconds left before the night attack re-plans its path to a far victim.
    float timeToNextPath = -5;
    /// The creature has had, or declined, its night attack since it last woke.
    bool currAgression = false;
    /// A hide point is held as the agent's destination.
    bool getPoint = false;
    /// Draws one call of GetHidePoint makes; when none fits, the next frame tries again.
    int hidePointTries = 32;

    /// Adds `_ap` points for `_go`, or credits its entry; a new grudge starts a chase or a flight.
    void AddAgressor(float _ap, GameObject* _go);
    /// Sort order of the aggression list: most points first.
    static int AggroCompare(const Agressor& a, const Agressor& b);

    // Remote calls (the animal's view), to all.
    void GetDamage(float damage, int32_t fromId);
    void SleepBody(int32_t sleep);

    /// The bite, called by the attack animation at the moment of the bite; owner only.
    void OnAttack();
    /// A point of the nav mesh more than 200 m from both players; none when no draw fitted.
    std::optional<Vector3> GetHidePoint();

    void RegisterRpcs(net::RpcTable& table) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnTriggerEnter(physics::Collider& other) override;

  private:
    float fullHp_ = 100;  // health at its start on this device, the same on every device
    // The animator's parameters, looked up once in its graph when the animal starts.
    anim::ResolvedBool walk_{animator::kWalk}, run_{animator::kRun}, attack_{animator::kAttack},
        dead_{animator::kDead};
    anim::ResolvedInt attackType_{animator::kAttackType};

    Routine EchoSearch();
    void SearchMeat();
    Routine Corpse();

    bool IsMine() const;
    bool Arrived() const;
    void SetState(States s);
    void SetDestination(const Vector3& target);
    void FaceDestination();
    std::optional<Vector3> Sample(const Vector3& centre, float radius) const;
    void PlayRandomClip();
    void SendSleepBody(int32_t sleep);
    /// Through the room when online (every device's copy goes), else from this scene.
    void DestroyEverywhere();
    PlayerController* PlayerOf(GameObject& o) const;
    const MobileSkySystem* Sky() const;
    /// The match's sky says night; false with no sky.
    bool Night() const;

    // Steps the states share.
    /// Not walking, at run speed.
    void RunGait();
    /// Run gait, aggressors sorted angriest first; with none left, back to patrol and false.
    bool KeepAfterAgressors();
    /// Arrived: turns to the destination and bites, true; else runs on without biting, false.
    bool BiteIfArrived();
    /// Draws a hide point when none is held; true once there (no longer running, point spent).
    bool ReachedHidePoint();

    void Decay();
    /// Most points first, equal ones in the order they came (see AggroCompare).
    void SortAgressors();
    void Patrol();
    void Chase();
    void Run();
    void Hide();
    void Stun();
    void Sleep();
    void Agression();

    mutable Ref<net::NetworkView> view_;  // this object's view, once IsMine has found it
    bool counted_ = false;                // this copy is in the match's countOfAnimals
    bool agentParked_ = false;  // the agent is off because another device runs this animal
    bool destinationSet_ =
        false;  // a destination was ever asked for; before that it stands, arrived
};

}  // namespace vz
