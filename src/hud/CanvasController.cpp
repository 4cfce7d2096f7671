#include "hud/CanvasController.h"

#include "match/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/audio/AudioListener.h"
#include "platform/input/MovementController.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"

namespace vz {

void CanvasController::Start() { gController = FindGameController(scene()); }

bool CanvasController::CameraViewerOpen() const { return cameraLayer && cameraLayer->activeInHierarchy(); }

void CanvasController::SetPlacedCameraOn(int32_t index, bool on) {
    GameController* game = gController.get();
    GameObject* cam = game ? At(game->cams, index) : nullptr;
    if (!cam) return;
    if (auto* camera = cam->GetComponentInChildren<render::Camera>(true)) camera->SetEnabled(on);
    if (auto* ears = cam->GetComponentInChildren<audio::AudioListener>(true)) ears->SetEnabled(on);
}

void CanvasController::SetPlayerEyesOn(PlayerController& me, bool on) {
    if (auto* move = me.gameObject().GetComponent<input::MovementController>()) move->canControl = on;
    if (render::Camera* camera = me.playerCamera.get()) {
        camera->SetEnabled(on);
        if (auto* ears = camera->gameObject().GetComponent<audio::AudioListener>()) ears->SetEnabled(on);
    }
}

void CanvasController::OnCamera(int32_t cam) {
    GameController* game = gController.get();
    if (!game || game->cams.empty()) return;
    if (!CameraViewerOpen()) {
        currCam = 0;
        if (PlayerController* me = game->myPlayer.get()) {
            const int32_t id = me->modelId;
            if (GameObject* h = At(me->hands, id)) h->SetActive(false);
            if (GameObject* body = At(me->characters, id)) body->SetActive(true);
            if (currSlot >= 0 && currSlot < static_cast<int32_t>(me->inventory.size()))
                if (GameObject* held = At(me->inventory[currSlot].goForFriend, id)) held->SetActive(true);
            SetPlayerEyesOn(*me, false);
        }
        if (controllerCanvas) controllerCanvas->SetEnabled(false);
        if (interfaceCanvas) interfaceCanvas->SetEnabled(false);
        if (clearCanvas) clearCanvas->SetEnabled(true);
        SetPlacedCameraOn(0, true);
        if (cameraLayer) cameraLayer->SetActive(true);
        return;
    }
    if (cam == currCam) return;
    SetPlacedCameraOn(currCam, false);
    currCam = cam;
    SetPlacedCameraOn(cam, true);
}

void CanvasController::OnCloseCamera() {
    GameController* game = gController.get();
    PlayerController* me = game ? game->myPlayer.get() : nullptr;
    if (me) {
        const int32_t id = me->modelId;
        if (GameObject* h = At(me->hands, id)) h->SetActive(true);
        if (GameObject* body = At(me->characters, id)) body->SetActive(false);
        if (currSlot >= 0 && currSlot < static_cast<int32_t>(me->inventory.size()))
            if (GameObject* held = At(me->inventory[currSlot].goForFriend, id)) held->SetActive(false);
    }
    if (controllerCanvas) controllerCanvas->SetEnabled(true);
    if (interfaceCanvas) interfaceCanvas->SetEnabled(true);
    if (clearCanvas) clearCanvas->SetEnabled(false);
    SetPlacedCameraOn(currCam, false);
    if (me) SetPlayerEyesOn(*me, true);
    if (cameraLayer) cameraLayer->SetActive(false);
}

void CanvasController::UpdateInventory(const std::vector<Item>& inventory) {
    for (size_t i = 0; i < inventorySlots.size() && i < inventory.size(); ++i) {
        ui::Button* button = inventorySlots[i].slotButton.get();
        if (!button) continue;
        if (auto* count = button->gameObject().GetComponentInChildren<ui::Text>(true))
            count->text = SlotCountText(static_cast<int>(i), inventory[i]);
    }
    PlayerController* me = gController ? gController->myPlayer.get() : nullptr;
    if (!me) return;
    // Once found, the flashlight stays on the HUD.
    if (me->flashlight && flashlightButton) flashlightButton->SetActive(true);
    if (medkitButton) medkitButton->SetActive(me->medicCount >= 1);
}

void CanvasController::ShowPickupText(const std::string& itemName) {
    if (pickupText) {
        pickupText->text = itemName;
        pickupText->gameObject().SetActive(true);
    }
    if (pickupButton) pickupButton->SetActive(true);
}

void CanvasController::ShowDamageArrow(Vector3 target) {
    PlayerController* me = gController ? gController->myPlayer.get() : nullptr;
    if (!me || !damageArrow) return;
    const Vector3 d = target - me->transform().position();
    const float y1 = me->transform().eulerAngles().y;
    const float y2 = glm::length(Vector3(d.x, 0, d.z)) > 0 ? math::EulerAngles(math::LookRotation(d)).y : y1;
    damageArrow->transform().SetLocalEulerAngles({0, 0, y1 - y2});
    if (auto* group = damageArrow->gameObject().GetComponent<ui::CanvasGroup>()) group->alpha = 1;
}

}  // namespace vz
