// Several service processes sharing one lobby through a real redis-server on loopback: placement,
// hand-overs and their tickets, racing random matches, Redis going away and a process killed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <thread>

#include "HttpProbe.h"
#include "RawPeer.h"
#include "RedisProcess.h"
#include "ServerProcess.h"
#include "ServiceHarness.h"
#include "platform/net/ServiceChecks.h"
#include "server/ShardedService.h"
#include "server/directory/RedisLink.h"

namespace vz::testing {
namespace {

using namespace std::chrono_literals;
using protocol::Reason;
using test::RedisProcess;

// Both lifetimes are short because tests wait them out in real time.
constexpr std::uint32_t kTtlMs = 2000;
constexpr std::uint32_t kTicketTtlMs = 1500;

server::ServerConfig ClusterConfig(const std::string& directory) {
    server::ServerConfig c = ServiceHarness::TestConfig();
    c.directory = directory;
    c.directoryTtlMs = kTtlMs;
    c.ticketTtlMs = kTicketTtlMs;
    // Every test client comes from 127.0.0.1.
    c.maxPeersPerAddress = 1000;
    // The race starts 200 connects without waiting for any of them, about 67 on each of three
    // processes and all from this one address.
    c.maxPendingConnectsPerAddress = 1000;
    return c;
}

/// Processes and clients pumped together in one thread; each service stands for one process (its
/// own port, its own link to Redis, its own process id), with `shards` shards on its port.
class Cluster {
  public:
    // The members are ready before this body runs, so Redis is up by the time the first server
    // asks for its address. With zero processes the cluster just pumps clients, which is how the
    // killed-process test uses it.
    explicit Cluster(std::size_t processes, std::size_t shards = 1) : shards_(shards) {
        spdlog::set_level(std::getenv("VZ_LOG") ? spdlog::level::info : spdlog::level::warn);
        for (std::size_t i = 0; i < processes; ++i) AddServer();
        KnowEachOther();
    }

    // Declared before the servers, so it starts ahead of them and is destroyed after them.
    RedisProcess redis;
    std::vector<std::unique_ptr<server::ShardedService>> servers;

    // Throws where a test would assert, because the fatal assertions of gtest cannot be used in a
    // constructor or in a function that returns a value. The reference stays good as the vector
    // grows, since the service itself lives on the heap.
    server::ShardedService& AddServer() {
        std::string error;
        servers.push_back(
            server::ShardedService::Create(ClusterConfig(redis.Url()), shards_, &error));
        if (!servers.back()) throw std::runtime_error("room service did not start: " + error);
        return *servers.back();
    }
    /// One directory refresh, so every process has heard of every other and of their load.
    void KnowEachOther() { PumpFor(std::chrono::milliseconds(kTtlMs / 5 + 150)); }

    // The connect timeout of 3000 ms is below the 4000 ms that PumpUntil waits by default, so a
    // dead address shows up as ConnectFailed before the pump gives up.
    TestClient& AddClient(const std::string& nickName) {
        net::RoomClientConfig config;
        config.nickName = nickName;
        config.connectTimeoutMs = 3000;
        clients_.push_back(std::make_unique<TestClient>(config));
        return *clients_.back();
    }
    void Attach(RawPeer& raw) { raws_.push_back(&raw); }

    /// Its shards are no longer polled, as when their threads hang; its directory goes on.
    void Freeze(std::size_t server) { frozen_.push_back(servers[server].get()); }
    void PumpOnce() {
        for (auto& s : servers)
            if (std::find(frozen_.begin(), frozen_.end(), s.get()) == frozen_.end()) s->Poll(0);
        for (auto& c : clients_) {
            c->client.Service();
            while (auto e = c->client.PollEvent()) c->events.push_back(std::move(*e));
        }
        for (RawPeer* r : raws_) r->Service();
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 4000ms) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            PumpOnce();
            std::this_thread::sleep_for(100us);
        }
        return true;
    }
    void PumpFor(std::chrono::milliseconds d) {
        const auto end = std::chrono::steady_clock::now() + d;
        PumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, d + 1s);
    }

    bool Connect(TestClient& c, std::uint16_t port, const std::string& fingerprint = {}) {
        if (!c.client.Connect("127.0.0.1", port, "1", fingerprint)) return false;
        return PumpUntil(
                   [&] { return c.client.IsConnected() || c.Count<net::ConnectFailed>() > 0; }) &&
               c.client.IsConnected();
    }
    /// Sends the operation and waits for its outcome: the reason it failed, or None once in a room.
    template <class Failed>
    Reason Outcome(TestClient& c, const std::function<bool()>& send) {
        const std::size_t joined = c.Count<net::JoinedRoom>();
        const std::size_t failed = c.Count<Failed>();
        if (!send()) return Reason::InvalidArgument;
        if (!PumpUntil(
                [&] { return c.Count<net::JoinedRoom>() > joined || c.Count<Failed>() > failed; }))
            return Reason::HandshakeTimeout;
        return c.Count<Failed>() > failed ? c.Last<Failed>()->reason : Reason::None;
    }
    Reason Create(TestClient& c, const std::string& name, net::RoomOptions o = {2, false, true}) {
        return Outcome<net::CreateRoomFailed>(c, [&] { return c.client.CreateRoom(name, o); });
    }
    Reason Join(TestClient& c, const std::string& name) {
        return Outcome<net::JoinRoomFailed>(c, [&] { return c.client.JoinRoom(name); });
    }
    Reason JoinRandom(TestClient& c) {
        return Outcome<net::JoinRandomFailed>(c, [&] { return c.client.JoinRandomRoom(); });
    }
    std::size_t RoomsOn(std::size_t server) const { return servers[server]->Stats().rooms; }

  private:
    std::size_t shards_;
    std::vector<server::ShardedService*> frozen_;
    std::vector<std::unique_ptr<TestClient>> clients_;
    std::vector<RawPeer*> raws_;
};

