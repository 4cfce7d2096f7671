/*
 * Drives the local player's on-screen controls: item switching, firing and reloading, placing,
 * healing, the viewer for placed cameras, and getting up after being knocked down. Button handlers
 * change the player and the widgets at once, Update eases bars and fades each frame, and routines
 * carry the timed parts. They share currSlot, which is -1 for empty hands, and switchItemsOnHands,
 * a lock that refuses a switch, shot or reload while another is running. The match and the player
 * may be absent, so handlers look them up anew and check. Start must run first, because it finds
 * the match.
 */
#include "hud/CanvasController.h"

#include <algorithm>
#include <cmath>

#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/input/CameraLook.h"
#include "platform/input/LookPad.h"
#include "platform/input/MovementController.h"
#include "platform/navigation/NavObstacle.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"

namespace vz {

namespace {

constexpr float kHealSeconds = 5;
constexpr float kHotbarRaisedSeconds = 2;
constexpr Vector2 kHotbarUp{0, 125};
constexpr Vector2 kHotbarDown{0, -20};
// The whole way between the two positions is 145, so the bar rises or sinks in about 0.15 s.
constexpr float kHotbarSpeed = 1000;
constexpr float kSwitchHalfSeconds = 0.3f;
// Twelve taps fill an empty bar if it does not drain. Draining takes 0.2 a second, so the player
// gains only when tapping faster than about 2.4 times a second.
constexpr float kStandUpPerTap = 0.085f;
constexpr float kStandUpDrainSeconds = 5;
/// Metres per second the view glides back to the head at when it lies near.
constexpr float kStandUpGlideSpeed = 5;
/// Seconds the glide takes at most: a camera that rolled far down a slope comes back faster, so
/// that a full bar always has the player up within a second.
constexpr float kStandUpGlideSeconds = 0.75f;
// A full fade from 1 to 0 takes two seconds.
constexpr float kFadePerSecond = 0.5f;
/// The fog hides the last few metres before its end; the cameras only see what shows.
constexpr float kEchoFogMargin = 2.5f;

/// Cartridges a magazine holds: two in the rifle, one in the flare gun.
int32_t MagazineSize(int32_t slot) { return slot == 0 ? 2 : 1; }

Vector2 MoveTowards(const Vector2& from, const Vector2& to, float step) {
    const Vector3 v = math::MoveTowards(Vector3(from, 0), Vector3(to, 0), step);
    return {v.x, v.y};
}

void SetActive(const Ref<GameObject>& o, bool active) {
    if (GameObject* g = o.get()) g->SetActive(active);
}

// Accepts -1 and answers false, so callers can pass currSlot as it is when the hands are empty.
bool InRange(int32_t i, size_t size) { return i >= 0 && static_cast<size_t>(i) < size; }

/// The picture named "Icon" on `o` itself, if it has one.
ui::Image* IconOn(GameObject* o) {
    Transform* icon = o ? o->transform().Find("Icon") : nullptr;
    return icon ? icon->gameObject().GetComponent<ui::Image>() : nullptr;
}

/// The picture of what a slot holds: the "Icon" in the button's first child.
ui::Image* SlotIcon(const Slot& slot) {
    ui::Button* button = slot.slotButton.get();
    Transform* frame = button ? button->transform().GetChild(0) : nullptr;
    return frame ? IconOn(&frame->gameObject()) : nullptr;
}

/// The slot's count label: the text on child 1 of the button's first child.
ui::Text* CountText(const Slot& slot) {
    ui::Button* button = slot.slotButton.get();
    Transform* frame = button ? button->transform().GetChild(0) : nullptr;
    Transform* label = frame ? frame->GetChild(1) : nullptr;
    return label ? label->gameObject().GetComponent<ui::Text>() : nullptr;
}

}  // namespace

void CanvasController::Start() {
    // Found before the routine starts, because CamEcho reads gController in its first step.
    gController = FindGameController(scene());
    StartRoutine(CamEcho());
}

PlayerController* CanvasController::Me() const {
    GameController* game = gController.get();
    return game ? game->myPlayer.get() : nullptr;
}

bool CanvasController::CameraViewerOpen() const {
    return cameraLayer && cameraLayer->activeInHierarchy();
}

// ---- inventory and prompts --------------------------------------------------------------------

void CanvasController::UpdateInventory(const std::vector<Item>& inventory) {
    // Slots and items are paired by index, up to the end of the shorter list.
    for (size_t i = 0; i < inventorySlots.size() && i < inventory.size(); ++i)
        if (ui::Text* count = CountText(inventorySlots[i]))
            count->text = SlotCountText(static_cast<int>(i), inventory[i]);
    PlayerController* me = Me();
    if (!me) return;
    // Once found, the flashlight stays on the HUD.
    if (me->flashlight) SetActive(flashlightButton, true);
    SetActive(medkitButton, me->medicCount >= 1);
}

void CanvasController::ShowPickupText(const std::string& itemName) {
    if (pickupText) {
        pickupText->text = itemName;
        pickupText->gameObject().SetActive(true);
    }
    SetActive(pickupButton, true);
}

void CanvasController::ShowEmpty(int32_t slot) {
    if (!InRange(slot, inventorySlots.size())) return;
    GameObject* notice = inventorySlots[static_cast<size_t>(slot)].statusLight.get();
    if (!notice) return;
    if (auto* text = notice->GetComponentInChildren<ui::Text>(true)) text->text = "empty";
    // Re-shown from scratch, so its self-hiding starts over.
    notice->SetActive(false);
    notice->SetActive(true);
}

// ---- item switching ---------------------------------------------------------------------------

void CanvasController::SetType(PlayerController& me, int32_t type, bool body) {
    // The hands follow on each call, the body only on request. OnSlot uses this to drop the hands
    // at once and leave the body's pose to the routine.
    if (anim::Animator* hands = me.handsAnimator.get()) hands->SetInteger("Type", type);
    if (body)
        if (anim::Animator* a = me.anim.get()) a->SetInteger("Type", type);
}

void CanvasController::OnSlot(int32_t id) {
    // Raised before any check, so the hotbar comes up even for a tap that is refused below.
    hotbarDelay = kHotbarRaisedSeconds;
    if (switchItemsOnHands) return;
    PlayerController* me = Me();
    if (!me) return;
    std::vector<Item>& inventory = me->inventory;
    // A negative id means empty hands and needs no slot or stock, so it skips these checks.
    if (id >= 0) {
        if (!InRange(id, inventory.size()) || !InRange(id, inventorySlots.size())) return;
        if (inventory[static_cast<size_t>(id)].number == 0) {
            ShowEmpty(id);
            return;
        }
    }

    // Taken only after the last refusal, since SwitchItemsProgress is what releases it: an early
    // return past this point would leave the hands locked.
    switchItemsOnHands = true;
    int32_t hide = -1;
    if (currSlot >= 0) {
        if (InRange(currSlot, inventorySlots.size()))
            if (ui::Image* light = inventorySlots[static_cast<size_t>(currSlot)].backlight.get())
                light->gameObject().SetActive(false);
        if (InRange(currSlot, inventory.size()))
            SetActive(inventory[static_cast<size_t>(currSlot)].go, false);
        // Keeps the old slot for the routine, as currSlot is overwritten below.
        hide = currSlot;
    }
    // Has to come before currSlot changes. With slot 2 selected, a tap on 2 turns id into -1 while
    // `hide` stays 2, so the item is put away and nothing replaces it.
    if (id == currSlot) id = -1;  // the selected slot again empties the hands
    currSlot = id;

    // Slots 0 and 1 hold the firearms, those from 2 up hold things to place. With -1 the reload,
    // fire and place buttons are all hidden.
    const bool firearm = id == 0 || id == 1;
    SetActive(reloadButton, firearm);
    SetActive(fireButton, firearm);
    SetActive(buildButton, id >= 2);
    // The fire button shows the firearm it fires, the place button what it places.
    if (id >= 0)
        if (ui::Image* icon = IconOn(firearm ? fireButton.get() : buildButton.get()))
            if (const ui::Image* held = SlotIcon(inventorySlots[static_cast<size_t>(id)]))
                icon->sprite = held->sprite;

    // Switching away drops an unfinished preview. OnBuild clears `building` before it calls
    // OnSlot, so an object just placed is not destroyed here.
    if (me->building) OnCancelBuild();
    if (currSlot >= 0)
        if (ui::Image* light = inventorySlots[static_cast<size_t>(currSlot)].backlight.get())
            light->gameObject().SetActive(true);
    // The routine begins by waiting for the end of the frame, so the empty type set just below
    // comes first and the new item's type follows it.
    StartRoutine(SwitchItemsProgress(hide, currSlot));
    // The hands let go at once; the new item comes up once the switch has run.
    SetType(*me, 0, false);
}

// Sets the animation type at the end of the frame, swaps the objects and tells the partner after
// 0.3 s, and releases the lock after 0.6 s. The player is looked up again after each wait because
// they may have left meanwhile; the lock is released even then.
Routine CanvasController::SwitchItemsProgress(int32_t hide, int32_t show) {
    co_await EndOfFrame{};
    if (PlayerController* me = Me()) {
        if (show < 0 || !InRange(currSlot, inventorySlots.size()))
            SetType(*me, 0, true);
        else
            SetType(*me, inventorySlots[static_cast<size_t>(currSlot)].animationId, true);
    }
    co_await Seconds{kSwitchHalfSeconds};
    if (PlayerController* me = Me()) {
        if (InRange(hide, me->inventory.size()))
            SetActive(me->inventory[static_cast<size_t>(hide)].go, false);
        if (InRange(show, me->inventory.size()))
            SetActive(me->inventory[static_cast<size_t>(show)].go, true);
        GameController* game = gController.get();
        PlayerController* partner = game ? game->otherPlayer.get() : nullptr;
        auto* myView = me->gameObject().GetComponent<net::NetworkView>();
        auto* partnerView =
            partner ? partner->gameObject().GetComponent<net::NetworkView>() : nullptr;
        // Sent to the partner alone, since this device has just swapped its own objects. Both
        // values are slot indices, with -1 for nothing to hide or show.
        if (myView && partnerView) myView->RpcTo(partnerView->ownerId, msg::kShowItems, hide, show);
    }
    co_await Seconds{kSwitchHalfSeconds};
    switchItemsOnHands = false;
}

// ---- firearms ---------------------------------------------------------------------------------

void CanvasController::OnShot() {
    if (switchItemsOnHands || (currSlot != 0 && currSlot != 1)) return;
    PlayerController* me = Me();
    if (!me || !InRange(currSlot, me->inventory.size())) return;
    // With no round loaded the fire button reloads instead. OnReload takes the lock itself, so it
    // must still be free at this point.
    if (me->inventory[static_cast<size_t>(currSlot)].currValue < 1) {
        OnReload();
        return;
    }
    // Only the animations start here; currValue is not touched. The lock keeps a second shot, a
    // reload or a switch from cutting in.
    switchItemsOnHands = true;
    if (anim::Animator* a = me->anim.get()) a->SetBool("Shot", true);
    if (anim::Animator* hands = me->handsAnimator.get()) hands->SetBool("Shot", true);
}

void CanvasController::OnReload() {
    if (switchItemsOnHands || (currSlot != 0 && currSlot != 1)) return;
    PlayerController* me = Me();
    if (!me || !InRange(currSlot, me->inventory.size())) return;
    const Item& firearm = me->inventory[static_cast<size_t>(currSlot)];
    // currValue counts the loaded rounds, value the spare ones. A rifle with 1 of 2 loaded and 3
    // spare reloads; with 2 loaded the press does nothing; with none spare the slot shows its
    // empty notice.
    if (firearm.currValue >= MagazineSize(currSlot)) return;
    if (firearm.value < 1) {
        ShowEmpty(currSlot);
        return;
    }
    switchItemsOnHands = true;
    if (anim::Animator* a = me->anim.get()) a->SetBool("Reload", true);
    if (anim::Animator* hands = me->handsAnimator.get()) hands->SetBool("Reload", true);
    // The reload sound is the second clip, hence the check for more than one.
    if (audio::AudioSource* source = me->audioSourceForHands.get(); source && firearm.fx.size() > 1)
        source->PlayOneShot(firearm.fx[1]);
}

// ---- placing ----------------------------------------------------------------------------------

void CanvasController::OnBuild() {
    PlayerController* me = Me();
    if (!me || !InRange(currSlot, me->inventory.size())) return;
    std::vector<Item>& inventory = me->inventory;
    // The button works in two presses: the first starts a preview if the slot has stock, the
    // second places it. Stock is taken only on the second, so cancelling costs nothing.
    if (!me->building) {
        if (inventory[static_cast<size_t>(currSlot)].number >= 1) {
            SetActive(cancelBuildButton, true);
            me->Build();
        } else {
            ShowEmpty(currSlot);
        }
        return;
    }

    SetActive(cancelBuildButton, false);
    me->building = false;
    GameObject* preview = me->_bp.get();
    if (auto* pickup = preview ? preview->GetComponent<PickupController>() : nullptr) {
        pickup->OnStart();
        // Placed cameras join the match's list, whose order gives the index that the viewer, its
        // buttons and CamEcho use.
        if (pickup->item.type == ItemType::Camera)
            if (GameController* game = gController.get()) game->cams.emplace_back(preview);
    }
    // Dropped without destroying: the preview has become the placed object, and a later cancel
    // must no longer reach it.
    me->_bp.reset();
    --inventory[static_cast<size_t>(currSlot)].number;
    UpdateInventory(inventory);
    // While stock remains the slot stays selected and the next press starts another preview.
    if (inventory[static_cast<size_t>(currSlot)].number > 0) return;
    // Looks for the next item from slot 0 upwards, so a firearm in stock is preferred to other
    // things to place. The slot just emptied has a count of 0 and cannot be chosen again.
    for (size_t i = 0; i < inventory.size() && i < inventorySlots.size(); ++i) {
        if (inventory[i].number >= 1) {
            OnSlot(static_cast<int32_t>(i));
            return;
        }
    }
    OnSlot(-1);
}

void CanvasController::OnCancelBuild() {
    SetActive(cancelBuildButton, false);
    PlayerController* me = Me();
    if (!me) return;
    me->building = false;
    // The reference is empty when no preview exists, so cancelling then only resets the buttons.
    if (GameObject* preview = me->_bp.get()) scene().Destroy(*preview);
    me->_bp.reset();
    // Whatever the cancelled preview left behind, the place button can be pressed again.
    if (GameObject* b = buildButton.get())
        if (auto* button = b->GetComponent<ui::Button>()) button->interactable = true;
}

// ---- flashlight, medkit, pickups --------------------------------------------------------------

void CanvasController::OnFlashlight() {
    PlayerController* me = Me();
    render::Camera* camera = me ? me->playerCamera.get() : nullptr;
    if (!camera) return;
    // The flashlight is the light on the player's camera object, so its beam follows the view.
    if (auto* light = camera->gameObject().GetComponent<render::Light>())
        light->SetEnabled(!light->enabled());
}

void CanvasController::OnHeal() {
    if (healing) return;
    PlayerController* me = Me();
    // Only raises the flag. Update fills the bar and spends the kit at the end, so a kit is not
    // lost before the healing is complete.
    if (me && me->medicCount > 0 && me->currHp < 100) healing = true;
}

void CanvasController::OnGetPickup() {
    if (PlayerController* me = Me()) me->GetPickup();
}

// ---- the frame --------------------------------------------------------------------------------

void CanvasController::Update() {
    const float dt = time().deltaTime;

    if (healing) {
        SetActive(healBarObject, true);
        // The bar doubles as the timer: it gains dt / 5 a frame and is full after five seconds.
        // The next frame then takes the branch below, once, because that clears `healing`. Without
        // a bar the healing completes at once.
        if (healBar && healBar->fillAmount() < 1) {
            healBar->SetFillAmount(
                math::MoveTowards(healBar->fillAmount(), 1.0f, dt / kHealSeconds));
        } else if (PlayerController* me = Me()) {
            // Sent to both devices, so that each copy of this player is healed.
            if (auto* view = me->gameObject().GetComponent<net::NetworkView>())
                view->RPC(msg::kOnHeal, net::Target::All);
            --me->medicCount;
            UpdateInventory(me->inventory);
            healing = false;
        } else {
            // The player has gone; the flag is dropped so that a later player does not inherit a
            // half-finished healing.
            healing = false;
        }
    } else {
        // Emptied on each frame without healing, so the next one starts from zero.
        if (healBar) healBar->SetFillAmount(0);
        SetActive(healBarObject, false);
    }

    if (damageArrow)
        if (auto* group = damageArrow->gameObject().GetComponent<ui::CanvasGroup>();
            group && group->alpha > 0)
            group->alpha = math::MoveTowards(group->alpha, 0.0f, kFadePerSecond * dt);

    if (hotbar) {
        // The bar is pushed up while the delay runs and sinks afterwards; a new tap in OnSlot
        // refills the delay and so keeps it up.
        if (hotbarDelay > 0) {
            hotbarDelay -= dt;
            hotbar->SetAnchoredPosition(
                MoveTowards(hotbar->anchoredPosition(), kHotbarUp, kHotbarSpeed * dt));
        } else if (hotbar->anchoredPosition().y > kHotbarDown.y) {
            hotbar->SetAnchoredPosition(
                MoveTowards(hotbar->anchoredPosition(), kHotbarDown, kHotbarSpeed * dt));
        }
    } else if (hotbarDelay > 0) {
        hotbarDelay -= dt;
    }

    // Drains only below 1. A full bar holds, and OnStandUp relies on that to ignore taps while the
    // player is already rising.
    if (standUpLayer && standUpLayer->activeInHierarchy() && standUpBar &&
        standUpBar->fillAmount() < 1)
        standUpBar->SetFillAmount(
            math::Clamp01(standUpBar->fillAmount() - dt / kStandUpDrainSeconds));

    UpdateCameraButtons();
}

void CanvasController::UpdateCameraButtons() {
    GameController* game = gController.get();
    GameObject* button = cameraButton.get();
    if (!game || !button) return;
    if (game->cams.empty()) {
        if (button->activeSelf()) button->SetActive(false);
        return;
    }
    if (!button->activeSelf()) {
        button->SetActive(true);
        // The remaining buttons and the camera turn wait for the next frame.
        return;
    }
    // One button per placed camera; the surplus ones are hidden, so a press cannot name a camera
    // that is not in the list.
    for (size_t i = 0; i < cameraButtons.size(); ++i)
        SetActive(cameraButtons[i], i < game->cams.size());
    GameObject* watched = At(game->cams, currCam);
    auto* camera = watched ? watched->GetComponentInChildren<render::Camera>(true) : nullptr;
    // Turns the watched camera about its vertical axis by a tenth of the pad's sideways input: an
    // input of 30 gives 3.
    if (camera && lookpadCamera) camera->transform().Rotate({0, lookpadCamera->input().x / 10, 0});
}

// ---- camera viewer ----------------------------------------------------------------------------

void CanvasController::SetPlacedCameraOn(int32_t index, bool on) {
    GameController* game = gController.get();
    GameObject* cam = game ? At(game->cams, index) : nullptr;
    if (!cam) return;
    // Picture and hearing switch together, so the sound comes from the place being watched.
    // Components are searched in the children because the camera may sit below the placed object's
    // root.
    if (auto* camera = cam->GetComponentInChildren<render::Camera>(true)) camera->SetEnabled(on);
    if (auto* ears = cam->GetComponentInChildren<audio::AudioListener>(true)) ears->SetEnabled(on);
}

void CanvasController::SetPlayerEyesOn(PlayerController& me, bool on) {
    // Movement goes with the view: a player looking through a placed camera must not walk blind.
    if (auto* move = me.gameObject().GetComponent<input::MovementController>())
        move->canControl = on;
    if (render::Camera* camera = me.playerCamera.get()) {
        camera->SetEnabled(on);
        if (auto* ears = camera->gameObject().GetComponent<audio::AudioListener>())
            ears->SetEnabled(on);
    }
}

void CanvasController::OnCamera(int32_t cam) {
    GameController* game = gController.get();
    if (!game || game->cams.empty()) return;
    // The first press opens the viewer at camera 0, whatever number it carries; later presses pick
    // by number.
    if (!CameraViewerOpen()) {
        currCam = 0;
        if (PlayerController* me = Me()) {
            const int32_t id = me->modelId;
            // From outside, the player has to look like a whole person: the first-person hands
            // give way to the body and to the held item as the partner sees it. OnCloseCamera
            // reverses each of these steps.
            if (GameObject* h = At(me->hands, id)) h->SetActive(false);
            if (GameObject* body = At(me->characters, id)) body->SetActive(true);
            if (InRange(currSlot, me->inventory.size()))
                if (GameObject* held =
                        At(me->inventory[static_cast<size_t>(currSlot)].goForFriend, id))
                    held->SetActive(true);
            // The player's own camera and listener go off before the placed one comes on, so two
            // are not active together.
            SetPlayerEyesOn(*me, false);
        }
        if (controllerCanvas) controllerCanvas->SetEnabled(false);
        if (interfaceCanvas) interfaceCanvas->SetEnabled(false);
        if (clearCanvas) clearCanvas->SetEnabled(true);
        SetPlacedCameraOn(0, true);
        SetActive(cameraLayer, true);
        return;
    }
    // Pressing the number already shown changes nothing. Otherwise the old camera goes off while
    // currCam still names it, and only then does the index move.
    if (cam == currCam) return;
    SetPlacedCameraOn(currCam, false);
    currCam = cam;
    SetPlacedCameraOn(cam, true);
}

void CanvasController::OnCloseCamera() {
    PlayerController* me = Me();
    if (me) {
        const int32_t id = me->modelId;
        if (GameObject* h = At(me->hands, id)) h->SetActive(true);
        if (GameObject* body = At(me->characters, id)) body->SetActive(false);
        if (InRange(currSlot, me->inventory.size()))
            if (GameObject* held = At(me->inventory[static_cast<size_t>(currSlot)].goForFriend, id))
                held->SetActive(false);
    }
    if (controllerCanvas) controllerCanvas->SetEnabled(true);
    if (interfaceCanvas) interfaceCanvas->SetEnabled(true);
    if (clearCanvas) clearCanvas->SetEnabled(false);
    // The placed camera goes off before the player's own eyes and ears return, the reverse of the
    // order on opening.
    SetPlacedCameraOn(currCam, false);
    if (me) SetPlayerEyesOn(*me, true);
    SetActive(cameraLayer, false);
}

// Checks once a second whether a creature is near a placed camera, colours that camera's button
// and shows the marker on the main one.
Routine CanvasController::CamEcho() {
    bool alert = false;
    GameObject* button = cameraButton.get();
    GameObject* marker = button && button->transform().GetChild(0)
                             ? &button->transform().GetChild(0)->gameObject()
                             : nullptr;
    if (GameController* game = gController.get()) {
        // The reach follows the fog: an end distance of 30 gives 27.5. The lower limit of 0 keeps
        // very dense fog from producing a negative radius.
        const float radius =
            std::max(0.0f, render::RenderSettings::Of(scene()).fogEndDistance - kEchoFogMargin);
        auto* markerImage = marker ? marker->GetComponent<ui::Image>() : nullptr;
        // The marker's own colour serves as the alert colour, so both stay alike; red stands in
        // when it has no image.
        const Color alertColor = markerImage ? markerImage->color : Color(1, 0, 0, 1);
        auto& physics = physics::PhysicsWorld::Of(scene());
        for (size_t i = 0; i < game->cams.size() && i < cameraButtons.size(); ++i) {
            bool seen = false;
            // A camera that no longer exists counts as seeing nothing, and its button turns white.
            if (GameObject* cam = game->cams[i].get()) {
                for (physics::Collider* c :
                     physics.OverlapSphere(cam->transform().position(), radius)) {
                    // This is a test of distance, not of view: a creature behind the camera or
                    // behind a wall raises the alert too.
                    if (c->gameObject().tag == msg::tag::kCreature) {
                        seen = true;
                        break;
                    }
                }
            }
            if (GameObject* b = cameraButtons[i].get())
                if (auto* image = b->GetComponent<ui::Image>())
                    image->color = seen ? alertColor : colors::white;
            alert = alert || seen;
        }
    }
    // One camera with a creature near it is enough to show the marker.
    if (marker) marker->SetActive(alert);
    co_await Seconds{1};
    // Starts a new run instead of looping, so the button, marker, match and fog distance are read
    // anew each second.
    StartRoutine(CamEcho());
}

// ---- standing up and damage cues --------------------------------------------------------------

void CanvasController::OnStandUp() {
    // A full bar means the player is already rising. Further taps stop here, so StandupProcess is
    // not started twice.
    if (!standUpBar || standUpBar->fillAmount() >= 1) return;
    PlayerController* me = Me();
    // Only a player who is down and alive gets up; the dead stay where they fell.
    if (!me || !me->knocked || me->currHp <= 0) return;
    // From 0.95 a tap gives 1.035, which is clamped to exactly 1; the checks for a full bar depend
    // on reaching that value.
    standUpBar->SetFillAmount(math::Clamp01(standUpBar->fillAmount() + kStandUpPerTap));
    render::Camera* camera = me ? me->playerCamera.get() : nullptr;
    GameObject* eye = camera ? &camera->gameObject() : nullptr;
    auto* body = eye ? eye->GetComponent<physics::Rigidbody>() : nullptr;
    // Each tap jolts the fallen view.
    if (body) body->AddTorque({0.5f, 0, 0}, physics::ForceMode::Impulse);
    if (standUpBar->fillAmount() < 1 || !eye) return;

    // The camera goes back under the head but keeps its place in the world, so StandupProcess can
    // bring it home by moving its local position to zero.
    if (GameObject* head = me->playerHead.get())
        eye->transform().SetParent(&head->transform(), true);
    if (auto* box = eye->GetComponent<physics::BoxCollider>()) box->SetEnabled(false);
    // The body is removed before the glide; physics would otherwise go on moving the camera
    // against it.
    if (body) scene().Destroy(*body);
    // The hands take up the pose of the selected item again; with empty hands their type is left
    // as it is.
    if (InRange(currSlot, inventorySlots.size()))
        if (anim::Animator* hands = me->handsAnimator.get())
            hands->SetInteger("Type", inventorySlots[static_cast<size_t>(currSlot)].animationId);
    StartRoutine(StandupProcess());
}

// Glides the camera back to the head, then ends the knocked state and returns the controls. The
// order matters: control comes back only when the view is in place.
Routine CanvasController::StandupProcess() {
    PlayerController* me = Me();
    render::Camera* camera = me ? me->playerCamera.get() : nullptr;
    if (!camera) co_return;
    // Held as a Ref because the camera can be destroyed during the waits; the loop tests it on
    // each pass.
    Ref<GameObject> eye = &camera->gameObject();
    if (auto* obstacle = eye->GetComponent<nav::NavObstacle>()) obstacle->SetEnabled(false);
    // Up to 3.75 m away the camera moves at 5 m/s, so 1 m takes 0.2 s. At 15 m the speed becomes
    // 20 m/s and the glide takes 0.75 s.
    const float speed = std::max(
        kStandUpGlideSpeed, glm::length(eye->transform().localPosition()) / kStandUpGlideSeconds);
    // Comparing with exact zero works because MoveTowards returns the target itself once the
    // remaining way is shorter than the step.
    while (eye && eye->transform().localPosition() != Vector3(0, 0, 0)) {
        Transform& t = eye->transform();
        t.SetLocalPosition(
            math::MoveTowards(t.localPosition(), Vector3(0, 0, 0), speed * time().deltaTime));
        // A fixed turn per frame: the view settles as it glides, whatever the frame rate.
        t.SetLocalRotation(math::RotateTowards(t.localRotation(), math::Identity(), 25));
        co_await NextFrame{};
    }

    // The pointer from before the waits may be stale, so the player is looked up again.
    me = Me();
    // Killed on the way up: the death has taken over the HUD and the body, and control stays off.
    if (!me || me->currHp <= 0) co_return;
    if (anim::Animator* a = me->anim.get()) a->SetBool("Knock", false);
    if (interfaceCanvas) interfaceCanvas->SetEnabled(true);
    if (controllerCanvas) controllerCanvas->SetEnabled(true);
    if (clearCanvas) clearCanvas->SetEnabled(false);
    SetActive(standUpLayer, false);
    me->knocked = false;
    // The collider used while lying goes off before the character controller comes on, so the two
    // do not push against each other.
    if (physics::Collider* stand = me->ccSimulator.get()) stand->SetEnabled(false);
    if (auto* capsule = me->gameObject().GetComponent<physics::CharacterController>())
        capsule->SetEnabled(true);
    if (auto* look = me->gameObject().GetComponent<input::CameraLook>()) look->SetEnabled(true);
    if (auto* move = me->gameObject().GetComponent<input::MovementController>())
        move->canControl = true;

    // Runs after control has returned, so the player can already move while the blood fades over
    // up to two seconds.
    while (bloodGroup && bloodGroup->alpha > 0) {
        bloodGroup->alpha =
            math::MoveTowards(bloodGroup->alpha, 0.0f, kFadePerSecond * time().deltaTime);
        co_await NextFrame{};
    }
}

void CanvasController::ShowDamageArrow(Vector3 target) {
    PlayerController* me = Me();
    if (!me || !damageArrow) return;
    // Both yaws are measured in the world, and their difference is the direction relative to the
    // player's view. Facing yaw 0 with the source at d = (1, 0, 0), y2 is 90 and the arrow turns
    // to -90.
    const Vector3 d = target - me->transform().position();
    const float y1 = me->transform().eulerAngles().y;
    // The yaw of a look along d; a hit from straight above or below points ahead.
    const float y2 = (d.x != 0 || d.z != 0) ? glm::degrees(std::atan2(d.x, d.z)) : y1;
    damageArrow->SetLocalEulerAngles({0, 0, y1 - y2});
    // Shown at full strength on each hit; Update fades it out over two seconds, and a new hit
    // starts that again.
    if (auto* group = damageArrow->gameObject().GetComponent<ui::CanvasGroup>()) group->alpha = 1;
}

}  // namespace vz
