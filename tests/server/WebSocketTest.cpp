// The room service's WebSocket side, as a browser reaches it: the same protocol in binary
// messages, and every rule of the UDP side holding there — forged senders, other people's
// objects, floods, oversize messages, per-address bounds, the handshake's time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "HostileCases.h"
#include "ServiceHarness.h"
#include "WsPeer.h"
#include "protocol/Encoder.h"
#include "protocol/Version.h"
#include "server/WebSocketListener.h"

namespace vz::testing {
namespace {

using namespace protocol;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

/// A service and its WebSocket listener, both on ephemeral loopback ports.
struct WebService {
    explicit WebService(server::ServerConfig config = ServiceHarness::TestConfig(),
                        server::WebSocketConfig ws = {})
        : h(config) {
        ws.servicePort = h.Port();
        ws.maxConnectionsPerAddress = config.maxPeersPerAddress;
        ws.maxMessageBytes = config.maxMessageBytes;
        std::string error;
        listener = server::WebSocketListener::Create(ws, &error);
        EXPECT_NE(listener, nullptr) << error;
    }
    /// Pumps the service and the given browsers until done() or the limit.
    bool Until(std::initializer_list<WsPeer*> peers, const std::function<bool()>& done,
               milliseconds limit = milliseconds(3000)) {
        return h.PumpUntil(
            [&] {
                for (WsPeer* p : peers) p->Service();
                return done();
            },
            limit);
    }
    /// Opens the socket, says hello; true once welcomed.
    bool Hello(WsPeer& p, const std::string& nick = "Mallory") {
        if (!p.Connect(listener->Port()) || !Until({&p}, [&] { return p.connected; })) return false;
        p.Send(protocol::Hello{"1", nick});
        return Until({&p}, [&] { return p.Last<Welcome>() != nullptr || p.disconnected; }) &&
               p.Last<Welcome>() != nullptr;
    }
    std::int32_t Join(WsPeer& p, const std::string& room) {
        if (!Hello(p)) return 0;
        p.Send(JoinRoom{room});
        if (!Until({&p}, [&] { return p.Last<RoomJoined>() != nullptr || p.disconnected; }) ||
            p.Last<RoomJoined>() == nullptr)
            return 0;
        h.Settle();
        return p.Last<RoomJoined>()->localActor;
    }