TEST(Directory, AddressesAreCheckedOnBothSidesBeforeAnythingIsDialled) {
    struct Url {
        const char* url;
        bool ok;
    };
    for (const Url& c :
         {Url{"redis://127.0.0.1:6379", true}, Url{"redis://cache.internal", true},
          Url{"redis://127.0.0.1:6379/", true}, Url{"http://127.0.0.1:6379", false},
          Url{"redis://:secret@127.0.0.1:6379", true}, Url{"rediss://cache.internal:6380", true},
          Url{"redis://ann:secret@127.0.0.1:6379", false}, Url{"redis://:@127.0.0.1", false},
          Url{"redis://127.0.0.1:0", false}, Url{"redis://127.0.0.1:70000", false},
          Url{"redis://127.0.0.1:63x9", false}, Url{"redis://127.0.0.1:6379/1", false},
          Url{"redis://", false}})
        EXPECT_EQ(server::directory::ParseRedisUrl(c.url).has_value(), c.ok) << c.url;

    server::ServerConfig config = ServiceHarness::TestConfig();
    config.directory = "redis://127.0.0.1:6379/0";
    std::string error;
    EXPECT_EQ(server::RoomServer::Create(config, &error), nullptr);
    EXPECT_NE(error.find("redis://host:port"), std::string::npos) << error;
    const auto password = server::directory::ParseRedisUrl("redis://:p@ss:w0rd@10.0.0.5:6380");
    ASSERT_TRUE(password.has_value());
    EXPECT_EQ(password->password, "p@ss:w0rd");
    EXPECT_EQ(password->host, "10.0.0.5");
    EXPECT_EQ(password->port, 6380);
    config.directory = "redis://:hunter2@127.0.0.1:6379/x";
    EXPECT_EQ(server::RoomServer::Create(config, &error), nullptr);
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << "the password is never repeated";
    config.directory = "rediss://127.0.0.1:6379";
    EXPECT_EQ(server::RoomServer::Create(config, &error), nullptr);
    EXPECT_NE(error.find("TLS"), std::string::npos) << error;

    // What a client accepts from a service telling it where to go.
    const std::string ticket = "0123456789abcdef0123456789abcdef";
    struct Elsewhere {
        const char* what;
        protocol::RoomElsewhere m;
        bool inRoom;
        bool ok;
    };
    const Elsewhere cases[] = {
        {"a process by address", {"10.0.0.2:7778", ticket}, false, true},
        {"a process by name", {"eu-2.example.net:7778", ticket}, false, true},
        {"no port", {"10.0.0.2", ticket}, false, false},
        {"port zero", {"10.0.0.2:0", ticket}, false, false},
        {"a path", {"10.0.0.2/x:7778", ticket}, false, false},
        {"a short ticket", {"10.0.0.2:7778", "0123"}, false, false},
        {"a ticket in capitals",
         {"10.0.0.2:7778", "0123456789ABCDEF0123456789ABCDEF"},
         false,
         false},
        {"while in a room", {"10.0.0.2:7778", ticket}, true, false},
    };
    for (const Elsewhere& c : cases)
        EXPECT_EQ(
            net::WithinRange(protocol::ServerMessage{c.m}, net::SessionView{c.inRoom, 1, nullptr}),
            c.ok)
            << c.what;
}

