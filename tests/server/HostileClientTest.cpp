// A client that breaks the rules on purpose: forged senders, foreign view ids, other people's
// objects, floods and oversize packets. The service refuses or drops each and keeps serving.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

#include "ServiceHarness.h"
#include "protocol/Encoder.h"
#include "protocol/Version.h"

namespace vz::testing {
namespace {

using namespace protocol;
using Bytes = std::vector<std::uint8_t>;

/// Connects the raw peer, says hello and joins `room`; returns its actor number (0 on failure).
std::int32_t JoinRaw(ServiceHarness& h, RawPeer& raw, const std::string& room) {
    h.Attach(raw);
    if (!raw.Connect(h.Port(), kProtocolVersion) || !h.PumpUntil([&] { return raw.connected; }))
        return 0;
    raw.Send(Hello{"1", "Mallory"});
    if (!h.PumpUntil([&] { return raw.Last<Welcome>() != nullptr; })) return 0;
    raw.Send(JoinRoom{room});
    if (!h.PumpUntil([&] { return raw.Last<RoomJoined>() != nullptr; })) return 0;
    h.Settle();  // the room's cached creations follow the join
    return raw.Last<RoomJoined>()->localActor;
}

/// Plain UDP to the service: datagrams no ENet peer stands behind.
class UdpSender {
  public:
    explicit UdpSender(std::uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~UdpSender() { close(fd_); }
    void Send(const Bytes& b) {
        sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }

  private:
    int fd_;
    sockaddr_in to_{};
};

/// A well-formed ENet connect that the sender will never acknowledge.
Bytes CraftedConnect(std::uint32_t connectId) {
    Bytes out(sizeof(ENetProtocolHeader) + sizeof(ENetProtocolConnect));
    ENetProtocolHeader header{};
    header.peerID = ENET_HOST_TO_NET_16(unsigned{ENET_PROTOCOL_MAXIMUM_PEER_ID} |
                                        unsigned{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME});
    header.sentTime = ENET_HOST_TO_NET_16(1);
    ENetProtocolConnect c{};
    c.header.command =
        unsigned{ENET_PROTOCOL_COMMAND_CONNECT} | unsigned{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE};
    c.header.channelID = 0xFF;
    c.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
    c.outgoingPeerID = ENET_HOST_TO_NET_16(0);
    c.incomingSessionID = 0xFF;
    c.outgoingSessionID = 0xFF;
    c.mtu = ENET_HOST_TO_NET_32(1392);
    c.windowSize = ENET_HOST_TO_NET_32(32768);
    c.channelCount = ENET_HOST_TO_NET_32(kChannelCount);
    c.packetThrottleInterval = ENET_HOST_TO_NET_32(5000);
    c.packetThrottleAcceleration = ENET_HOST_TO_NET_32(2);
    c.packetThrottleDeceleration = ENET_HOST_TO_NET_32(2);
    c.connectID = ENET_HOST_TO_NET_32(connectId);
    c.data = ENET_HOST_TO_NET_32(kProtocolVersion);
    std::memcpy(out.data(), &header, sizeof header);
    std::memcpy(out.data() + sizeof header, &c, sizeof c);
    return out;
}

Bytes EncodedServerMessage(const ServerMessage& m) {
    Bytes out;
    Encode(m, out);
    return out;
}

/// How many shards the service runs and which one the hostile client lands on: every rule must
/// hold on every shard, whichever shard its victim happens to be on.
struct Layout {
    std::size_t shards = 1;
    std::size_t rawShard = 0;  ///< counted on from the victim's shard, where there is a victim
};

/// The shard the hostile client is placed on: `offset` shards on from the one player's so far.
std::size_t ShardBeside(ServiceHarness& h, Layout l) {
    for (std::size_t i = 0; i < h.Server().ShardCount(); ++i)
        if (h.Server().Shard(i).Stats().players > 0) return (i + l.rawShard) % l.shards;
    return l.rawShard;
}

/// A raw peer placed on its shard, checked where the service can steer by port.
std::unique_ptr<RawPeer> PlacedPeer(ServiceHarness& h, Layout l) {
    return std::make_unique<RawPeer>(ShardBeside(h, l), l.shards);
}

/// The victim is master (actor 1) with a player object and a room object; the raw peer is actor 2.
struct VictimRoom {
    explicit VictimRoom(Layout l) : layout(l), h(ServiceHarness::TestConfig(), l.shards) {
        Build();
    }
    Layout layout;
    ServiceHarness h;
    TestClient& victim = h.AddClient("Ann");
    std::unique_ptr<RawPeer> rawPeer;
    std::int32_t rawActor = 0;
    std::int32_t player = 0;
    std::int32_t deer = 0;

