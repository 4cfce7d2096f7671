// Attacks on real vedivoz-server processes, each the one that once hurt every honest player:
// made-up tickets, matchmaking floods, memory fills, a killed process, a hung Redis and players
// racing for random partners. Every server here is a child process on 127.0.0.1.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RawPeer.h"
#include "RedisProcess.h"
#include "ServerProcess.h"
#include "platform/net/RoomClient.h"
#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/TextLimits.h"
#include "protocol/Version.h"
#include "server/Room.h"
#include "server/ServerConfig.h"

namespace vz::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using protocol::Reason;
using test::RedisProcess;
using test::ServerProcess;

constexpr const char* kMadeUpTicket = "0123456789abcdef0123456789abcdef";

/// A game client and everything it has reported so far.
struct Player {
    net::RoomClient client;
    std::vector<net::RoomEvent> events;

    explicit Player(const std::string& nick)
        : client(net::RoomClientConfig{.connectTimeoutMs = 3000, .nickName = nick}) {}
    template <class E>
    std::size_t Count() const {
        return static_cast<std::size_t>(std::count_if(
            events.begin(), events.end(), [](auto& e) { return std::holds_alternative<E>(e); }));
    }
    template <class E>
    const E* Last() const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (const E* e = std::get_if<E>(&*it)) return e;
        return nullptr;
    }
    void Service() {
        client.Service();
        while (auto e = client.PollEvent()) events.push_back(std::move(*e));
    }
};

/// Players pumped together from this thread; the services run in their own processes.
class Players {
  public:
    Player& Add(const std::string& nick) {
        all_.push_back(std::make_unique<Player>(nick));
        return *all_.back();
    }
    std::vector<std::unique_ptr<Player>>& All() { return all_; }
    /// Pumped with the players from now on; it must outlive their pumping.
    void Attach(RawPeer& raw) { raws_.push_back(&raw); }
    void Detach(RawPeer& raw) { std::erase(raws_, &raw); }
    void PumpOnce() {
        for (auto& p : all_) p->Service();
        for (RawPeer* r : raws_) r->Service();
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 4000ms) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline) return false;
            PumpOnce();
            std::this_thread::sleep_for(200us);
        }
        return true;
    }
    void PumpFor(std::chrono::milliseconds d) {
        const auto end = Clock::now() + d;
        PumpUntil([&] { return Clock::now() >= end; }, d + 1s);
    }
    bool Connect(Player& p, std::uint16_t port) {
        const std::size_t before = p.Count<net::ConnectedToMaster>();
        if (!p.client.Connect("127.0.0.1", port, "1")) return false;
        return PumpUntil([&] {
                   return p.Count<net::ConnectedToMaster>() > before || !p.client.IsConnecting();
               }) &&
               p.Count<net::ConnectedToMaster>() > before;
    }

    /// Sends the room request and waits until the player is in a room or told why not.
    template <class Failed>
    Reason Ask(Player& p, const std::function<bool()>& send,
               std::chrono::milliseconds limit = 4000ms) {
        const std::size_t joined = p.Count<net::JoinedRoom>();
        const std::size_t failed = p.Count<Failed>();
        if (!send()) return Reason::InvalidArgument;
        if (!PumpUntil(
                [&] { return p.Count<net::JoinedRoom>() > joined || p.Count<Failed>() > failed; },
                limit))
            return Reason::HandshakeTimeout;
        return p.Count<Failed>() > failed ? p.Last<Failed>()->reason : Reason::None;
    }
    /// A listed two-player room of the player's own, named by the service: where the menu waits
    /// when nobody was open.
    Reason WaitAlone(Player& p) {
        return Ask<net::CreateRoomFailed>(p, [&] {
            return p.client.CreateRoom("", {2, true, true});
        });
    }
    bool RawHello(RawPeer& raw, std::uint16_t port, const std::string& nick) {
        Attach(raw);
        if (!raw.Connect(port, protocol::kProtocolVersion)) return false;
        if (!PumpUntil([&] { return raw.connected; })) return false;
        raw.Send(protocol::Hello{"1", nick, {}});
        return PumpUntil([&] { return raw.Last<protocol::Welcome>() != nullptr; });
    }

  private:
    std::vector<std::unique_ptr<Player>> all_;
    std::vector<RawPeer*> raws_;
};

