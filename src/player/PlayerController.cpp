#include "player/PlayerController.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "environment/MobileSkySystem.h"
#include "match/AnimatorNames.h"
#include "match/CamSetting.h"
#include "match/GameController.h"
#include "match/GameLayers.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/input/CameraLook.h"
#include "platform/input/FirstPersonInput.h"
#include "platform/input/Footsteps.h"
#include "platform/input/MovementController.h"
#include "platform/navigation/NavObstacle.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/net/StateStream.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Renderer.h"
#include "player/LookPreference.h"

namespace vz {

namespace {
constexpr float kKnockDamageShare = 0.25f;  // a knocking bite does a quarter of its damage
constexpr float kStandUpSetback = 0.285f;   // a bite on a player who is down
constexpr float kHealAmount = 65;
constexpr float kRifleDamage = 3.4f;  // every hit, whatever the rifle's Item.damage says
constexpr float kRifleReach = 110;
constexpr float kFlareImpulse = 35;
constexpr float kShotRecovery = 0.5f;
constexpr float kInteractionReach = 2;
constexpr float kPreviewAhead = 3;
constexpr float kPlacementRayStart = 1;
constexpr float kPlacementRayLength = 3;
constexpr float kPlacementClearance = 0.5f;
constexpr int kTrapSlot = 3;        // placements from this slot may lie next to traps
constexpr int kMaxTrapsPassed = 4;  // traps one placement ray may pass through from that slot
// See-through, so the ground and whatever blocks the spot still show under the preview.
const Color kValidPreview{0, 1, 0, 0.5f};
const Color kInvalidPreview{1, 0, 0, 0.5f};

// A missing source, an index past the end or an empty clip entry is silent, so callers can pass
// fixed indices without checking the lists first.
void PlayOnce(audio::AudioSource* source,
              const std::vector<std::shared_ptr<const audio::AudioClip>>& clips, size_t index) {
    if (source && index < clips.size() && clips[index]) source->PlayOneShot(clips[index]);
}

void SetBoolOn(anim::Animator* a, anim::BoolParameter p, bool value) {
    if (a) a->SetBool(p, value);
}
}  // namespace

PlayerController::PlayerController() {
    // The body's shot animation on the partner's copy reaches its firing moment.
    BindMessage(animator::kShotForFriend.str(), [this] { ShotForFriend(); });
}

void PlayerController::RegisterRpcs(net::RpcTable& table) {
    table.Add(msg::kOnGetDamage, this, &PlayerController::OnGetDamage);
    table.Add(msg::kOnHeal, this, &PlayerController::OnHeal);
    table.Add(msg::kShowItems, this, &PlayerController::ShowItems);
    table.Add(msg::kSetSlot, this, &PlayerController::SetSlot);
    table.Add(msg::kSetKit, this, &PlayerController::SetKit);
    table.Add(msg::kRestoreHealth, this, &PlayerController::RestoreHealth);
}

// A player without a NetworkView counts as this device's own, so the local setup also runs with no
// network object present.
bool PlayerController::IsMine() const {
    const auto* view = gameObject().GetComponent<net::NetworkView>();
    return !view || view->isMine();
}

void PlayerController::Start() {
    gController = FindGameController(scene());
    anim = gameObject().GetComponent<anim::Animator>();
    currHp = kMaxHp;
    if (IsMine())
        SetUpLocal();
    else
        SetUpPartnerCopy();
}

void PlayerController::SetUpLocal() {
    if (playerCamera) playerCamera->layerCullDistances = ForestLayerCullDistances();
    if (auto* look = gameObject().GetComponent<input::CameraLook>())
        look->invertY = InvertedLook(device().settings());
    GameController* game = gController.get();
    if (game) {
        game->myPlayer = this;
    }
    auto* net = net::NetClient::Of(device());
    const int32_t id = (!net || net->isMasterClient()) ? 0 : 1;
    if (GameObject* h = At(hands, id)) h->SetActive(true);
    if (GameObject* body = At(characters, id); body && anim)
        if (auto* bodyAnim = body->GetComponent<anim::Animator>())
            anim->SetAvatar(bodyAnim->avatar());
    modelId = id;
    // The partner's device holds what this player carries, should this device drop out.
    inventoryChanged.Subscribe(*this, [this] { TellPartner(false); });
    inventoryChanged.Raise();
    StartRoutine(ChekInteractive());
}

void PlayerController::SetUpPartnerCopy() {
    // The first child is the first-person rig (camera, hands): the partner's copy has no use for
    // it.
    if (Transform* first = transform().GetChild(0)) scene().Destroy(first->gameObject());
    // The partner moves by observed state, not by this device's touches.
    if (auto* c = gameObject().GetComponent<input::MovementController>()) c->SetEnabled(false);
    if (auto* c = gameObject().GetComponent<input::CameraLook>()) c->SetEnabled(false);
    if (auto* c = gameObject().GetComponent<input::Footsteps>()) c->SetEnabled(false);
    if (auto* c = gameObject().GetComponent<input::FirstPersonInput>()) c->SetEnabled(false);
    auto* net = net::NetClient::Of(device());
    const int32_t id = (!net || net->isMasterClient()) ? 1 : 0;
    if (GameObject* body = At(characters, id)) {
        if (anim)
            if (auto* bodyAnim = body->GetComponent<anim::Animator>())
                anim->SetAvatar(bodyAnim->avatar());
        body->SetActive(true);
    }
    modelId = id;
    GameController* game = gController.get();
    if (!game) return;
    game->otherPlayer = this;
    if (game->skyController) game->skyController->started = true;
    // A fresh copy knows nothing of what its owner carries; ours tells it all.
    if (PlayerController* me = game->myPlayer.get()) me->TellPartner(true);
    // Back after its connection was lost: the master, which kept its health and inventory,
    // gives them back, and tells it what changed in the forest meanwhile.
    const auto* view = gameObject().GetComponent<net::NetworkView>();
    partnerOwner_ = view ? view->ownerId : 0;
    if (view && net && net->isMasterClient())
        if (auto kept = game->TakeKeptPlayer(view->ownerId)) {
            Restore(*kept);
            game->PartnerReturned(view->ownerId);
        }
}

// ---- health --------------------------------------------------------------------------------

void PlayerController::OnGetDamage(float damage, bool knock, Vector3 from) {
    // A damage that is not a number would leave the health a NaN that no later bite can end.
    if (!std::isfinite(damage) || !std::isfinite(from.x) || !std::isfinite(from.y) ||
        !std::isfinite(from.z)) {
        log().Error("bite with a damage or position that is not a number dropped");
        return;
    }
    ++bitesTaken_;
    // Both copies run this, so a bite on either player stops a heal on every device.
    healStopped.Raise();
    if (currHp <= 0) return;
    currHp -= knock ? damage * kKnockDamageShare : damage;
    const bool mine = IsMine();
    if (mine && !hits.empty())
        PlayOnce(audioSource.get(), hits,
                 static_cast<size_t>(random().Range(0, static_cast<int>(hits.size()))));
    if (!mine) {
        // The same fall the owner takes from this bite, so that the animals this device runs
        // know at once; the owner's observed state settles it (a camera opened since the last
        // state, the stand-up).
        if (currHp <= 0 || (knock && !ownerWatching_)) knocked = true;
        return;
    }
    bitten.Raise(from);
    if (currHp <= 0) {
        if (knocked)
            SetBoolOn(anim.get(), animator::kDie, true);
        else
            Fall(true);
        died.Raise();
        return;
    }
    const PlayerControls* controls = Controls();
    if (knocked || !knock || (controls && controls->WatchingCamera())) {
        // Already down, a plain bite, or watching a camera: no knock-down, the stand-up slips back.
        standUpSetback.Raise(kStandUpSetback);
        return;
    }
    Fall(false);
}

void PlayerController::ObserveDownState(net::NetworkView& view) {
    // Held weakly; without the component the owner still writes its share of the layout, so
    // that a reader never takes one part for the next.
    view.Observe(
        [held = Ref<PlayerController>(this)](net::StateWriter& w) {
            if (const PlayerController* p = held.get()) {
                p->WriteDownState(w);
            } else {
                w.Bool(false);
                w.Int(0);
                w.Bool(false);
            }
        },
        [held = Ref<PlayerController>(this)](net::StateReader& r) {
            if (PlayerController* p = held.get()) p->ReadDownState(r);
        });
}

void PlayerController::WriteDownState(net::StateWriter& w) const {
    const PlayerControls* controls = Controls();
    w.Bool(knocked);
    w.Int(bitesTaken_);
    w.Bool(controls && controls->WatchingCamera());
}

void PlayerController::ReadDownState(net::StateReader& r) {
    const bool down = r.Bool();
    const int32_t bites = r.Int();
    const bool watching = r.Bool();
    if (!r.ok() || IsMine()) return;
    ownerWatching_ = watching;
    // A state the owner wrote before it had replayed all of this copy's bites is older than
    // what this copy already worked out from them. Death is final on both.
    if (bites >= bitesTaken_) knocked = down || dead();
}

void PlayerController::Fall(bool death) {
    PlayOnce(audioSource.get(), fxs, 1);
    SetBoolOn(anim.get(), death ? animator::kDie : animator::kKnock, true);
    if (auto* move = gameObject().GetComponent<input::MovementController>())
        move->canControl = false;
    if (auto* capsule = gameObject().GetComponent<physics::CharacterController>())
        capsule->SetEnabled(false);
    if (physics::Collider* substitute = ccSimulator.get()) substitute->SetEnabled(true);
    if (auto* look = gameObject().GetComponent<input::CameraLook>()) look->SetEnabled(false);
    fell.Raise(death);
    if (render::Camera* camera = playerCamera.get()) {
        // The view itself falls: the camera leaves the head and tumbles to the ground.
        GameObject& eye = camera->gameObject();
        if (auto* torch = eye.GetComponent<render::Light>()) torch->SetEnabled(false);
        eye.transform().SetParent(nullptr, true);
        if (auto* box = eye.GetComponent<physics::BoxCollider>()) box->SetEnabled(true);
        auto* body = eye.GetComponent<physics::Rigidbody>();
        if (!body) body = &eye.AddComponent<physics::Rigidbody>();
        if (auto* obstacle = eye.GetComponent<nav::NavObstacle>()) obstacle->SetEnabled(true);
        body->AddForce(Vector3(0, 1, 0), physics::ForceMode::Impulse);
        body->AddTorque(transform().forward(), physics::ForceMode::Impulse);
    }
    if (anim::Animator* h = handsAnimator.get()) h->SetInteger(animator::kType, 0);
    knocked = true;
}

int32_t PlayerController::SelectedSlot() const {
    const PlayerControls* controls = Controls();
    return controls ? controls->SelectedSlot() : -1;
}

void PlayerController::OnHeal() { currHp = std::min(currHp + kHealAmount, kMaxHp); }

// ---- firearms ------------------------------------------------------------------------------

void PlayerController::Shot() {
    if (!IsMine()) return;
    healStopped.Raise();
    const int32_t slot = SelectedSlot();
    render::Camera* camera = playerCamera.get();
    if (slot == 1 && inventory.size() > 1) {
        auto* net = net::NetClient::Of(device());
        GameObject* barrel = flareBarrel.get();
        if (net && barrel) {
            const Transform& at = barrel->transform();
            if (GameObject* flare = net->Instantiate(std::string(msg::kFlareTemplate),
                                                     at.position(), at.rotation(), 0, false)) {
                const Vector3 view = camera ? camera->transform().forward() : transform().forward();
                if (auto* body = flare->GetComponent<physics::Rigidbody>())
                    body->AddForce(view * kFlareImpulse, physics::ForceMode::Impulse);
            }
        }
        inventory[1].currValue -= 1;
    } else if (slot == 0 && !inventory.empty()) {
        if (GameObject* barrel = rifleBarrel.get(); barrel && muzzleRifle.valid())
            scene().Instantiate(muzzleRifle.name, barrel->transform().position(),
                                barrel->transform().rotation(), &barrel->transform());
        PlayOnce(audioSourceForHands.get(), inventory[0].fx, 0);
        if (camera) {
            // From the camera, not the barrel: the shot goes where the screen centre points.
            const Transform& eye = camera->transform();
            const auto hit = physics::PhysicsWorld::Of(scene()).Raycast(
                eye.position(), eye.forward(), kRifleReach, layer::kGameplayRays);
            physics::Collider* struck = hit ? hit->collider.get() : nullptr;
            if (struck && (struck->gameObject().tag == msg::tag::kCreature ||
                           struck->gameObject().tag == msg::tag::kAnimal)) {
                GameObject& target = struck->gameObject();
                auto* view = target.GetComponent<net::NetworkView>();
                const auto* mine = gameObject().GetComponent<net::NetworkView>();
                if (view)
                    view->RPC(msg::kGetDamage, net::Target::All, kRifleDamage,
                              mine ? mine->ownerId : 0);
            }
        }
        inventory[0].currValue -= 1;
    }
    inventoryChanged.Raise();
    StartRoutine(Shotcolldown());
}

Routine PlayerController::Shotcolldown() {
    co_await Seconds{kShotRecovery};
    SetBoolOn(handsAnimator.get(), animator::kShot, false);
    SetBoolOn(anim.get(), animator::kShot, false);
    handsFree.Raise();
}

void PlayerController::Reload() {
    if (!IsMine()) return;
    const int32_t slot = SelectedSlot();
    // The loaded count is set outright: a cartridge still in the rifle is not given back.
    if (slot == 1 && inventory.size() > 1) {
        inventory[1].value -= 1;
        inventory[1].currValue = 1;
    } else if (slot == 0 && !inventory.empty()) {
        Item& rifle = inventory[0];
        if (rifle.value >= 2) {
            rifle.value -= 2;
            rifle.currValue = 2;
        } else {
            rifle.value = 0;
            rifle.currValue = 1;
        }
    }
    handsFree.Raise();
    SetBoolOn(handsAnimator.get(), animator::kReload, false);
    SetBoolOn(anim.get(), animator::kReload, false);
    inventoryChanged.Raise();
}

void PlayerController::ShotForFriend() {
    if (IsMine() || inventory.empty() || !muzzleRifleForFriend.valid()) return;
    GameObject* rifle = At(inventory[0].goForFriend, modelId);
    // The body plays one shot animation for both guns: only a shot with the rifle in hand (as
    // the partner's "ShowItems" showed it) flashes, else a flare shot would leave a flash
    // waiting under the hidden rifle.
    if (!rifle || !rifle->activeInHierarchy()) return;
    const Transform& at = rifle->transform();
    scene().Instantiate(muzzleRifleForFriend.name, at.position() + at.forward(), at.rotation(),
                        &rifle->transform());
}

// ---- interaction ---------------------------------------------------------------------------

Routine PlayerController::ChekInteractive() {
    render::Camera* camera = playerCamera.get();
    std::optional<physics::RaycastHit> hit;
    if (camera) {
        const Transform& eye = camera->transform();
        // Through triggers: an animal's sense sphere reaches well past its body and must not
        // hide the pickup behind it.
        hit = physics::PhysicsWorld::Of(scene()).Raycast(
            eye.position(), eye.forward(), kInteractionReach, physics::kDefaultRaycastLayers,
            physics::QueryTriggers::Ignore);
    }
    interactiveHit = hit.value_or(physics::RaycastHit{});
    physics::Collider* seen = hit ? hit->collider.get() : nullptr;
    PickupController* pickup = seen && seen->gameObject().tag == msg::tag::kPickup
                                   ? seen->gameObject().GetComponent<PickupController>()
                                   : nullptr;
    currPickup = pickup;
    pickupInView.Raise(pickup);
    co_await EndOfFrame{};
    StartRoutine(ChekInteractive());
}

void PlayerController::ShowFull(int slot) { slotFull.Raise(slot); }

void PlayerController::GetPickup() {
    healStopped.Raise();
    PickupController* pickup = currPickup.get();
    if (!pickup) return;
    const Item& found = pickup->item;
    bool take = false;
    const auto firstOfKind = [&](ItemType type) -> int {
        for (size_t i = 0; i < inventory.size(); ++i)
            if (inventory[i].type == type) return static_cast<int>(i);
        return -1;
    };
    const auto refill = [&](size_t at) {
        if (inventory.size() <= at) return;
        Item& entry = inventory[at];
        if (entry.value >= entry.maxValue) {
            ShowFull(static_cast<int>(at));
        } else {
            entry.value = std::min(entry.value + found.value, entry.maxValue);
            take = true;
        }
    };
    switch (found.type) {
        case ItemType::Amo:
            refill(0);
            break;
        case ItemType::Flare:
            refill(1);
            break;
        case ItemType::Medic:
            ++medicCount;
            take = true;
            break;
        case ItemType::Flashlight:
            // A second flashlight is no news: no sound, no message, no refresh.
            if (flashlight) return;
            flashlight = true;
            take = true;
            break;
        case ItemType::Weapon:
        case ItemType::SignalRocket: {
            const int at = firstOfKind(found.type);
            if (at < 0) break;
            Item& entry = inventory[static_cast<size_t>(at)];
            if (entry.number >= 1) {
                ShowFull(at);
            } else {
                ++entry.number;
                take = true;
            }
            break;
        }
        case ItemType::Camera:
        case ItemType::Trap:
        case ItemType::Meat: {
            const int at = firstOfKind(found.type);
            if (at < 0) break;
            Item& entry = inventory[static_cast<size_t>(at)];
            if (entry.number >= entry.maxValue) {
                ShowFull(at);
                break;
            }
            entry.value = 1;
            ++entry.number;
            if (pickup->carcassCollider) {
                // Meat cut from a carcass is this device's business: the carcass stays for the
                // partner, only this probe stops finding it.
                pickup->carcassCollider->SetEnabled(false);
                PlayOnce(audioSource.get(), fxs, 0);
            } else {
                take = true;
            }
            break;
        }
    }
    if (take) {
        if (GameController* game = gController.get())
            if (auto* matchView = game->gameObject().GetComponent<net::NetworkView>())
                matchView->RPC(msg::kDestroyPickup, net::Target::All, pickup->pickupId);
        PlayOnce(audioSource.get(), fxs, 0);
    }
    inventoryChanged.Raise();
}

void PlayerController::ShowItems(int32_t hide, int32_t show) {
    // An index outside the inventory, such as -1, gives no model, so a caller can ask to hide
    // without showing or the reverse.
    const auto model = [&](int32_t entry) -> GameObject* {
        if (entry < 0 || entry >= static_cast<int32_t>(inventory.size())) return nullptr;
        return At(inventory[static_cast<size_t>(entry)].goForFriend, modelId);
    };
    // Hiding comes first, so if both indices name the same item its model ends up visible.
    if (GameObject* o = model(hide)) o->SetActive(false);
    if (GameObject* o = model(show)) o->SetActive(true);
}

// ---- building ------------------------------------------------------------------------------

void PlayerController::Build() {
    healStopped.Raise();
    GameController* game = gController.get();
    render::Camera* camera = playerCamera.get();
    const int32_t slot = SelectedSlot();
    if (!game || !camera || slot < 0 || slot >= static_cast<int32_t>(inventory.size())) return;
    const ItemType kind = inventory[static_cast<size_t>(slot)].type;
    for (const Template& t : game->pickupsPrefabs) {
        GameObject* proto = device().Prototype(t.name);
        auto* pc = proto ? proto->GetComponent<PickupController>() : nullptr;
        if (!pc || pc->item.type != kind) continue;
        const Transform& eye = camera->transform();
        // A local copy only: it reaches the partner when it is placed.
        _bp = scene().Instantiate(t.name, eye.position() + eye.forward() * kPreviewAhead,
                                  proto->transform().rotation());
        if (!_bp) return;
        building = true;
        StartRoutine(BuildProcess());
        return;
    }
}

std::optional<physics::RaycastHit> PlayerController::PlacementRay(const Vector3& from,
                                                                  const Vector3& along,
                                                                  bool throughTraps) {
    auto& world = physics::PhysicsWorld::Of(scene());
    const Vector3 dir = glm::normalize(along);
    Vector3 origin = from;
    float left = kPlacementRayLength;
    // A trap stands a hand high and half a metre round: a ray aimed at the ground beside it meets
    // its box first. Placing from the trap slot, the ray goes on from just inside that box (a
    // collider around the origin is not hit), so the spot next to the trap can be reached.
    for (int trapsPassed = 0; trapsPassed < kMaxTrapsPassed; ++trapsPassed) {
        auto hit = world.Raycast(origin, dir, left, layer::kGameplayRays);
        if (!hit || !throughTraps || hit->collider->gameObject().tag != msg::tag::kPickup)
            return hit;
        const auto* trap = hit->collider->gameObject().GetComponent<PickupController>();
        if (!trap || trap->item.type != ItemType::Trap) return hit;
        constexpr float kInside = 1e-3f;  // metres past the trap's surface
        const float travelled = hit->distance + kInside;
        if (travelled >= left) return std::nullopt;
        origin += dir * travelled;
        left -= travelled;
    }
    return std::nullopt;
}

Routine PlayerController::BuildProcess() {
    while (building) {
        GameObject* preview = _bp.get();
        render::Camera* camera = playerCamera.get();
        if (!preview || !camera) co_return;
        const Transform& eye = camera->transform();
        auto& physicsWorld = physics::PhysicsWorld::Of(scene());
        const int32_t slot = SelectedSlot();
        const auto hit = PlacementRay(eye.position() + eye.forward() * kPlacementRayStart,
                                      eye.forward(), slot == kTrapSlot);
        physics::Collider* ground = hit ? hit->collider.get() : nullptr;
        Quaternion rotation = math::Identity();
        bool valid = false;
        if (ground) {
            const Vector3 n = hit->normal;
            preview->transform().SetPosition(hit->point);
            const Vector3 up(n.x * m.x, n.y * m.y, -n.z * m.z);
            rotation = math::LookRotation(preview->transform().forward(), up);
            valid = ground->gameObject().tag == msg::tag::kTerrain;
            for (physics::Collider* near :
                 physicsWorld.OverlapSphere(hit->point, kPlacementClearance)) {
                if (near->gameObject().tag != msg::tag::kPickup) continue;
                if (&near->gameObject() == preview ||
                    near->transform().IsChildOf(preview->transform()))
                    continue;
                auto* other = near->gameObject().GetComponent<PickupController>();
                if (slot == kTrapSlot && other && other->item.type == ItemType::Trap) continue;
                valid = false;
            }
        } else {
            preview->transform().SetPosition(eye.position() + eye.forward() * kPreviewAhead);
        }
        preview->transform().SetRotation(rotation);
        buildValid_ = valid;
        placementChecked.Raise(valid);
        for (auto* r : preview->GetComponentsInChildren<render::Renderer>(true))
            r->material().SetMainColor(valid ? kValidPreview : kInvalidPreview);
        co_await NextFrame{};
    }
}

}  // namespace vz
