// A lost service, a crashed partner, a stalled one and a partner who leaves while "Game" loads:
// nobody is left stuck. The network measures silence in real time, so these rigs keep their
// frames at the wall clock's pace where a timeout is involved.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "MatchRig.h"
#include "hud/CanvasController.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"
#include "protocol/Version.h"

namespace vz {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::vector<GameObject*> Animals(Device& d) { return d.scene()->FindGameObjectsWithTag("Animal"); }

/// Devices A and B, each opening "Menu", on a rig of the test's own.
class ConnectionLoss : public ::testing::Test {
  protected:
    test::MatchRig& TwoDevices(test::ServiceAt at = test::ServiceAt::InProcess) {
        rig_ = std::make_unique<test::MatchRig>(test::SmallMatchOptions(), at);
        rig_->AddDevice("A");
        rig_->AddDevice("B");
        return *rig_;
    }
    /// From the lobby towards one room: both wait in the lobby, A taps Play and is in a room,
    /// then B taps Play.
    void BothTapPlay() {
        test::MatchRig& rig = *rig_;
        ASSERT_TRUE(rig.StepUntil([&] { return rig.InLobby(0) && rig.InLobby(1); }));
        rig.Menu(0)->OnChangeLayer(0);
        ASSERT_TRUE(rig.StepUntil([&] { return rig.Net(0).inRoom(); }));
        rig.Menu(1)->OnChangeLayer(0);
    }
    // The rig's check that the devices agreed fails this test, before the next one starts.
    void TearDown() override { rig_.reset(); }

  private:
    std::unique_ptr<test::MatchRig> rig_;
};

TEST_F(ConnectionLoss,
       AServiceKilledAndStartedAgainOnItsPortHasBothPlayersBackInTheLobbyWithin10s) {
    test::MatchRig& rig = TwoDevices(test::ServiceAt::Process);
    ASSERT_TRUE(rig.MeetInMatch());
    rig.rig().realTime = true;

    rig.KillService();
    rig.StartService();
    const auto restarted = Clock::now();
    bool told[2] = {false, false};
    ASSERT_TRUE(rig.StepUntil(
        [&] {
            for (size_t i = 0; i < 2; ++i)
                if (MenuController* m = rig.Menu(i))
                    told[i] = told[i] || m->statusText->text ==
                                             "connection to the service lost, reconnecting...";
            return rig.InLobby(0) && rig.InLobby(1);
        },
        1000));
    EXPECT_LT(SecondsSince(restarted), 10.0);
    EXPECT_TRUE(told[0] && told[1]) << "the menu said why it was dialling again";
    EXPECT_TRUE(rig.Menu(0)->statusText->text.empty());
}

TEST_F(ConnectionLoss,
       WhenTheMastersDeviceDiesThePartnerSeesDisconnectedAndRunsTheAnimalsWithin6s) {
    test::MatchRig& rig = TwoDevices();
    ASSERT_TRUE(rig.MeetInMatch());
    ASSERT_TRUE(rig.StepUntil([&] { return rig.Game(1)->countOfAnimals >= 2; }, 3000));
    ASSERT_TRUE(rig.Net(0).isMasterClient());

    rig.rig().realTime = true;
    rig.rig().Freeze(0);  // no goodbye: the phone is gone
    const auto crashed = Clock::now();
    GameController& b = *rig.Game(1);
    auto tookOver = [&] {
        if (b.cController->friendName->text != "disconnected" || !rig.Net(1).isMasterClient())
            return false;
        for (GameObject* o : Animals(rig[1]))
            if (!o->GetComponent<net::NetworkView>()->isMine()) return false;
        return true;
    };
    ASSERT_TRUE(rig.StepUntil(tookOver, 400));
    EXPECT_LT(SecondsSince(crashed), 6.0);
    ASSERT_FALSE(Animals(rig[1]).empty()) << "the room's animals stay with the room";

    // The new master's spawner fills the forest up again from its own block of ids.
    const int32_t mine = rig.Net(1).localActor();
    rig.rig().realTime = false;
    ASSERT_TRUE(rig.StepUntil(
        [&] {
            for (GameObject* o : Animals(rig[1]))
                if (protocol::BlockOwnerOf(o->GetComponent<net::NetworkView>()->viewId) == mine)
                    return true;
            return false;
        },
        1500));
    EXPECT_LE(b.countOfAnimals, 6);
}

TEST_F(ConnectionLoss, APartnerStalledForASecondIsStillThere) {
    test::MatchRig& rig = TwoDevices();
    ASSERT_TRUE(rig.MeetInMatch());
    rig.rig().realTime = true;
    rig.rig().Freeze(1);
    const auto stalled = Clock::now();
    while (SecondsSince(stalled) < 1.2) rig.Step();
    rig.rig().Thaw(1);
    rig.Step(100);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rig.Net(i).roomPlayerCount(), 2u) << "device " << i;
        EXPECT_NE(rig.Game(i)->cController->friendName->text, "disconnected") << "device " << i;
    }
    EXPECT_TRUE(rig.BothPlayersPresent());
}

// Loading "Game" holds a phone's frame; a slow one may take seconds, past the match's short
// timeout. The menu asks for a long one before the load.
TEST_F(ConnectionLoss, APartnerStalledForThreeSecondsWhileLoadingStillMeetsInTheMatch) {
    test::MatchRig& rig = TwoDevices();
    ASSERT_NO_FATAL_FAILURE(BothTapPlay());
    ASSERT_TRUE(rig.StepUntil([&] { return rig.Net(1).inRoom() && rig.Net(1).timeout() > 2000; }));
    rig.rig().realTime = true;
    rig.rig().Freeze(1);
    const auto stalled = Clock::now();
    while (SecondsSince(stalled) < 3) rig.Step();
    rig.rig().Thaw(1);
    rig.rig().realTime = false;
    ASSERT_TRUE(rig.StepUntil([&] { return rig.BothPlayersPresent(); }));
    EXPECT_EQ(rig.Net(0).roomPlayerCount(), 2u);
}

TEST_F(ConnectionLoss, APartnerWhoLeavesWhileGameLoadsIsShownAndTheMenuIsOneTapAway) {
    test::MatchRig& rig = TwoDevices();
    ASSERT_NO_FATAL_FAILURE(BothTapPlay());
    // B leaves as soon as the room is full, before its player is ever created.
    ASSERT_TRUE(rig.StepUntil([&] { return rig.Net(1).roomPlayerCount() == 2; }));
    rig.Net(1).Disconnect();
    ASSERT_TRUE(rig.StepUntil([&] { return rig.InScene(0, "Game"); }));

    GameController& a = *rig.Game(0);
    ASSERT_TRUE(rig.StepUntil([&] { return a.loaderLeave->activeInHierarchy(); }, 200));
    EXPECT_EQ(a.loaderText->text, "your partner left");
    EXPECT_TRUE(a.loader->gameObject().activeSelf()) << "the match never started";
    EXPECT_FALSE(a.otherPlayer);

    a.loaderLeave->GetComponent<ui::Button>()->onClick.Invoke();
    ASSERT_TRUE(rig.StepUntil([&] { return rig.InLobby(0); }));
}

}  // namespace
}  // namespace vz
