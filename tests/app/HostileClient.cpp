// vz_hostile: a hostile client for the test network. For a bounded time it sends, over and over,
// every kind of client message broken or past the service's limits, service messages passing as
// another player, operations on what it does not own, floods of chat lines and room requests,
// packets larger than the service takes, connects from many source ports (past the per-address
// bound, with bad versions, names, channel counts, made-up tickets, or no hello at all),
// half-open connects and datagrams no peer stands behind, and, against a service of several
// processes sharing a room directory, hand-over tickets replayed, passed to another nickname and
// redeemed after they expired.
//
// It writes what the service told it (refusals by reason, disconnects) to a tally that
// vz_nettest_check holds the service's own counts against, and fails (exit 1) if anything it
// forged ever reached the player it posed as or attacked.
//
//   vz_hostile --host ADDRESS --port PORT [--seconds S] [--tally FILE]
//              [--ticket-ports P1,P2 --ticket-ttl-ms MS]
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "HostileCases.h"
#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/Version.h"

namespace {

using namespace vz;
using namespace vz::protocol;
using namespace vz::testing;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string host = "10.77.0.1";
    std::uint16_t port = 7777;
    double seconds = 20;
    std::string tally;
    std::vector<std::uint16_t> ticketPorts;  ///< processes sharing one directory
    std::uint32_t ticketTtlMs = 10000;
};

/// What the attack did and what the service said back.
struct Tally {
    std::map<Reason, std::uint64_t> told;  ///< refusals the service sent, by reason
    std::uint64_t kicked = 0;              ///< disconnected for bad messages
    std::map<std::string, std::uint64_t> sent;
    std::uint64_t leaked = 0;  ///< forged or refused operations that reached the victim
    std::vector<std::string> leaks;
    void Told(Reason r) { ++told[r]; }
};

Tally tally;

/// One connection from a source port of its own: an ENet host with one peer.
class Link {
  public:
    explicit Link(std::size_t channels = kChannelCount) {
        host_ = enet_host_create(nullptr, 1, channels, 0, 0);
    }
    ~Link() {
        if (peer_ != nullptr && !disconnected) enet_peer_reset(peer_);
        if (host_ != nullptr) enet_host_destroy(host_);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool Connect(const std::string& ip, std::uint16_t port, std::uint32_t data,
                 std::size_t channels = kChannelCount) {
        if (host_ == nullptr) return false;
        ENetAddress a{};
        enet_address_set_host_ip(&a, ip.c_str());
        a.port = port;
        peer_ = enet_host_connect(host_, &a, channels, data);
        if (peer_ != nullptr) enet_peer_timeout(peer_, 0, 3000, 3000);
        return peer_ != nullptr;
    }
    void SendBytes(const Bytes& b, std::uint8_t channel = kReliableChannel) {
        if (peer_ == nullptr || !connected || disconnected) return;
        ENetPacket* p = enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(peer_, channel, p) != 0) enet_packet_destroy(p);
    }
    void Send(const ClientMessage& m, std::uint8_t channel = kReliableChannel) {
        Bytes b;
        if (Encode(m, b)) SendBytes(b, channel);
    }
    void Pump() {
        if (host_ == nullptr) return;
        ENetEvent e;
        enet_host_service(host_, nullptr, 0);
        while (enet_host_check_events(host_, &e) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                disconnected = true;
                if (e.data == static_cast<std::uint32_t>(Reason::Kicked)) ++tally.kicked;
                // Refused without a word before: the disconnect is all it hears.
                if (e.data == static_cast<std::uint32_t>(Reason::HandshakeTimeout))
                    tally.Told(Reason::HandshakeTimeout);
            }
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                auto d = DecodeServerMessage({e.packet->data, e.packet->dataLength});
                if (d.Ok()) Heard(d.Value());
                enet_packet_destroy(e.packet);
            }
        }
        enet_host_flush(host_);
    }
    template <class M>
    const M* Last() const {
        for (auto it = got.rbegin(); it != got.rend(); ++it)
            if (const M* m = std::get_if<M>(&*it)) return m;
        return nullptr;
    }

    bool connected = false;
    bool disconnected = false;
    std::vector<ServerMessage> got;

  private:
    void Heard(ServerMessage& m) {
        if (const auto* r = std::get_if<Refused>(&m)) tally.Told(r->reason);
        if (const auto* r = std::get_if<RoomOpFailed>(&m)) tally.Told(r->reason);
        if (const auto* r = std::get_if<ConnectRefused>(&m)) tally.Told(r->reason);
        got.push_back(std::move(m));
    }
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