// Under a sanitizer memory is held in quarantine and shadowed: resident figures say nothing
// about what the service keeps.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kRssTellsTheHeap = false;
#else
constexpr bool kRssTellsTheHeap = true;
#endif

/// Resident memory of a process, in bytes (0 when it cannot be read).
std::size_t Rss(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

/// A creation as large as the wire lets one be: three chat-length strings of four-byte
/// characters, about 2.4 KB each time.
protocol::Instantiate LargeCreation(std::int32_t viewId) {
    std::string text;
    for (std::size_t i = 0; i < protocol::kMaxChatChars; ++i) text += "\xF0\x9F\x90\xBB";
    return protocol::Instantiate{viewId, "Cache", {}, {}, 0, false, {text, text, text}};
}

/// A raw client from `ip` alone in a hidden room of its own, caching `count` large creations;
/// returns how many the service refused.
struct Filler {
    explicit Filler(const char* ip) : raw(ip) {}
    RawPeer raw;
    std::size_t sent = 0;

    bool Start(Players& players, std::uint16_t port, std::size_t count) {
        if (!players.RawHello(raw, port, "Filler")) return false;
        raw.Send(protocol::CreateRoom{"", 2, false, true});
        if (!players.PumpUntil([&] { return raw.Last<protocol::RoomJoined>() != nullptr; }))
            return false;
        const std::int32_t actor = raw.Last<protocol::RoomJoined>()->localActor;
        for (std::size_t i = 1; i <= count; ++i)
            raw.Send(LargeCreation(actor * protocol::kViewBlock + static_cast<std::int32_t>(i)));
        // Answered after every creation before it: the end of the fill.
        raw.Send(protocol::SetTimeout{5000});
        sent = count;
        return true;
    }
    bool Done() const { return raw.Last<protocol::TimeoutSet>() != nullptr || raw.disconnected; }
    std::size_t Refused() const {
        return static_cast<std::size_t>(
            std::count_if(raw.received.begin(), raw.received.end(), [](auto& m) {
                const auto* r = std::get_if<protocol::Refused>(&m);
                return r != nullptr && r->reason == Reason::TooManyObjects;
            }));
    }
};

/// A process sharing the lobby kept in `redis`, with every client of the test on 127.0.0.1.
std::vector<std::string> SharedLobby(const RedisProcess& redis,
                                     const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--region",
                                     "test",
                                     "--directory",
                                     redis.Url(),
                                     "--max-peers-per-address",
                                     "1000",
                                     "--max-pending-connects-per-address",
                                     "64",
                                     "--lobby-stats-interval-ms",
                                     "100"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

/// Raw ENet connections from one local address, many at once, each saying one hello and reading
/// what comes back: the attacker's client, with no RoomClient rules in its way.
class RawCrowd {
  public:
    RawCrowd(std::size_t width, const char* localIp = "127.0.0.1") {
        enet_initialize();
        ENetAddress local{};
        enet_address_set_host_ip(&local, localIp);
        local.port = 0;
        host_ = enet_host_create(&local, width, protocol::kChannelCount, 0, 0);
        peers_.resize(width);
    }
    ~RawCrowd() {
        for (Conn& c : peers_)
            if (c.peer != nullptr) enet_peer_reset(c.peer);
        if (host_ != nullptr) enet_host_destroy(host_);
        enet_deinitialize();
    }
    RawCrowd(const RawCrowd&) = delete;
    RawCrowd& operator=(const RawCrowd&) = delete;

    /// Connects `count` times to port, `width` at a time, each sending `hello` once connected;
    /// returns how many of them the service disconnected giving `reason`.
    std::size_t HelloMany(std::uint16_t port, std::size_t count, const protocol::Hello& hello,
                          Reason reason) {
        std::size_t started = 0;
        std::size_t finished = 0;
        std::size_t refused = 0;
        const auto deadline = Clock::now() + 40s;
        while (finished < count && Clock::now() < deadline) {
            for (Conn& c : peers_) {
                if (c.peer != nullptr || started == count) continue;
                ENetAddress to{};
                enet_address_set_host_ip(&to, "127.0.0.1");
                to.port = port;
                c = Conn{enet_host_connect(host_, &to, protocol::kChannelCount,
                                           protocol::kProtocolVersion)};
                if (c.peer == nullptr) break;
                c.peer->data = &c;
                ++started;
            }
            Pump([&](Conn& c) { Send(c, hello); },
                 [&](Conn& c, std::uint32_t why) {
                     ++finished;
                     if (why == static_cast<std::uint32_t>(reason)) ++refused;
                     c.peer = nullptr;
                 });
        }
        return refused;
    }

  private:
    struct Conn {
        ENetPeer* peer = nullptr;
    };
    template <class OnConnected, class OnGone>
    void Pump(OnConnected onConnected, OnGone onGone) {
        ENetEvent e;
        enet_host_service(host_, nullptr, 1);
        while (enet_host_check_events(host_, &e) > 0) {
            Conn& c = *static_cast<Conn*>(e.peer->data);
            if (e.type == ENET_EVENT_TYPE_CONNECT) onConnected(c);
            if (e.type == ENET_EVENT_TYPE_DISCONNECT) onGone(c, e.data);
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        }
        enet_host_flush(host_);
    }
    static void Send(Conn& c, const protocol::ClientMessage& m) {
        std::vector<std::uint8_t> bytes;
        protocol::Encode(m, bytes);
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(c.peer, protocol::kReliableChannel, packet) != 0)
            enet_packet_destroy(packet);
    }

    ENetHost* host_ = nullptr;
    std::vector<Conn> peers_;
};

TEST(ServiceAttack, MadeUpTicketsGiveBackTheirPlaceAndHonestPlayersStillGetIn) {
    // Several shards, where the count of players is shared between them; a limit far below the
    // number of bad tickets, so that any place a refused hello kept would show.
    ServerProcess server({"--threads", "3", "--max-players", "40", "--max-peers-per-address",
                          "4000", "--max-pending-connects-per-address", "64"});
    RawCrowd attacker(64);
    // A loaded machine may drop a few of the connects half-open before their hello is read; the
    // log below accounts for every one of the 2,000.
    EXPECT_GE(
        attacker.HelloMany(server.port(), 2000, protocol::Hello{"1", "Mallory", kMadeUpTicket},
                           Reason::InvalidTicket),
        1900u);

    // The log says a flood's size, by reason, rather than each of its lines.
    const auto count = [](const std::string& log, const std::string& what) {
        std::size_t n = 0;
        for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    // Every bad hello is accounted for: refused for its ticket, or, on a loaded machine, its
    // connect dropped half-open before the hello could be read.
    const auto sum = [](const std::string& log, const std::string& before, const char* after) {
        std::size_t n = 0;
        for (auto at = log.find(after); at != std::string::npos; at = log.find(after, at + 1)) {
            const auto from = log.rfind(before, at);
            if (from != std::string::npos) n += std::stoul(log.substr(from + before.size()));
        }
        return n;
    };
    const auto summed = [&](const std::string& log) {
        return sum(log, "unknown, used or expired ticket: ", "unknown, used or expired ticket: ") +
               sum(log, "), ", " half-open connects dropped");
    };
    const auto start = Clock::now();
    // Refusals that a loaded machine spreads past one 5 s window are summed at the next.
    while (summed(server.Output()) < 2000 && Clock::now() - start < 12s)
        std::this_thread::sleep_for(50ms);
    const std::string log = server.Output();
    EXPECT_EQ(summed(log), 2000u);
    EXPECT_LE(count(log, "refused connection from"), 3 * 20u) << "twenty a shard a window";

    Players players;
    for (int i = 0; i < 3; ++i) {
        Player& honest = players.Add("Ann" + std::to_string(i));
        ASSERT_TRUE(players.Connect(honest, server.port()))
            << (honest.Last<net::ConnectFailed>() != nullptr
                    ? net::DisconnectCauseText(honest.Last<net::ConnectFailed>()->cause)
                    : "no answer");
    }
}

TEST(ServiceAttack, AHelloSentAgainWhileItsTicketIsCheckedHoldsOnePlace) {
    RedisProcess redis;
    ServerProcess server(SharedLobby(redis, {"--threads", "1", "--max-players", "2"}));
    Players players;
    // A frozen Redis keeps the ticket's check waiting while the second hello arrives.
    redis.Pause();
    RawPeer raw;
    players.Attach(raw);
    ASSERT_TRUE(raw.Connect(server.port(), protocol::kProtocolVersion));
    ASSERT_TRUE(players.PumpUntil([&] { return raw.connected; }));
    raw.Send(protocol::Hello{"1", "Mallory", kMadeUpTicket});
    raw.Send(protocol::Hello{"1", "Mallory", kMadeUpTicket});
    ASSERT_TRUE(players.PumpUntil([&] { return raw.disconnected; }, 5s));
    EXPECT_EQ(raw.disconnectData, static_cast<std::uint32_t>(Reason::DirectoryUnavailable));
    redis.Resume();

    for (int i = 0; i < 2; ++i) {
        Player& honest = players.Add("Ann" + std::to_string(i));
        ASSERT_TRUE(players.Connect(honest, server.port())) << "player " << i;
    }
}

TEST(ServiceAttack, ARandomPartnerFloodIsCutOffAndLeavesEveryWaitingRoomToHonestPlayers) {
    RedisProcess redis;
    ServerProcess lobby(SharedLobby(redis, {"--threads", "2"}));
    ServerProcess other(SharedLobby(redis, {"--threads", "2"}));
    Players players;
    constexpr int kWaiting = 10;
    std::vector<Player*> waiting;
    for (int i = 0; i < kWaiting; ++i) {
        Player& w = players.Add("w" + std::to_string(i));
        ASSERT_TRUE(players.Connect(w, (i % 2 == 0 ? lobby : other).port()));
        // Named, so that the service does not pair them with each other.
        ASSERT_EQ(players.Ask<net::CreateRoomFailed>(
                      w,
                      [&] {
                          return w.client.CreateRoom("den-" + std::to_string(i), {2, true, true});
                      }),
                  Reason::None);
        waiting.push_back(&w);
    }

    // Three hundred requests a second, far under the message rate, never following a hand-over:
    // each once held a seat in another waiting room for the ticket's whole life.
    RawPeer attacker;
    ASSERT_TRUE(players.RawHello(attacker, lobby.port(), "Mallory"));
    const auto end = Clock::now() + 2s;
    for (auto next = Clock::now(); Clock::now() < end && !attacker.disconnected; next += 3333us) {
        attacker.Send(protocol::JoinRandomRoom{});
        players.PumpUntil([&] { return Clock::now() >= next; });
    }
    EXPECT_TRUE(attacker.disconnected);
    EXPECT_EQ(attacker.disconnectData, static_cast<std::uint32_t>(Reason::Kicked));

    // Every waiting player gets an honest partner, at once.
    for (int i = 0; i < kWaiting; ++i) {
        Player& h = players.Add("h" + std::to_string(i));
        ASSERT_TRUE(players.Connect(h, lobby.port()));
        EXPECT_EQ(players.Ask<net::JoinRandomFailed>(h, [&] { return h.client.JoinRandomRoom(); }),
                  Reason::None)
            << h.client.NickName();
    }
    EXPECT_TRUE(players.PumpUntil([&] {
        return std::all_of(waiting.begin(), waiting.end(),
                           [](Player* w) { return w->client.RoomPlayerCount() == 2; });
    }));
}

TEST(ServiceAttack, WhatOneAddressCanMakeTheServiceCacheIsBounded) {
    ServerProcess server({"--threads", "2", "--max-peers-per-address", "64"});
    Players players;
    const std::size_t before = Rss(server.pid());
    ASSERT_GT(before, 0u);
    // Sixteen connections from each of two addresses, every one filling its own room under the
    // message rate: once 7 MB an address, 600 MB from four.
    constexpr std::size_t kPerConnection = 180;
    std::map<std::string, std::vector<std::unique_ptr<Filler>>> byAddress;
    for (const char* ip : {"127.0.0.1", "127.0.0.2"})
        for (int i = 0; i < 16; ++i) {
            byAddress[ip].push_back(std::make_unique<Filler>(ip));
            ASSERT_TRUE(byAddress[ip].back()->Start(players, server.port(), kPerConnection)) << ip;
        }
    ASSERT_TRUE(players.PumpUntil(
        [&] {
            for (auto& [ip, fillers] : byAddress)
                for (auto& f : fillers)
                    if (!f->Done()) return false;
            return true;
        },
        20s));
    const std::size_t footprint = server::Room::Footprint(
        protocol::Instantiated{1, 1, 1, "Cache", {}, {}, 0, false, LargeCreation(1).data});
    for (auto& [ip, fillers] : byAddress) {
        std::size_t accepted = 0;
        for (auto& f : fillers) {
            EXPECT_FALSE(f->raw.disconnected) << ip;
            accepted += f->sent - f->Refused();
        }
        EXPECT_GT(accepted, 0u) << ip;
        EXPECT_LE(accepted * footprint, server::ServerConfig{}.maxCachedBytesPerAddress) << ip;
    }
    if (kRssTellsTheHeap) {
        EXPECT_LT(Rss(server.pid()), before + 24 * 1024 * 1024) << "grew from " << before;
    }

    // Another address still has its whole share.
    Filler honest("127.0.0.3");
    ASSERT_TRUE(honest.Start(players, server.port(), 20));
    ASSERT_TRUE(players.PumpUntil([&] { return honest.Done(); }));
    EXPECT_EQ(honest.Refused(), 0u);
}

TEST(ServiceAttack, APeerThatStopsReadingIsDroppedBeforeItsOutputPilesUp) {
    ServerProcess server({"--threads", "1"});
    Players players;
    Player& sender = players.Add("Ann");
    ASSERT_TRUE(players.Connect(sender, server.port()));
    ASSERT_EQ(players.Ask<net::CreateRoomFailed>(
                  sender,
                  [&] {
                      return sender.client.CreateRoom("camp", {2, false, true});
                  }),
              Reason::None);
    // It asks for the longest timeout, joins, and then reads (and acknowledges) nothing more.
    RawPeer reader;
    ASSERT_TRUE(players.RawHello(reader, server.port(), "Mallory"));
    reader.Send(protocol::SetTimeout{60000});
    reader.Send(protocol::JoinRoom{"camp"});
    ASSERT_TRUE(players.PumpUntil([&] { return sender.client.RoomPlayerCount() == 2; }));
    players.Detach(reader);

    // Large calls at 300 a second, every one queued for it.
    const auto text = std::get<std::string>(LargeCreation(1).data.front());
    const auto start = Clock::now();
    std::size_t sent = 0;
    ASSERT_TRUE(players.PumpUntil(
        [&] {
            if (Clock::now() >= start + sent * 3333us) {
                sender.client.SendRpc(1, "Big", {text, text, text});
                ++sent;
            }
            return sender.Count<net::PlayerLeft>() > 0;
        },
        10s))
        << "sent " << sent << " calls, about " << sent * 2400 / 1024 << " KiB, to a peer that "
        << "reads nothing";
}

TEST(ServiceAttack, MemoryOfClosedRoomsGoesBackToTheSystem) {
    if (!kRssTellsTheHeap) GTEST_SKIP() << "the sanitizer's allocator keeps what is freed";
    // Bounds raised far enough to fill tens of megabytes from one address.
    ServerProcess server(
        {"--threads", "2", "--max-peers-per-address", "64", "--max-cached-bytes-per-actor",
         "8388608", "--max-cached-bytes-per-room", "8388608", "--max-cached-bytes-per-address",
         "268435456", "--max-queued-bytes-per-peer", "8388608", "--memory-budget-mb", "1000000"});
    Players players;
    const auto cycle = [&](std::size_t connections, std::size_t each) {
        std::vector<std::unique_ptr<Filler>> fillers;
        for (std::size_t i = 0; i < connections; ++i) {
            fillers.push_back(std::make_unique<Filler>("127.0.0.1"));
            EXPECT_TRUE(fillers.back()->Start(players, server.port(), each));
        }
        EXPECT_TRUE(players.PumpUntil(
            [&] {
                return std::all_of(fillers.begin(), fillers.end(),
                                   [](auto& f) { return f->Done(); });
            },
            20s));
        const std::size_t full = Rss(server.pid());
        for (auto& f : fillers) {
            EXPECT_EQ(f->Refused(), 0u);
            players.Detach(f->raw);
        }
        fillers.clear();  // every connection goes, and with it every room
        return full;
    };
    cycle(4, 10);  // the first connections and rooms size what the process keeps anyway
    players.PumpFor(1500ms);
    const std::size_t before = Rss(server.pid());
    const std::size_t full = cycle(32, 700);
    ASSERT_GT(full, before + 40 * 1024 * 1024) << "the fill cached too little to tell";
    EXPECT_TRUE(players.PumpUntil([&] { return Rss(server.pid()) < before + 6 * 1024 * 1024; }, 5s))
        << "full " << full / 1024 << " KiB, before " << before / 1024 << " KiB, now "
        << Rss(server.pid()) / 1024 << " KiB";
}

TEST(ServiceAttack, RelayingGoesOnAtFullSpeedWhileRedisHangs) {
    RedisProcess redis;
    // One shard, the one whose thread once made every refresh; a short TTL, so that refreshes
    // and heartbeats fall due many times while Redis is frozen.
    ServerProcess server(SharedLobby(redis, {"--threads", "1", "--directory-ttl-ms", "1500"}));
    Players players;
    Player& a = players.Add("Ann");
    Player& b = players.Add("Ben");
    Player& c = players.Add("Cid");
    for (Player* p : {&a, &b, &c}) ASSERT_TRUE(players.Connect(*p, server.port()));
    ASSERT_EQ(players.Ask<net::CreateRoomFailed>(
                  a,
                  [&] {
                      return a.client.CreateRoom("lodge", {2, false, true});
                  }),
              Reason::None);
    ASSERT_EQ(players.Ask<net::JoinRoomFailed>(b, [&] { return b.client.JoinRoom("lodge"); }),
              Reason::None);

    redis.Pause();
    // Calls at a steady 200 a second, each timed from when it was due to when it arrived: a
    // stalled shard delays every call due while it stalls.
    std::vector<Clock::time_point> sentAt;
    std::vector<double> ms;
    std::size_t seen = 0;
    const auto start = Clock::now();
    bool lobbyAnswered = false;
    ASSERT_TRUE(c.client.CreateRoom("cabin", {2, false, true}));
    while (Clock::now() < start + 3s) {
        const auto due = start + sentAt.size() * 5ms;
        if (Clock::now() >= due) {
            ASSERT_TRUE(a.client.SendRpc(1, "Ping", {static_cast<std::int32_t>(sentAt.size())}));
            sentAt.push_back(due);
        }
        players.PumpOnce();
        const auto calls = [&] {
            std::vector<const net::RpcReceived*> out;
            for (const auto& e : b.events)
                if (const auto* r = std::get_if<net::RpcReceived>(&e)) out.push_back(r);
            return out;
        }();
        for (; seen < calls.size(); ++seen) {
            const auto index = std::get<std::int32_t>(calls[seen]->args.at(0));
            ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - sentAt.at(index)).count());
        }
        if (!lobbyAnswered && c.Last<net::CreateRoomFailed>() != nullptr) {
            lobbyAnswered = true;
            EXPECT_EQ(c.Last<net::CreateRoomFailed>()->reason, Reason::DirectoryUnavailable);
        }
        std::this_thread::sleep_for(200us);
    }
    redis.Resume();
    EXPECT_TRUE(lobbyAnswered) << "a lobby request waited on the hung directory";
    std::sort(ms.begin(), ms.end());
    ASSERT_GT(ms.size(), 20u);
    // A shard that waits on Redis stalls for its 250 ms timeout at every refresh.
    EXPECT_LT(ms[ms.size() * 99 / 100], 150.0)
        << ms.size() << " calls, median " << ms[ms.size() / 2] << " ms, max " << ms.back();
    EXPECT_EQ(a.Count<net::Disconnected>() + b.Count<net::Disconnected>(), 0u);

    // Redis answers again: so does the lobby.
    EXPECT_TRUE(players.PumpUntil(
        [&] {
            if (players.Ask<net::CreateRoomFailed>(c, [&] {
                    return c.client.CreateRoom("cabin", {2, false, true});
                }) == Reason::None)
                return true;
            players.PumpFor(600ms);
            return false;
        },
        8s));
}

