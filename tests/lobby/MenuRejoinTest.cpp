// The menu after a run that died mid-match: the way back is offered only while it is open, and
// when it is not the player is told why and stays on the start screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "MatchRig.h"
#include "RedisProcess.h"
#include "ServerProcess.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Settings.h"
#include "platform/net/NetClient.h"
#include "platform/net/RejoinPass.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace vz {
namespace {

/// Device 0 dies mid-match (no goodbye) and the service notices; then it starts again.
void KillAndStartAgain(test::MatchRig& rig, const std::function<void()>& meanwhile) {
    // The loss is noticed through silence, which the network measures in real time, so frames must
    // keep the wall clock's pace here; at full speed the 500 frames could be over before the
    // timeout.
    rig.rig().realTime = true;
    rig.rig().Freeze(0);
    // Device 1 losing its partner object is the sign that the service has given device 0 up.
    // Restarting earlier would test a connection not yet known to be lost.
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Game(1)->otherPlayer; }, 500));
    rig.rig().realTime = false;
    // Runs while device 0 is down, so whatever it changes is already in place when the restarted
    // menu looks for a way back.
    meanwhile();
    rig.rig().Restart(0, false);
    EXPECT_TRUE(rig[0].LoadSceneNow("Menu"));
}

TEST(MenuRejoin, AClosedWayBackIsSaidInWordsAndThePlayerStaysInTheMenu) {
    struct Case {
        const char* what;
        std::function<void(test::MatchRig&)> meanwhile;
        const char* told;
    };
    const Case cases[] = {
        {"the partner left too: the room ended",
         [](test::MatchRig& rig) {
             // Device 0 is already gone, so this exit takes the last player out. Waiting for the
             // partner's menu lets the leave go through before device 0 starts again.
             rig.Game(1)->OnEndGame();
             rig.StepUntil([&] { return rig.InScene(1, "Menu"); }, 300);
         },
         "your match has ended"},
        {"the stored ticket is not the one the service gave",
         [](test::MatchRig& rig) {
             // Only the ticket is overwritten, and the settings outlive the restart, so the menu
             // still has a pass to present and it is the service that turns it down.
             rig[0].settings().SetString(net::kRejoinTicketKey, "0123456789abcdef0123456789abcdef");
         },
         "your match can no longer be rejoined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MatchRig rig;
        rig.AddDevice("A");
        rig.AddDevice("B");
        ASSERT_TRUE(rig.MeetInMatch());
        // Without a pass stored during the match, the check below that it is forgotten would pass
        // for nothing.
        ASSERT_TRUE(net::StoredRejoinPass(rig[0].settings()));
        KillAndStartAgain(rig, [&] { c.meanwhile(rig); });
        // Menu(0) is tested first because it can be null while no menu is loaded.
        ASSERT_TRUE(rig.StepUntil(
            [&] { return rig.Menu(0) && !rig.Menu(0)->rejoinNotice().empty(); }, 300));
        rig.Step(5);
        MenuController& menu = *rig.Menu(0);
        EXPECT_EQ(menu.rejoinNotice(), c.told);
        EXPECT_EQ(menu.rejoinText->text, c.told) << "on the start screen, in words";
        EXPECT_FALSE(menu.seatKept());
        EXPECT_FALSE(menu.rejoinButton->gameObject().activeSelf());
        EXPECT_EQ(menu.currentLayer(), 0);
        EXPECT_TRUE(rig.InLobby(0)) << "still in the menu, free to play again";
        EXPECT_FALSE(net::StoredRejoinPass(rig[0].settings())) << "the pass is forgotten";
        // Taking the way back now does nothing: it is not offered.
        menu.OnRejoin();
        // A few frames, so that a join wrongly started by the call above would have a chance to
        // show.
        rig.Step(5);
        EXPECT_FALSE(rig.Net(0).inRoom());
    }
}

// Unlike the killed run, OnEndGame leaves the room deliberately, so the pass must be gone by the
// time the lobby is reached, with no seat kept or being asked about.
TEST(MenuRejoin, LeavingAMatchOnPurposeLeavesNoWayBack) {
    test::MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    ASSERT_TRUE(rig.MeetInMatch());
    ASSERT_TRUE(net::StoredRejoinPass(rig[0].settings()));
    rig.Game(0)->OnEndGame();
    ASSERT_TRUE(rig.StepUntil([&] { return rig.InLobby(0); }, 300));
    EXPECT_FALSE(net::StoredRejoinPass(rig[0].settings()));
    EXPECT_FALSE(rig.Menu(0)->seatKept());
    EXPECT_FALSE(rig.Menu(0)->askingSeat());
}

TEST(MenuRejoin, AcrossProcessesOfOneLobbyTheWayBackLeadsToTheProcessThatKeepsTheSeat) {
    test::RedisProcess redis;
    // Both processes get the same directory address, which makes them one lobby. The message
    // limits are set very high so that throttling plays no part in the result.
    const std::vector<std::string> args = {
        "--threads",          "1",       "--directory",           redis.Url(),
        "--directory-ttl-ms", "2000",    "--messages-per-second", "10000000",
        "--message-burst",    "10000000"};
    test::ServerProcess first(args);
    test::ServerProcess second(args);
    test::MatchRig rig;
    rig.rig().realTime = true;  // the processes answer in real time, not between frames
    // The port is set before each AddDevice, so A dials the first process and B the second.
    rig.rig().devicePort = first.port();
    rig.AddDevice("A");
    rig.rig().devicePort = second.port();
    rig.AddDevice("B");
    ASSERT_TRUE(rig.StepUntil([&] { return rig.InLobby(0) && rig.InLobby(1); }));
    rig.Menu(0)->OnChangeLayer(0);
    // A must be in its room before B asks for a partner; that places the match on A's process and
    // makes B cross over to it.
    ASSERT_TRUE(rig.StepUntil([&] { return rig.Net(0).inRoom(); }));
    rig.Menu(1)->OnChangeLayer(0);
    ASSERT_TRUE(rig.StepUntil([&] { return rig.BothPlayersPresent(); }));
    // Noted before the crash: getting the same actor number back at the end shows that B regained
    // its own seat instead of joining as a new player.
    const int32_t actor = rig.Net(1).localActor();

    // B dials the second process, but its match lives on the first, where its seat is kept.
    rig.rig().Freeze(1);
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Game(0)->otherPlayer; }, 500));
    rig.rig().Restart(1, false);
    EXPECT_TRUE(rig[1].LoadSceneNow("Menu"));
    ASSERT_TRUE(rig.StepUntil([&] { return rig.Menu(1) && rig.Menu(1)->seatKept(); }, 300))
        << rig.Menu(1)->rejoinNotice();
    // A kept seat alone is not enough to go on: the test also waits for the lobby before it takes
    // the way back.
    ASSERT_TRUE(rig.StepUntil([&] { return rig.InLobby(1); }, 100));
    rig.Menu(1)->OnRejoin();
    ASSERT_TRUE(rig.StepUntil([&] { return rig.BothPlayersPresent(); }, 500));
    EXPECT_EQ(rig.Net(1).localActor(), actor);
}

}  // namespace
}  // namespace vz
