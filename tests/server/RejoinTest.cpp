// Back into a running match: the room keeps a lost player's seat, and its rejoin ticket takes the
// same actor number back on a new connection, through the real service on 127.0.0.1.
#include <gtest/gtest.h>

#include "ServiceHarness.h"
#include "protocol/Version.h"

namespace vz::testing {
namespace {

using protocol::Reason;

server::ServerConfig WithSeats(std::uint32_t seconds) {
    server::ServerConfig c = ServiceHarness::TestConfig();
    c.rejoinSeconds = seconds;
    return c;
}

net::InstantiateParams Made(const std::string& templateName, bool roomOwned = false) {
    net::InstantiateParams p;
    p.templateName = templateName;
    p.roomOwned = roomOwned;
    return p;
}

/// Boris made the hidden room "forest" (so he is master), Anna joined, the room is closed, each
/// has a player and Boris an animal of the room's; then Boris's phone dies.
struct LostMatch {
    ServiceHarness& h;
    TestClient& anna;
    TestClient& boris;
    std::int32_t borisActor = 0;
    std::int32_t annaActor = 0;
    std::int32_t deer = 0;
    net::RejoinPass pass;

    explicit LostMatch(ServiceHarness& harness, bool lose = true)
        : h(harness), anna(h.AddClient("Anna")), boris(h.AddClient("Boris")) {
        EXPECT_TRUE(h.Connect(anna) && h.Connect(boris));
        EXPECT_TRUE(h.Pair(boris, anna, "forest", {2, false, true}));
        boris.client.SetRoomOpen(false);
        borisActor = boris.client.LocalActor();
        annaActor = anna.client.LocalActor();
        deer = boris.client.Instantiate(Made("deer", true));
        EXPECT_NE(boris.client.Instantiate(Made("Player")), 0);
        EXPECT_NE(anna.client.Instantiate(Made("Player")), 0);
        EXPECT_TRUE(h.PumpUntil([&] {
            return !boris.client.Rejoin().ticket.empty() && anna.Count<net::Instantiated>() == 2 &&
                   boris.Count<net::Instantiated>() == 1;
        }));
        pass = boris.client.Rejoin();
        if (!lose) return;
        boris.client.SetTimeout(400);
        EXPECT_TRUE(h.PumpUntil([&] { return boris.client.Timeout() == 400; }));
        boris.paused = true;
        EXPECT_TRUE(h.PumpUntil([&] { return anna.Count<net::PlayerLeft>() == 1; },
                                std::chrono::milliseconds(4000)));
    }
};

/// The seat's answer to a new connection of `nick` holding `pass`, then its rejoin's outcome.
struct Comeback {
    TestClient& c;
    const net::SeatStatus* status = nullptr;
    bool joined = false;
    Reason refused = Reason::None;
};

Comeback ComeBack(ServiceHarness& h, const net::RejoinPass& pass,
                  const std::string& nick = "Boris") {
    TestClient& c = h.AddClient(nick);
    Comeback out{c};
    if (!h.Connect(c)) return out;
    EXPECT_TRUE(c.client.AskSeat(pass));
    if (!h.WaitFor<net::SeatStatus>(c)) return out;
    out.status = c.Last<net::SeatStatus>();
    EXPECT_TRUE(c.client.RejoinRoom(pass));
    h.PumpUntil([&] { return c.Count<net::JoinedRoom>() + c.Count<net::RejoinFailed>() > 0; });
    out.joined = c.Count<net::JoinedRoom>() == 1;
    if (const auto* failed = c.Last<net::RejoinFailed>()) out.refused = failed->reason;
    return out;
}

class Rejoin : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Rejoin, LostMasterTakesItsSeatBackAndMastershipStaysMoved) {
    ServiceHarness h(WithSeats(60), GetParam());
    LostMatch m(h);
    ASSERT_TRUE(h.PumpUntil([&] { return m.anna.client.IsMasterClient(); }));
    EXPECT_EQ(h.Server().Stats().seatsKept, 1u);

