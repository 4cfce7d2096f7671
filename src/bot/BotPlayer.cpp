#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bot/BotRound.h"
#include "creature/AnimalController.h"
#include "environment/MobileSkySystem.h"
#include "hud/CanvasController.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "match/PickupController.h"
#include "match/SceneNames.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/FirstPersonInput.h"
#include "platform/input/InputService.h"
#include "platform/input/Joystick.h"
#include "platform/input/LookPad.h"
#include "platform/navigation/NavWorld.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiQueries.h"
#include "player/PlayerController.h"

namespace vz::bot {

namespace {

constexpr size_t kRifleSlot = 0, kFlareSlot = 1;
constexpr double kSwitchSeconds = 0.75;  // an item switch keeps the hands busy 0.6 s and a frame
constexpr double kShotSeconds = 0.65;    // a shot: 0.1 s to the firing moment, 0.5 s recovery
constexpr int kRingLegs = 12;            // two rings round the clearing, six legs each
constexpr float kRifleReach = 100;       // metres: the ray reaches 110, the bot keeps a margin

input::InputService& InputOf(Device& d) {
    input::InputService* in = input::InputService::Of(d);
    // Whoever makes a bot gives its device the touch screen first.
    VZ_ASSERT(in && "a bot needs its device's input service");
    return *in;
}

float YawOf(const Vector3& d) { return std::atan2(d.x, d.z) * math::kRad2Deg; }
/// Degrees below the horizon (positive looks down), as the look keeps it.
float PitchOf(const Vector3& d) {
    const float len = glm::length(d);
    return len > 1e-5f ? std::asin(std::clamp(-d.y / len, -1.0f, 1.0f)) * math::kRad2Deg : 0;
}
float Flat(const Vector3& a, const Vector3& b) {
    return glm::length(Vector2(a.x - b.x, a.z - b.z));
}

bool Shown(const GameObject* o) { return o && o->activeInHierarchy() && ui::ShownOnCanvas(*o); }

GameObject* ChildNamed(GameObject* parent, std::string_view name) {
    if (!parent) return nullptr;
    Transform* t = parent->transform().Find(name);
    return t ? &t->gameObject() : nullptr;
}

std::string Named(const AnimalController& a) {
    if (a.bigfoot) return "the creature";
    const std::string& n = a.gameObject().name;
    const size_t cut = n.find(' ');
    return cut == std::string::npos ? n : n.substr(0, cut);
}

}  // namespace

BotPlayer::BotPlayer(Device& device, BotConfig config)
    : device_(device),
      config_(std::move(config)),
      random_(config_.seed * 0x9e3779b97f4a7c15ull + 7),
      fingers_(InputOf(device)) {}

BotPlayer::~BotPlayer() { fingers_.LiftAll(); }

void BotPlayer::Tick() {
    Scene* scene = device_.scene();
    if (scene != scene_) {
        fingers_.LiftAll();
        round_.reset();
        scene_ = scene;
        if (scene)
            round_ =
                std::make_unique<BotRound>(device_, config_, random_, fingers_, deeds_, *scene);
    }
    if (round_) round_->Tick();
}

std::string BotPlayer::Doing() const { return round_ ? round_->Doing() : "nothing"; }

std::string BotRound::Doing() const {
    static const char* modes[] = {"roam",  "fight", "heal", "place",
                                  "watch", "flare", "down", "over"};
    static const char* wants[] = {"", ": partner", ": pickup", ": explore", ": away", ": hold"};
    std::string s = std::string(modes[static_cast<int>(mode_)]) +
                    (mode_ == Mode::Roam ? wants[static_cast<int>(want_)] : "");
    if (mode_ == Mode::Roam && want_ == Want::Pickup) s += " " + reachingName_;
    if (mode_ == Mode::Roam) s += " (rifle " + std::to_string(rifle_) + ")";
    if (mode_ == Mode::Fight) {
        char b[64];
        std::snprintf(b, sizeof(b), ", aim off by %.1f, %.1f degrees (rifle %d)", aimError_.x,
                      aimError_.y, rifle_);
        s += b;
    }
    return s;
}

BotRound::BotRound(Device& device, const BotConfig& config, Random& random, BotFingers& fingers,
                   std::vector<BotDeed>& deeds, Scene& scene)
    : device_(device),
      config_(config),
      random_(random),
      fingers_(fingers),
      deeds_(deeds),
      scene_(&scene) {
    nextMenuStep_ = device_.time().time + 0.5 + random_.Range(0.0f, 1.0f);
}

void BotRound::Did(std::string event, std::string detail) {
    deeds_.push_back({now_, std::move(event), std::move(detail)});
}

void BotRound::Tick() {
    Scene& scene = *scene_;
    now_ = device_.time().time;
    ++tick_;
    fingers_.BeginTick();
    if (device_.loadingScene()) return;
    if (scene.name() == scene::kMenu) return config_.playsMenu ? MenuTick(scene) : void();
    if (GameController* game = FindGameController(scene)) GameTick(scene, *game);
}

// ---- the menu ----------------------------------------------------------------------------------

void BotRound::MenuTick(Scene& scene) {
    auto* menu = scene.FindObjectOfType<MenuController>();
    if (!menu || now_ < nextMenuStep_) return;
    const auto screenUp = [&](size_t i) {
        return i < menu->layers.size() && menu->layers[i] &&
               Shown(&menu->layers[i]->gameObject()) && menu->layers[i]->alpha > 0.99f;
    };
    const auto tap = [&](const char* name) {
        GameObject* o = scene.Find(name);
        auto* b = o ? o->GetComponent<ui::Button>() : nullptr;
        return b && b->IsInteractable() && fingers_.Tap(scene, *o);
    };
    const double pause = 0.4 + random_.Range(0.0f, 0.6f);  // a person reads before pressing
    switch (menuStage_) {
        case 0:
            if (!screenUp(0) || menu->askingSeat()) return;
            // Its device dropped out of a match that goes on: back to the seat kept for it.
            if (menu->seatKept()) {
                if (tap("RejoinButton")) {
                    Did("menu", "back to your match");
                    menuStage_ = 9;
                }
                break;
            }
            if (config_.room.empty() ? tap("RandomButton") : tap("FriendButton")) {
                Did("menu", config_.room.empty() ? "random partner" : "play with a friend");
                menuStage_ = config_.room.empty() ? 9 : 1;
            }
            break;
        case 1:
            if (!screenUp(1)) return;
            if (tap(config_.createsRoom ? "CreateButton" : "JoinButton")) menuStage_ = 2;
            break;
        case 2:
            if (!screenUp(2) || !menu->roomField) return;
            if (fingers_.Tap(scene, menu->roomField->gameObject())) menuStage_ = 3;
            break;
        case 3:
            InputOf(device_).TypeText(config_.room);
            menuStage_ = 4;
            break;
        case 4:
            // The confirm button waits for the lobby.
            if (tap("CreateOrConnectButton")) {
                Did("menu", (config_.createsRoom ? "creates room " : "joins room ") + config_.room);
                menuStage_ = 9;
            }
            break;
        case 9:
            waitingSince_ = now_ + 20 + random_.Range(0.0f, 10.0f);  // when to give up
            menuStage_ = 10;
            break;
        default:
            // Alone in a room for long (two players who pressed at the same moment each made
            // one): back out and try again.
            if (now_ > waitingSince_ && tap("BackButton")) {
                Did("menu", "back: nobody came");
                menuStage_ = 0;
                nextMenuStep_ = now_ + 1.5 + random_.Range(0.0f, 2.0f);
                return;
            }
            break;
    }
    nextMenuStep_ = now_ + pause;
}

// ---- reading the HUD ---------------------------------------------------------------------------

bool BotRound::SlotCount(const CanvasController& hud, size_t slot, int& a, int& b) const {
    if (slot >= hud.inventorySlots.size() || !hud.inventorySlots[slot].slotButton) return false;
    GameObject& button = hud.inventorySlots[slot].slotButton->gameObject();
    Transform* frame = button.transform().GetChild(0);
    Transform* count = frame ? frame->GetChild(1) : nullptr;
    const auto* text = count ? count->gameObject().GetComponent<ui::Text>() : nullptr;
    if (!text) return false;
    const std::string& s = text->text;
    const size_t slash = s.find('/');
    if (slash == std::string::npos) return false;
    const auto r1 = std::from_chars(s.data(), s.data() + slash, a);
    const auto r2 = std::from_chars(s.data() + slash + 1, s.data() + s.size(), b);
    return r1.ec == std::errc() && r2.ec == std::errc();
}

bool BotRound::SlotSelected(const CanvasController& hud, size_t slot) const {
    return slot < hud.inventorySlots.size() && hud.inventorySlots[slot].backlight &&
           hud.inventorySlots[slot].backlight->gameObject().activeSelf();
}

bool BotRound::NoticeShown(const CanvasController& hud, size_t slot) const {
    return slot < hud.inventorySlots.size() && Shown(hud.inventorySlots[slot].statusLight.get());
}

float BotRound::Health(const CanvasController& hud) const {
    return hud.myHpBar ? hud.myHpBar->fillAmount() : 1;
}

// ---- thumbs ------------------------------------------------------------------------------------

Vector2 BotRound::Turn(float yaw, float pitch) {
    PlayerController* me = me_.get();
    if (!me || !me->playerCamera) return {0, 0};
    const Vector3 f = me->playerCamera->transform().forward();
    const float nowYaw = YawOf(f), nowPitch = PitchOf(f);
    // Learn how far a pixel turns the view from the last frame's drag (the sign too: a thumb
    // soon finds out which way the pad turns).
    if (dragCounts_) {
        const float dy = math::DeltaAngle(lastYaw_, nowYaw), dp = nowPitch - lastPitch_;
        if (std::fabs(lastDrag_.x) > 3) {
            const float g = dy / lastDrag_.x;
            if (std::fabs(g) > 0.01f && std::fabs(g) < 5) gain_.x = glm::mix(gain_.x, g, 0.3f);
        }
        if (std::fabs(lastDrag_.y) > 3 && std::fabs(nowPitch) < 75) {
            const float g = dp / lastDrag_.y;
            if (std::fabs(g) > 0.01f && std::fabs(g) < 5) gain_.y = glm::mix(gain_.y, g, 0.3f);
        }
    }
    const Vector2 error{math::DeltaAngle(nowYaw, yaw), std::clamp(pitch, -70.0f, 70.0f) - nowPitch};
    const float limit = config_.temper.maxDragPixels;
    Vector2 drag{std::clamp(0.7f * error.x / gain_.x, -limit, limit),
                 std::clamp(0.7f * error.y / gain_.y, -limit, limit)};
    if (std::fabs(drag.x) < 0.5f) drag.x = 0;
    if (std::fabs(drag.y) < 0.5f) drag.y = 0;
    auto* kit = me->gameObject().GetComponent<input::FirstPersonInput>();
    input::LookPad* pad = kit ? kit->lookPad.get() : nullptr;
    const bool wasDown = pad && pad->dragged();
    fingers_.Look(*scene_, pad, drag);
    dragCounts_ = wasDown && glm::length(drag) > 0;
    lastDrag_ = drag;
    lastYaw_ = nowYaw;
    lastPitch_ = nowPitch;
    return error;
}

Vector2 BotRound::AimAt(const Vector3& point) {
    PlayerController* me = me_.get();
    if (!me || !me->playerCamera) return {0, 0};
    const Vector3 d = point - me->playerCamera->transform().position();
    return Turn(YawOf(d), PitchOf(d));
}

void BotRound::StandStill() {
    PlayerController* me = me_.get();
    auto* kit = me ? me->gameObject().GetComponent<input::FirstPersonInput>() : nullptr;
    fingers_.Stick(kit ? kit->moveJoystick.get() : nullptr, {0, 0});
}

void BotRound::Walk(Scene& scene, const Vector3& goal, bool face) {
    PlayerController* me = me_.get();
    if (!me) return;
    const Vector3 at = me->transform().position();
    const nav::NavWorld* nav = nav::NavWorld::Of(scene);
    // Plan again when the goal moved, every few seconds, and when stuck.
    if (nav && (glm::distance(goal, routeGoal_) > 3 || now_ - routeAt_ > 4 || route_.empty())) {
        route_ = nav->mesh().FindPath(at, goal, 6);
        corner_ = 0;
        routeGoal_ = goal;
        routeAt_ = now_;
    }
    while (corner_ < route_.size() && Flat(route_[corner_], at) < 0.8f) ++corner_;
    Vector3 next = corner_ < route_.size() ? route_[corner_] : goal;
    Vector3 dir = next - at;
    dir.y = 0;
    if (glm::length(dir) < 0.3f) {
        StandStill();
        return;
    }
    dir = glm::normalize(dir);
    // Stuck against a trunk or a rock: step sideways a moment, then plan again.
    if (glm::distance(at, progressAt_) > 1.0f) {
        progressAt_ = at;
        progressSince_ = now_;
    } else if (now_ - progressSince_ > 2.0 && now_ > sidestepUntil_) {
        sidestep_ = {random_.Value() < 0.5f ? -1.0f : 1.0f, -0.3f};
        sidestepUntil_ = now_ + 0.8;
        progressSince_ = now_;
        route_.clear();
    }
    const Vector3 fwd = me->transform().forward(), right = me->transform().right();
    Vector2 stick{glm::dot(dir, right), glm::dot(dir, fwd)};
    if (now_ < sidestepUntil_) stick = sidestep_;
    auto* kit = me->gameObject().GetComponent<input::FirstPersonInput>();
    fingers_.Stick(kit ? kit->moveJoystick.get() : nullptr, stick);
    // A look over the shoulder every few seconds: wolves come from behind too.
    const bool glance = config_.temper.looksAround && std::fmod(now_ + glancePhase_, 6.0) < 1.3;
    if (face) Turn(YawOf(dir) + (glance ? 180.0f : 0.0f), glance ? 2.0f : 8.0f);
}

bool BotRound::Tap(Scene& scene, const GameObject* target) {
    return target && Shown(target) && fingers_.Tap(scene, *target);
}

bool BotRound::SelectSlot(Scene& scene, CanvasController& hud, size_t slot) {
    if (SlotSelected(hud, slot)) return now_ - selectAt_ > kSwitchSeconds;
    if (now_ - selectAt_ < kSwitchSeconds || slot >= hud.inventorySlots.size()) return false;
    ui::Button* b = hud.inventorySlots[slot].slotButton.get();
    if (b && Tap(scene, &b->gameObject())) selectAt_ = now_;
    return false;
}

// ---- the match ---------------------------------------------------------------------------------

void BotRound::Say(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    chat_.push_back(lines[static_cast<size_t>(random_.Range(0, static_cast<int>(lines.size())))]);
}

void BotRound::Chat(Scene& scene, GameController& game) {
    if (chat_.empty() || fingers_.tapping()) return;
    switch (chatStage_) {
        case 0:
            if (game.chatField && Tap(scene, &game.chatField->gameObject())) chatStage_ = 1;
            break;
        case 1:
            InputOf(device_).TypeText(chat_.front());
            chatStage_ = 2;
            break;
        default:
            // Nothing in the field (the tap fell on the screen still fading in, or missed the
            // field): tap the field again, as a person would who sees it empty.
            if (!game.chatField || game.chatField->text.empty()) {
                chatStage_ = 0;
                break;
            }
            if (Tap(scene, scene.Find("SendButton"))) {
                Did("chat", chat_.front());
                chat_.pop_front();
                chatStage_ = 0;
            }
            break;
    }
}

void BotRound::GameTick(Scene& scene, GameController& game) {
    CanvasController* hud = game.cController.get();
    PlayerController* me = game.myPlayer.get();
    if (!hud || !me || !me->playerCamera || (game.loader && Shown(&game.loader->gameObject())))
        return;
    me_ = me;
    if (!campSet_) {
        campSet_ = true;
        glancePhase_ = random_.Range(0.0f, 6.0f);
        camp_ = me->transform().position();
        eyes_.NoteStartingPickups(scene);
    }
    const Transform& eye = me->playerCamera->transform();
    const float fog = render::RenderSettings::Of(scene).fogEndDistance;
    eyes_.Look(scene, eye.position(), eye.forward(), std::max(fog, 8.0f), now_, me->_bp.get());

    // A pickup it tapped and that has gone went into the bag.
    // Gone before its tap could have landed (the tap lifts a frame after it lands, and the click
    // acts in that frame): the partner took it first, and the bag is no fuller.
    if (!reaching_ && !reachingName_.empty()) {
        if (now_ - tappedAt_ < 3 && tick_ >= tappedTick_ + 2) {
            Did("pickup", reachingName_);
            // The partner may have tapped the same one a moment before: a look at the slot
            // tells whether the rifle is really in the bag.
            if (reachingType_ == ItemType::Weapon && rifle_ != 1) {
                rifle_ = -1;
                rifleCheckedAt_ = -100;
            }
            // A trap taken up (a sprung one is set again that way) goes down again soon.
            if (reachingType_ == ItemType::Trap) placedTonight_ = false;
        }
        reachingName_.clear();
    }

    const MobileSkySystem* sky = game.skyController.get();
    const float hour = sky ? sky->time : 0.4f;
    const bool night = sky && sky->night;
    night_ = night;
    const BotTemper& temper = config_.temper;

    // The end screens: nothing left to do but say so.
    if (hud->winLayer && hud->winLayer->gameObject().activeInHierarchy()) {
        if (!saidWon_) Say(temper.won), saidWon_ = true;
        fingers_.Stick(nullptr, {0, 0});
        fingers_.Look(scene, nullptr, {0, 0});
        if (!over_) Did("over", "the win screen"), over_ = true;
        Chat(scene, game);
        return;
    }
    if (hud->deadLayer && hud->deadLayer->gameObject().activeInHierarchy()) {
        if (!over_) Did("over", "the death screen"), over_ = true;
        fingers_.LiftAll();
        return;
    }
    // Knocked down: tap against the drain until the bar fills.
    if (Shown(hud->standUpLayer.get())) {
        if (mode_ != Mode::Down) {
            mode_ = Mode::Down;
            modeSince_ = now_;
            if (!saidDown_) Say(temper.down), saidDown_ = true;
        }
        fingers_.Stick(nullptr, {0, 0});
        fingers_.Look(scene, nullptr, {0, 0});
        // Playing dead: no animal hears a player lying down, and a bite on one makes it lose
        // interest. Up again once nothing has been close for a few seconds, or after 25 s
        // whatever prowls about (the animals patrol round the players: it could lie there
        // all day).
        if (temper.playsDead && now_ - modeSince_ < 45) {
            for (const Sighting& s : eyes_.animals())
                if (s.distance < 12 && (s.animal && s.animal->predator)) lastNear_ = now_;
            const bool bitten = hud->damageArrow && [&] {
                auto* group = hud->damageArrow->gameObject().GetComponent<ui::CanvasGroup>();
                return group && group->alpha > 0.05f;
            }();
            if (bitten) lastNear_ = std::max(lastNear_, now_ - 1.0);
            if (now_ - lastNear_ < 3 || now_ - modeSince_ < 3) return;
        }
        if (now_ >= nextStandUpTap_ &&
            Tap(scene, ChildNamed(hud->standUpLayer.get(), "StandUpButton")))
            nextStandUpTap_ = now_ + temper.standUpTapSeconds * random_.Range(0.8f, 1.25f);
        return;
    }
    if (mode_ == Mode::Down) mode_ = Mode::Roam;
    if (!saidHello_ && now_ > 3) Say(temper.hello), saidHello_ = true;
    if (!saidDusk_ && hour > temper.placeFrom && hour < 0.99f) Say(temper.dusk), saidDusk_ = true;

    // The camera viewer: watch a few seconds, then back to its own eyes.
    if (hud->CameraViewerOpen()) {
        StandStill();
        if (now_ - watchedAt_ > 3.0 &&
            Tap(scene, ChildNamed(hud->cameraLayer.get(), "CloseCameraButton")))
            mode_ = Mode::Roam;
        return;
    }

    PlayerController* other = game.otherPlayer.get();
    const bool partnerUp = other && hud->friendHpBar && hud->friendHpBar->fillAmount() > 0;
    const Vector3 partnerAt = other ? other->transform().position() : Vector3(0, 0, 0);
    // The creature first, wherever it is within the rifle's reach: every hit on it counts.
    const Sighting* threat = nullptr;
    for (const Sighting& s : eyes_.animals())
        if (s.creature && s.distance < kRifleReach && (!threat || s.distance < threat->distance))
            threat = &s;
    if (!threat) threat = eyes_.NearestThreat(temper.engageRange, partnerUp ? &partnerAt : nullptr);
    // The partner's bar falling: something bites them. Go and help.
    if (hud->friendHpBar) {
        const float friendHp = hud->friendHpBar->fillAmount();
        if (friendHp < friendHp_ - 1e-4f) partnerHurtAt_ = now_;
        friendHp_ = friendHp;
    }
    if (threat && threat->creature && !saidSighted_) Say(temper.sighted), saidSighted_ = true;
    // A bite from behind: the damage arrow says where it came from; turn and look.
    if (!threat && hud->damageArrow) {
        auto* group = hud->damageArrow->gameObject().GetComponent<ui::CanvasGroup>();
        if (group && group->alpha > 0.8f) {
            const float yaw = YawOf(me->transform().forward()) -
                              hud->damageArrow->transform().localEulerAngles().z;
            Turn(yaw, 5);
            StandStill();
            return;
        }
    }
    // Something new waits a moment before the bot reacts, as a person takes it in.
    if (threat && (!target_ || target_.get() != threat->animal.get())) {
        if (reactAt_ < 0) reactAt_ = now_ + temper.reactSeconds * random_.Range(0.7f, 1.3f);
        if (now_ < reactAt_) threat = nullptr;
    }
    if (threat) {
        reactAt_ = -1;
        target_ = threat->animal;
        if (threat->creature && night && now_ - lastFlare_ > 25 &&
            threat->distance < temper.flareRange) {
            int loaded = 0, spare = 0;
            if (SlotCount(*hud, kFlareSlot, loaded, spare) && loaded + spare > 0) {
                mode_ = Mode::Flare;
                return Flare(scene, *hud, *threat);
            }
        }
        mode_ = Mode::Fight;
        return Fight(scene, *hud, *threat);
    }
    if (mode_ == Mode::Flare && target_) {
        for (const Sighting& s : eyes_.animals())
            if (s.animal.get() == target_.get()) return Flare(scene, *hud, s);
    }
    target_ = nullptr;
    // The hunter's choice: wolves and boars that keep their distance.
    if (temper.huntRange > 0 && rifle_ != 0) {
        const Sighting* prey = eyes_.NearestPredator(temper.huntRange);
        int loaded = 0, spare = 0;
        if (prey && prey->seen && SlotCount(*hud, kRifleSlot, loaded, spare) &&
            loaded + spare > 4) {
            mode_ = Mode::Fight;
            return Fight(scene, *hud, *prey);
        }
    }
    // Healing: stand still while the bar fills.
    if (mode_ == Mode::Heal) {
        StandStill();
        if (!Shown(hud->healBarObject.get()) && now_ - modeSince_ > 0.3)
            mode_ = Mode::Roam;
        else if (now_ > healUntil_)
            mode_ = Mode::Roam;
        else
            return;
    }
    // Not while bites keep coming: each one stops the heal (and the last try spent nothing).
    const bool bittenLately = hud->damageArrow && [&] {
        auto* group = hud->damageArrow->gameObject().GetComponent<ui::CanvasGroup>();
        return group && group->alpha > 0.2f;
    }();
    // Nor with a wolf at its heels; one further off may leave it the five seconds it needs.
    const Sighting* close = eyes_.NearestPredator(8);
    // Before midnight the creature may come for one of them, whatever they do: go into it
    // with a full bar.
    const float healBelow = hour > 0.93f ? std::max(temper.healBelow, 0.7f) : temper.healBelow;
    if (Health(*hud) < healBelow && !bittenLately && !close && now_ - healTriedAt_ > 5 &&
        Shown(hud->medkitButton.get()) && Tap(scene, hud->medkitButton.get())) {
        healTriedAt_ = now_;
        mode_ = Mode::Heal;
        modeSince_ = now_;
        healUntil_ = now_ + 5.6;
        Did("heal", "takes a medkit");
        StandStill();
        return;
    }
    // Out of earshot of a wolf or a boar that has not noticed it: a few steps away cost
    // nothing, a fight costs a dozen cartridges and as many bites. It walks backwards, an eye
    // on the animal.
    if (temper.keepAway > 0) {
        if (const Sighting* near = eyes_.NearestPredator(temper.keepAway)) {
            const Vector3 at = me->transform().position();
            Vector3 away = at - near->aimPoint;
            away.y = 0;
            if (glm::length(away) < 0.1f) away = -me->transform().forward();
            away = glm::normalize(away);
            // Away together: toward the partner when the partner is not on the animal's side.
            if (partnerUp) {
                Vector3 toPartner = partnerAt - at;
                toPartner.y = 0;
                if (glm::length(toPartner) > 3 && glm::dot(toPartner, away) > 0)
                    away = glm::normalize(away + glm::normalize(toPartner) * 0.5f);
            }
            const nav::NavWorld* nav = nav::NavWorld::Of(scene);
            const Vector3 want = at + away * 10.0f;
            const auto p = nav ? nav->SamplePosition(want, 6) : std::nullopt;
            mode_ = Mode::Roam;
            want_ = Want::Away;
            Walk(scene, p ? *p : want, false);
            AimAt(near->aimPoint);
            return;
        }
    }

    // A camera saw the creature: look through it.
    GameObject* alert = ChildNamed(hud->cameraButton.get(), "Alert");
    if (alert && alert->activeInHierarchy() && now_ - watchedAt_ > 20 &&
        Tap(scene, hud->cameraButton.get())) {
        watchedAt_ = now_;
        mode_ = Mode::Watch;
        Did("watch camera", "a camera saw the creature");
        if (temper.goesToAlerts && !game.cams.empty() && game.cams[0]) {
            alertCamera_ = game.cams[0]->transform().position();
            alertUntil_ = now_ + 40;
        }
        StandStill();
        return;
    }
    if (mode_ == Mode::Place) return Place(scene, game, *hud);
    if (!placedTonight_ && (hour > temper.placeFrom || night) && StartPlacing(scene, game, *hud))
        return;
    Chat(scene, game);
    Roam(scene, game, *hud);
}

void BotRound::Fight(Scene& scene, CanvasController& hud, const Sighting& target) {
    // A person not sure what they carry tries the slot again now and then.
    if (rifle_ == 0 && now_ - rifleCheckedAt_ > 10) rifle_ = -1;
    if (rifle_ == 0) {
        // Nothing to shoot with: away from it, toward the partner if there is one.
        PlayerController* me = me_.get();
        Vector3 away = me->transform().position() - target.aimPoint;
        away.y = 0;
        if (glm::length(away) > 0.1f)
            Walk(scene, me->transform().position() + glm::normalize(away) * 10.0f);
        return;
    }
    if (!SelectSlot(scene, hud, kRifleSlot)) {
        // The rifle was never picked up: the slot says "empty".
        const Slot& slot = hud.inventorySlots[kRifleSlot];
        if (NoticeShown(hud, kRifleSlot) && slot.statusText && slot.statusText->text == "empty" &&
            now_ - selectAt_ < 1.5 && !SlotSelected(hud, kRifleSlot)) {
            rifle_ = 0;
            rifleCheckedAt_ = now_;
        }
        AimAt(target.aimPoint);
        return;
    }
    rifle_ = 1;
    int loaded = 0, spare = 0;
    SlotCount(hud, kRifleSlot, loaded, spare);
    // Lead: where it will be when the shot leaves, a frame of thumb and the hands' 0.1 s later.
    const Vector3 lead = target.aimPoint + target.velocity * 0.14f;
    const Vector2 error = AimAt(lead);
    aimError_ = error;
    PlayerController* me = me_.get();
    if (config_.temper.backsOff && target.distance < 12) {
        auto* kit = me->gameObject().GetComponent<input::FirstPersonInput>();
        fingers_.Stick(kit ? kit->moveJoystick.get() : nullptr, {0, -0.6f});
    } else {
        StandStill();
    }
    if (now_ < nextShot_) return;
    if (loaded < 1) {
        if (spare > 0 && Tap(scene, hud.reloadButton.get())) {
            Did("reload");
            nextShot_ = now_ + 1.4;
        }
        return;
    }
    // Its own size at this range, plus the slack the temperament allows.
    const float size =
        std::atan2(target.creature ? 0.7f : 0.3f, std::max(target.distance, 1.0f)) * math::kRad2Deg;
    const float tolerance = size + config_.temper.aimSlack;
    if (target.distance > kRifleReach || !target.seen || std::fabs(error.x) > tolerance ||
        std::fabs(error.y) > tolerance)
        return;
    if (Tap(scene, hud.fireButton.get())) {
        nextShot_ = now_ + kShotSeconds + random_.Range(0.0f, 0.15f);
        const AnimalController* a = target.animal.get();
        char at[48];
        std::snprintf(at, sizeof(at), " at %.0f m", target.distance);
        Did("shot", (a ? Named(*a) : std::string("an animal")) + at);
    }
}

void BotRound::Flare(Scene& scene, CanvasController& hud, const Sighting& creature) {
    StandStill();
    PlayerController* me = me_.get();
    const Vector3 d = creature.aimPoint - me->transform().position();
    // High over it: the flare lights what is around where it lands.
    Turn(YawOf(d), -30);
    if (!SelectSlot(scene, hud, kFlareSlot)) return;
    int loaded = 0, spare = 0;
    if (!SlotCount(hud, kFlareSlot, loaded, spare) || loaded + spare < 1) {
        mode_ = Mode::Fight;
        return;
    }
    // Fired last time: one from the reserve first.
    if (loaded < 1) {
        if (now_ >= nextShot_ && Tap(scene, hud.reloadButton.get())) {
            Did("reload", "flare gun");
            nextShot_ = now_ + 1.4;
        }
        return;
    }
    const Vector3 f = me->playerCamera->transform().forward();
    if (std::fabs(math::DeltaAngle(YawOf(f), YawOf(d))) < 8 && PitchOf(f) < -20 &&
        now_ >= nextShot_ && Tap(scene, hud.fireButton.get())) {
        lastFlare_ = now_;
        nextShot_ = now_ + kShotSeconds;
        mode_ = Mode::Fight;
        Did("flare", "fires a flare over the creature");
    }
}

bool BotRound::StartPlacing(Scene& scene, GameController& game, CanvasController& hud) {
    // Near the partner (or alone), not in a hurry: meat first, a trap beside it, a camera
    // a few steps back facing them.
    PlayerController* other = game.otherPlayer.get();
    if (other && Flat(other->transform().position(), me_->transform().position()) > 20)
        return false;
    toPlace_.clear();
    for (size_t slot = 2; slot < hud.inventorySlots.size(); ++slot) {
        const ItemType type = hud.inventorySlots[slot].slotType;
        int carried = 0, cap = 0;
        if (!SlotCount(hud, slot, carried, cap) || carried < 1) continue;
        if (type == ItemType::Meat) toPlace_.push_front(slot);
        if (type == ItemType::Camera && cams_ == 0) toPlace_.push_back(slot);
        // Every trap it carries: the more round the camp, the likelier a charge meets one.
        if (type == ItemType::Trap)
            for (int n = 0; n < carried; ++n) toPlace_.push_back(slot);
    }
    std::stable_sort(toPlace_.begin(), toPlace_.end(), [&](size_t a, size_t b) {
        const auto rank = [&](size_t s) {
            const ItemType t = hud.inventorySlots[s].slotType;
            return t == ItemType::Meat ? 0 : t == ItemType::Trap ? 1 : 2;
        };
        return rank(a) < rank(b);
    });
    placedTonight_ = true;
    if (toPlace_.empty()) return false;
    (void)scene;
    mode_ = Mode::Place;
    modeSince_ = now_;
    placeStage_ = 0;
    return true;
}

void BotRound::Place(Scene& scene, GameController& game, CanvasController& hud) {
    (void)game;
    PlayerController* me = me_.get();
    if (toPlace_.empty()) {
        mode_ = Mode::Roam;
        return;
    }
    const size_t slot = toPlace_.front();
    const ItemType type = hud.inventorySlots[slot].slotType;
    if (now_ < sidestepUntil_) {
        // Stepping aside so the next thing is not put on top of the last.
        auto* kit = me->gameObject().GetComponent<input::FirstPersonInput>();
        fingers_.Stick(kit ? kit->moveJoystick.get() : nullptr, sidestep_);
        return;
    }
    const auto next = [&] {
        toPlace_.pop_front();
        placeStage_ = 0;
        modeSince_ = now_;
    };
    StandStill();
    switch (placeStage_) {
        case 0:  // a camera looks back at the trap from a few steps away
            if (type == ItemType::Camera && trapPlaced_ &&
                Flat(me->transform().position(), placedTrap_) < 4) {
                Vector3 away = me->transform().position() - placedTrap_;
                away.y = 0;
                if (glm::length(away) < 0.1f) away = {1, 0, 0};
                Walk(scene, placedTrap_ + glm::normalize(away) * 5.0f);
                if (now_ - modeSince_ > 6) placeStage_ = 1;
                return;
            }
            placeStage_ = 1;
            modeSince_ = now_;
            return;
        case 1:
            if (type == ItemType::Camera && trapPlaced_) AimAt(placedTrap_);
            if (!SelectSlot(scene, hud, slot)) {
                if (now_ - modeSince_ > 3) next();
                return;
            }
            if (Tap(scene, hud.buildButton.get())) {
                placeStage_ = 2;
                modeSince_ = now_;
            }
            return;
        default: {
            // Look down at the ground a couple of metres ahead, turning a little until the
            // preview turns green and the button can be pressed.
            const Vector3 f = me->transform().forward();
            const float sweep = static_cast<float>(std::sin((now_ - modeSince_) * 1.3)) * 25;
            Turn(YawOf(f) + (placeStage_ == 2 ? sweep * 0.05f : 0), 38);
            auto* build = hud.buildButton ? hud.buildButton->GetComponent<ui::Button>() : nullptr;
            if (now_ - modeSince_ > 0.4 && build && build->IsInteractable() &&
                Tap(scene, hud.buildButton.get())) {
                const char* what = type == ItemType::Trap     ? "trap"
                                   : type == ItemType::Camera ? "camera"
                                   : type == ItemType::Meat   ? "meat"
                                                              : "item";
                Did("place", what);
                if (type == ItemType::Camera) ++cams_;
                if (type == ItemType::Trap) {
                    trapPlaced_ = true;
                    placedTrap_ = me->transform().position() + f * 2.5f;
                }
                next();
                sidestep_ = {1, 0};
                sidestepUntil_ = now_ + 0.6;
                return;
            }
            if (now_ - modeSince_ > 7) {
                Tap(scene, hud.cancelBuildButton.get());
                next();
            }
            return;
        }
    }
}

void BotRound::TakePickup(Scene& scene, CanvasController& hud, SeenPickup& p) {
    PlayerController* me = me_.get();
    PickupController* pickup = p.pickup.get();
    if (reaching_.get() != pickup) {
        reaching_ = pickup;
        reachingSince_ = now_;
        nearSince_ = -1;
        reachingName_ = pickup->item.itemName;
        reachingType_ = pickup->item.type;
    }
    const float flat = Flat(p.position, me->transform().position());
    if (flat > 1.0f) {
        Walk(scene, p.position, flat > 3);
        if (flat <= 3) AimAt(p.position + Vector3(0, 0.1f, 0));
    } else {
        AimAt(p.position + Vector3(0, 0.1f, 0));
        // Close, yet no prompt: on a slope the probe's 2 m may fall short. A half step nearer.
        PlayerController* mine = me_.get();
        auto* kit = mine ? mine->gameObject().GetComponent<input::FirstPersonInput>() : nullptr;
        const bool prompt = Shown(hud.pickupButton.get()) && me->currentPickup() == pickup;
        fingers_.Stick(kit ? kit->moveJoystick.get() : nullptr,
                       prompt || flat < 0.35f ? Vector2(0, 0) : Vector2(0, 0.35f));
    }
    // The walk there gets 40 s; the last few steps their own 6 s from when it came near.
    if (flat <= 3 && nearSince_ < 0) nearSince_ = now_;
    if (now_ - tappedAt_ > 0.5 && Shown(hud.pickupButton.get()) && me->currentPickup() == pickup &&
        Tap(scene, hud.pickupButton.get())) {
        // Taken, it is gone next frame; refused ("full"), it is still there half a second on.
        tappedAt_ = now_;
        tappedTick_ = tick_;
        nearSince_ = std::min(nearSince_, now_ - 5.5);
    }
    if (nearSince_ >= 0 ? now_ - nearSince_ > 6.0 : now_ - reachingSince_ > 40.0) {
        p.ignoreUntil = now_ + 60;
        reaching_ = nullptr;
        reachingName_.clear();
    }
}

void BotRound::Roam(Scene& scene, GameController& game, CanvasController& hud) {
    PlayerController* me = me_.get();
    const Vector3 at = me->transform().position();
    mode_ = Mode::Roam;
    // Reload between fights, only when empty: a reload sets the count outright, and a
    // cartridge still in the rifle would be thrown away.
    int loaded = 0, spare = 0;
    if (rifle_ == 1 && SlotSelected(hud, kRifleSlot) && SlotCount(hud, kRifleSlot, loaded, spare) &&
        loaded < 1 && spare > 0 && now_ >= nextShot_ && Tap(scene, hud.reloadButton.get())) {
        Did("reload");
        nextShot_ = now_ + 1.4;
    }
    // Not sure it carries the rifle: the slot says (a tap on it shows "empty" if not).
    if (rifle_ == -1 && now_ - rifleCheckedAt_ > 3) {
        if (SelectSlot(scene, hud, kRifleSlot)) {
            rifle_ = 1;
        } else {
            const Slot& slot = hud.inventorySlots[kRifleSlot];
            if (NoticeShown(hud, kRifleSlot) && slot.statusText &&
                slot.statusText->text == "empty" && now_ - selectAt_ < 1.5) {
                rifle_ = 0;
                rifleCheckedAt_ = now_;
            }
        }
    }
    PlayerController* other = game.otherPlayer.get();
    // A partner who left, or whose bar is empty, is no one to stay with.
    const bool partnerGone = !other || (hud.friendName && hud.friendName->text == "disconnected") ||
                             (hud.friendHpBar && hud.friendHpBar->fillAmount() <= 0);
    const bool partnerInTrouble = !partnerGone && now_ - partnerHurtAt_ < 6;
    const bool lookingForRifle = rifle_ == 0;
    if (!partnerGone && !lookingForRifle &&
        (Flat(other->transform().position(), at) > config_.temper.leash ||
         (partnerInTrouble && Flat(other->transform().position(), at) > 4))) {
        want_ = Want::Partner;
        return Walk(scene, other->transform().position());
    }
    if (now_ < alertUntil_ && Flat(alertCamera_, at) > 4) {
        want_ = Want::Away;
        return Walk(scene, alertCamera_);
    }
    // The nearest pickup seen and worth going for, near enough to the partner.
    SeenPickup* best = nullptr;
    float bestD = 1e9f;
    for (SeenPickup& p : eyes_.pickups()) {
        if (!p.pickup || p.ignoreUntil > now_) continue;
        if (p.carcass && p.type != ItemType::Meat) continue;
        const float d = Flat(p.position, at);
        if (!partnerGone && !lookingForRifle &&
            Flat(p.position, other->transform().position()) > config_.temper.leash + 10)
            continue;
        if (d < bestD) best = &p, bestD = d;
    }
    if (reaching_ && (!best || best->pickup.get() != reaching_.get())) {
        // The one it was reaching for went: taken (the story says so next frame) or eaten.
        for (SeenPickup& p : eyes_.pickups())
            if (p.pickup.get() == reaching_.get()) best = &p;
    }
    if (best) {
        want_ = Want::Pickup;
        return TakePickup(scene, hud, *best);
    }
    // At night by the traps: the creature comes to the players, and whatever runs at them
    // meets a trap first. It stands a few steps off them, looking round.
    // Alone, it goes where the creature prowls instead (below).
    if (config_.temper.holdsAtNight && trapPlaced_ && !lookingForRifle && night_ && !partnerGone) {
        if (!holdSet_) {
            Vector3 side = at - placedTrap_;
            side.y = 0;
            if (glm::length(side) < 0.1f) side = {1, 0, 0};
            holdAt_ = placedTrap_ + glm::normalize(side) * 2.5f;
            holdSet_ = true;
        }
        want_ = Want::Hold;
        if (Flat(holdAt_, at) > 2.5f) return Walk(scene, holdAt_);
        StandStill();
        Turn(static_cast<float>(std::fmod(now_ * 40.0 + glancePhase_ * 60.0, 360.0)), 4);
        return;
    }
    // Wander: a point of the forest within reach of the camp (or of the partner).
    // Alone: round where the partner fell (the animals keep to where the first player was)
    // or, with no partner left in the match, round the camp.
    const Vector3 centre = other ? other->transform().position() : camp_;
    if (!exploreSet_ || Flat(explore_, at) < 3 || now_ - routeAt_ > 30) {
        const nav::NavWorld* nav = nav::NavWorld::Of(scene);
        Vector3 want;
        if (lookingForRifle || ringTurn_ < kRingLegs) {
            // By day, and without a rifle: round the clearing at the distances things lie
            // about (12, 60 and 140 m out), a sixth of a turn at a time. Both go round the
            // same way from the same side, so they keep together without a word.
            ringTurn_ += 1;
            const float ring = (ringTurn_ - 1) % kRingLegs < 6 ? 58.0f : 135.0f;
            const float a = static_cast<float>(ringTurn_) * 1.047f;
            want = camp_ + Vector3(std::cos(a), 0, std::sin(a)) * ring;
        } else {
            const Vector2 c = random_.InsideUnitCircle() * random_.Range(15.0f, 60.0f);
            want = centre + Vector3(c.x, 0, c.y);
        }
        const auto p = nav ? nav->SamplePosition(want, 20) : std::nullopt;
        explore_ = p ? *p : want;
        exploreSet_ = true;
        route_.clear();
    }
    want_ = Want::Explore;
    Walk(scene, explore_);
}

}  // namespace vz::bot
