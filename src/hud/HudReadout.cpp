// What the HUD reads and hears from gameplay: the health bars each frame after every Update;
// the players' portraits, inventory, prompts and fall from their events; the creature's bar and
// win layer on its hits; the match's news. Gameplay never writes the HUD.
#include <algorithm>
#include <string>

#include "creature/AnimalController.h"
#include "hud/CanvasController.h"
#include "hud/MapController.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"

namespace vz {

namespace {
constexpr float kCreatureFullHp = 100;  // the creature's bar is empty at 0, full at 100
constexpr float kWinLayerDelay = 2;     // seconds from the killing hit to the layer's fade
constexpr float kWinFadePerSecond = 2;  // alpha per second, 0 to 1
constexpr float kWinButtonDelay = 2;    // seconds from a fully shown layer to its button
constexpr float kDeathScreenDelay = 2;  // seconds from the death to the death screen
constexpr float kDeathScreenFadePerSecond = 2;
constexpr float kDeathButtonDelay = 2;         // seconds from a fully shown screen to its button
const Color kGoneBar{0.45f, 0.45f, 0.45f, 1};  // the partner's health bar once they have left
}  // namespace

void CanvasController::LateUpdate() {
    Listen();
    ShowHealth();
    // The advert timer reads the creature's bar from the match, as the HUD shows it.
    if (GameController* game = gController.get(); game && bigfootBar)
        game->creatureBarShown = bigfootBar->fillAmount();
}

void CanvasController::ShowHealth() {
    GameController* game = gController.get();
    if (!game) return;
    if (PlayerController* me = game->myPlayer.get(); me && myHpBar)
        myHpBar->SetFillAmount(me->currHp / PlayerController::kMaxHp);
    if (PlayerController* partner = game->otherPlayer.get(); partner && friendHpBar)
        friendHpBar->SetFillAmount(partner->currHp / PlayerController::kMaxHp);
}

void CanvasController::Listen() {
    GameController* game = gController.get();
    if (game && heardGame_ != game) {
        heardGame_ = game;
        game->partnerLeft.Subscribe(*this, [this] { OnPartnerLeft(); });
        game->cameraLeaving.Subscribe(*this, [this](int32_t index) { OnCameraLeaving(index); });
        if (bigfootBar) game->creatureBarShown = bigfootBar->fillAmount();
    }
    if (PlayerController* me = Me(); me && heardPlayer_ != me) HearLocalPlayer(*me);
    if (PlayerController* partner = game ? game->otherPlayer.get() : nullptr;
        partner && heardPartner_ != partner)
        HearPartner(*partner);
    if (heardCreature_) return;
    // A tag look-up is one hash probe: cheap enough to repeat until the creature arrives.
    GameObject* o = scene().FindWithTag(msg::tag::kCreature);
    AnimalController* creature = o ? o->GetComponent<AnimalController>() : nullptr;
    if (!creature) return;
    heardCreature_ = creature;
    creature->hurt.Subscribe(*this, [this, held = Ref<AnimalController>(creature)](int32_t) {
        if (AnimalController* c = held.get()) OnCreatureHurt(*c);
    });
}

namespace {

/// The nickname of the actor who owns `player`'s view, as the HUD may show it.
std::string NickOf(const PlayerController& player, const net::NetClient& net, int32_t fallback) {
    const auto* view = player.gameObject().GetComponent<net::NetworkView>();
    return ui::EscapeRichText(net.NickOf(view ? view->ownerId : fallback));
}

}  // namespace

void CanvasController::HearLocalPlayer(PlayerController& me) {
    heardPlayer_ = &me;
    me.SetControls(*this, *this);
    // The bar moves with the arrow, not a frame later: a bite can come between frames.
    me.bitten.Subscribe(*this, [this](Vector3 from) {
        ShowHealth();
        ShowDamageArrow(from);
    });
    me.healStopped.Subscribe(*this, [this] { healing = false; });
    me.inventoryChanged.Subscribe(*this, [this, held = Ref<PlayerController>(&me)] {
        if (PlayerController* p = held.get()) UpdateInventory(p->inventory);
    });
    me.handsFree.Subscribe(*this, [this] { switchItemsOnHands = false; });
    me.fell.Subscribe(*this, [this](bool death) { OnFell(death); });
    me.died.Subscribe(*this, [this] { OnDied(); });
    me.standUpSetback.Subscribe(*this, [this](float share) { OnStandUpSetback(share); });
    me.pickupInView.Subscribe(*this, [this](PickupController* p) { OnPickupInView(p); });
    me.slotFull.Subscribe(*this, [this](int slot) { OnSlotFull(slot); });
    me.placementChecked.Subscribe(*this, [this](bool valid) { OnPlacementChecked(valid); });

    const auto id = static_cast<size_t>(me.modelId);
    if (myPlayerAvatar && id < charAvatars.size()) myPlayerAvatar->sprite = charAvatars[id];
    if (const auto* net = net::NetClient::Of(device()); net && myPlayerName)
        myPlayerName->text = NickOf(me, *net, net->localActor());
    UpdateInventory(me.inventory);
    if (GameController* game = gController.get())
        if (MapController* map = game->mapController.get()) map->myPlayer = &me.gameObject();
}

void CanvasController::HearPartner(PlayerController& partner) {
    heardPartner_ = &partner;
    // A bite on either player stops a heal on every device.
    partner.healStopped.Subscribe(*this, [this] { healing = false; });
    const auto id = static_cast<size_t>(partner.modelId);
    if (friendAvatar && id < charAvatars.size()) friendAvatar->sprite = charAvatars[id];
    if (const auto* net = net::NetClient::Of(device()); net && friendName)
        friendName->text = NickOf(partner, *net, 0);
    // Back after a lost connection: no longer shown as gone.
    if (friendHpBar && partnerBarColour_)
        friendHpBar->color = *std::exchange(partnerBarColour_, {});
    if (GameController* game = gController.get())
        if (MapController* map = game->mapController.get())
            map->friendPlayer = &partner.gameObject();
}

void CanvasController::OnFell(bool death) {
    if (standUpBar) standUpBar->SetFillAmount(0);
    if (interfaceCanvas) interfaceCanvas->SetEnabled(false);
    if (controllerCanvas) controllerCanvas->SetEnabled(false);
    if (clearCanvas) clearCanvas->SetEnabled(true);
    if (standUpLayer) standUpLayer->SetActive(!death);
    if (bloodGroup) bloodGroup->alpha = 1;
}

void CanvasController::OnDied() {
    if (standUpLayer) standUpLayer->SetActive(false);
    StartRoutine(ShowDeathScreen());
}

void CanvasController::OnStandUpSetback(float share) {
    if (standUpBar)
        standUpBar->SetFillAmount(std::clamp(standUpBar->fillAmount() - share, 0.0f, 1.0f));
}

void CanvasController::OnPickupInView(PickupController* pickup) {
    if (pickup) {
        ShowPickupText(pickup->item.itemName);
        return;
    }
    if (pickupText) pickupText->gameObject().SetActive(false);
    if (pickupButton) pickupButton->SetActive(false);
}

void CanvasController::OnSlotFull(int slot) {
    if (slot < 0 || slot >= static_cast<int>(inventorySlots.size())) return;
    GameObject* notice = inventorySlots[static_cast<size_t>(slot)].statusLight.get();
    if (!notice) return;
    if (auto* text = notice->GetComponentInChildren<ui::Text>(true)) text->text = "full";
    notice->SetActive(true);
}

void CanvasController::OnPlacementChecked(bool valid) {
    if (GameObject* button = buildButton.get())
        if (auto* b = button->GetComponent<ui::Button>()) b->interactable = valid;
}

Routine CanvasController::ShowDeathScreen() {
    co_await Seconds{kDeathScreenDelay};
    ui::CanvasGroup* layer = deadLayer.get();
    if (!layer) co_return;
    const Ref<ui::CanvasGroup> held(layer);
    layer->gameObject().SetActive(true);
    while (held && held->alpha < 1) {
        held->alpha =
            math::MoveTowards(held->alpha, 1.0f, kDeathScreenFadePerSecond * time().deltaTime);
        co_await NextFrame{};
    }
    co_await Seconds{kDeathButtonDelay};
    if (!held) co_return;
    if (auto* button = held->gameObject().GetComponentInChildren<ui::Button>(true)) {
        button->SetEnabled(true);
        button->interactable = true;
    }
}

void CanvasController::OnCreatureHurt(AnimalController& creature) {
    if (bigfootBar) bigfootBar->SetFillAmount(creature.currHp / kCreatureFullHp);
    if (bigfootHpBar) bigfootHpBar->SetActive(true);
    if (creature.currHp <= 0) StartRoutine(ShowWin());
}

void CanvasController::OnPartnerLeft() {
    if (friendAvatar && charAvatars.size() > 2) friendAvatar->sprite = charAvatars[2];
    if (friendName) friendName->text = "disconnected";
    // A full red bar would read as a partner in good health: it greys out, as their picture does.
    if (friendHpBar) {
        if (!partnerBarColour_) partnerBarColour_ = friendHpBar->color;
        friendHpBar->color = kGoneBar;
    }
}

void CanvasController::OnCameraLeaving(int32_t index) {
    if (!CameraViewerOpen()) return;
    if (currCam == index) {
        if (index == 0)
            OnCloseCamera();
        else
            OnCamera(index - 1);
    } else if (currCam > index) {
        // The watched camera moves down one place in the list.
        --currCam;
    }
}

Routine CanvasController::ShowWin() {
    ui::CanvasGroup* layer = winLayer.get();
    if (!layer) co_return;
    const Ref<ui::CanvasGroup> held(layer);
    layer->gameObject().SetActive(true);
    co_await Seconds{kWinLayerDelay};
    while (held && held->alpha < 1) {
        held->alpha = math::MoveTowards(held->alpha, 1.0f, kWinFadePerSecond * time().deltaTime);
        co_await NextFrame{};
    }
    co_await Seconds{kWinButtonDelay};
    if (!held) co_return;
    if (auto* button = held->gameObject().GetComponentInChildren<ui::Button>(true))
        button->SetEnabled(true);
}

}  // namespace vz