/// A player whose process died, doing what the menu does: connect again (to a survivor), ask
/// for a random partner, make a listed room when none is open, and start over whenever the
/// connection is lost.
struct Returner {
    Player* player = nullptr;
    std::uint16_t port = 0;
    std::optional<Clock::time_point> lost;    ///< when it began looking again
    std::optional<Clock::time_point> paired;  ///< when it had a partner again
    std::size_t failures = 0;
    std::size_t asked = 0;
    std::size_t created = 0;

    void Step() {
        net::RoomClient& c = player->client;
        if (paired) return;
        if (lost && c.InRoom() && c.RoomPlayerCount() == 2) {
            paired = Clock::now();
            return;
        }
        const std::size_t ends =
            player->Count<net::Disconnected>() + player->Count<net::ConnectFailed>();
        if (ends > failures) {  // lost, or a hand-over that led nowhere: back to the menu
            failures = ends;
            if (!lost) lost = Clock::now();
            // Refused while a connect is still under way: tried again at the next failure.
            static_cast<void>(c.Connect("127.0.0.1", port, "1"));
            return;
        }
        if (!lost || !c.IsConnected() || c.InRoom()) return;
        if (asked < player->Count<net::ConnectedToMaster>()) {
            asked = player->Count<net::ConnectedToMaster>();
            c.JoinRandomRoom();
        } else if (player->Count<net::JoinRandomFailed>() > created) {
            created = player->Count<net::JoinRandomFailed>();
            c.CreateRoom("", {2, true, true});
        }
    }
};