    Comeback back = ComeBack(h, m.pass);
    ASSERT_NE(back.status, nullptr);
    EXPECT_EQ(back.status->reason, Reason::None);
    EXPECT_GT(back.status->secondsLeft, 55u);
    EXPECT_LE(back.status->secondsLeft, 60u);
    ASSERT_TRUE(back.joined);
    TestClient& b = back.c;
    EXPECT_EQ(b.client.LocalActor(), m.borisActor) << "the same actor number comes back";
    EXPECT_EQ(b.client.MasterActor(), m.annaActor);
    ASSERT_TRUE(h.PumpUntil([&] { return m.anna.Count<net::PlayerEntered>() == 1; }));
    EXPECT_EQ(m.anna.Last<net::PlayerEntered>()->actor, m.borisActor);
    EXPECT_TRUE(m.anna.client.IsMasterClient()) << "master stays with the partner";

    // The room's animal Boris made as master is replayed to him; his new player takes an id of
    // his block beside it, and Anna sees it.
    ASSERT_TRUE(h.PumpUntil([&] { return b.Count<net::Instantiated>() == 2; }));
    const std::int32_t player = b.client.Instantiate(Made("Player"));
    EXPECT_NE(player, m.deer);
    ASSERT_TRUE(h.PumpUntil([&] { return m.anna.Count<net::Instantiated>() == 3; }));
    h.Settle();
    EXPECT_EQ(b.Count<net::Refused>(), 0u);

