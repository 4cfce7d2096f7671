#include "player/PlayerController.h"

#include "environment/MobileSkySystem.h"
#include "hud/CanvasController.h"
#include "hud/MapController.h"
#include "match/CamSetting.h"
#include "match/GameController.h"
#include "match/PickupController.h"
#include "platform/animation/Animator.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/CameraLook.h"
#include "platform/input/FirstPersonInput.h"
#include "platform/input/Footsteps.h"
#include "platform/input/MovementController.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/render/Camera.h"
#include "platform/ui/Image.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Text.h"

namespace vz {

bool PlayerController::IsMine() const {
    const auto* view = gameObject().GetComponent<net::NetworkView>();
    return !view || view->isMine();
}

void PlayerController::Start() {
    gController = FindGameController(scene());
    anim = gameObject().GetComponent<anim::Animator>();
    currHp = 100;
    if (IsMine())
        SetUpLocal();
    else
        SetUpPartnerCopy();
}

void PlayerController::SetUpLocal() {
    if (playerCamera) playerCamera->layerCullDistances = ForestLayerCullDistances();
    GameController* game = gController.get();
    if (game) {
        game->myPlayer = this;
        if (game->mapController) game->mapController->myPlayer = &gameObject();
    }
    auto* net = net::NetClient::Of(device());
    const int32_t id = (!net || net->isMasterClient()) ? 0 : 1;
    if (GameObject* h = At(hands, id)) h->SetActive(true);
    if (GameObject* body = At(characters, id); body && anim)
        if (auto* bodyAnim = body->GetComponent<anim::Animator>()) anim->SetAvatar(bodyAnim->avatar());
    modelId = id;
    if (CanvasController* hud = game ? game->cController.get() : nullptr) {
        if (hud->myPlayerAvatar && id < static_cast<int32_t>(hud->charAvatars.size()))
            hud->myPlayerAvatar->sprite = hud->charAvatars[id];
        if (hud->myHpBar) hud->myHpBar->SetFillAmount(1);
        if (hud->myPlayerName && net) {
            const auto* view = gameObject().GetComponent<net::NetworkView>();
            hud->myPlayerName->text = ui::EscapeRichText(net->NickOf(view ? view->ownerId : net->localActor()));
        }
    }
}

void PlayerController::SetUpPartnerCopy() {
    // The first child is the first-person rig (camera, hands): the partner's copy has no use for it.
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
            if (auto* bodyAnim = body->GetComponent<anim::Animator>()) anim->SetAvatar(bodyAnim->avatar());
        body->SetActive(true);
    }
    modelId = id;
    GameController* game = gController.get();
    if (!game) return;
    if (CanvasController* hud = game->cController.get()) {
        if (hud->friendAvatar && id < static_cast<int32_t>(hud->charAvatars.size()))
            hud->friendAvatar->sprite = hud->charAvatars[id];
        if (hud->friendHpBar) hud->friendHpBar->SetFillAmount(1);
        if (hud->friendName && net) {
            const auto* view = gameObject().GetComponent<net::NetworkView>();
            hud->friendName->text = ui::EscapeRichText(net->NickOf(view ? view->ownerId : 0));
        }
    }
    if (game->mapController) game->mapController->friendPlayer = &gameObject();
    game->otherPlayer = this;
    if (game->skyController) game->skyController->started = true;
}

}  // namespace vz
