/*
 * Makes an item the local player has placed into a live pickup: it restores the look and collider,
 * draws an id, registers with the match and sends the partner what its copy needs. Without a game
 * controller in the scene only the local steps happen.
 */
#include "match/PickupController.h"

#include "match/GameController.h"
#include "match/NetMessages.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"

namespace vz {

void PickupController::SetColliderEnabled(bool enabled) {
    if (auto* collider = gameObject().GetComponent<physics::Collider>())
        collider->SetEnabled(enabled);
}

void PickupController::OnStart() {
    // The build preview tinted it green or red.
    for (auto* r : gameObject().GetComponentsInChildren<render::Renderer>(true))
        r->material().SetMainColor(colors::white);
    SetColliderEnabled(true);
    // Negative, so it cannot equal a scene pickup's list position, which counts up from 0. The
    // call below sends this same id, so it has to be drawn first.
    pickupId = random().Range(-33000, -1);

    GameController* game = FindGameController(scene());
    if (!game) return;
    game->pickups.emplace_back(this);
    // With no partner player nothing is sent, but the item is still registered, parented and
    // raised here.
    if (const Component* partner = PlayerComponent(game->otherPlayer)) {
        auto* matchView = game->gameObject().GetComponent<net::NetworkView>();
        auto* partnerView = partner->gameObject().GetComponent<net::NetworkView>();
        if (matchView && partnerView)
            matchView->RpcTo(partnerView->ownerId, msg::kCreatePickup, pickupId, item.itemId,
                             transform().position(), transform().eulerAngles());
    }
    if (game->pickupParent) transform().SetParent(&game->pickupParent->transform(), true);
    if (item.type == ItemType::Camera || item.type == ItemType::Trap)
        game->devicePlaced.Raise(transform(), item.type);
}

}  // namespace vz
