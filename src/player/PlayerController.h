// The player character, on the object the match creates from "Player". Each device owns one
// (myPlayer) and holds a copy of the partner's (otherPlayer); the same component runs on both
// and first asks whether its object is owned here.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "match/Item.h"
#include "platform/engine/Component.h"
#include "platform/engine/Content.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/net/RpcTable.h"
#include "platform/physics/RaycastHit.h"

namespace vz::anim {
class Animator;
}
namespace vz::render {
class Camera;
}
namespace vz::physics {
class Collider;
}
namespace vz::audio {
class AudioClip;
class AudioSource;
}  // namespace vz::audio
namespace vz::net {
class NetworkView;
class StateReader;
class StateWriter;
}  // namespace vz::net

namespace vz {

class GameController;
class PickupController;

class PlayerController : public Component, public net::RpcReceiver {
  public:
    Ref<anim::Animator> anim;
    /// The first-person camera; its object also carries the flashlight, a box collider and a
    /// nav obstacle (both normally off).
    Ref<render::Camera> playerCamera;
    /// 0: pick-up sound, 1: fall sound, 2: the creature waking.
    std::vector<std::shared_ptr<const audio::AudioClip>> fxs;
    /// Hurt sounds; one at random per hit.
    std::vector<std::shared_ptr<const audio::AudioClip>> hits;
    Ref<audio::AudioSource> audioSourceForHands;
    Ref<audio::AudioSource> audioSource;
    Template muzzleRifle;
    Template muzzleRifleForFriend;
    /// The camera's normal parent.
    Ref<GameObject> playerHead;
    Ref<GameObject> flareBarrel;
    Ref<GameObject> rifleBarrel;
    /// Third-person body models, by model id.
    std::vector<Ref<GameObject>> characters;
    /// First-person hand rigs, by model id.
    std::vector<Ref<GameObject>> hands;
    Ref<anim::Animator> handsAnimator;
    /// 0 the rifle, 1 the flare gun, 2 and up placeable items; parallel to the HUD's slots.
    std::vector<Item> inventory;
    int32_t medicCount = 0;
    bool flashlight = false;
    /// On the ground (knocked down or dead). The owner decides it; the partner's copy follows
    /// from the bites both copies replay and from the owner's observed state (stand-up).
    bool knocked = false;
    /// 100 at start and at most; may go below 0.
    float currHp = 100;
    /// Stands in for the character capsule while the player lies on the ground.
    Ref<physics::Collider> ccSimulator;
    /// Character model: 0 for the master client's player, 1 for the other.
    int32_t modelId = 0;
    Ref<GameObject> _bp;
    bool building = false;
    /// Per-axis factors for the surface normal when a placement preview is aligned.
    Vector3 m{1, 1, 1};

    PlayerController();

    /// This device owns the object (it is myPlayer here).
    bool IsMine() const;

    // ---- health (remote calls on this player's view) ------------------------------------------
    /// A bite: `knock` deals a quarter of `damage` and knocks a standing player down; `from` is
    /// the attacker's position. Runs on both copies.
    void OnGetDamage(float damage, bool knock, Vector3 from);
    /// A medkit's heal: +65, at most 100. Runs on both copies.
    void OnHeal();
    /// Health is gone: no bite, sense or attack takes this player as a target any more.
    bool dead() const { return currHp <= 0; }

    /// Adds the down state to the observed state of `view` (this object's; called by the
    /// template builder): the owner sends whether it is down, how many bites it has replayed and
    /// whether it watches a security camera (a knocking bite does not knock it down then).
    void ObserveDownState(net::NetworkView& view);

    // ---- firearms (called by HandsRefer from the hands' animation events) ----------------------
    /// The firing moment: a flare from the barrel (slot 1) or one rifle ray of 110 m (slot 0).
    void Shot();
    /// The end of the reload animation: refills the selected firearm from its reserve.
    void Reload();
    /// The partner's copy shows a muzzle flash on its third-person rifle (body animation event).
    void ShotForFriend();

    // ---- interaction and building --------------------------------------------------------------
    /// Takes the pickup under the crosshair into the inventory (the HUD's pick-up button).
    void GetPickup();
    /// The partner's copy shows the item the partner holds: entries by inventory index, -1 none.
    void ShowItems(int32_t hide, int32_t show);
    /// Starts placing the selected inventory entry: a preview 3 m ahead that follows the view.
    void Build();

    /// The pickup under the crosshair after the last probe; none when nothing is in reach.
    PickupController* currentPickup() const { return currPickup.get(); }
    /// Whether the placement preview's spot is valid (green).
    bool buildValid() const { return buildValid_; }

    void RegisterRpcs(net::RpcTable& table) override;
    void Start() override;

  private:
    void WriteDownState(net::StateWriter& w) const;
    /// The partner's copy takes the owner's down state unless it has replayed bites the owner
    /// had not yet seen when it wrote it; a short or bad blob changes nothing.
    void ReadDownState(net::StateReader& r);
    void SetUpLocal();
    void SetUpPartnerCopy();
    /// Knock-down or death: the view drops to the ground and tumbles.
    void Fall(bool death);
    Routine Dead();
    Routine Shotcolldown();
    Routine ChekInteractive();
    Routine BuildProcess();
    /// The placement ray, 3 m along `along` from `from` against every layer but 8; with
    /// `throughTraps` it passes through placed traps' boxes to what lies behind them.
    std::optional<physics::RaycastHit> PlacementRay(const Vector3& from, const Vector3& along,
                                                    bool throughTraps);
    /// The slot notice "full" on HUD slot `slot`.
    void ShowFull(int slot);

    Ref<GameController> gController;
    physics::RaycastHit interactiveHit;
    Ref<PickupController> currPickup;
    bool buildValid_ = false;
    int32_t bitesTaken_ = 0;      // bites this copy has replayed, whatever they did
    bool ownerWatching_ = false;  // partner's copy: the owner had the camera viewer open
};

}  // namespace vz