    ServiceHarness h;
    std::unique_ptr<server::WebSocketListener> listener;
};

TEST(WebSocketSide, ABrowserAndANativeClientShareARoomWithRelaysStampedByTheService) {
    WebService s;
    TestClient& native = s.h.AddClient("Ann");
    ASSERT_TRUE(s.h.Connect(native));
    ASSERT_TRUE(s.h.CreateRoom(native, "camp"));
    WsPeer browser;
    ASSERT_EQ(s.Join(browser, "camp"), 2);
    ASSERT_TRUE(s.h.WaitFor<net::PlayerEntered>(native));

    // Both ways: a call and state from the browser arrive as actor 2's, whatever it claims.
    Bytes forged;
    Encode(ServerMessage{RpcRelay{1, 1, "OnGetMessage", {std::string("hi"), std::string("Ann")}}},
           forged);
    browser.SendBytes(forged);
    browser.Send(RpcCall{1,
                         "OnGetMessage",
                         RpcTarget::Others,
                         0,
                         {std::string("from the browser"), std::string("Bob")}});
    browser.Send(Instantiate{2 * kViewBlock + 1, "Player", {}, {}, 0, false, {}});
    browser.Send(StateUpdate{2 * kViewBlock + 1, {4, 5}});
    ASSERT_TRUE(s.Until({&browser}, [&] {
        return native.Count<net::RpcReceived>() == 1 && native.Count<net::State>() == 1;
    }));
    EXPECT_EQ(native.Last<net::RpcReceived>()->sender, 2);
    EXPECT_EQ(native.Last<net::State>()->sender, 2);
    EXPECT_EQ(s.h.Server().Stats().malformed, 1u);

    ASSERT_TRUE(native.client.SendRpc(1, "OnGetMessage",
                                      {std::string("from the desktop"), std::string("Ann")}));
    ASSERT_TRUE(s.Until({&browser}, [&] { return browser.Last<RpcRelay>() != nullptr; }));
    EXPECT_EQ(browser.Last<RpcRelay>()->sender, 1);
    EXPECT_EQ(std::get<std::string>(browser.Last<RpcRelay>()->args[0]), "from the desktop");

    // Leaving closes the socket; the partner hears of it at once.
    browser.SendFrame(8, Bytes{0x03, 0xE8});
    ASSERT_TRUE(s.h.WaitFor<net::PlayerLeft>(native));
}

TEST(WebSocketSide, OperationsOnWhatABrowserDoesNotOwnAreRefused) {
    WebService s;
    TestClient& victim = s.h.AddClient("Ann");
    ASSERT_TRUE(s.h.Connect(victim));
    ASSERT_TRUE(s.h.CreateRoom(victim, "camp"));
    net::InstantiateParams p;
    p.templateName = "Player";
    const std::int32_t player = victim.client.Instantiate(p);
    WsPeer browser;
    ASSERT_EQ(s.Join(browser, "camp"), 2);
    const struct {
        const char* what;
        ClientMessage message;
        Reason reason;
    } cases[] = {
        {"creation with a view id from actor 1's block",
         Instantiate{kViewBlock + 7, "Player", {}, {}, 0, false, {}}, Reason::ViewIdOutOfRange},
        {"room-owned creation by a non-master",
         Instantiate{2 * kViewBlock + 3, "Deer", {}, {}, 0, true, {}}, Reason::NotMaster},
        {"destruction of the victim's player", Destroy{player}, Reason::NotOwner},
        {"destruction of a scene view", Destroy{1}, Reason::SceneView},
    };
    for (const auto& c : cases) {
        const std::size_t before = browser.received.size();
        browser.Send(c.message);
        // The first refusal after the send (the room's rejoin ticket may still be on its way).
        const Refused* refused = nullptr;
        ASSERT_TRUE(s.Until({&browser}, [&] {
            for (std::size_t i = before; i < browser.received.size() && !refused; ++i)
                refused = std::get_if<Refused>(&browser.received[i]);
            return refused != nullptr;
        })) << c.what;
        EXPECT_EQ(refused->reason, c.reason) << c.what;
    }
    s.h.Settle();
    EXPECT_EQ(victim.Count<net::Instantiated>(), 0u);
    EXPECT_EQ(victim.Count<net::Destroyed>(), 0u);
    EXPECT_FALSE(browser.disconnected);
}

// The test network's hostile client's cases, sent from a browser: each is dropped or refused as on
// the UDP side, counted by its reason, and none reaches the player in the room.
TEST(WebSocketSide, EveryCaseOfTheHostileClientIsRefusedAndCountedAndReachesNoOne) {
    WebService s;
    TestClient& victim = s.h.AddClient("Ann");
    ASSERT_TRUE(s.h.Connect(victim));
    ASSERT_TRUE(s.h.CreateRoom(victim, "camp", {8, true, true}));
    net::InstantiateParams p;
    p.templateName = "Player";
    const std::int32_t player = victim.client.Instantiate(p);
    p.templateName = "Deer";
    p.roomOwned = true;
    const std::int32_t deer = victim.client.Instantiate(p);
    s.h.Settle();
    const auto stats = [&] { return s.h.Server().Stats(); };

    // Operations on what it does not own: refused with their reasons, counted by them.
    {
        WsPeer browser;
        const std::int32_t self = s.Join(browser, "camp");
        ASSERT_GT(self, 1);
        const auto before = stats();
        std::map<Reason, std::uint64_t> expected;
        for (const Forgery& f : Forgeries(self, 1, player, deer)) {
            const std::size_t had = browser.received.size();
            browser.Send(f.message);
            ++expected[f.counted];
            if (!f.reason) continue;
            // The room's cached creations may still be on their way in ahead of the answer.
            const Refused* refused = nullptr;
            ASSERT_TRUE(s.Until({&browser}, [&] {
                for (std::size_t i = had; i < browser.received.size() && !refused; ++i)
                    refused = std::get_if<Refused>(&browser.received[i]);
                return refused != nullptr;
            })) << f.what;
            EXPECT_EQ(refused->reason, *f.reason) << f.what;
        }
        ASSERT_TRUE(s.Until({&browser}, [&] {
            return stats().refused - before.refused >= Forgeries(self, 1, player, deer).size();
        })) << "the states refused without an answer are counted too";
        const auto after = stats();
        for (const auto& [reason, n] : expected)
            EXPECT_EQ(after.refusedByReason[static_cast<std::size_t>(reason)] -
                          before.refusedByReason[static_cast<std::size_t>(reason)],
                      n)
                << ReasonText(reason);
        EXPECT_FALSE(browser.disconnected) << "refusals are no strikes";
    }

    // Broken, over-limit and forged-sender packets: dropped, each counted against its sender;
    // a browser at a time sends fewer than the bursts that would have it kicked.
    std::vector<BadPacket> bad = MalformedPackets();
    for (auto& b : OverLimitPackets()) bad.push_back(std::move(b));
    for (auto& b : ForgedSenders(1, player)) bad.push_back(std::move(b));
    for (std::size_t next = 0; next < bad.size();) {
        WsPeer browser;
        ASSERT_GT(s.Join(browser, "camp"), 1);
        const auto before = stats();
        std::size_t sent = 0;
        for (; sent < 15 && next < bad.size(); ++sent, ++next) browser.SendBytes(bad[next].bytes);
        ASSERT_TRUE(s.Until({&browser},
                            [&] {
                                const auto now = stats();
                                return (now.malformed + now.overLimit) -
                                           (before.malformed + before.overLimit) >=
                                       sent;
                            }))
            << "up to " << bad[next - 1].what;
        EXPECT_FALSE(browser.disconnected) << "up to " << bad[next - 1].what;
    }

    // Every kind past the message size: the socket is closed before anything is carried on.
    for (const BadPacket& b : OversizedPackets()) {
        WsPeer browser;
        ASSERT_GT(s.Join(browser, "camp"), 1);
        browser.SendBytes(b.bytes);
        ASSERT_TRUE(s.Until({&browser}, [&] { return browser.disconnected; })) << b.what;
    }

    // A chat flood past the rate, and one packet past the size limit: the sender is cut off.
    {
        WsPeer browser;
        ASSERT_GT(s.Join(browser, "camp"), 1);
        for (int i = 0; i < 3000; ++i)
            browser.Send(ChatLine("flood " + std::to_string(i), "Mallory"));
        ASSERT_TRUE(s.Until(
            {&browser}, [&] { return browser.disconnected; }, milliseconds(8000)));
        EXPECT_EQ(browser.disconnectData(), static_cast<std::uint32_t>(Reason::Kicked));
    }
    {
        WsPeer browser;
        ASSERT_GT(s.Join(browser, "camp"), 1);
        browser.SendBytes(OversizePacket().bytes);
        ASSERT_TRUE(s.Until({&browser}, [&] { return browser.disconnected; }));
    }
    s.h.Settle();
    EXPECT_EQ(victim.Count<net::Instantiated>(), 0u);
    EXPECT_EQ(victim.Count<net::Destroyed>(), 0u);
    EXPECT_EQ(victim.Count<net::State>(), 0u);
    EXPECT_LT(victim.Count<net::RpcReceived>(), 3000u) << "the flood past the rate went nowhere";

    WsPeer next;
    EXPECT_GT(s.Join(next, "camp"), 1) << "the service is unharmed";
}

TEST(WebSocketSide, ABrowserThatKeepsSendingBadMessagesIsKicked) {
    const struct {
        const char* what;
        std::function<void(WsPeer&)> flood;
    } cases[] = {
        {"garbage bytes",
         [](WsPeer& p) {
             for (int i = 0; i < 40; ++i)
                 p.SendBytes(Bytes{kProtocolVersion, 200, static_cast<std::uint8_t>(i)});
         }},
        {"garbage as text frames",
         [](WsPeer& p) {
             for (int i = 0; i < 40; ++i) p.SendFrame(1, Bytes{'h', 'i'});
         }},
        {"truncated calls",
         [](WsPeer& p) {
             Bytes b;
             Encode(ClientMessage{RpcCall{1, "GetDamage", RpcTarget::Others, 0, {3.4f}}}, b);
             b.pop_back();
             for (int i = 0; i < 40; ++i) p.SendBytes(b);
         }},
        {"chat lines over the length limit",
         [](WsPeer& p) {
             for (int i = 0; i < 40; ++i)
                 p.Send(RpcCall{1,
                                "OnGetMessage",
                                RpcTarget::Others,
                                0,
                                {std::string(600, 'x'), std::string("M")}});
         }},
        {"more messages per second than allowed",
         [](WsPeer& p) {
             for (int i = 0; i < 3000; ++i) p.Send(StateUpdate{1, {1}});
         }},
    };
    for (const auto& c : cases) {
        WebService s;
        TestClient& victim = s.h.AddClient();
        ASSERT_TRUE(s.h.Connect(victim)) << c.what;
        ASSERT_TRUE(s.h.CreateRoom(victim, "camp")) << c.what;
        WsPeer browser;
        ASSERT_EQ(s.Join(browser, "camp"), 2) << c.what;
        c.flood(browser);
        ASSERT_TRUE(s.Until(
            {&browser}, [&] { return browser.disconnected; }, milliseconds(8000)))
            << c.what;
        EXPECT_EQ(browser.disconnectData(), static_cast<std::uint32_t>(Reason::Kicked)) << c.what;
        ASSERT_TRUE(s.h.WaitFor<net::PlayerLeft>(victim)) << c.what;
        EXPECT_EQ(victim.Count<net::RpcReceived>(), 0u) << c.what;
        EXPECT_EQ(s.h.Server().Stats().kicked, 1u) << c.what;

        WsPeer next;
        EXPECT_EQ(s.Join(next, "camp"), 3) << c.what << ": the service is unharmed";
    }
}

TEST(WebSocketSide, OversizeMessagesNeverReachAnyoneAndCloseTheSocket) {
    server::ServerConfig config = ServiceHarness::TestConfig();
    config.maxMessageBytes = 512;
    WebService s(config);
    TestClient& victim = s.h.AddClient();
    ASSERT_TRUE(s.h.Connect(victim));
    ASSERT_TRUE(s.h.CreateRoom(victim, "camp"));
    WsPeer browser;
    ASSERT_EQ(s.Join(browser, "camp"), 2);

    const std::uint64_t before = s.h.Server().Stats().messagesIn;
    // Over the limit, yet small enough to be read whole: a close with bytes still unread would
    // reset the socket, and the client could see the reset before the close frame.
    browser.SendBytes(Bytes(2 * 1024, 7));
    ASSERT_TRUE(s.Until({&browser}, [&] { return browser.disconnected; }));
    EXPECT_EQ(browser.closeCode, 1009);
    // Sent in pieces, the whole is what counts.
    WsPeer pieces;
    ASSERT_EQ(s.Join(pieces, "camp"), 3);
    // Six pieces pass the limit; none follows the close, for the same reason.
    for (int i = 0; i < 6; ++i) pieces.SendFrame(i == 0 ? 2 : 0, Bytes(100, 7), false);
    ASSERT_TRUE(s.Until({&pieces}, [&] { return pieces.disconnected; }));
    EXPECT_EQ(pieces.closeCode, 1009);
    ASSERT_TRUE(s.h.WaitFor<net::PlayerLeft>(victim, 2));
    EXPECT_EQ(victim.Count<net::RpcReceived>(), 0u);
    EXPECT_EQ(s.h.Server().Stats().messagesIn, before + 2)
        << "only the second one's hello and join";
}

TEST(WebSocketSide, ConnectionsBreakingTheHandshakeRulesAreTurnedAway) {
    server::ServerConfig config = ServiceHarness::TestConfig();
    config.maxPeersPerAddress = 2;
    config.handshakeTimeoutMs = 300;
    WebService s(config);

    WsPeer wrongVersion;
    ASSERT_TRUE(wrongVersion.Connect(s.listener->Port()));
    ASSERT_TRUE(s.Until({&wrongVersion}, [&] { return wrongVersion.connected; }));
    wrongVersion.Send(Hello{"0.9", "Old"});
    WsPeer silent;
    ASSERT_TRUE(silent.Connect(s.listener->Port()));
    ASSERT_TRUE(s.Until({&wrongVersion, &silent}, [&] { return wrongVersion.disconnected; }));
    EXPECT_EQ(wrongVersion.disconnectData(), static_cast<std::uint32_t>(Reason::VersionMismatch));
    ASSERT_NE(wrongVersion.Last<ConnectRefused>(), nullptr) << "the notice comes before the close";

    // Two browsers from one address are the bound; the third is refused by the listener.
    WsPeer second, third;
    ASSERT_TRUE(second.Connect(s.listener->Port()));
    ASSERT_TRUE(s.Until({&silent, &second}, [&] { return second.connected; }));
    ASSERT_TRUE(third.Connect(s.listener->Port()));
    ASSERT_TRUE(s.Until({&silent, &second, &third}, [&] { return third.disconnected; }));
    EXPECT_EQ(third.disconnectData(), static_cast<std::uint32_t>(Reason::TooManyFromAddress));

    // Native clients on the same machine are not counted with the browsers.
    TestClient& native = s.h.AddClient();
    ASSERT_TRUE(s.h.Connect(native));

    // A browser that never says hello is let go when the handshake time runs out.
    ASSERT_TRUE(s.Until({&silent, &second}, [&] { return silent.disconnected; }));
    EXPECT_EQ(silent.disconnectData(), static_cast<std::uint32_t>(Reason::HandshakeTimeout));
}

TEST(WebSocketSide, ABrowserThatFallsSilentIsDroppedAndItsPartnerHearsOfIt) {
    server::WebSocketConfig ws;
    ws.timeoutMs = 2000;
    WebService s(ServiceHarness::TestConfig(), ws);
    TestClient& victim = s.h.AddClient();
    ASSERT_TRUE(s.h.Connect(victim));
    ASSERT_TRUE(s.h.CreateRoom(victim, "camp"));
    WsPeer browser;
    ASSERT_EQ(s.Join(browser, "camp"), 2);
    // No longer read: its pings go unanswered, as a phone's that left the network.
    ASSERT_TRUE(
        s.h.PumpUntil([&] { return victim.Count<net::PlayerLeft>() > 0; }, milliseconds(6000)));
    EXPECT_EQ(s.listener->Connections(), 0u);
}

TEST(WebSocketSide, EachBrowserAddressHasALoopbackAddressOfItsOwn) {
    std::set<std::uint32_t> seen;
    for (const char* a : {"192.168.1.20", "192.168.1.21", "10.0.0.1", "::1", "2001:db8::7"}) {
        const std::uint32_t l = server::LoopbackFor(a);
        EXPECT_EQ(l >> 24, 127u) << a;
        EXPECT_NE((l >> 8) & 0xFFFF, 0u) << a << ": 127.0.0.x is the machine's own";
        EXPECT_EQ(server::LoopbackFor(a), l) << a;
        seen.insert(l);
    }
    EXPECT_EQ(seen.size(), 5u);
}

}  // namespace
}  // namespace vz::testing