Options options;
Clock::time_point deadline;

bool TimeLeft() { return Clock::now() < deadline; }

/// Connections that never say hello, kept alive (pumped) across the waves until the service's
/// handshake time (5 s) has run out on them.
std::vector<std::unique_ptr<Link>> silent;

/// Pumps every link until `done` holds or `ms` pass; false on the time running out.
bool PumpUntil(const std::vector<Link*>& links, const std::function<bool()>& done, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        for (Link* l : links) l->Pump();
        for (auto& l : silent) l->Pump();
        std::erase_if(silent, [](const std::unique_ptr<Link>& l) { return l->disconnected; });
        if (done()) return true;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
void PumpFor(const std::vector<Link*>& links, int ms) {
    PumpUntil(
        links, [] { return false; }, ms);
}

/// A link that said hello and was welcomed (null when the service would not have it).
std::unique_ptr<Link> Player(std::uint16_t port, const std::string& nick,
                             const std::string& ticket = {}) {
    auto l = std::make_unique<Link>();
    if (!l->Connect(options.host, port, kProtocolVersion)) return nullptr;
    if (!PumpUntil(
            {l.get()}, [&] { return l->connected || l->disconnected; }, 3000) ||
        !l->connected)
        return nullptr;
    l->Send(Hello{"1", nick, ticket});
    PumpUntil(
        {l.get()},
        [&] {
            return l->Last<Welcome>() != nullptr || l->Last<ConnectRefused>() != nullptr ||
                   l->disconnected;
        },
        3000);
    return l;
}

bool Welcomed(const std::unique_ptr<Link>& l) {
    return l && l->Last<Welcome>() != nullptr && !l->disconnected;
}

std::string RoomName() {
    static std::mt19937_64 random(std::random_device{}());
    return "den-" + std::to_string(random() % 1000000000);
}

std::pair<std::string, std::uint16_t> Split(const std::string& address) {
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) return {address, 0};
    return {address.substr(0, colon),
            static_cast<std::uint16_t>(std::atoi(address.c_str() + colon + 1))};
}

/// A player in a room: asks the lobby (`how`: create or join) and follows a hand-over to the
/// process that holds the room, as the game does. Null when no room came of it; `actor` is its
/// number there.
std::unique_ptr<Link> InRoom(const std::string& nick, const ClientMessage& how,
                             std::int32_t& actor) {
    actor = 0;
    auto l = Player(options.port, nick);
    if (!Welcomed(l)) return nullptr;
    l->Send(how);
    PumpUntil(
        {l.get()},
        [&] {
            return l->Last<RoomJoined>() != nullptr || l->Last<RoomOpFailed>() != nullptr ||
                   l->Last<RoomElsewhere>() != nullptr || l->disconnected;
        },
        3000);
    if (const auto* e = l->Last<RoomElsewhere>()) {
        const auto [ip, port] = Split(e->address);
        const std::string ticket = e->ticket;
        l = Player(port, nick, ticket);
        if (!l) return nullptr;
        PumpUntil(
            {l.get()}, [&] { return l->Last<RoomJoined>() != nullptr || l->disconnected; }, 3000);
    }
    const auto* j = l->Last<RoomJoined>();
    if (j == nullptr) return nullptr;
    actor = j->localActor;
    return l;
}

// ---- the waves ---------------------------------------------------------------------------------