TEST(ServiceAttack, AKilledProcessStopsGettingPlayersAtOnceAndItsPlayersPairAgainQuickly) {
    RedisProcess redis;
    // The default TTL: what the lobby once needed to forget a dead process.
    const auto args = SharedLobby(redis, {"--threads", "2"});
    // The doomed process starts alone, so that the rooms made now are all its own.
    auto doomed = std::make_unique<ServerProcess>(args);
    Players players;

    // On the doomed process: three players waiting alone in listed rooms (the oldest of the
    // lobby, so that random partners are offered them first) and two pairs in a match.
    std::vector<Returner> returners;
    const auto onDoomed = [&](const std::string& nick) -> Player& {
        Player& p = players.Add(nick);
        EXPECT_TRUE(players.Connect(p, doomed->port()));
        returners.emplace_back().player = &p;
        return p;
    };
    for (int i = 0; i < 3; ++i) {
        Player& p = onDoomed("alone" + std::to_string(i));
        ASSERT_EQ(players.Ask<net::CreateRoomFailed>(
                      p,
                      [&] {
                          return p.client.CreateRoom("alone-" + std::to_string(i), {2, true, true});
                      }),
                  Reason::None);
    }
    for (int i = 0; i < 2; ++i) {
        Player& host = onDoomed("host" + std::to_string(i));
        Player& guest = onDoomed("guest" + std::to_string(i));
        const std::string name = "match-" + std::to_string(i);
        ASSERT_EQ(players.Ask<net::CreateRoomFailed>(
                      host,
                      [&] {
                          return host.client.CreateRoom(name, {2, false, true});
                      }),
                  Reason::None);
        ASSERT_EQ(
            players.Ask<net::JoinRoomFailed>(guest, [&] { return guest.client.JoinRoom(name); }),
            Reason::None);
    }
    // The survivors, less loaded now: partners waiting in listed rooms of their own, and a player
    // watching the lobby's counts.
    ServerProcess a(args);
    ServerProcess b(args);
    for (std::size_t i = 0; i < returners.size(); ++i)
        returners[i].port = i % 2 == 0 ? a.port() : b.port();
    players.PumpFor(1200ms);  // every process has heard of the others
    for (int i = 0; i < 8; ++i) {
        Player& w = players.Add("partner" + std::to_string(i));
        ASSERT_TRUE(players.Connect(w, (i % 2 == 0 ? a : b).port()));
        ASSERT_EQ(players.Ask<net::CreateRoomFailed>(
                      w,
                      [&] {
                          return w.client.CreateRoom("wait-" + std::to_string(i), {2, true, true});
                      }),
                  Reason::None);
    }
    Player& watcher = players.Add("watcher");
    ASSERT_TRUE(players.Connect(watcher, a.port()));
    ASSERT_TRUE(watcher.client.JoinLobby());
    ASSERT_TRUE(players.PumpUntil([&] { return watcher.client.PlayersOnline() == 16; }))
        << watcher.client.PlayersOnline();

    doomed->Kill();
    const auto killed = Clock::now();
    std::optional<Clock::duration> countsDropped;
    ASSERT_TRUE(players.PumpUntil(
        [&] {
            for (Returner& r : returners) r.Step();
            // Nine players stayed on the survivors; the rest are the returners back there.
            const auto back = std::count_if(returners.begin(), returners.end(),
                                            [](auto& r) { return r.player->client.IsConnected(); });
            if (!countsDropped &&
                watcher.client.PlayersOnline() <= 9 + static_cast<std::uint32_t>(back))
                countsDropped = Clock::now() - killed;
            return std::all_of(returners.begin(), returners.end(),
                               [](const Returner& r) { return r.paired.has_value(); });
        },
        20s));
    for (const Returner& r : returners) {
        ASSERT_TRUE(r.lost.has_value());
        EXPECT_LE(*r.paired - *r.lost, 2s)
            << r.player->client.NickName() << " took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(*r.paired - *r.lost).count()
            << " ms";
    }
    // The dead process's players left the lobby's count with its heartbeat, long before its TTL.
    ASSERT_TRUE(countsDropped.has_value());
    EXPECT_LT(*countsDropped, 3s);
}