    void Build() {
        EXPECT_TRUE(h.Connect(victim));
        EXPECT_TRUE(h.CreateRoom(victim, "camp", {2, true, true}));
        net::InstantiateParams p;
        p.templateName = "Player";
        player = victim.client.Instantiate(p);
        p.templateName = "Deer";
        p.roomOwned = true;
        deer = victim.client.Instantiate(p);
        const std::size_t shard = ShardBeside(h, layout);
        const std::size_t peersThere = h.Server().Shard(shard).Stats().peers;
        rawPeer = std::make_unique<RawPeer>(shard, layout.shards);
        rawActor = JoinRaw(h, *rawPeer, "camp");
        // Where the service steers by source port, the hostile client is where it was placed.
        if (layout.shards > 1 && h.Server().SteeredBySourcePort()) {
            EXPECT_EQ(h.Server().Shard(shard).Stats().peers, peersThere + 1)
                << "placed on shard " << shard;
        }
        EXPECT_EQ(rawActor, 2);
    }
};

class HostileClient : public ::testing::TestWithParam<Layout> {};

TEST_P(HostileClient, OperationsOnWhatItDoesNotOwnAreRefusedAndNeverReachTheOthers) {
    VictimRoom r(GetParam());
    ASSERT_EQ(r.rawActor, 2);
    const std::int32_t own = 2 * kViewBlock + 1;
    struct Case {
        const char* what;
        ClientMessage message;
        MessageType op;
        Reason reason;
    } const cases[] = {
        {"creation with a view id from actor 1's block",
         Instantiate{kViewBlock + 7, "Player", {}, {}, 0, false, {}}, MessageType::Instantiate,
         Reason::ViewIdOutOfRange},
        {"creation with a view id of nobody's block",
         Instantiate{-5, "Player", {}, {}, 0, false, {}}, MessageType::Instantiate,
         Reason::ViewIdOutOfRange},
        {"creation over a scene view", Instantiate{1, "Player", {}, {}, 0, false, {}},
         MessageType::Instantiate, Reason::SceneView},
        {"room-owned creation by a non-master", Instantiate{own, "Deer", {}, {}, 0, true, {}},
         MessageType::Instantiate, Reason::NotMaster},
        {"destruction of the victim's player", Destroy{r.player}, MessageType::Destroy,
         Reason::NotOwner},
        {"destruction of a room object by a non-master", Destroy{r.deer}, MessageType::Destroy,
         Reason::NotMaster},
        {"destruction of a scene view", Destroy{1}, MessageType::Destroy, Reason::SceneView},
        {"call on a view nobody created",
         RpcCall{own + 5, "GetDamage", RpcTarget::Others, 0, {3.4f, std::int32_t{2}}},
         MessageType::RpcCall, Reason::UnknownView},
    };
    for (const Case& c : cases) {
        const std::size_t before = r.rawPeer->received.size();
        r.rawPeer->Send(c.message);
        ASSERT_TRUE(r.h.PumpUntil([&] { return r.rawPeer->received.size() > before; })) << c.what;
        const auto* refused = std::get_if<Refused>(&r.rawPeer->received.back());
        ASSERT_NE(refused, nullptr) << c.what;
        EXPECT_EQ(refused->op, c.op) << c.what;
        EXPECT_EQ(refused->reason, c.reason) << c.what;
    }
    // Observed state for a view it does not control is dropped without an answer.
    r.rawPeer->Send(StateUpdate{r.player, {1, 2, 3}}, kStateChannel);
    r.rawPeer->Send(StateUpdate{r.deer, {1, 2, 3}}, kStateChannel);
    r.rawPeer->Send(StateUpdate{1, {1, 2, 3}}, kStateChannel);
    r.h.Settle();

    EXPECT_EQ(r.victim.Count<net::Instantiated>(), 0u);
    EXPECT_EQ(r.victim.Count<net::Destroyed>(), 0u);
    EXPECT_EQ(r.victim.Count<net::RpcReceived>(), 0u);
    EXPECT_EQ(r.victim.Count<net::State>(), 0u);
    EXPECT_EQ(r.h.Server().Stats().refused, std::size(cases) + 3);
    EXPECT_FALSE(r.rawPeer->disconnected) << "refusals alone are the rules at work, not abuse";

    // The objects are intact: a late joiner still gets both.
    TestClient& late = r.h.AddClient();
    ASSERT_TRUE(r.h.Connect(late));
    r.rawPeer->Send(LeaveRoom{});
    ASSERT_TRUE(r.h.WaitFor<net::PlayerLeft>(r.victim));
    ASSERT_TRUE(r.h.JoinRoom(late, "camp"));
    ASSERT_TRUE(r.h.WaitFor<net::Instantiated>(late, 2));
}

TEST_P(HostileClient, ForgedSendersAreDroppedAndRelaysCarryTheActorTheServiceKnows) {
    VictimRoom r(GetParam());
    ASSERT_EQ(r.rawActor, 2);
    // Service messages name a sender; a client that sends one to claim to be actor 1 is malformed.
    Bytes trailingSender = [] {
        Bytes b;
        Encode(
            ClientMessage{RpcCall{
                1, "OnGetMessage", RpcTarget::Others, 0, {std::string("hi"), std::string("Ann")}}},
            b);
        b.insert(b.end(), {1, 0, 0, 0});
        return b;
    }();
    const Bytes forgeries[] = {
        EncodedServerMessage(
            RpcRelay{1, 1, "OnGetMessage", {std::string("hi"), std::string("Ann")}}),
        EncodedServerMessage(StateRelay{r.player, 1, {9, 9, 9}}),
        EncodedServerMessage(Destroyed{r.player}),
        trailingSender,
    };
    for (const Bytes& b : forgeries) r.rawPeer->SendBytes(b);
    r.h.Settle();
    EXPECT_EQ(r.victim.Count<net::RpcReceived>(), 0u);
    EXPECT_EQ(r.victim.Count<net::State>(), 0u);
    EXPECT_EQ(r.victim.Count<net::Destroyed>(), 0u);
    EXPECT_EQ(r.h.Server().Stats().malformed, std::size(forgeries));

    // What it may do arrives stamped with its own number, whatever it aims at.
    r.rawPeer->Send(
        RpcCall{1, "OnGetMessage", RpcTarget::Actor, 1, {std::string("hi"), std::string("Ann")}});
    r.rawPeer->Send(Instantiate{2 * kViewBlock + 1, "flarebullet", {}, {}, 0, false, {}});
    r.rawPeer->Send(StateUpdate{2 * kViewBlock + 1, {4, 5}}, kStateChannel);
    ASSERT_TRUE(r.h.PumpUntil([&] {
        return r.victim.Count<net::RpcReceived>() == 1 && r.victim.Count<net::State>() == 1;
    }));
    EXPECT_EQ(r.victim.Last<net::RpcReceived>()->sender, 2);
    EXPECT_EQ(r.victim.Last<net::State>()->sender, 2);
    EXPECT_EQ(r.victim.Last<net::Instantiated>()->owner, 2);
    EXPECT_EQ(r.victim.Last<net::Instantiated>()->creator, 2);
}

TEST_P(HostileClient, APeerThatKeepsSendingBadMessagesIsDisconnected) {
    struct Case {
        const char* what;
        std::function<void(RawPeer&)> flood;
    } const cases[] = {
        {"garbage bytes",
         [](RawPeer& raw) {
             for (int i = 0; i < 40; ++i)
                 raw.SendBytes(Bytes{kProtocolVersion, 200, static_cast<std::uint8_t>(i)});
         }},
        {"truncated calls",
         [](RawPeer& raw) {
             Bytes b;
             Encode(ClientMessage{RpcCall{1, "GetDamage", RpcTarget::Others, 0, {3.4f}}}, b);
             b.pop_back();
             for (int i = 0; i < 40; ++i) raw.SendBytes(b);
         }},
        {"chat lines over the length limit",
         [](RawPeer& raw) {
             for (int i = 0; i < 40; ++i)
                 raw.Send(RpcCall{1,
                                  "OnGetMessage",
                                  RpcTarget::Others,
                                  0,
                                  {std::string(600, 'x'), std::string("M")}});
         }},
        {"more messages per second than allowed",
         [](RawPeer& raw) {
             // Far over a second's worth, so that a slow pump cannot let the rate refill in time.
             for (int i = 0; i < 3000; ++i) raw.Send(StateUpdate{1, {1}}, kStateChannel);
         }},
    };
    for (const Case& c : cases) {
        ServiceHarness h(ServiceHarness::TestConfig(), GetParam().shards);
        TestClient& victim = h.AddClient();
        ASSERT_TRUE(h.Connect(victim)) << c.what;
        ASSERT_TRUE(h.CreateRoom(victim, "camp")) << c.what;
        auto placed = PlacedPeer(h, GetParam());
        RawPeer& raw = *placed;
        const std::int32_t actor = JoinRaw(h, raw, "camp");
        ASSERT_EQ(actor, 2) << c.what;

        c.flood(raw);
        ASSERT_TRUE(h.PumpUntil([&] { return raw.disconnected; }, std::chrono::milliseconds(8000)))
            << c.what;
        EXPECT_EQ(raw.disconnectData, static_cast<std::uint32_t>(Reason::Kicked)) << c.what;
        ASSERT_TRUE(h.WaitFor<net::PlayerLeft>(victim)) << c.what;
        EXPECT_EQ(victim.Last<net::PlayerLeft>()->actor, actor) << c.what;
        EXPECT_EQ(victim.Count<net::RpcReceived>(), 0u) << c.what;
        const server::ServerStats s = h.Server().Stats();
        EXPECT_EQ(s.kicked, 1u) << c.what;
        EXPECT_GT(s.malformed + s.overLimit, h.Server().Config().badMessageBurst) << c.what;

        // The service itself is unharmed.
        TestClient& next = h.AddClient();
        ASSERT_TRUE(h.Connect(next)) << c.what;
        ASSERT_TRUE(h.JoinRoom(next, "camp")) << c.what;
    }
}

TEST_P(HostileClient, OversizePacketsAreDroppedBeforeTheyReachAnyone) {
    server::ServerConfig config = ServiceHarness::TestConfig();
    config.maxMessageBytes = 512;
    ServiceHarness h(config, GetParam().shards);
    TestClient& victim = h.AddClient();
    ASSERT_TRUE(h.Connect(victim));
    ASSERT_TRUE(h.CreateRoom(victim, "camp"));
    auto placed = PlacedPeer(h, GetParam());
    RawPeer& raw = *placed;
    ASSERT_EQ(JoinRaw(h, raw, "camp"), 2);

    // Within one datagram but over the service's message size: decoded no further than its length.
    raw.Send(RpcCall{
        1, "OnGetMessage", RpcTarget::Others, 0, {std::string(500, 'x'), std::string("M")}});
    ASSERT_TRUE(h.PumpUntil([&] { return h.Server().Stats().malformed == 1; }));
    // Far over it: ENet would drop it silently and stall the sender behind it; the service
    // notices the size in the first fragment and disconnects the peer instead.
    const std::uint64_t before = h.Server().Stats().messagesIn;
    raw.SendBytes(Bytes(64 * 1024, 7), kStateChannel);
    ASSERT_TRUE(h.PumpUntil([&] { return raw.disconnected; }));
    EXPECT_EQ(raw.disconnectData, static_cast<std::uint32_t>(Reason::Kicked));
    ASSERT_TRUE(h.WaitFor<net::PlayerLeft>(victim));
    EXPECT_EQ(victim.Count<net::RpcReceived>(), 0u);
    EXPECT_EQ(h.Server().Stats().messagesIn, before) << "never reassembled, never decoded";
    EXPECT_EQ(h.Server().Stats().kicked, 1u);

    TestClient& next = h.AddClient();
    ASSERT_TRUE(h.Connect(next));
    ASSERT_TRUE(h.JoinRoom(next, "camp"));
    ASSERT_TRUE(
        next.client.SendRpc(1, "OnGetMessage", {std::string("still here"), std::string("Ned")}));
    ASSERT_TRUE(h.WaitFor<net::RpcReceived>(victim));
}

TEST_P(HostileClient, ConnectionsBreakingTheHandshakeRulesAreTurnedAway) {
    server::ServerConfig config = ServiceHarness::TestConfig();
    config.maxPeersPerAddress = 2;
    config.handshakeTimeoutMs = 300;
    ServiceHarness h(config, GetParam().shards);

    RawPeer wrongRevision(GetParam().rawShard, GetParam().shards);
    h.Attach(wrongRevision);
    ASSERT_TRUE(wrongRevision.Connect(h.Port(), kProtocolVersion + 1));
    RawPeer silent(GetParam().rawShard, GetParam().shards);
    h.Attach(silent);
    ASSERT_TRUE(silent.Connect(h.Port(), kProtocolVersion));
    ASSERT_TRUE(
        h.PumpUntil([&] { return wrongRevision.disconnected && h.Server().Stats().peers == 1; }));
    EXPECT_EQ(wrongRevision.disconnectData, static_cast<std::uint32_t>(Reason::ProtocolMismatch));
    ASSERT_NE(wrongRevision.Last<ConnectRefused>(), nullptr);

    // The silent peer holds a slot of its address until its handshake time runs out.
    RawPeer second(GetParam().rawShard, GetParam().shards);
    h.Attach(second);
    ASSERT_TRUE(second.Connect(h.Port(), kProtocolVersion));
    ASSERT_TRUE(h.PumpUntil([&] { return second.connected; }));
    second.Send(JoinLobby{});  // before any hello: dropped and counted
    RawPeer third(GetParam().rawShard, GetParam().shards);
    h.Attach(third);
    ASSERT_TRUE(third.Connect(h.Port(), kProtocolVersion));
    ASSERT_TRUE(h.PumpUntil([&] { return third.disconnected; }));
    EXPECT_EQ(third.disconnectData, static_cast<std::uint32_t>(Reason::TooManyFromAddress));
    ASSERT_NE(third.Last<ConnectRefused>(), nullptr);
    EXPECT_EQ(third.Last<ConnectRefused>()->reason, Reason::TooManyFromAddress);
    EXPECT_EQ(h.Server().Stats().malformed, 1u);
    EXPECT_EQ(second.Last<LobbyJoined>(), nullptr);

    ASSERT_TRUE(h.PumpUntil([&] { return silent.disconnected && second.disconnected; },
                            std::chrono::milliseconds(2000)));
    EXPECT_EQ(silent.disconnectData, static_cast<std::uint32_t>(Reason::HandshakeTimeout));
    EXPECT_EQ(second.disconnectData, static_cast<std::uint32_t>(Reason::HandshakeTimeout));
    ASSERT_TRUE(h.PumpUntil([&] { return h.Server().Stats().peers == 0; }));
}

// Phones behind one carrier NAT share an address: connects from it that are never finished
// must not keep the next honest player out.
TEST_P(HostileClient, HalfOpenConnectsAndJunkNeverLockAnAddressOut) {
    ServiceHarness h(ServiceHarness::TestConfig(), GetParam().shards);
    UdpSender udp(h.Port());
    std::mt19937 random(7);
    for (std::uint32_t i = 0; i < 200; ++i) {
        udp.Send(CraftedConnect(0x1000 + i));
        if (i % 20 == 0) h.PumpFor(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 10000; ++i) {
        Bytes junk(1 + random() % 120);
        for (auto& b : junk) b = static_cast<std::uint8_t>(random());
        // Claims to be a connect (two bytes of header; a one-byte datagram stays as drawn).
        if (i % 3 == 0 && junk.size() >= 2) junk[0] = 0x0F, junk[1] = 0xFF;
        udp.Send(junk);
        if (i % 500 == 0) h.PumpFor(std::chrono::milliseconds(1));
    }
    h.PumpFor(std::chrono::milliseconds(5));
    const auto floodEnd = std::chrono::steady_clock::now();

    TestClient& honest = h.AddClient("Ann");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(honest.client.Connect("127.0.0.1", h.Port(), "1"));
    ASSERT_TRUE(h.PumpUntil([&] { return honest.Count<net::ConnectedToMaster>() == 1; },
                            std::chrono::milliseconds(1000)))
        << "an honest client from the flooded address gets in within a second";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));

    // Every half-open connect is gone within 2 s of the flood; the honest client stays.
    ASSERT_TRUE(h.PumpUntil([&] { return h.Server().Stats().halfOpenDropped == 200; },
                            std::chrono::milliseconds(2000)));
    EXPECT_LT(std::chrono::steady_clock::now() - floodEnd, std::chrono::milliseconds(2000));
    EXPECT_TRUE(honest.client.IsConnected());
    EXPECT_EQ(h.Server().Stats().peers, 1u);
    EXPECT_GT(h.Server().Stats().junkDatagrams, 9000u) << "the junk is counted";
    ASSERT_TRUE(honest.client.JoinLobby());
    ASSERT_TRUE(h.WaitFor<net::JoinedLobby>(honest));
}

INSTANTIATE_TEST_SUITE_P(Shards, HostileClient,
                         ::testing::Values(Layout{1, 0}, Layout{3, 0}, Layout{3, 1}, Layout{3, 2}),
                         [](const ::testing::TestParamInfo<Layout>& i) {
                             return std::to_string(i.param.shards) + "shards_on" +
                                    std::to_string(i.param.rawShard);
                         });

}  // namespace
}  // namespace vz::testing
