// The player character, on the object the match creates from "Player". Each device owns one
// (myPlayer) and holds a copy of the partner's (otherPlayer); the same component runs on both
// and first asks whether its object is owned here.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "match/Item.h"
#include "match/KeptPlayer.h"
#include "platform/engine/Component.h"
#include "platform/engine/Content.h"
#include "platform/engine/Event.h"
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

/// What the player asks of whoever shows its controls (the HUD): the player reads the
/// selection through it and never writes the HUD; what it has to show goes out as events.
class PlayerControls {
  public:
    virtual ~PlayerControls() = default;
    /// The inventory slot in hand; -1 empty hands.
    virtual int32_t SelectedSlot() const = 0;
    /// The security-camera viewer is up (a knocking bite does not knock down then).
    virtual bool WatchingCamera() const = 0;
};

class PlayerController final : public Component, public net::RpcReceiver {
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
    /// Full health: 100 at start and at most; currHp may go below 0.
    static constexpr float kMaxHp = 100;
    float currHp = kMaxHp;
    // ---- what this player's HUD hears (raised on the device this copy runs on) ----------------
    /// A bite that hurt this player, with the attacker's position; raised on the owner's device
    /// only, after currHp took it (the HUD's damage arrow).
    Event<Vector3> bitten;
    /// A bite, a shot, a placement or a pickup ends any medkit heal under way (both copies).
    Event<> healStopped;
    /// The inventory's counts changed (owner).
    Event<> inventoryChanged;
    /// A shot's recovery or a reload is over: the hands may switch again (owner).
    Event<> handsFree;
    /// Knocked down (false) or killed without a knock-down (true) (owner).
    Event<bool> fell;
    /// Health is gone (owner): after `fell` when there was no knock-down.
    Event<> died;
    /// A bite on a player who is down: the stand-up loses this share of its bar (owner).
    Event<float> standUpSetback;
    /// The probe's pickup under the crosshair, nullptr for none; after every probe (owner).
    Event<PickupController*> pickupInView;
    /// Inventory entry `slot` is full: a pickup of its kind was not taken (owner).
    Event<int> slotFull;
    /// The placement preview moved and its spot is valid or not (owner, while placing).
    Event<bool> placementChecked;

    /// Who shows this player's controls; `owner` holds the subscription's lifetime.
    void SetControls(const Component& owner, const PlayerControls& controls) {
        controlsOwner_ = const_cast<Component*>(&owner);
        controls_ = &controls;
    }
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

    // ---- back into a running match (PlayerReturn.cpp) ------------------------------------------
    /// The health a returning player had when its connection was lost, from the master's device
    /// that kept it. Runs on both copies; a value that is not a number changes nothing.
    void RestoreHealth(float hp);
    /// Inventory entry `index` takes these counts: on the partner's copy, what its owner told it;
    /// on a returning owner's own, what the master kept. An entry out of range is dropped,
    /// a count below zero taken as zero.
    void SetSlot(int32_t index, int32_t number, int32_t value, int32_t currValue);
    /// Medical kits and flashlight, as SetSlot.
    void SetKit(int32_t medics, bool flashlight);
    /// The owner tells the partner's copy the inventory entries that changed since it last did;
    /// `everything`: all of them and the health, for a copy that has just arrived (it starts
    /// unhurt, and this player may be back from a match that hurt it).
    void TellPartner(bool everything);
    /// What the partner's device keeps of this copy when its object goes.
    KeptPlayer Kept() const;
    void OnDestroy() override;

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
    /// The controls' view, valid while controlsOwner_ is alive.
    const PlayerControls* Controls() const { return controlsOwner_ ? controls_ : nullptr; }
    int32_t SelectedSlot() const;
    Ref<Component> controlsOwner_;
    const PlayerControls* controls_ = nullptr;
    physics::RaycastHit interactiveHit;
    Ref<PickupController> currPickup;
    bool buildValid_ = false;
    /// Sends back what the master kept of this returning player (this device is master).
    void Restore(const KeptPlayer& kept);
    int32_t bitesTaken_ = 0;  // bites this copy has replayed, whatever they did
    // The owner: what the partner's copy was last told, by inventory index (-1: nothing yet).
    std::vector<KeptSlot> told_;
    int32_t toldMedics_ = -1;
    int32_t partnerOwner_ = 0;  // the partner's copy: its owner's actor number (0 on our own)
    int toldFlashlight_ = -1;
    bool ownerWatching_ = false;  // partner's copy: the owner had the camera viewer open
};

}  // namespace vz