    // A fresh ticket for the next loss; the old one is spent.
    ASSERT_TRUE(h.PumpUntil([&] { return !b.client.Rejoin().ticket.empty(); }));
    EXPECT_NE(b.client.Rejoin().ticket, m.pass.ticket);
    EXPECT_EQ(h.Server().Stats().rejoined, 1u);
}

TEST_P(Rejoin, PhoneRestartedBeforeItsTimeoutReplacesItsOldConnection) {
    ServiceHarness h(WithSeats(60), GetParam());
    LostMatch m(h, false);
    m.boris.paused = true;  // silent, but nowhere near its timeout yet
    Comeback back = ComeBack(h, m.pass);
    ASSERT_NE(back.status, nullptr);
    EXPECT_EQ(back.status->reason, Reason::None);
    ASSERT_TRUE(back.joined);
    EXPECT_EQ(back.c.client.LocalActor(), m.borisActor);
    ASSERT_TRUE(h.PumpUntil([&] { return m.anna.Count<net::PlayerEntered>() == 1; }));
    EXPECT_EQ(m.anna.Count<net::PlayerLeft>(), 1u) << "the old connection left first";
    EXPECT_EQ(back.c.client.RoomPlayerCount(), 2u);
}

TEST_P(Rejoin, ForgedReplayedOrBorrowedTicketsAreRefusedAndCounted) {
    ServiceHarness h(WithSeats(60), GetParam());
    LostMatch m(h);

    net::RejoinPass forged = m.pass;
    forged.ticket = "0123456789abcdef0123456789abcdef";
    net::RejoinPass misshapen = m.pass;
    misshapen.ticket = "not a ticket";
    EXPECT_EQ(ComeBack(h, forged).refused, Reason::InvalidTicket);
    EXPECT_EQ(ComeBack(h, misshapen).refused, Reason::InvalidTicket);
    // The right ticket under another name: bound to the player, not just to whoever holds it.
    EXPECT_EQ(ComeBack(h, m.pass, "Mallory").refused, Reason::InvalidTicket);

    // None of that cost Boris his seat; once he took it, his ticket opens nothing.
    ASSERT_TRUE(ComeBack(h, m.pass).joined);
    Comeback replay = ComeBack(h, m.pass);
    EXPECT_FALSE(replay.joined);
    EXPECT_EQ(replay.refused, Reason::InvalidTicket);
    EXPECT_FALSE(replay.c.client.InRoom());

    const auto stats = h.Server().Stats();
    // Each refused comeback asked first and was told the same, then tried anyway.
    EXPECT_EQ(stats.rejoinRefusals[static_cast<std::size_t>(Reason::InvalidTicket)], 8u);
    EXPECT_EQ(stats.rejoined, 1u);
}

TEST_P(Rejoin, SeatLapsesAfterItsTimeAndTheLateComerIsToldWhy) {
    ServiceHarness h(WithSeats(1), GetParam());
    LostMatch m(h);
    ASSERT_TRUE(h.PumpUntil([&] { return h.Server().Stats().seatsLapsed == 1; }));
    Comeback late = ComeBack(h, m.pass);
    ASSERT_NE(late.status, nullptr);
    EXPECT_EQ(late.status->reason, Reason::SeatLapsed);
    EXPECT_EQ(late.refused, Reason::SeatLapsed);
    EXPECT_FALSE(late.c.client.InRoom());
    EXPECT_EQ(h.Server().Stats().rejoinRefusals[static_cast<std::size_t>(Reason::SeatLapsed)], 2u);
    EXPECT_EQ(m.anna.client.RoomPlayerCount(), 1u);
}

TEST_P(Rejoin, AnEndedRoomOrAGoodbyeLeavesNoSeat) {
    {
        // The partner left too: nobody plays on, the room ends with the kept seat in it.
        ServiceHarness h(WithSeats(60), GetParam());
        LostMatch m(h);
        m.anna.client.Disconnect();
        ASSERT_TRUE(h.PumpUntil([&] { return h.Server().Stats().rooms == 0; }));
        Comeback back = ComeBack(h, m.pass);
        ASSERT_NE(back.status, nullptr);
        EXPECT_EQ(back.status->reason, Reason::NoSuchRoom);
        EXPECT_EQ(back.refused, Reason::NoSuchRoom);
    }
    {
        // Leaving on purpose is for good.
        ServiceHarness h(WithSeats(60), GetParam());
        LostMatch m(h, false);
        m.boris.client.Disconnect();
        ASSERT_TRUE(h.PumpUntil([&] { return m.anna.Count<net::PlayerLeft>() == 1; }));
        EXPECT_EQ(ComeBack(h, m.pass).refused, Reason::InvalidTicket);
        EXPECT_EQ(h.Server().Stats().seatsKept, 0u);
    }
    {
        // A service that keeps no seats hands out no tickets.
        ServiceHarness h(WithSeats(0), GetParam());
        TestClient& a = h.AddClient("Anna");
        TestClient& b = h.AddClient("Boris");
        ASSERT_TRUE(h.Connect(a) && h.Connect(b) && h.Pair(a, b, "forest"));
        h.Settle();
        EXPECT_TRUE(b.client.Rejoin().ticket.empty());
    }
}

TEST_P(Rejoin, LostSeatStaysTakenForRandomMatching) {
    // A listed room with a kept seat is full: a random player must not take the lost one's place.
    ServiceHarness h(WithSeats(60), GetParam());
    TestClient& a = h.AddClient("Anna");
    TestClient& b = h.AddClient("Boris");
    ASSERT_TRUE(h.Connect(a) && h.Connect(b) && h.Pair(a, b, "glade", {2, true, true}));
    ASSERT_TRUE(h.PumpUntil([&] { return !b.client.Rejoin().ticket.empty(); }));
    b.client.SetTimeout(400);
    ASSERT_TRUE(h.PumpUntil([&] { return b.client.Timeout() == 400; }));
    b.paused = true;
    ASSERT_TRUE(h.PumpUntil([&] { return a.Count<net::PlayerLeft>() == 1; },
                            std::chrono::milliseconds(4000)));
    TestClient& stranger = h.AddClient("Stranger");
    ASSERT_TRUE(h.Connect(stranger));
    stranger.client.JoinRandomRoom();
    ASSERT_TRUE(h.WaitFor<net::JoinRandomFailed>(stranger));
    EXPECT_EQ(a.client.RoomPlayerCount(), 1u);
}

std::string ShardName(const ::testing::TestParamInfo<std::size_t>& info) {
    return std::to_string(info.param) + "shards";
}

INSTANTIATE_TEST_SUITE_P(Shards, Rejoin, ::testing::Values(1, 3), ShardName);

}  // namespace
}  // namespace vz::testing
