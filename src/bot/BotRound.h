// One scene's worth of a bot's play: made fresh each time the device's scene changes, so
// nothing of a finished match leaks into the menu or the next match.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "bot/BotEyes.h"
#include "bot/BotPlayer.h"

namespace vz {
class AnimalController;
class PickupController;
}  // namespace vz

namespace vz::bot {

class BotRound {
  public:
    BotRound(Device& device, const BotConfig& config, Random& random, BotFingers& fingers,
             std::vector<BotDeed>& deeds, Scene& scene);
    void Tick();
    std::string Doing() const;

  private:
    enum class Mode { Roam, Fight, Heal, Place, Watch, Flare, Down, Over };
    enum class Want { None, Partner, Pickup, Explore, Away, Hold };

    void Did(std::string event, std::string detail = {});
    void MenuTick(Scene& scene);
    void GameTick(Scene& scene, GameController& game);

    // ---- what it reads off the screen ----------------------------------------------------------
    /// Loaded and spare for a firearm slot, carried and cap for any other: the slot's "a/b".
    bool SlotCount(const CanvasController& hud, size_t slot, int& a, int& b) const;
    bool SlotSelected(const CanvasController& hud, size_t slot) const;
    bool NoticeShown(const CanvasController& hud, size_t slot) const;
    float Health(const CanvasController& hud) const;

    // ---- its thumbs --------------------------------------------------------------------------
    /// Turns the view toward `point`; the remaining error in degrees (yaw, pitch).
    Vector2 AimAt(const Vector3& point);
    /// Turns toward a yaw and a downward pitch, degrees.
    Vector2 Turn(float yaw, float pitch);
    void Walk(Scene& scene, const Vector3& goal, bool face = true);
    void StandStill();
    bool Tap(Scene& scene, const GameObject* target);
    bool SelectSlot(Scene& scene, CanvasController& hud, size_t slot);

    // ---- the parts of a match ------------------------------------------------------------------
    void Fight(Scene& scene, CanvasController& hud, const Sighting& target);
    void Flare(Scene& scene, CanvasController& hud, const Sighting& creature);
    bool StartPlacing(Scene& scene, GameController& game, CanvasController& hud);
    void Place(Scene& scene, GameController& game, CanvasController& hud);
    void Roam(Scene& scene, GameController& game, CanvasController& hud);
    void TakePickup(Scene& scene, CanvasController& hud, SeenPickup& p);
    void Chat(Scene& scene, GameController& game);
    void Say(const std::vector<std::string>& lines);

    Device& device_;
    const BotConfig& config_;
    Random& random_;
    BotFingers& fingers_;
    std::vector<BotDeed>& deeds_;
    Scene* scene_;
    BotEyes eyes_;

    double now_ = 0;
    long tick_ = 0;
    double nextMenuStep_ = 0;
    int menuStage_ = 0;
    double waitingSince_ = 0;  // with a room made: when it gives up waiting

    // The view and its thumb: degrees of turn per pixel of drag, learnt from what it sees.
    Ref<PlayerController> me_;
    Vector2 gain_{0.2f, -0.2f};
    Vector2 lastDrag_{0, 0};
    bool dragCounts_ = false;
    float lastYaw_ = 0, lastPitch_ = 0;

    Mode mode_ = Mode::Roam;
    double modeSince_ = 0;
    double reactAt_ = -1;
    Ref<AnimalController> target_;
    float friendHp_ = 1;           // the partner's bar when last looked at
    double partnerHurtAt_ = -100;  // when that bar last fell
    Vector3 camp_{0, 0, 0};
    bool campSet_ = false;

    // Walking: the route's corners, the goal it was planned for, and how it is getting on.
    std::vector<Vector3> route_;
    size_t corner_ = 0;
    Vector3 routeGoal_{0, 0, 0};
    double routeAt_ = -100;
    Vector3 progressAt_{0, 0, 0};
    double progressSince_ = 0;
    double sidestepUntil_ = -1;
    Vector2 sidestep_{0, 0};
    Want want_ = Want::None;
    Vector3 explore_{0, 0, 0};
    bool exploreSet_ = false;
    int ringTurn_ = 0;       // legs walked round the clearing looking for what lies about
    float glancePhase_ = 0;  // seconds: when its looks over the shoulder fall

    // Taking a pickup.
    Ref<PickupController> reaching_;
    double reachingSince_ = 0;
    double nearSince_ = -1;  // when it came within a few steps of it; -1 not yet
    std::string reachingName_;
    ItemType reachingType_ = ItemType::Amo;
    double tappedAt_ = -100;
    long tappedTick_ = -100;

    // Firing.
    Vector2 aimError_{0, 0};  // degrees, yaw and pitch, at the last aim
    double nextShot_ = 0;
    int rifle_ = -1;  // -1 not known yet, 0 not carried, 1 carried
    double rifleCheckedAt_ = -100;
    double selectAt_ = -100;
    double lastFlare_ = -1000;
    int flareStage_ = 0;

    // Healing, watching a camera, placing.
    double healUntil_ = 0;
    double healTriedAt_ = -100;
    double watchedAt_ = -1000;
    double nextStandUpTap_ = 0;
    double lastNear_ = -100;  // when a wolf or a boar (or the creature) was last near it, down
    int placeStage_ = 0;
    size_t placeSlot_ = 0;
    std::deque<size_t> toPlace_;
    Vector3 placedTrap_{0, 0, 0};
    bool trapPlaced_ = false;
    int cams_ = 0;  // cameras it has put up
    bool night_ = false;
    Vector3 holdAt_{0, 0, 0};  // where it stands by its trap at night
    bool holdSet_ = false;
    bool placedTonight_ = false;
    Vector3 alertCamera_{0, 0, 0};
    double alertUntil_ = -1;

    // Chat: a line waits until the hands are free; 0 idle, then field, type, send.
    std::deque<std::string> chat_;
    int chatStage_ = 0;
    bool saidHello_ = false, saidDusk_ = false, saidSighted_ = false, saidDown_ = false,
         saidWon_ = false;
    bool over_ = false;
};

}  // namespace vz::bot
