#include "hud/CanvasController.h"

#include "match/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/audio/AudioListener.h"
#include "platform/input/MovementController.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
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

}  // namespace vz
