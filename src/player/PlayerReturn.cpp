// A player back in a running match after its connection was lost. The partner's device is where
// its health and inventory live meanwhile: the health because both copies replay every bite and
// heal the room relayed, so the copy that stayed holds exactly what the room saw (the lost
// device's last moments never reached anyone); the inventory because its owner tells the
// partner's copy each change as it happens. The device that stayed is the master by then (the
// room moved mastership off the lost player), and it gives both back when the player returns.
#include <algorithm>
#include <cmath>

#include "match/GameController.h"
#include "match/NetMessages.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "player/PlayerController.h"

namespace vz {

namespace {
int32_t OwnerOf(const Component& c) {
    const auto* view = c.gameObject().GetComponent<net::NetworkView>();
    return view ? view->ownerId : 0;
}
}  // namespace

void PlayerController::RestoreHealth(float hp) {
    if (!std::isfinite(hp)) {
        log().Error("restored health that is not a number dropped");
        return;
    }
    currHp = std::min(hp, kMaxHp);
}

void PlayerController::SetSlot(int32_t index, int32_t number, int32_t value, int32_t currValue) {
    if (index < 0 || static_cast<size_t>(index) >= inventory.size()) return;
    Item& entry = inventory[static_cast<size_t>(index)];
    // Counts below zero would read as debts no pickup could ever pay off.
    entry.number = std::max(number, 0);
    entry.value = std::max(value, 0);
    entry.currValue = std::max(currValue, 0);
    if (IsMine()) inventoryChanged.Raise();
}

void PlayerController::SetKit(int32_t medics, bool hasFlashlight) {
    medicCount = std::max(medics, 0);
    flashlight = hasFlashlight;
    if (IsMine()) inventoryChanged.Raise();
}

void PlayerController::TellPartner(bool everything) {
    GameController* game = gController.get();
    PlayerController* partner = game ? game->otherPlayer.get() : nullptr;
    auto* view = gameObject().GetComponent<net::NetworkView>();
    if (!IsMine() || !partner || !view || !net::NetClient::Of(device())) return;
    const int32_t to = OwnerOf(*partner);
    if (to == 0) return;
    if (everything) {
        told_.clear();
        toldMedics_ = -1;
        toldFlashlight_ = -1;
        if (currHp != kMaxHp) view->RpcTo(to, msg::kRestoreHealth, currHp);
    }
    told_.resize(inventory.size(), KeptSlot{-1, -1, -1});
    for (size_t i = 0; i < inventory.size(); ++i) {
        const Item& e = inventory[i];
        KeptSlot& t = told_[i];
        if (t.number == e.number && t.value == e.value && t.currValue == e.currValue) continue;
        view->RpcTo(to, msg::kSetSlot, static_cast<int32_t>(i), e.number, e.value, e.currValue);
        t = {e.number, e.value, e.currValue};
    }
    if (toldMedics_ != medicCount || toldFlashlight_ != static_cast<int>(flashlight)) {
        view->RpcTo(to, msg::kSetKit, medicCount, flashlight);
        toldMedics_ = medicCount;
        toldFlashlight_ = flashlight;
    }
}

KeptPlayer PlayerController::Kept() const {
    KeptPlayer kept;
    kept.currHp = currHp;
    kept.inventory.reserve(inventory.size());
    for (const Item& e : inventory) kept.inventory.push_back({e.number, e.value, e.currValue});
    kept.medicCount = medicCount;
    kept.flashlight = flashlight;
    return kept;
}

void PlayerController::OnDestroy() {
    // The partner's copy goes when its owner leaves the room: kept in case it comes back. Its
    // view may be gone before it: the owner was noted at the start.
    if (partnerOwner_ == 0) return;
    if (GameController* game = gController.get()) game->KeepPlayer(partnerOwner_, Kept());
}

void PlayerController::Restore(const KeptPlayer& kept) {
    auto* view = gameObject().GetComponent<net::NetworkView>();
    if (!view) return;
    // To all: this copy takes them at once, the returning owner when they arrive.
    view->RPC(msg::kRestoreHealth, net::Target::All, kept.currHp);
    for (size_t i = 0; i < kept.inventory.size(); ++i) {
        const KeptSlot& e = kept.inventory[i];
        view->RPC(msg::kSetSlot, net::Target::All, static_cast<int32_t>(i), e.number, e.value,
                  e.currValue);
    }
    view->RPC(msg::kSetKit, net::Target::All, kept.medicCount, kept.flashlight);
}

}  // namespace vz
