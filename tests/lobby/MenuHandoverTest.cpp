// The menu on two devices that reach the service through different processes of one lobby: the
// random partner lives on the other process, and the hand-over to it is only a short wait.
#include <gtest/gtest.h>

#include "MatchRig.h"
#include "RedisProcess.h"
#include "ServerProcess.h"
#include "lobby/MenuController.h"
#include "platform/net/NetClient.h"
#include "platform/ui/Text.h"

namespace vz {
namespace {

TEST(MenuHandover, RandomPartnersOnTwoProcessesMeetAfterAShortWaitAndPlay) {
    test::RedisProcess redis;
    const std::vector<std::string> args = {"--threads",
                                           "1",
                                           "--region",
                                           "test",
                                           "--directory",
                                           redis.Url(),
                                           "--directory-ttl-ms",
                                           "2000",
                                           "--messages-per-second",
                                           "10000000",
                                           "--message-burst",
                                           "10000000"};
    test::ServerProcess first(args);
    test::ServerProcess second(args);
    test::MatchRig rig;
    rig.rig().realTime = true;  // the processes answer in real time, not between frames
    rig.rig().devicePort = first.port();
    rig.AddDevice("A");
    rig.rig().devicePort = second.port();
    rig.AddDevice("B");
    ASSERT_TRUE(rig.StepUntil([&] { return rig.InLobby(0) && rig.InLobby(1); }));
    // Counts are the whole service's: both players, whichever process they reached.
    ASSERT_TRUE(rig.StepUntil(
        [&] { return rig.Net(0).playersOnline() == 2 && rig.Net(1).playersOnline() == 2; }, 300));

    rig.Menu(0)->OnChangeLayer(0);
    ASSERT_TRUE(rig.StepUntil([&] { return rig.Net(0).inRoom(); }));
    // Counted in frames, which keep the wall clock's pace but never catch up: a busy machine
    // stretches the seconds, not the number of frames the hand-over takes.
    int frames = 0;
    rig.Menu(1)->OnChangeLayer(0);
    ASSERT_TRUE(rig.StepUntil([&] {
        ++frames;
        return rig.Net(1).inRoom() && rig.Net(1).roomPlayerCount() == 2;
    }));
    EXPECT_LT(frames * rig.rig().dt, 1.0f) << "a short wait, not a reconnect";
    EXPECT_EQ(rig.Net(0).roomName(), rig.Net(1).roomName());
    EXPECT_EQ(rig[1].log().Count(LogLevel::Info, "Joined room"), 1);
    EXPECT_NE(rig.Menu(1)->statusText->text, "connection to the service lost, reconnecting...");

    ASSERT_TRUE(rig.StepUntil([&] { return rig.BothPlayersPresent(); }))
        << "the match starts on both devices";
}

}  // namespace
}  // namespace vz
