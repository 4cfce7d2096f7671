// Two (or more) devices running the real game content against the real room service on
// 127.0.0.1, stepped frame by frame: each device with its own engine, scene, clock, random
// source, stored settings, net client, scripted adverts and recording system services.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DeviceRig.h"
#include "ServerProcess.h"
#include "platform/engine/Content.h"
#include "scenes/GameContent.h"
#include "scenes/HeadlessServices.h"

namespace vz {
class GameController;
class MenuController;
class PlayerController;
}  // namespace vz

namespace vz::test {

/// A forest small enough to build in a blink, big enough for the match's distances.
scenes::GameOptions SmallMatchOptions();

/// Where the rig's room service runs.
enum class ServiceAt {
    InProcess,  ///< pumped with the frames: exact and reproducible
    Process,    ///< vedivoz-server as a child process, for killing and restarting it
};

class MatchRig {
  public:
    explicit MatchRig(const scenes::GameOptions& options = SmallMatchOptions(),
                      ServiceAt at = ServiceAt::InProcess);
    /// Fails the running test if the two devices ever disagreed (see firstDisagreement).
    ~MatchRig();

    /// Adds a device that opens "Menu" (and so connects); returns its index. It runs `content`
    /// when given (the game built from other designer data), else the rig's.
    size_t AddDevice(const std::string& name, const Content* content = nullptr);
    Device& operator[](size_t i) { return rig_[i]; }
    net::NetClient& Net(size_t i) { return rig_.Net(i); }
    scenes::HeadlessServices& Services(size_t i) { return services_.at(&rig_[i]); }
    DeviceRig& rig() { return rig_; }

    void Step(int frames = 1) { rig_.Step(frames); }
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 1500) {
        return rig_.StepUntil(done, maxFrames);
    }

    /// With ServiceAt::Process: the service dies at once (SIGKILL), and starts again on its port.
    void KillService();
    void StartService();

    /// The scene's controllers on device i (nullptr when that scene is not up).
    MenuController* Menu(size_t i);
    GameController* Game(size_t i);
    bool InScene(size_t i, const std::string& name);
    /// Device i's menu is connected and in the lobby.
    bool InLobby(size_t i);

    /// What devices 0 and 1 disagree on now, in their "Game" scenes: the pickup registry, each
    /// animal's health and death, each player's health and whether it is dead, the placed
    /// cameras and traps, the win. Empty when they agree or
    /// either is not in a match.
    std::string Disagreement();
    /// The first disagreement that outlived the message delay, with its frame; empty while
    /// they agree. Checked after every frame while both devices are in a match.
    const std::string& firstDisagreement() const { return firstDisagreement_; }
    /// Hands the first disagreement over (a test that made one on purpose) and checks afresh.
    std::string TakeDisagreement() {
        disagreeFrames_ = 0;
        lastDisagreement_.clear();
        return std::exchange(firstDisagreement_, {});
    }
    /// Off for a test that changes one device's game behind the network's back.
    bool checkAgreement = true;
    /// Frames a difference may last before it counts: a call to all reaches the other device a
    /// frame after its sender; the owner's observed state (a stand-up) a send and the
    /// interpolation delay later, about 0.2 s. A lossy link's resends stretch both.
    int messageSettleFrames = 3;
    int stateSettleFrames = 25;

    /// Devices 0 and 1 meet by random matching and run until both have the other's player.
    bool MeetInMatch();
    /// Both devices see both players: the start routine is past its wait.
    bool BothPlayersPresent();

  private:
    void CheckAgreement();

    std::unique_ptr<ServerProcess> process_;
    Content content_;
    DeviceRig rig_;
    std::map<const Device*, scenes::HeadlessServices>
        services_;  // by device: a restart replaces its entry
    std::string lastDisagreement_;
    int disagreeFrames_ = 0;
    long frame_ = 0;
    std::string firstDisagreement_;
};

}  // namespace vz::test