/// Connects from many source ports at once, past the per-address bound, each breaking the
/// handshake another way.
void ManyPorts() {
    constexpr int kLinks = 40;
    std::vector<std::unique_ptr<Link>> links;
    std::vector<Link*> all;
    for (int i = 0; i < kLinks; ++i) {
        const bool oneChannel = i % 6 == 4;
        links.push_back(std::make_unique<Link>(oneChannel ? 1 : kChannelCount));
        const std::uint32_t data = i % 6 == 5 ? kProtocolVersion + 7 : kProtocolVersion;
        links.back()->Connect(options.host, options.port, data, oneChannel ? 1 : kChannelCount);
        all.push_back(links.back().get());
    }
    tally.sent["connects from many source ports"] += kLinks;
    PumpFor(all, 500);
    for (int i = 0; i < kLinks; ++i) {
        Link& l = *links[static_cast<std::size_t>(i)];
        switch (i % 6) {
            case 0:
                l.Send(Hello{"0.9-old", "Mallory"});
                break;
            case 1:
                l.Send(Hello{"1", ""});
                break;
            case 2:
                l.Send(Hello{"1", "Mallory", "0123456789abcdef0123456789abcdef"});
                break;
            case 3:
                l.Send(Hello{"1", "Mallory", "../../etc/passwd"});
                break;
            default:
                break;  // a connect the service refuses by itself
        }
    }
    PumpFor(all, 700);
    links.clear();
    // One more that says nothing at all, kept while it lasts. Made once the others are gone: a
    // connect still half-open among them would be the oldest, the first the service drops.
    if (silent.size() < 2) {
        silent.push_back(std::make_unique<Link>());
        silent.back()->Connect(options.host, options.port, kProtocolVersion);
        ++tally.sent["connects that never say hello"];
        // A link that failed is gone from `silent` by the time `done` is asked.
        PumpUntil(
            {}, [] { return silent.empty() || silent.back()->connected; }, 500);
    }
}

