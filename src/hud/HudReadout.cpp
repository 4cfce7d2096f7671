// What the HUD reads from gameplay: the health bars each frame after every Update, the damage
// arrow on a bite and the creature's bar and win layer on its hits. Gameplay never writes these.
#include "creature/AnimalController.h"
#include "hud/CanvasController.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"

namespace vz {

namespace {
constexpr float kCreatureFullHp = 100;  // the creature's bar is empty at 0, full at 100
constexpr float kWinLayerDelay = 2;     // seconds from the killing hit to the layer's fade
constexpr float kWinFadePerSecond = 2;  // alpha per second, 0 to 1
constexpr float kWinButtonDelay = 2;    // seconds from a fully shown layer to its button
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
    if (GameController* game = gController.get(); game && heardGame_ != game) {
        heardGame_ = game;
        game->partnerLeft.Subscribe(*this, [this] { OnPartnerLeft(); });
        game->cameraLeaving.Subscribe(*this, [this](int32_t index) { OnCameraLeaving(index); });
        if (bigfootBar) game->creatureBarShown = bigfootBar->fillAmount();
    }
    if (PlayerController* me = Me(); me && heardPlayer_ != me) {
        heardPlayer_ = me;
        // The bar moves with the arrow, not a frame later: a bite can come between frames.
        me->bitten.Subscribe(*this, [this](Vector3 from) {
            ShowHealth();
            ShowDamageArrow(from);
        });
    }
    if (heardCreature_) return;
    // A tag look-up is one hash probe: cheap enough to repeat until the creature arrives.
    GameObject* o = scene().FindWithTag(msg::tag::kCreature);
    AnimalController* creature = o ? o->GetComponent<AnimalController>() : nullptr;
    if (!creature) return;
    heardCreature_ = creature;
    creature->hurt.Subscribe(*this, [this, held = Ref<AnimalController>(creature)] {
        if (AnimalController* c = held.get()) OnCreatureHurt(*c);
    });
}

void CanvasController::OnCreatureHurt(AnimalController& creature) {
    if (bigfootBar) bigfootBar->SetFillAmount(creature.currHp / kCreatureFullHp);
    if (bigfootHpBar) bigfootHpBar->SetActive(true);
    if (creature.currHp <= 0) StartRoutine(ShowWin());
}

void CanvasController::OnPartnerLeft() {
    if (friendAvatar && charAvatars.size() > 2) friendAvatar->sprite = charAvatars[2];
    if (friendName) friendName->text = "disconnected";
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
