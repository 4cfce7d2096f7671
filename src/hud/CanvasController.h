// The HUD: hotbar, inventory slots, action buttons, portraits and bars, the camera viewer and
// the end-of-match layers. It reads the players' and the creature's health itself after every
// Update of the frame and hears bites and the creature's death as events.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hud/Slot.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Sprite.h"
#include "player/PlayerController.h"

namespace vz::ui {
class Canvas;
class CanvasGroup;
class Image;
class RectTransform;
class Text;
}  // namespace vz::ui

namespace vz::input {
class LookPad;
}

namespace vz {

class AnimalController;
class GameController;
class PlayerController;

class CanvasController final : public Component, public PlayerControls {
  public:
    Ref<ui::Canvas> controllerCanvas;  ///< touch controls; on in normal play
    Ref<ui::Canvas> interfaceCanvas;   ///< the HUD proper; on in normal play
    Ref<ui::Canvas> clearCanvas;       ///< camera viewer and knocked-down layer; off in normal play
    Ref<ui::RectTransform> hotbar;
    std::vector<Slot> inventorySlots;
    Ref<ui::Text> pickupText;
    Ref<GameObject> pickupButton;
    /// -1: nothing selected (empty hands).
    int32_t currSlot = -1;
    Ref<GameObject> reloadButton, fireButton, cancelBuildButton, buildButton, flashlightButton,
        medkitButton, cameraButton;
    Ref<ui::CanvasGroup> winLayer, deadLayer;
    /// 0 and 1: the two character models' portraits; 2: a partner who left.
    std::vector<ui::SpriteRef> charAvatars;
    Ref<ui::Image> myPlayerAvatar, friendAvatar;
    Ref<ui::Text> myPlayerName, friendName;
    Ref<ui::Image> myHpBar, friendHpBar;
    Ref<GameObject> standUpLayer;
    Ref<ui::Image> standUpBar;
    Ref<GameObject> cameraLayer;
    std::vector<Ref<GameObject>> cameraButtons;
    Ref<ui::CanvasGroup> bloodGroup;
    Ref<ui::RectTransform> damageArrow;
    /// The camera viewer's drag input: turns the watched camera.
    Ref<input::LookPad> lookpadCamera;
    Ref<GameObject> bigfootHpBar;
    Ref<ui::Image> bigfootBar;
    Ref<GameObject> healBarObject;
    Ref<ui::Image> healBar;
    /// Index in the match's `cams` of the camera being watched.
    int32_t currCam = 0;
    /// Hands busy: an item switch, a shot or a reload is under way.
    bool switchItemsOnHands = false;
    /// A medkit heal is in progress.
    bool healing = false;
    /// Seconds the hotbar stays raised; counts down.
    float hotbarDelay = 0;
    Ref<GameController> gController;

    /// The camera viewer's layer is up.
    bool CameraViewerOpen() const;

    // What the local player asks of its controls.
    int32_t SelectedSlot() const override { return currSlot; }
    bool WatchingCamera() const override { return CameraViewerOpen(); }

    /// Refreshes every slot's count text and the flashlight and medkit buttons.
    void UpdateInventory(const std::vector<Item>& inventory);
    /// The prompt for the pickup under the crosshair, with the pick-up button.
    void ShowPickupText(const std::string& itemName);
    /// Points the damage arrow from the local player towards `target` and shows it.
    void ShowDamageArrow(Vector3 target);

    // Bound to the HUD's controls.
    /// Takes slot `id` in hand; the selected slot again, or -1, empties the hands.
    void OnSlot(int32_t id);
    void OnShot();
    void OnReload();
    /// First press shows a placement preview, the second places the item there.
    void OnBuild();
    void OnCancelBuild();
    void OnFlashlight();
    void OnHeal();
    void OnGetPickup();
    /// Opens the viewer on camera 0, or switches an open viewer to camera `cam`.
    void OnCamera(int32_t cam);
    /// Back to the player's own eyes.
    void OnCloseCamera();
    /// One tap against the stand-up bar's drain.
    void OnStandUp();

    void Start() override;
    void Update() override;
    /// The bars from the health gameplay wrote this frame (HudReadout.cpp).
    void LateUpdate() override;

  private:
    /// Both players' bars from their health; a missing player or bar is skipped.
    void ShowHealth();
    /// Subscribes to the match, both players and the creature once each appears, and shows
    /// each player's portrait and name then.
    void Listen();
    void HearLocalPlayer(PlayerController& me);
    void HearPartner(PlayerController& partner);
    /// Knocked down or killed: the HUD gives way to the view from the ground.
    void OnFell(bool death);
    void OnDied();
    void OnStandUpSetback(float share);
    void OnPickupInView(PickupController* pickup);
    void OnSlotFull(int slot);
    void OnPlacementChecked(bool valid);
    Routine ShowDeathScreen();
    void OnCreatureHurt(AnimalController& creature);
    /// The partner's portrait and name once the partner left.
    void OnPartnerLeft();
    /// A viewer on camera `index`, or on one past it, follows the list as that camera goes.
    void OnCameraLeaving(int32_t index);
    Routine ShowWin();
    /// Whose events this HUD hears: a new local player or creature is subscribed anew.
    Ref<GameController> heardGame_;
    Ref<PlayerController> heardPlayer_;
    Ref<PlayerController> heardPartner_;
    // The partner's bar colour before they left: a partner back in the match gets it again.
    std::optional<Color> partnerBarColour_;
    Ref<AnimalController> heardCreature_;
    PlayerController* Me() const;
    /// Shows "empty" on the slot's notice.
    void ShowEmpty(int32_t slot);
    void SetPlacedCameraOn(int32_t index, bool on);
    /// The player's own camera, its listener and its movement.
    static void SetPlayerEyesOn(PlayerController& me, bool on);
    /// Sets an integer on the hands' animator, and on the body's when `body`.
    void SetType(PlayerController& me, int32_t type, bool body);
    void UpdateCameraButtons();

    Routine SwitchItemsProgress(int32_t hide, int32_t show);
    Routine CamEcho();
    Routine StandupProcess();
};

}  // namespace vz
