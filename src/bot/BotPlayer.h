// A bot player: plays one device the way a person at its screen would. Each frame it looks at
// what that person could know (the view short of the fog, sounds close by, the minimap, the
// HUD's bars, counts and notices) and acts only by touching the screen: the movement stick,
// the look pad, the HUD's buttons and fields, the menu's buttons. It may plan its own walk on
// the nav mesh, as a player reads the forest from the map. Seeded: the same seed and the same
// match give the same choices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bot/BotFingers.h"
#include "bot/BotTemper.h"
#include "platform/engine/Math.h"
#include "platform/engine/Random.h"
#include "platform/engine/Ref.h"

namespace vz {
class CanvasController;
class Device;
class GameController;
class GameObject;
class PlayerController;
class Scene;
}  // namespace vz

namespace vz::bot {

struct BotConfig {
    uint64_t seed = 1;
    BotTemper temper;
    /// Empty: "random partner". Otherwise the room to play in, by name.
    std::string room;
    /// With a room name: makes the room (else joins it).
    bool createsRoom = true;
    /// Goes through the menu itself; false leaves the menu to the person at the screen and
    /// plays only the match (a window's autoplay).
    bool playsMenu = true;
};

/// One thing the bot chose to do, for the story of a match.
struct BotDeed {
    double t = 0;       ///< the device's game time, seconds
    std::string event;  ///< "menu", "pickup", "shot", "reload", "heal", "place", "flare", …
    std::string detail;
};

class BotRound;

class BotPlayer {
  public:
    /// `device` needs an input service; the bot borrows it for its whole life.
    BotPlayer(Device& device, BotConfig config);
    ~BotPlayer();
    BotPlayer(const BotPlayer&) = delete;
    BotPlayer& operator=(const BotPlayer&) = delete;

    /// Looks and touches, once before each of the device's frames.
    void Tick();
    /// What it did since the last call, oldest first.
    std::vector<BotDeed> TakeDeeds() { return std::exchange(deeds_, {}); }
    const BotConfig& config() const { return config_; }
    /// What it is about now, in a few words ("roam: explore", "fight", "down" …).
    std::string Doing() const;

  private:
    Device& device_;
    BotConfig config_;
    Random random_;
    BotFingers fingers_;
    std::vector<BotDeed> deeds_;
    Scene* scene_ = nullptr;  // the scene the round belongs to (compared, never used)
    std::unique_ptr<BotRound> round_;
};

}  // namespace vz::bot