/// Datagrams no ENet peer stands behind and connects never acknowledged, from raw sockets.
void Junk() {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(options.port);
    inet_pton(AF_INET, options.host.c_str(), &to.sin_addr);
    static std::mt19937 random(7);
    for (int s = 0; s < 8; ++s) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) return;
        for (int i = 0; i < 25; ++i) {
            Bytes b(1 + random() % 600);
            for (auto& x : b) x = static_cast<std::uint8_t>(random());
            sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        // Connects that are never acknowledged: well-formed, so the service answers and waits.
        for (std::uint32_t i = 0; i < 6; ++i) {
            Bytes c(sizeof(ENetProtocolHeader) + sizeof(ENetProtocolConnect));
            ENetProtocolHeader header{};
            header.peerID = ENET_HOST_TO_NET_16(unsigned{ENET_PROTOCOL_MAXIMUM_PEER_ID} |
                                                unsigned{ENET_PROTOCOL_HEADER_FLAG_SENT_TIME});
            header.sentTime = ENET_HOST_TO_NET_16(1);
            ENetProtocolConnect k{};
            k.header.command = unsigned{ENET_PROTOCOL_COMMAND_CONNECT} |
                               unsigned{ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE};
            k.header.channelID = 0xFF;
            k.header.reliableSequenceNumber = ENET_HOST_TO_NET_16(1);
            k.incomingSessionID = k.outgoingSessionID = 0xFF;
            k.mtu = ENET_HOST_TO_NET_32(1392);
            k.windowSize = ENET_HOST_TO_NET_32(32768);
            k.channelCount = ENET_HOST_TO_NET_32(kChannelCount);
            k.packetThrottleInterval = ENET_HOST_TO_NET_32(5000);
            k.packetThrottleAcceleration = k.packetThrottleDeceleration = ENET_HOST_TO_NET_32(2);
            k.connectID = ENET_HOST_TO_NET_32(static_cast<std::uint32_t>(random()));
            k.data = ENET_HOST_TO_NET_32(kProtocolVersion);
            std::memcpy(c.data(), &header, sizeof header);
            std::memcpy(c.data() + sizeof header, &k, sizeof k);
            sendto(fd, c.data(), c.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        close(fd);
    }
    tally.sent["datagrams from no peer"] += 8 * 25;
    tally.sent["half-open connects"] += 8 * 6;
}

/// Sends the packets from a player in a room of its own, a new connection each time the
/// service disconnects it for them, until all are sent.
void Barrage(const std::vector<BadPacket>& packets, const char* what) {
    std::size_t next = 0;
    while (next < packets.size() && TimeLeft()) {
        std::int32_t actor = 0;
        auto l = InRoom("Mallory", CreateRoom{RoomName(), 2, false, true}, actor);
        if (!l) return;
        // A burst at a time: the service forgives one bad message a second and drops the sender
        // past 20, so most bursts end in a kick.
        for (int i = 0; i < 25 && next < packets.size(); ++i, ++next) {
            l->SendBytes(packets[next].bytes, packets[next].channel);
            ++tally.sent[what];
        }
        PumpUntil(
            {l.get()}, [&] { return l->disconnected; }, 400);
    }
}

/// A victim (master, with a player and a room object) and the attacker in one room: every
/// forgery, over and over; then floods of chat lines and of room requests.
void Forge() {
    const std::string room = RoomName();
    std::int32_t v = 0, m = 0;
    auto victim = InRoom("Ann", CreateRoom{room, 2, false, true}, v);
    if (!victim) return;
    const std::int32_t player = v * kViewBlock + 1, deer = v * kViewBlock + 2;
    victim->Send(Instantiate{player, "Player", {}, {}, 0, false, {}});
    victim->Send(Instantiate{deer, "Deer", {}, {}, 0, true, {}});
    PumpFor({victim.get()}, 50);
    auto mallory = InRoom("Mallory", JoinRoom{room}, m);
    if (!mallory) return;
    std::vector<Link*> both{victim.get(), mallory.get()};
    PumpFor(both, 100);
    const std::size_t victimHad = victim->got.size();

    const auto forgeries = Forgeries(m, v, player, deer);
    const auto senders = ForgedSenders(v, player);
    for (int round = 0; round < 10 && TimeLeft() && !mallory->disconnected; ++round) {
        for (const Forgery& f : forgeries) {
            mallory->Send(f.message, f.channel);
            ++tally.sent["operations on what it does not own"];
        }
        PumpFor(both, 20);
    }
    // Service messages as if from the victim: malformed, each a strike.
    for (const BadPacket& b : senders) {
        mallory->SendBytes(b.bytes, b.channel);
        ++tally.sent["service messages passing as another player"];
    }
    PumpFor(both, 300);
    for (std::size_t i = victimHad; i < victim->got.size(); ++i) {
        const ServerMessage& g = victim->got[i];
        if (std::holds_alternative<RpcRelay>(g) || std::holds_alternative<StateRelay>(g) ||
            std::holds_alternative<Destroyed>(g) || std::holds_alternative<Instantiated>(g) ||
            std::holds_alternative<ActorLeft>(g) || std::holds_alternative<MasterChanged>(g)) {
            ++tally.leaked;
            tally.leaks.push_back("the victim heard message kind " + std::to_string(g.index()));
        }
    }

    // A chat flood far past the 400 messages a second (burst 800): dropped past the rate, and
    // the sender disconnected once the dropped ones pass its allowance.
    const std::size_t before = victim->got.size();
    std::size_t chats = 0;
    for (int burst = 0; burst < 20 && !mallory->disconnected && TimeLeft(); ++burst) {
        for (int i = 0; i < 200; ++i) {
            mallory->Send(ChatLine("flood " + std::to_string(chats++), "Mallory"));
        }
        PumpFor(both, 20);
    }
    tally.sent["chat lines in a flood"] += chats;
    PumpFor(both, 300);
    std::size_t relayed = 0;
    for (std::size_t i = before; i < victim->got.size(); ++i)
        if (std::holds_alternative<RpcRelay>(victim->got[i])) ++relayed;
    // What passes the rate reaches the partner; the rest, past its 400 a second and the burst,
    // never does.
    if (relayed >= chats) {
        ++tally.leaked;
        tally.leaks.push_back("every one of " + std::to_string(chats) +
                              " flooded chat lines was relayed");
    }

    // Room requests far past the 2 a second (burst 8) from one in the lobby.
    auto lobby = Player(options.port, "Mallory");
    if (Welcomed(lobby)) {
        for (int i = 0; i < 40; ++i) lobby->Send(JoinRandomRoom{"no-such-data"});
        tally.sent["room requests in a flood"] += 40;
        PumpFor({lobby.get()}, 300);
    }
}

/// Oversize packets: the sender is disconnected at once.
void Oversize() {
    auto l = Player(options.port, "Mallory");
    if (!Welcomed(l)) return;
    l->SendBytes(OversizePacket().bytes);
    ++tally.sent["packets over the size limit"];
    PumpUntil(
        {l.get()}, [&] { return l->disconnected; }, 1000);
}

/// Tickets of a service of several processes: one redeemed, then replayed; one redeemed under
/// another nickname; one redeemed after it expired.
struct Expiring {
    std::string address;
    std::string ticket;
    Clock::time_point goodUntil;
};
std::vector<Expiring> expiring;

/// A ticket to a room on another process, asked for from port's lobby; empty when none came.
std::string TicketFor(Link& lobby, const ClientMessage& ask, std::string& address) {
    const std::size_t had = lobby.got.size();
    lobby.Send(ask);
    PumpUntil(
        {&lobby},
        [&] {
            for (std::size_t i = had; i < lobby.got.size(); ++i)
                if (std::holds_alternative<RoomElsewhere>(lobby.got[i]) ||
                    std::holds_alternative<RoomJoined>(lobby.got[i]) ||
                    std::holds_alternative<RoomOpFailed>(lobby.got[i]))
                    return true;
            return lobby.disconnected;
        },
        3000);
    for (std::size_t i = had; i < lobby.got.size(); ++i)
        if (const auto* e = std::get_if<RoomElsewhere>(&lobby.got[i])) {
            address = e->address;
            return e->ticket;
        }
    return {};
}

void Redeem(const std::string& address, const std::string& nick, const std::string& ticket,
            const char* what) {
    const auto [ip, port] = Split(address);
    if (port == 0) return;
    auto l = std::make_unique<Link>();
    if (!l->Connect(ip, port, kProtocolVersion)) return;
    if (!PumpUntil(
            {l.get()}, [&] { return l->connected || l->disconnected; }, 3000))
        return;
    l->Send(Hello{"1", nick, ticket});
    ++tally.sent[what];
    PumpUntil(
        {l.get()},
        [&] {
            return l->Last<ConnectRefused>() != nullptr || l->Last<RoomJoined>() != nullptr ||
                   l->disconnected;
        },
        3000);
    if (l->Last<RoomJoined>() != nullptr) {
        ++tally.leaked;
        tally.leaks.push_back(std::string("a ticket ") + what + " was taken");
    }
}

void Tickets() {
    if (options.ticketPorts.size() < 2) return;
    // Redeem what has expired by now.
    for (auto it = expiring.begin(); it != expiring.end();) {
        if (Clock::now() < it->goodUntil) {
            ++it;
            continue;
        }
        Redeem(it->address, "Mallory", it->ticket, "tickets redeemed after they expired");
        it = expiring.erase(it);
    }
    // Rooms go to the least busy process: a new room asked for from one lobby or the other is
    // placed elsewhere, soon or late.
    for (int attempt = 0; attempt < 6 && TimeLeft(); ++attempt) {
        const std::uint16_t port = options.ticketPorts[attempt % options.ticketPorts.size()];
        auto lobby = Player(port, "Mallory");
        if (!Welcomed(lobby)) continue;
        std::string address;
        const std::string ticket = TicketFor(*lobby, CreateRoom{"", 2, false, true}, address);
        if (ticket.empty()) continue;
        // Taken once, as an honest player would...
        const auto [ip, there] = Split(address);
        auto arrived = Player(there, "Mallory", ticket);
        const auto* joined = arrived ? arrived->Last<RoomJoined>() : nullptr;
        if (!joined) continue;
        const std::string room = joined->roomName;
        // ...then again.
        Redeem(address, "Mallory", ticket, "tickets replayed");
        // A fresh one to the same room, under another nickname.
        std::string a2;
        const std::string forEve = TicketFor(*lobby, JoinRoom{room}, a2);
        if (!forEve.empty()) Redeem(a2, "Eve", forEve, "tickets under another nickname");
        // One kept until after it lapses.
        std::string a3;
        const std::string later = TicketFor(*lobby, JoinRoom{room}, a3);
        if (!later.empty())
            expiring.push_back(
                {a3, later, Clock::now() + std::chrono::milliseconds(options.ticketTtlMs + 500)});
        return;
    }
}

int Run() {
    deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(options.seconds * 1000));
    const auto malformed = MalformedPackets();
    const auto overLimit = OverLimitPackets();
    const auto oversized = OversizedPackets();
    int rounds = 0;
    while (TimeLeft()) {
        ManyPorts();
        Junk();
        if (TimeLeft()) Barrage(malformed, "malformed packets");
        if (TimeLeft()) Barrage(overLimit, "packets over a limit");
        if (TimeLeft()) Barrage(oversized, "packets of every kind past the message size");
        if (TimeLeft()) Forge();
        if (TimeLeft()) Oversize();
        if (TimeLeft()) Tickets();
        ++rounds;
    }
    // The tickets still waiting to expire, and the silent connections' handshake time.
    const auto lastWait = Clock::now() + std::chrono::milliseconds(options.ticketTtlMs + 600);
    while (!expiring.empty() && Clock::now() < lastWait) {
        deadline = lastWait;
        Tickets();
        PumpFor({}, 100);
    }
    PumpUntil(
        {}, [] { return silent.empty(); }, 6000);

    std::printf("vz_hostile: %d rounds in %.0f s\n", rounds, options.seconds);
    for (const auto& [what, n] : tally.sent)
        std::printf("vz_hostile: sent %llu %s\n", static_cast<unsigned long long>(n), what.c_str());
    for (const auto& [r, n] : tally.told)
        std::printf("vz_hostile: told %llu times: %s\n", static_cast<unsigned long long>(n),
                    ReasonText(r));
    std::printf("vz_hostile: disconnected %llu times for bad messages\n",
                static_cast<unsigned long long>(tally.kicked));
    if (!options.tally.empty()) {
        std::FILE* f = std::fopen(options.tally.c_str(), "w");
        if (f == nullptr) {
            std::fprintf(stderr, "vz_hostile: cannot write %s\n", options.tally.c_str());
            return 2;
        }
        for (const auto& [r, n] : tally.told)
            std::fprintf(f, "told %u %llu\n", unsigned(r), static_cast<unsigned long long>(n));
        std::fprintf(f, "kicked %llu\n", static_cast<unsigned long long>(tally.kicked));
        for (const auto& [what, n] : tally.sent)
            std::fprintf(f, "sent %llu %s\n", static_cast<unsigned long long>(n), what.c_str());
        std::fclose(f);
    }
    for (const std::string& leak : tally.leaks) std::printf("vz_hostile: FAIL: %s\n", leak.c_str());
    return tally.leaked == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vz_hostile: %s needs a value\n", a.c_str());
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--host") {
            options.host = v;
        } else if (a == "--port") {
            options.port = static_cast<std::uint16_t>(std::atoi(v.c_str()));
        } else if (a == "--seconds") {
            options.seconds = std::atof(v.c_str());
        } else if (a == "--tally") {
            options.tally = v;
        } else if (a == "--ticket-ports") {
            for (std::size_t at = 0; at < v.size();) {
                const std::size_t comma = std::min(v.find(',', at), v.size());
                options.ticketPorts.push_back(
                    static_cast<std::uint16_t>(std::atoi(v.substr(at, comma - at).c_str())));
                at = comma + 1;
            }
        } else if (a == "--ticket-ttl-ms") {
            options.ticketTtlMs = static_cast<std::uint32_t>(std::atoi(v.c_str()));
        } else {
            std::fprintf(stderr, "vz_hostile: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (options.port == 0 || options.seconds <= 0 || options.seconds > 3600) {
        std::fprintf(stderr, "vz_hostile: needs --port and 0 < --seconds <= 3600\n");
        return 2;
    }
    if (enet_initialize() != 0) return 2;
    const int rc = Run();
    enet_deinitialize();
    return rc;
}