TEST(Directory, ALinkThatMeetsItselfOnLoopbackIsNotTakenForRedis) {
    // A socket bound to a port and connected to that same port on loopback opens onto itself:
    // what a reconnect to a stopped Redis can stumble into when the kernel picks that port as
    // the source. Read back as replies, its own commands would look like a working directory.
    const auto loopback = [](std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    };
    const int self = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose a free port. getsockname then writes the chosen one back into
    // the address, which the connect below needs in order to aim at the socket itself.
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(self, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(self, reinterpret_cast<sockaddr*>(&a), &len), 0);
    // No listener is needed: TCP allows a simultaneous open, and here both ends of it are the one
    // socket.
    ASSERT_EQ(::connect(self, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_TRUE(server::directory::IsSelfConnected(self));
    ::close(self);

    // A real Redis on its port is somebody else.
    test::RedisProcess redis;
    // Left unbound, so the kernel gives it a source port of its own, different from the one Redis
    // listens on.
    const int honest = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in r = loopback(redis.Port());
    ASSERT_EQ(::connect(honest, reinterpret_cast<sockaddr*>(&r), sizeof r), 0);
    EXPECT_FALSE(server::directory::IsSelfConnected(honest));
    ::close(honest);
}

TEST(Directory, RoomsGoToTheLeastLoadedProcessAndAreJoinedByNameFromAnother) {
    Cluster cl(2);
    TestClient& a = cl.AddClient("Ann");
    TestClient& b = cl.AddClient("Ben");
    TestClient& watcher = cl.AddClient("Wes");
    TestClient& late = cl.AddClient("Lou");
    ASSERT_TRUE(cl.Connect(watcher, cl.servers[0]->Port()));
    ASSERT_TRUE(cl.Connect(a, cl.servers[0]->Port()));
    ASSERT_TRUE(cl.Connect(b, cl.servers[1]->Port()));
    ASSERT_TRUE(cl.Connect(late, cl.servers[1]->Port()));
    cl.KnowEachOther();

    // A third player on process 0 makes process 1 the less loaded one.
    TestClient& extra = cl.AddClient("Eli");
    // Until now each process had two players. This makes it three against two, and the refresh
    // that follows lets process 0 learn that it is the busier one before it has to place the room.
    ASSERT_TRUE(cl.Connect(extra, cl.servers[0]->Port()));
    cl.KnowEachOther();
    ASSERT_EQ(cl.Create(a, "hut"), Reason::None);
    EXPECT_EQ(cl.RoomsOn(0), 0u) << "created on the busier process";
    EXPECT_EQ(cl.RoomsOn(1), 1u);
    EXPECT_EQ(a.client.RoomName(), "hut");
    // Ann moved from process 0 to process 1 for this room, yet her client reports just the one
    // connection it made at the start.
    EXPECT_EQ(a.Count<net::ConnectedToMaster>(), 1u)
        << "the hand-over is not a new connection to the game";

    EXPECT_EQ(cl.Create(late, "hut"), Reason::NameInUse) << "names are unique across processes";
    ASSERT_EQ(cl.Join(b, "hut"), Reason::None);
    ASSERT_TRUE(cl.PumpUntil(
        [&] { return a.client.RoomPlayerCount() == 2 && b.client.RoomPlayerCount() == 2; }));
    EXPECT_EQ(cl.Join(late, "hut"), Reason::RoomFull);
    EXPECT_EQ(cl.Join(late, "no-such-hut"), Reason::NoSuchRoom);

    // Calls still flow inside the room as on one process.
    ASSERT_TRUE(
        a.client.SendRpc(1, "OnGetMessage", {std::string("over here"), std::string("Ann")}));
    ASSERT_TRUE(cl.PumpUntil([&] { return b.Count<net::RpcReceived>() == 1; }));

    // Counts are summed over the processes: five players, one room.
    ASSERT_TRUE(watcher.client.JoinLobby());
    // The five are Ann, Ben, Lou, Eli and Wes himself. The totals reach a lobby client some time
    // after they change, hence the wait.
    EXPECT_TRUE(cl.PumpUntil([&] {
        return watcher.client.PlayersOnline() == 5 && watcher.client.RoomsOnline() == 1;
    })) << watcher.client.PlayersOnline()
        << " players, " << watcher.client.RoomsOnline() << " rooms";
}

TEST(Directory, RoomsOnAnyProcessTakeOnlyPlayersWhoseGameDataIsTheirs) {
    Cluster cl(2);
    TestClient& ann = cl.AddClient("Ann");
    TestClient& dee = cl.AddClient("Dee");
    TestClient& ben = cl.AddClient("Ben");
    TestClient& cal = cl.AddClient("Cal");
    ASSERT_TRUE(cl.Connect(ann, cl.servers[0]->Port(), "1:forest-a"));
    ASSERT_TRUE(cl.Connect(dee, cl.servers[0]->Port(), "1:forest-a"));
    ASSERT_TRUE(cl.Connect(ben, cl.servers[1]->Port(), "1:forest-b"));
    ASSERT_TRUE(cl.Connect(cal, cl.servers[1]->Port(), "1:forest-a"));
    cl.KnowEachOther();

    ASSERT_EQ(cl.Create(ann, "hut"), Reason::None);
    EXPECT_EQ(cl.Join(ben, "hut"), Reason::DataMismatch);
    ASSERT_EQ(cl.Create(dee, "", {2, true, true}), Reason::None);
    EXPECT_EQ(cl.JoinRandom(ben), Reason::NoRandomRoom) << "a listed open room, but not Ben's kind";
    ASSERT_EQ(cl.JoinRandom(cal), Reason::None);
    EXPECT_EQ(cal.client.RoomName(), dee.client.RoomName());
}

TEST(Directory, ACreatorPairedWithAnOpenRoomOnAnotherProcessOnlyMeetsItsOwnGameData) {
    Cluster cl(2);
    TestClient& ann = cl.AddClient("Ann");
    TestClient& ben = cl.AddClient("Ben");
    TestClient& cal = cl.AddClient("Cal");
    ASSERT_TRUE(cl.Connect(ann, cl.servers[0]->Port(), "1:forest-a"));
    ASSERT_TRUE(cl.Connect(ben, cl.servers[1]->Port(), "1:forest-b"));
    ASSERT_TRUE(cl.Connect(cal, cl.servers[1]->Port(), "1:forest-a"));
    cl.KnowEachOther();

    // What the menu makes after "no open room": a listed room the service names.
    ASSERT_EQ(cl.Create(ann, "", {2, true, true}), Reason::None);
    ASSERT_EQ(cl.Create(ben, "", {2, true, true}), Reason::None);
    EXPECT_NE(ben.client.RoomName(), ann.client.RoomName()) << "Ann's room is of another kind";
    EXPECT_EQ(ben.client.RoomPlayerCount(), 1u);
    ASSERT_EQ(cl.Create(cal, "", {2, true, true}), Reason::None);
    EXPECT_EQ(cal.client.RoomName(), ann.client.RoomName());
    EXPECT_EQ(cal.client.RoomPlayerCount(), 2u);
}

/// Logs a raw peer in on `port` with a hello (and a ticket) and waits for the welcome or the
/// refusal.
bool RawHello(Cluster& cl, RawPeer& raw, std::uint16_t port, const std::string& nick,
              const std::string& ticket = {}) {
    cl.Attach(raw);
    if (!raw.Connect(port, protocol::kProtocolVersion)) return false;
    if (!cl.PumpUntil([&] { return raw.connected; })) return false;
    raw.Send(protocol::Hello{"1", nick, ticket});
    // A refusal also counts as an answer and gives true, so the caller must look at which of the
    // two messages arrived.
    return cl.PumpUntil(
        [&] { return raw.Last<protocol::Welcome>() || raw.Last<protocol::ConnectRefused>(); });
}

/// Asks the lobby peer for a room that lives elsewhere and returns the ticket it is handed.
std::string TicketFor(Cluster& cl, RawPeer& lobby, const protocol::ClientMessage& ask) {
    // Only messages after this point end the wait, so a ticket handed out earlier to the same peer
    // does not cut it short.
    const std::size_t before = lobby.received.size();
    lobby.Send(ask);
    cl.PumpUntil([&] {
        for (std::size_t i = before; i < lobby.received.size(); ++i)
            if (std::holds_alternative<protocol::RoomElsewhere>(lobby.received[i])) return true;
        return false;
    });
    const auto* elsewhere = lobby.Last<protocol::RoomElsewhere>();
    return elsewhere != nullptr ? elsewhere->ticket : std::string();
}

TEST(Directory, TicketsAreSingleUseBoundToTheNicknameAndExpire) {
    Cluster cl(2);
    RawPeer lobby;  // on process 0, the busier one, so rooms go to process 1
    ASSERT_TRUE(RawHello(cl, lobby, cl.servers[0]->Port(), "Mallory"));
    cl.KnowEachOther();
    const std::uint16_t there = cl.servers[1]->Port();

    // The room is created without a name. The service picks one, and the peer that arrives with
    // the ticket reads it from RoomJoined, so that later tickets can ask for the same room.
    const std::string first = TicketFor(cl, lobby, protocol::CreateRoom{"", 8, false, true});
    ASSERT_EQ(first.size(), 32u);
    RawPeer arrived;
    ASSERT_TRUE(RawHello(cl, arrived, there, "Mallory", first));
    ASSERT_NE(arrived.Last<protocol::RoomJoined>(), nullptr);
    const std::string room = arrived.Last<protocol::RoomJoined>()->roomName;

    const std::string forEve = TicketFor(cl, lobby, protocol::JoinRoom{room});
    const std::string expiring = TicketFor(cl, lobby, protocol::JoinRoom{room});
    ASSERT_FALSE(forEve.empty());
    // TicketFor returns the latest ticket the peer holds, so two equal ones would mean the second
    // request got no answer.
    ASSERT_NE(forEve, expiring);
    // 1500 + 300 = 1800 ms pass, which takes the ticket kept for the expired row beyond its
    // lifetime.
    cl.PumpFor(std::chrono::milliseconds(kTicketTtlMs + 300));

    struct Case {
        const char* what;
        std::string nick;
        std::string ticket;
    };
    const Case cases[] = {
        {"used a second time", "Mallory", first},
        {"someone else's", "Eve", forEve},
        {"expired", "Mallory", expiring},
        {"never issued", "Mallory", "0123456789abcdef0123456789abcdef"},
        {"not shaped like one", "Mallory", "../../etc/passwd"},
    };
    for (const Case& c : cases) {
        RawPeer raw;
        ASSERT_TRUE(RawHello(cl, raw, there, c.nick, c.ticket)) << c.what;
        // Every row gets the same reason, so the reply does not tell the sender what was wrong
        // with the ticket.
        const auto* refused = raw.Last<protocol::ConnectRefused>();
        ASSERT_NE(refused, nullptr) << c.what;
        EXPECT_EQ(refused->reason, Reason::InvalidTicket) << c.what;
        EXPECT_EQ(raw.Last<protocol::RoomJoined>(), nullptr) << c.what;
    }
    // The lobby peer is counted on process 0, which leaves the one that arrived with the first
    // ticket.
    EXPECT_EQ(cl.servers[1]->Stats().players, 1u) << "only the one good hand-over got in";
}

TEST(Directory, AServiceWithoutADirectoryRefusesTickets) {
    ServiceHarness h;
    RawPeer raw;
    h.Attach(raw);
    ASSERT_TRUE(raw.Connect(h.Port(), protocol::kProtocolVersion));
    ASSERT_TRUE(h.PumpUntil([&] { return raw.connected; }));
    // The ticket has the right shape, so it is turned down for want of a directory to look it up
    // in and not for its form.
    raw.Send(protocol::Hello{"1", "Mallory", "0123456789abcdef0123456789abcdef"});
    ASSERT_TRUE(h.PumpUntil([&] { return raw.Last<protocol::ConnectRefused>() != nullptr; }));
    EXPECT_EQ(raw.Last<protocol::ConnectRefused>()->reason, Reason::InvalidTicket);
}

TEST(Directory, TwoHundredPlayersRacingForRandomPartnersPairUpAcrossThreeProcesses) {
    Cluster cl(3, 2);  // two shards each: seats also move between the shards of one process
    constexpr std::size_t kPlayers = 200;
    std::vector<TestClient*> players;
    for (std::size_t i = 0; i < kPlayers; ++i) {
        TestClient& c = cl.AddClient("p" + std::to_string(i));
        // Players are dealt out in turn, giving 67, 67 and 66 to the three processes, and all
        // connect at once.
        ASSERT_TRUE(c.client.Connect("127.0.0.1", cl.servers[i % 3]->Port(), "1"));
        players.push_back(&c);
    }
    ASSERT_TRUE(cl.PumpUntil([&] {
        return std::all_of(players.begin(), players.end(),
                           [](TestClient* c) { return c->client.IsConnected(); });
    }));
    // What the menu does: a random room, and when there is none, a listed room of its own.
    for (TestClient* c : players) ASSERT_TRUE(c->client.JoinRandomRoom());
    // How many failed random joins have been dealt with for each player. The condition below runs
    // after every round, and without this count one failure would send a new CreateRoom each time.
    std::vector<std::size_t> seen(kPlayers, 0);
    const bool paired = cl.PumpUntil(
        [&] {
            // The loop goes through all players even once one is found unpaired, because it also
            // answers their failures; stopping early would leave later players without a room.
            bool all = true;
            for (std::size_t i = 0; i < kPlayers; ++i) {
                TestClient& c = *players[i];
                const std::size_t failed = c.Count<net::JoinRandomFailed>();
                if (failed > seen[i]) {
                    seen[i] = failed;
                    c.client.CreateRoom("", {2, true, true});
                }
                all = all && c.client.InRoom() && c.client.RoomPlayerCount() == 2;
            }
            return all;
        },
        20s);

    std::map<std::string, int> members;
    // These checks come before the assertion on pairing, so a run that times out still reports who
    // was dropped, refused or put in a crowded room.
    for (TestClient* c : players) {
        EXPECT_EQ(c->Count<net::Disconnected>() + c->Count<net::ConnectFailed>(), 0u)
            << c->client.NickName();
        EXPECT_EQ(c->Count<net::CreateRoomFailed>(), 0u) << c->client.NickName();
        EXPECT_LE(c->client.RoomPlayerCount(), 2u) << "a third player in " << c->client.RoomName();
        if (c->client.InRoom()) ++members[c->client.RoomName()];
    }
    ASSERT_TRUE(paired) << members.size() << " rooms";
    // 200 players in pairs make 100 rooms. The clients' room names and the servers' own counts
    // must both come to that number.
    EXPECT_EQ(members.size(), kPlayers / 2);
    for (const auto& [name, count] : members) EXPECT_EQ(count, 2) << name;
    EXPECT_EQ(cl.RoomsOn(0) + cl.RoomsOn(1) + cl.RoomsOn(2), kPlayers / 2);
    for (std::size_t s = 0; s < 3; ++s)
        EXPECT_GT(cl.RoomsOn(s), 0u) << "process " << s << " got no rooms";
}

TEST(Directory, RunningRoomsIgnoreRedisGoingAwayAndTheLobbyWorksAgainWhenItIsBack) {
    Cluster cl(2);
    TestClient& a = cl.AddClient("Ann");
    TestClient& b = cl.AddClient("Ben");
    TestClient& c = cl.AddClient("Cid");
    TestClient& d = cl.AddClient("Dee");
    ASSERT_TRUE(cl.Connect(a, cl.servers[0]->Port()));
    ASSERT_TRUE(cl.Connect(b, cl.servers[1]->Port()));
    ASSERT_TRUE(cl.Connect(c, cl.servers[0]->Port()));
    ASSERT_TRUE(cl.Connect(d, cl.servers[1]->Port()));
    ASSERT_EQ(cl.Create(a, "lodge"), Reason::None);
    ASSERT_EQ(cl.Join(b, "lodge"), Reason::None);

    cl.redis.Stop();
    cl.PumpFor(std::chrono::milliseconds(kTtlMs / 2));
    ASSERT_TRUE(
        a.client.SendRpc(1, "OnGetMessage", {std::string("still here"), std::string("Ann")}));
    EXPECT_TRUE(cl.PumpUntil([&] { return b.Count<net::RpcReceived>() == 1; }, 1s));
    EXPECT_EQ(cl.Create(c, "cabin"), Reason::DirectoryUnavailable);
    EXPECT_EQ(cl.Join(c, "lodge"), Reason::DirectoryUnavailable);
    EXPECT_EQ(cl.JoinRandom(c), Reason::DirectoryUnavailable);
    EXPECT_STREQ(protocol::ReasonText(Reason::DirectoryUnavailable),
                 "room directory unavailable, try again shortly");

    // Redis comes back empty; the processes tell it again what they hold, with no restart.
    cl.redis.Start();
    // Asked at the pace of a player pressing again, under the service's rate of room requests.
    EXPECT_TRUE(cl.PumpUntil(
        [&] {
            if (cl.Join(c, "lodge") == Reason::RoomFull) return true;
            cl.PumpFor(600ms);
            return false;
        },
        6s))
        << "the running room is listed again";
    ASSERT_EQ(cl.Create(c, "cabin"), Reason::None);
    ASSERT_EQ(cl.Join(d, "cabin"), Reason::None);
    EXPECT_TRUE(cl.PumpUntil([&] { return c.client.RoomPlayerCount() == 2; }));
    EXPECT_EQ(a.Count<net::Disconnected>() + b.Count<net::Disconnected>(), 0u);
}

TEST(Directory, AKilledProcessAndItsRoomsLeaveTheDirectoryWithinItsTtl) {
    // The two server processes share this Redis. The cluster below starts one of its own but has
    // no servers on it, and serves only to pump the clients.
    RedisProcess redis;
    const std::vector<std::string> args = {"--region",
                                           "test",
                                           "--directory",
                                           redis.Url(),
                                           "--directory-ttl-ms",
                                           std::to_string(kTtlMs),
                                           "--lobby-stats-interval-ms",
                                           "100"};
    Cluster cl(0);
    auto doomed = std::make_unique<vz::test::ServerProcess>(args);
    TestClient& a = cl.AddClient("Ann");
    ASSERT_TRUE(cl.Connect(a, doomed->port()));
    // No other process has started yet, so the room is bound to land on the one to be killed.
    ASSERT_EQ(cl.Create(a, "den", {2, true, true}), Reason::None);

    vz::test::ServerProcess survivor(args);
    TestClient& c = cl.AddClient("Cid");
    ASSERT_TRUE(cl.Connect(c, survivor.port()));
    ASSERT_TRUE(c.client.JoinLobby());
    // One player on each process: the survivor must already be counting the other's player and
    // room, or their disappearance later would prove nothing.
    ASSERT_TRUE(
        cl.PumpUntil([&] { return c.client.PlayersOnline() == 2 && c.client.RoomsOnline() == 1; }));

    doomed->Kill();
    const auto killed = std::chrono::steady_clock::now();
    // The wait allows 5000 ms, more than the 3500 ms demanded afterwards, so a slow clean-up is
    // reported as too slow and not merely as a timeout.
    ASSERT_TRUE(
        cl.PumpUntil([&] { return c.client.PlayersOnline() == 1 && c.client.RoomsOnline() == 0; },
                     std::chrono::milliseconds(kTtlMs + 3000)));
    // The TTL, then at most one refresh of the survivor and one round of lobby counts.
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(kTtlMs + 1500));
    // Cid has been in the lobby of the survivor throughout, so these answers show the directory's
    // view after the loss: no such room by name, none to match at random, and the name free to
    // take.
    EXPECT_EQ(cl.Join(c, "den"), Reason::NoSuchRoom);
    EXPECT_EQ(cl.JoinRandom(c), Reason::NoRandomRoom);
    EXPECT_EQ(cl.Create(c, "den"), Reason::None)
        << "the name is free again, and the survivor takes the room";
}

TEST(Directory, ADrainingProcessLeavesTheDirectoryAtOnceWhileItsMatchRunsOn) {
    RedisProcess redis;
    // The default TTL of 10 s: leaving must not wait for the process's entry to lapse.
    const std::vector<std::string> args = {
        "--region",        "test", "--directory", redis.Url(), "--lobby-stats-interval-ms", "100",
        "--drain-seconds", "60",   "--threads",   "2"};
    Cluster cl(0);
    vz::test::ServerProcess doomed(args);
    TestClient& a = cl.AddClient("Ann");
    TestClient& b = cl.AddClient("Ben");
    ASSERT_TRUE(cl.Connect(a, doomed.port()));
    ASSERT_TRUE(cl.Connect(b, doomed.port()));
    ASSERT_EQ(cl.Create(a, "den", {2, false, true}), Reason::None);
    ASSERT_EQ(cl.Join(b, "den"), Reason::None);

    vz::test::ServerProcess survivor(args);
    TestClient& c = cl.AddClient("Cid");
    ASSERT_TRUE(cl.Connect(c, survivor.port()));
    ASSERT_TRUE(c.client.JoinLobby());
    ASSERT_TRUE(
        cl.PumpUntil([&] { return c.client.PlayersOnline() == 3 && c.client.RoomsOnline() == 1; }));

    ::kill(doomed.pid(), SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(cl.PumpUntil(
        [&] { return c.client.PlayersOnline() == 1 && c.client.RoomsOnline() == 0; }, 5s));
    // One heartbeat of the survivor (0.5 s) and one round of lobby counts.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
    EXPECT_EQ(cl.Join(c, "den"), Reason::NoSuchRoom);
    EXPECT_EQ(cl.Create(c, "lodge"), Reason::None) << "the survivor takes the new room";
    EXPECT_EQ(c.Count<net::Disconnected>(), 0u) << "made there, no hand-over to the drained one";

    // The drained process's match goes on until its players leave; then it closes by itself.
    ASSERT_TRUE(a.client.SendRpc(1, "OnGetMessage", {std::string("still hunting")}));
    ASSERT_TRUE(cl.PumpUntil([&] { return b.Count<net::RpcReceived>() > 0; }));
    EXPECT_TRUE(doomed.running());
    a.client.Disconnect();
    b.client.Disconnect();
    EXPECT_TRUE(cl.PumpUntil(
        [&] { return doomed.Output().find("drained: no match left") != std::string::npos; }, 5s))
        << doomed.Output();
}

/// The metrics port a service process printed, once it has.
std::uint16_t MetricsPort(const vz::test::ServerProcess& p) {
    static const std::regex line("vedivoz-server: metrics on 127\\.0\\.0\\.1:([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = p.Output();
        if (std::smatch m; std::regex_search(out, m, line))
            return static_cast<std::uint16_t>(std::stoul(m[1]));
        std::this_thread::sleep_for(5ms);
    }
    return 0;
}

TEST(Directory, AHandOverIsCountedOnBothSidesAndItsTicketNeverReachesTheLog) {
    RedisProcess redis;
    const std::vector<std::string> args = {
        "--region", "test",      "--directory", redis.Url(), "--directory-ttl-ms",
        "2000",     "--metrics", "127.0.0.1:0", "--threads", "1"};
    vz::test::ServerProcess lobby(args);
    vz::test::ServerProcess host(args);
    const std::uint16_t lobbyMetrics = MetricsPort(lobby);
    const std::uint16_t hostMetrics = MetricsPort(host);
    ASSERT_NE(lobbyMetrics, 0) << lobby.Output();
    ASSERT_NE(hostMetrics, 0) << host.Output();
    Cluster cl(0);
    TestClient& a = cl.AddClient("Ann");
    ASSERT_TRUE(cl.Connect(a, lobby.port()));
    cl.KnowEachOther();
    // The room goes to the less loaded process: the other one, with a ticket.
    ASSERT_EQ(cl.Create(a, "den", {2, false, true}), Reason::None);
    ASSERT_NE(lobby.Output().find("handed over to"), std::string::npos) << lobby.Output();

    const auto out = ScrapeUntil(lobbyMetrics, [](auto& s) {
        return s["vedivoz_handovers_total{kind=\"to_process\"}"] == 1;
    });
    EXPECT_EQ(out.at("vedivoz_handovers_total{kind=\"to_process\"}"), 1);
    EXPECT_EQ(out.at("vedivoz_directory_up"), 1);
    const auto in = ScrapeUntil(hostMetrics, [](auto& s) {
        return s["vedivoz_handovers_total{kind=\"from_process\"}"] == 1 && s["vedivoz_rooms"] == 1;
    });
    EXPECT_EQ(in.at("vedivoz_handovers_total{kind=\"from_process\"}"), 1);
    EXPECT_EQ(in.at("vedivoz_rooms"), 1);
    EXPECT_EQ(Get(hostMetrics, "/readyz").status, 200);

    // A ticket (and a seat's claim) is 32 lowercase hex digits; nothing of that shape is written.
    static const std::regex secret("[0-9a-f]{32}");
    for (const std::string& log : {lobby.Output(), host.Output()})
        EXPECT_FALSE(std::regex_search(log, secret)) << log;
}

TEST(Directory, AProcessWhoseShardsStopServingGetsNoMorePlayers) {
    Cluster cl(2);
    TestClient& a = cl.AddClient("Ann");
    TestClient& b = cl.AddClient("Ben");
    ASSERT_TRUE(cl.Connect(a, cl.servers[0]->Port()));
    ASSERT_TRUE(cl.Connect(b, cl.servers[0]->Port()));
    cl.KnowEachOther();  // process 1 is the less loaded one

    // Its directory thread could go on telling Redis it lives: it stops, with its shards.
    cl.Freeze(1);
    cl.PumpFor(std::chrono::milliseconds(kTtlMs + 500));
    EXPECT_EQ(cl.Create(a, "", {2, false, true}), Reason::None);
    EXPECT_EQ(cl.RoomsOn(0), 1u) << "the room went to the process that serves";
}

TEST(Directory, ARedisPasswordIsGivenAndNeverWrittenToTheLog) {
    RedisProcess redis("s3cret-Horse");
    const std::string url = "redis://:s3cret-Horse@127.0.0.1:" + std::to_string(redis.Port());
    const std::string wrong = "redis://:n0t-it@127.0.0.1:" + std::to_string(redis.Port());
    vz::test::ServerProcess good({"--directory", url, "--threads", "1"});
    vz::test::ServerProcess bad({"--directory", wrong, "--threads", "1"});
    Cluster cl(0);
    TestClient& a = cl.AddClient("Ann");
    TestClient& b = cl.AddClient("Ben");
    ASSERT_TRUE(cl.Connect(a, good.port()));
    ASSERT_TRUE(cl.Connect(b, bad.port()));
    EXPECT_EQ(cl.Create(a, "lodge"), Reason::None);
    EXPECT_EQ(cl.Create(b, "cabin"), Reason::DirectoryUnavailable);
    for (const std::string& log : {good.Output(), bad.Output()}) {
        EXPECT_EQ(log.find("s3cret-Horse"), std::string::npos) << log;
        EXPECT_EQ(log.find("n0t-it"), std::string::npos) << log;
    }
    EXPECT_NE(bad.Output().find("password was refused"), std::string::npos) << bad.Output();
}

}  // namespace
}  // namespace vz::testing
