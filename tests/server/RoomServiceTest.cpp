// Lobby, matchmaking, actors, master client and timeouts against the real service on loopback.
#include <gtest/gtest.h>

#include "ServiceHarness.h"

namespace vz::testing {
namespace {

using protocol::Reason;

TEST(Lobby, ReportsRegionAndCountsPlayersAndRooms) {
    ServiceHarness h;
    TestClient& a = h.AddClient("Ann");
    TestClient& b = h.AddClient("Ben");
    ASSERT_TRUE(h.Connect(a));
    EXPECT_EQ(a.client.Region(), "test");
    EXPECT_FALSE(a.client.InLobby()) << "no automatic lobby join";

    ASSERT_TRUE(a.client.JoinLobby());
    ASSERT_TRUE(h.WaitFor<net::JoinedLobby>(a));
    // b does not join the lobby, yet it must be counted: the totals cover connected players and
    // rooms, not just lobby members.
    ASSERT_TRUE(h.Connect(b));
    ASSERT_TRUE(h.CreateRoom(b, "hut"));
    // The totals reach a as messages, so they are pumped for and not expected at once.
    ASSERT_TRUE(
        h.PumpUntil([&] { return a.client.PlayersOnline() == 2 && a.client.RoomsOnline() == 1; }));
    EXPECT_TRUE(a.client.InLobby());
}

TEST(Lobby, RefusesAnotherAppVersionWithTheReason) {
    ServiceHarness h;
    TestClient& a = h.AddClient();
    // The second argument is the app version the client claims. The harness service runs version
    // 1, which the failure text has to name.
    EXPECT_FALSE(h.Connect(a, "2"));
    const auto* failed = a.Last<net::ConnectFailed>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->cause, net::DisconnectCause::VersionMismatch);
    EXPECT_NE(failed->detail.find("version 1"), std::string::npos) << failed->detail;
    // A refused connect reports ConnectFailed alone, as there was no established connection to
    // lose.
    EXPECT_EQ(a.Count<net::Disconnected>(), 0u);
    EXPECT_EQ(h.Server().Stats().players, 0u);
}

TEST(Matchmaking, RandomJoinNeverEntersAHiddenOrClosedRoom) {
    ServiceHarness h;
    TestClient& hidden = h.AddClient();
    TestClient& closed = h.AddClient();
    TestClient& seeker = h.AddClient();
    TestClient& listed = h.AddClient();
    for (TestClient* c : {&hidden, &closed, &seeker, &listed}) ASSERT_TRUE(h.Connect(*c));
    // The options are the player limit, visible and open, in that order. Each of these two rooms
    // has a free seat and just one thing that keeps a random join out: the first is hidden, the
    // second closed.
    ASSERT_TRUE(h.CreateRoom(hidden, "by-name", {2, false, true}));
    ASSERT_TRUE(h.CreateRoom(closed, "shut", {2, true, false}));

    ASSERT_TRUE(seeker.client.JoinRandomRoom());
    ASSERT_TRUE(h.WaitFor<net::JoinRandomFailed>(seeker));
    EXPECT_EQ(seeker.Last<net::JoinRandomFailed>()->reason, Reason::NoRandomRoom);

    // The empty name asks the service to choose one. This is now the only room that qualifies, so
    // the random join must land here.
    ASSERT_TRUE(h.CreateRoom(listed, "", {2, true, true}));
    ASSERT_TRUE(seeker.client.JoinRandomRoom());
    ASSERT_TRUE(h.WaitFor<net::JoinedRoom>(seeker));
    EXPECT_EQ(seeker.client.RoomName(), listed.client.RoomName());
    EXPECT_EQ(hidden.client.RoomPlayerCount(), 1u);
}

TEST(Matchmaking, ServiceNamesRoomsUniquelyAndTheyCanBeJoinedByName) {
    ServiceHarness h;
    TestClient& a = h.AddClient();
    TestClient& b = h.AddClient();
    TestClient& c = h.AddClient();
    for (TestClient* x : {&a, &b, &c}) ASSERT_TRUE(h.Connect(*x));
    ASSERT_TRUE(h.CreateRoom(a, "", {2, false, true}));
    ASSERT_TRUE(h.CreateRoom(b, "", {2, false, true}));
    EXPECT_FALSE(a.client.RoomName().empty());
    EXPECT_NE(a.client.RoomName(), b.client.RoomName());
    // The room is hidden, which keeps it from random joins but not from a join by name.
    EXPECT_TRUE(h.JoinRoom(c, a.client.RoomName()));
}

TEST(Matchmaking, FailedJoinsAndCreatesSayWhy) {
    ServiceHarness h;
    TestClient& owner = h.AddClient();
    TestClient& partner = h.AddClient();
    TestClient& other = h.AddClient();
    TestClient& late = h.AddClient();
    for (TestClient* c : {&owner, &partner, &other, &late}) ASSERT_TRUE(h.Connect(*c));
    // With the default options two players fill the room, so a third gets RoomFull.
    ASSERT_TRUE(h.Pair(owner, partner, "full"));
    // Three of the four seats are free, so the closed flag is the only possible ground for
    // refusal.
    ASSERT_TRUE(h.CreateRoom(other, "shut", {4, true, false}));

    struct Case {
        const char* room;
        Reason reason;
    } const cases[] = {
        {"nowhere", Reason::NoSuchRoom}, {"full", Reason::RoomFull}, {"shut", Reason::RoomClosed}};
    for (const Case& c : cases) {
        // Events pile up over the loop. Waiting for one more than before keeps the second case
        // from being satisfied by the first case's failure and its old reason.
        const std::size_t before = late.Count<net::JoinRoomFailed>();
        ASSERT_TRUE(late.client.JoinRoom(c.room));
        ASSERT_TRUE(h.WaitFor<net::JoinRoomFailed>(late, before + 1)) << c.room;
        EXPECT_EQ(late.Last<net::JoinRoomFailed>()->reason, c.reason) << c.room;
    }
    ASSERT_TRUE(late.client.CreateRoom("full", {}));
    ASSERT_TRUE(h.WaitFor<net::CreateRoomFailed>(late));
    EXPECT_EQ(late.Last<net::CreateRoomFailed>()->reason, Reason::NameInUse);
    EXPECT_FALSE(late.client.InRoom());
}

TEST(Matchmaking, ThirdPlayerIsRefusedOnceTheRoomIsClosed) {
    ServiceHarness h;
    TestClient& a = h.AddClient();
    TestClient& b = h.AddClient();
    TestClient& c = h.AddClient();
    for (TestClient* x : {&a, &b, &c}) ASSERT_TRUE(h.Connect(*x));
    ASSERT_TRUE(h.Pair(a, b, "match", {4, true, true}));

    // b is not the master here, so closing a room is open to an ordinary actor as well.
    ASSERT_TRUE(b.client.SetRoomOpen(false));
    // Once both clients see the room closed, the service has applied the change and c's join
    // cannot slip in ahead of it. Two of the four seats are still free, so a full room cannot be
    // the reason either.
    ASSERT_TRUE(h.PumpUntil([&] { return !a.client.RoomOpen() && !b.client.RoomOpen(); }));
    ASSERT_TRUE(c.client.JoinRoom("match"));
    ASSERT_TRUE(h.WaitFor<net::JoinRoomFailed>(c));
    EXPECT_EQ(c.Last<net::JoinRoomFailed>()->reason, Reason::RoomClosed);
    ASSERT_TRUE(c.client.JoinRandomRoom());
    ASSERT_TRUE(h.WaitFor<net::JoinRandomFailed>(c));
    EXPECT_EQ(c.Last<net::JoinRandomFailed>()->reason, Reason::NoRandomRoom);
    EXPECT_EQ(a.client.RoomPlayerCount(), 2u);
}

TEST(Actors, NumberedFromOneWithNicknamesAndMasterMovesWhenTheMasterLeaves) {
    ServiceHarness h;
    TestClient& a = h.AddClient("Ann");
    TestClient& b = h.AddClient("Ben");
    TestClient& c = h.AddClient("Cid");
    for (TestClient* x : {&a, &b, &c}) ASSERT_TRUE(h.Connect(*x));
    ASSERT_TRUE(h.CreateRoom(a, "camp", {3, true, true}));
    ASSERT_TRUE(h.JoinRoom(b, "camp"));
    ASSERT_TRUE(h.JoinRoom(c, "camp"));
    // c needs no wait, since JoinRoom has completed for it; a and b learn of the newcomers only
    // through later messages.
    ASSERT_TRUE(h.PumpUntil(
        [&] { return a.client.RoomPlayerCount() == 3 && b.client.RoomPlayerCount() == 3; }));

    EXPECT_EQ(a.client.LocalActor(), 1);
    EXPECT_EQ(b.client.LocalActor(), 2);
    EXPECT_EQ(c.client.LocalActor(), 3);
    EXPECT_TRUE(a.client.IsMasterClient());
    EXPECT_EQ(c.client.MasterActor(), 1);
    EXPECT_EQ(c.client.Actors().at(1), "Ann");
    // a was there first and so hears of both newcomers, in the order in which they joined.
    ASSERT_EQ(a.Count<net::PlayerEntered>(), 2u);
    EXPECT_EQ(a.All<net::PlayerEntered>()[0]->nickName, "Ben");

    ASSERT_TRUE(b.client.SetNickName("Bo"));
    ASSERT_TRUE(h.PumpUntil(
        [&] { return a.client.Actors().at(2) == "Bo" && c.client.Actors().at(2) == "Bo"; }));

    a.client.Disconnect();
    // The wait is for the new master only, but PlayerLeft is checked right after it, so the
    // departure must be reported no later than the change of master.
    ASSERT_TRUE(h.PumpUntil([&] {
        return b.Count<net::MasterClientChanged>() == 1 && c.Count<net::MasterClientChanged>() == 1;
    }));
    for (TestClient* x : {&b, &c}) {
        EXPECT_EQ(x->Last<net::PlayerLeft>()->actor, 1);
        // Of the remaining actors 2 and 3, the role goes to 2.
        EXPECT_EQ(x->Last<net::MasterClientChanged>()->actor, 2);
        EXPECT_EQ(x->client.MasterActor(), 2);
    }
    EXPECT_TRUE(b.client.IsMasterClient());
    ASSERT_TRUE(h.WaitFor<net::Disconnected>(a));
    EXPECT_EQ(a.Last<net::Disconnected>()->cause, net::DisconnectCause::ClientRequest);

    // Numbers are never reused: a newcomer after a departure gets the next one.
    TestClient& d = h.AddClient("Dee");
    ASSERT_TRUE(h.Connect(d));
    // a's departure freed one of the three seats. Actors 2 and 3 are still in the room and 1 is
    // not given out again, so d becomes 4.
    ASSERT_TRUE(h.JoinRoom(d, "camp"));
    EXPECT_EQ(d.client.LocalActor(), 4);
}

TEST(Timeouts, RequestIsClampedAndASilentPeerIsDroppedAsIfItLeft) {
    ServiceHarness h;
    TestClient& a = h.AddClient();
    TestClient& b = h.AddClient();
    ASSERT_TRUE(h.Connect(a));
    ASSERT_TRUE(h.Connect(b));
    EXPECT_EQ(a.client.Timeout(), h.Server().Config().defaultTimeoutMs);
    ASSERT_TRUE(h.Pair(a, b, "quiet"));

    // The client's Timeout changes only once the service has answered: 40000 is asked for and
    // 30000 comes back.
    a.client.SetTimeout(40000);
    ASSERT_TRUE(h.PumpUntil([&] { return a.client.Timeout() == 30000; }))
        << "clamped to the service's maximum";

    b.client.SetTimeout(400);
    // The short limit must be agreed before b goes quiet, because a paused client could no longer
    // take in the answer. 400 is within the allowed range and comes back unchanged.
    ASSERT_TRUE(h.PumpUntil([&] { return b.client.Timeout() == 400; }));
    b.paused = true;
    // The four seconds are only an upper bound for the test; the drop itself should come soon
    // after b's 400 ms.
    ASSERT_TRUE(h.PumpUntil([&] { return a.Count<net::PlayerLeft>() == 1; },
                            std::chrono::milliseconds(4000)));
    EXPECT_EQ(a.Last<net::PlayerLeft>()->actor, b.client.LocalActor());
    EXPECT_TRUE(a.client.IsMasterClient());
    // The drop is counted as a timeout, and b no longer counts as a player, which leaves only a.
    EXPECT_EQ(h.Server().Stats().timedOut, 1u);
    EXPECT_EQ(h.Server().Stats().players, 1u);
}

}  // namespace
}  // namespace vz::testing
