// One service process on several shards: clients stay on the shard their socket reaches, and
// rooms, names, matching and counts behave as one service whichever shards the players are on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ServiceHarness.h"
#include "protocol/Version.h"
#include "server/ServerStats.h"

namespace vz::testing {
namespace {

using protocol::Reason;

constexpr std::size_t kShards = 3;

/// The shard whose player count a connect raised; connects clients until one lands off `avoid`.
std::size_t ShardOfNewest(ServiceHarness& h, const std::vector<std::size_t>& before) {
    for (std::size_t i = 0; i < h.Server().ShardCount(); ++i)
        if (h.Server().Shard(i).Stats().players > before[i]) return i;
    return h.Server().ShardCount();
}

std::vector<std::size_t> Players(ServiceHarness& h) {
    std::vector<std::size_t> n;
    for (std::size_t i = 0; i < h.Server().ShardCount(); ++i)
        n.push_back(h.Server().Shard(i).Stats().players);
    return n;
}

/// A connected client on a shard other than every one in `taken`.
TestClient& ClientOffShards(ServiceHarness& h, const std::vector<std::size_t>& taken,
                            std::size_t* shard, const std::string& nick,
                            const std::string& fingerprint = {}) {
    for (;;) {
        const auto before = Players(h);
        TestClient& c = h.AddClient(nick);
        EXPECT_TRUE(h.Connect(c, "1", fingerprint));
        *shard = ShardOfNewest(h, before);
        if (std::find(taken.begin(), taken.end(), *shard) == taken.end()) return c;
        c.client.Disconnect();
        h.PumpUntil([&] { return !c.client.IsConnected(); });
    }
}

// Run in a child: no descriptor left for a shard's mailbox. 0 when the service did not start
// and said why.
int StartWithoutDescriptors() {
    // Every descriptor below the lowest free one is taken: a limit there leaves none.
    const int lowestFree = dup(0);
    close(lowestFree);
    const rlimit none{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
    setrlimit(RLIMIT_NOFILE, &none);
    server::ServerConfig config;
    config.port = 0;
    std::string error;
    const auto service = server::ShardedService::Create(config, kShards, &error);
    std::fprintf(stderr, "%s\n", error.c_str());
    return !service && error.starts_with("a shard's wake-up descriptor") ? 0 : 1;
}

// The service does not throw out of Create when the system will not give it what it needs.
TEST(Shards, AServiceWithoutDescriptorsForItsShardsSaysWhyInsteadOfStarting) {
    EXPECT_EXIT(std::exit(StartWithoutDescriptors()), ::testing::ExitedWithCode(0), "");
}

TEST(Shards, AClientStaysOnTheShardItsPortSteersItTo) {
    ServiceHarness h(ServiceHarness::TestConfig(), kShards);
    if (!h.Server().SteeredBySourcePort()) GTEST_SKIP() << "this kernel does not steer by program";
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (std::size_t shard = 0; shard < kShards; ++shard) {
        peers.push_back(std::make_unique<RawPeer>(shard, kShards));
        h.Attach(*peers.back());
        ASSERT_TRUE(peers.back()->Connect(h.Port(), protocol::kProtocolVersion));
        ASSERT_TRUE(h.PumpUntil([&] { return peers.back()->connected; }));
        peers.back()->Send(protocol::Hello{"1", "p"});
        ASSERT_TRUE(
            h.PumpUntil([&] { return peers.back()->Last<protocol::Welcome>() != nullptr; }));
        for (std::size_t i = 0; i < kShards; ++i)
            EXPECT_EQ(h.Server().Shard(i).Stats().players, i <= shard ? 1u : 0u);
    }
}

TEST(Shards, ARoomWhosePlayersArriveOnDifferentSocketsWorks) {
    ServiceHarness h(ServiceHarness::TestConfig(), kShards);
    std::size_t shardA = 0;
    std::size_t shardB = 0;
    TestClient& a = ClientOffShards(h, {}, &shardA, "Ann");
    TestClient& b = ClientOffShards(h, {shardA}, &shardB, "Ben");
    ASSERT_NE(shardA, shardB);

    ASSERT_TRUE(h.CreateRoom(a, "camp", {2, false, true}));
    ASSERT_TRUE(h.JoinRoom(b, "camp"));
    ASSERT_TRUE(h.PumpUntil(
        [&] { return a.client.RoomPlayerCount() == 2 && b.client.RoomPlayerCount() == 2; }));
    EXPECT_EQ(b.client.Actors().at(1), "Ann");
    EXPECT_EQ(a.client.Actors().at(2), "Ben");
    EXPECT_EQ(b.client.LocalActor(), 2);

    // Creations, calls and state both ways, with the sender the service knows.
    net::InstantiateParams p;
    p.templateName = "Player";
    const std::int32_t aView = a.client.Instantiate(p);
    const std::int32_t bView = b.client.Instantiate(p);
    ASSERT_TRUE(h.WaitFor<net::Instantiated>(a));
    ASSERT_TRUE(h.WaitFor<net::Instantiated>(b));
    EXPECT_EQ(a.Last<net::Instantiated>()->viewId, bView);
    EXPECT_EQ(b.Last<net::Instantiated>()->viewId, aView);
    ASSERT_TRUE(b.client.SendRpc(bView, "ShowItems", {std::int32_t{7}}));
    ASSERT_TRUE(a.client.SendRpc(aView, "ShowItems", {std::int32_t{8}}));
    ASSERT_TRUE(b.client.SendState(bView, std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_TRUE(h.PumpUntil([&] {
        return a.Count<net::RpcReceived>() == 1 && b.Count<net::RpcReceived>() == 1 &&
               a.Count<net::State>() == 1;
    }));
    EXPECT_EQ(a.Last<net::RpcReceived>()->sender, 2);
    EXPECT_EQ(a.Last<net::State>()->sender, 2);
    EXPECT_EQ(b.Last<net::RpcReceived>()->sender, 1);

    // The adopted player's connection settings still reach its own socket.
    b.client.SetTimeout(2500);
    ASSERT_TRUE(h.PumpUntil([&] { return b.client.Timeout() == 2500; }));

    // A refusal reaches the handed-over player too.
    ASSERT_TRUE(b.client.Destroy(aView));
    ASSERT_TRUE(h.WaitFor<net::Refused>(b));
    EXPECT_EQ(b.Last<net::Refused>()->reason, Reason::NotOwner);

    // Leaving: the partner hears of it, and the player's objects go with it.
    b.client.Disconnect();
    ASSERT_TRUE(h.WaitFor<net::PlayerLeft>(a));
    ASSERT_TRUE(h.WaitFor<net::Destroyed>(a));
    EXPECT_EQ(a.Last<net::Destroyed>()->viewId, bView);
    ASSERT_TRUE(h.PumpUntil(
        [&] { return h.Server().Stats().players == 1 && h.Server().Stats().peers == 1; }));
    EXPECT_EQ(h.Server().Stats().timedOut, 0u) << "it left; it did not time out";
}

TEST(Shards, NamesMatchingAndCountsSpanEveryShard) {
    ServiceHarness h(ServiceHarness::TestConfig(), kShards);
    std::size_t shardA = 0;
    std::size_t shardB = 0;
    std::size_t shardC = 0;
    TestClient& a = ClientOffShards(h, {}, &shardA, "Ann");
    TestClient& b = ClientOffShards(h, {shardA}, &shardB, "Ben");
    TestClient& c = ClientOffShards(h, {shardA, shardB}, &shardC, "Cid");

    // One name across the process.
    ASSERT_TRUE(h.CreateRoom(a, "oak", {2, false, true}));
    ASSERT_TRUE(b.client.CreateRoom("oak", {2, false, true}));
    ASSERT_TRUE(h.WaitFor<net::CreateRoomFailed>(b));
    EXPECT_EQ(b.Last<net::CreateRoomFailed>()->reason, Reason::NameInUse);

    // Random matching finds a listed room on another shard, and never a third player's way in.
    ASSERT_TRUE(h.CreateRoom(c, "", {2, true, true}));
    ASSERT_TRUE(b.client.JoinRandomRoom());
    ASSERT_TRUE(h.WaitFor<net::JoinedRoom>(b));
    EXPECT_EQ(b.client.RoomName(), c.client.RoomName());
    std::size_t shardD = 0;
    TestClient& d = ClientOffShards(h, {shardC}, &shardD, "Dee");
    ASSERT_TRUE(d.client.JoinRandomRoom());
    ASSERT_TRUE(h.WaitFor<net::JoinRandomFailed>(d));
    EXPECT_EQ(d.Last<net::JoinRandomFailed>()->reason, Reason::NoRandomRoom);

    // The lobby counts every shard's players and rooms.
    ASSERT_TRUE(d.client.JoinLobby());
    ASSERT_TRUE(
        h.PumpUntil([&] { return d.client.PlayersOnline() == 4 && d.client.RoomsOnline() == 2; }));

    // When the room empties, its name is free on every shard again.
    a.client.LeaveRoom();
    ASSERT_TRUE(h.WaitFor<net::LeftRoom>(a));
    ASSERT_TRUE(h.CreateRoom(d, "oak", {2, false, true}));
}

/// Ann and Cid on the same game data, Ben on another, each on a shard of their own.
struct TwoKinds {
    TestClient& a;
    TestClient& b;
    TestClient& c;
};
TwoKinds TwoKindsOnThreeShards(ServiceHarness& h) {
    std::size_t shardA = 0;
    std::size_t shardB = 0;
    std::size_t shardC = 0;
    TestClient& a = ClientOffShards(h, {}, &shardA, "Ann", "1:forest-a");
    TestClient& b = ClientOffShards(h, {shardA}, &shardB, "Ben", "1:forest-b");
    TestClient& c = ClientOffShards(h, {shardA, shardB}, &shardC, "Cid", "1:forest-a");
    return {a, b, c};
}

TEST(Shards, RandomMatchingOnAnyShardKeepsToRoomsOfThePlayersOwnGameData) {
    ServiceHarness h(ServiceHarness::TestConfig(), kShards);
    auto [a, b, c] = TwoKindsOnThreeShards(h);

    ASSERT_TRUE(h.CreateRoom(a, "", {2, true, true}));
    ASSERT_TRUE(b.client.JoinRandomRoom());
    ASSERT_TRUE(h.WaitFor<net::JoinRandomFailed>(b));
    EXPECT_EQ(b.Last<net::JoinRandomFailed>()->reason, Reason::NoRandomRoom);
    ASSERT_TRUE(c.client.JoinRandomRoom());
    ASSERT_TRUE(h.WaitFor<net::JoinedRoom>(c));
    EXPECT_EQ(c.client.RoomName(), a.client.RoomName());
}

TEST(Shards, ACreatorPairedWithAnOpenRoomOnAnotherShardOnlyMeetsItsOwnGameData) {
    ServiceHarness h(ServiceHarness::TestConfig(), kShards);
    auto [a, b, c] = TwoKindsOnThreeShards(h);

    // What the menu makes after "no open room": a listed room the service names.
    ASSERT_TRUE(h.CreateRoom(a, "", {2, true, true}));
    ASSERT_TRUE(h.CreateRoom(b, "", {2, true, true}));
    EXPECT_NE(b.client.RoomName(), a.client.RoomName()) << "Ann's room is of another kind";
    EXPECT_TRUE(b.Last<net::JoinedRoom>()->created);
    ASSERT_TRUE(h.CreateRoom(c, "", {2, true, true}));
    EXPECT_EQ(c.client.RoomName(), a.client.RoomName());
    EXPECT_FALSE(c.Last<net::JoinedRoom>()->created);
    EXPECT_EQ(h.Server().Stats().rooms, 2u);
}

TEST(Shards, TheServiceTotalAddsEveryCounterOfEveryShard) {
    // Every field set, without naming them: a counter the sum leaves out keeps its own value.
    using Word = std::uint64_t;
    static_assert(sizeof(server::ServerStats) % sizeof(Word) == 0 && sizeof(std::size_t) == 8);
    constexpr std::size_t kWords = sizeof(server::ServerStats) / sizeof(Word);
    Word a[kWords], b[kWords];
    for (std::size_t i = 0; i < kWords; ++i) {
        a[i] = i + 1;
        b[i] = 100 * (i + 1);
    }
    server::ServerStats total, more;
    std::memcpy(&total, a, sizeof total);
    std::memcpy(&more, b, sizeof more);
    total += more;
    Word sum[kWords];
    std::memcpy(sum, &total, sizeof total);
    for (std::size_t i = 0; i < kWords; ++i) EXPECT_EQ(sum[i], 101 * (i + 1)) << "field " << i;
}

TEST(Shards, ServiceWideLimitsHoldWhicheverShardsThePlayersReach) {
    server::ServerConfig config = ServiceHarness::TestConfig();
    config.maxPlayers = 2;
    config.maxRooms = 1;
    ServiceHarness h(config, kShards);
    std::size_t shardA = 0;
    std::size_t shardB = 0;
    TestClient& a = ClientOffShards(h, {}, &shardA, "Ann");
    TestClient& b = ClientOffShards(h, {shardA}, &shardB, "Ben");
    ASSERT_TRUE(h.CreateRoom(a, "oak", {2, false, true}));
    ASSERT_TRUE(b.client.CreateRoom("elm", {2, false, true}));
    ASSERT_TRUE(h.WaitFor<net::CreateRoomFailed>(b));
    EXPECT_EQ(b.Last<net::CreateRoomFailed>()->reason, Reason::TooManyRooms);

    // A third player is refused on every shard, then taken once a seat is free.
    std::vector<std::unique_ptr<RawPeer>> refused;  // the harness pumps them to the end
    for (std::size_t shard = 0; shard < kShards; ++shard) {
        refused.push_back(std::make_unique<RawPeer>(shard, kShards));
        RawPeer& raw = *refused.back();
        h.Attach(raw);
        ASSERT_TRUE(raw.Connect(h.Port(), protocol::kProtocolVersion));
        ASSERT_TRUE(h.PumpUntil([&] { return raw.connected; }));
        raw.Send(protocol::Hello{"1", "Cid"});
        ASSERT_TRUE(h.PumpUntil([&] { return raw.disconnected; })) << "shard " << shard;
        EXPECT_EQ(raw.disconnectData, static_cast<std::uint32_t>(Reason::ServerFull));
        h.PumpUntil([&] { return h.Server().Stats().peers == 2; });
    }
    b.client.Disconnect();
    ASSERT_TRUE(h.PumpUntil([&] { return h.Server().Stats().players == 1; }));
    TestClient& c = h.AddClient("Cid");
    ASSERT_TRUE(h.Connect(c));
}

}  // namespace
}  // namespace vz::testing