TEST(ServiceAttack, ABurstOfRandomPartnerPlayersPairsEveryOneWithoutADirectory) {
    // One process, no Redis, three shards: what the menu does, all at once.
    ServerProcess server({"--threads", "3", "--max-peers-per-address", "1000",
                          "--max-pending-connects-per-address", "64"});
    Players players;
    constexpr std::size_t kPlayers = 300;
    auto& all = players.All();
    // Connected fifty at a time, under the bound of half-open connects from one address.
    for (std::size_t i = 0; i < kPlayers; ++i) {
        ASSERT_TRUE(
            players.Add("p" + std::to_string(i)).client.Connect("127.0.0.1", server.port(), "1"));
        if (i % 50 != 49) continue;
        ASSERT_TRUE(players.PumpUntil([&] {
            return std::all_of(all.begin(), all.end(),
                               [](auto& p) { return p->client.IsConnected(); });
        }));
    }
    // A random room, and when there is none, a listed room of one's own.
    for (auto& p : all) ASSERT_TRUE(p->client.JoinRandomRoom());
    std::vector<std::size_t> seen(kPlayers, 0);
    const bool paired = players.PumpUntil(
        [&] {
            bool every = true;
            for (std::size_t i = 0; i < kPlayers; ++i) {
                Player& p = *all[i];
                if (p.Count<net::JoinRandomFailed>() > seen[i]) {
                    seen[i] = p.Count<net::JoinRandomFailed>();
                    p.client.CreateRoom("", {2, true, true});
                }
                every = every && p.client.InRoom() && p.client.RoomPlayerCount() == 2;
            }
            return every;
        },
        15s);
    std::map<std::string, int> members;
    for (auto& p : all)
        if (p->client.InRoom()) ++members[p->client.RoomName()];
    std::size_t alone = 0;
    for (const auto& [name, count] : members) alone += count == 1 ? 1 : 0;
    EXPECT_TRUE(paired) << alone << " players wait alone in rooms of their own";
    EXPECT_EQ(members.size(), kPlayers / 2);
    for (auto& p : all) {
        EXPECT_EQ(p->Count<net::CreateRoomFailed>(), 0u) << p->client.NickName();
        EXPECT_EQ(p->Count<net::Disconnected>(), 0u) << p->client.NickName();
    }
}

}  // namespace
}  // namespace vz::testing
