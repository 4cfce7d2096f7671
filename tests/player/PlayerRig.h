// Two devices in a match through the real room service, with the player-facing HUD widgets the
// player writes into (made here when the scene has none yet), and a few helpers to aim.
#pragma once

#include <gtest/gtest.h>

#include "MatchRig.h"
#include "hud/CanvasController.h"
#include "match/GameController.h"
#include "player/PlayerController.h"

namespace vz::test {

class PlayerMatch : public ::testing::Test {
  protected:
    void SetUp() override;

    GameController& Game(size_t i) { return *rig_.Game(i); }
    CanvasController& Hud(size_t i) { return *Game(i).cController; }
    PlayerController& Me(size_t i) { return *Game(i).myPlayer; }
    PlayerController& Partner(size_t i) { return *Game(i).otherPlayer; }
    Scene& SceneOf(size_t i) { return *rig_[i].scene(); }
    /// The copy on device `on` of the player whose own device is `owner`.
    PlayerController& PlayerOf(size_t owner, size_t on) {
        return owner == on ? Me(on) : Partner(on);
    }

    /// The creature bites `owner`'s player: sent from device `from` through that player's view.
    void Bite(size_t owner, float damage, bool knock, size_t from = 0);
    /// Points the local player's camera on device i: pitch (negative looks up) and yaw.
    void Aim(size_t i, float pitch, float yaw = 0);
    /// After moving colliders by hand, so the next query sees them where they are.
    void SyncPhysics(size_t i);

    MatchRig rig_;
};

}  // namespace vz::test
