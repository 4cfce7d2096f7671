// vz_bench_net: load on the room service next to a raw ENet echo server, in one run.
//
// N simulated players sit in N/2 two-player rooms. Each sends the observed state of its player
// object at 15 Hz and a few remote calls a second to its partner; with --animals the room's
// creator (the master) also sends the state of that many animals, as in a match. The same players,
// with the same packets at the same rates, also talk to bare ENet hosts that only send every packet
// back. Both servers run the same number of threads (the service one shard per thread, the echo one
// host per thread, on one port), measured interleaved (service, echo, service, echo...) so that
// drift of a shared machine falls on both. Every packet carries its send time, so "trip" is client
// -> server -> client: to the partner through the service, back to the sender through the echo.
// Prints, per run and as medians, messages per second, server CPU per message and per core, the
// trip's p50/p99/p99.9, what was delivered, the service/echo ratios, and the traffic per player.
#include <enet/enet.h>
#include <pthread.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <time.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/Version.h"
#include "server/ShardedService.h"

namespace {

using namespace vz::protocol;
using Clock = std::chrono::steady_clock;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Options {
    int players = 2000;
    double seconds = 10;
    double stateHz = 15;
    double callsPerSecond = 2;
    int stateBytes =
        48;  ///< a player's or an animal's state: position, rotation, five animator values
    int animals =
        0;  ///< per room, their state sent by the master at the state rate (a match has 6)
    int threads = 8;
    int serverThreads = 1;
    int repeats = 3;
};

// ---- the two servers ------------------------------------------------------------------------

/// What the server thread reports for the measuring window.
struct ServerWindow {
    double cpuSeconds = 0;
    std::uint64_t messagesIn = 0;
    std::uint64_t messagesOut = 0;
};

/// Runs a server's poll loop on its own thread and snapshots its counters and CPU on request,
/// from inside that thread so nothing is shared while it runs.
class ServerThread {
  public:
    template <class PollFn, class CountFn>
    ServerThread(PollFn poll, CountFn counts) {
        thread_ = std::thread([this, poll, counts] {
            pthread_setname_np(pthread_self(), "vz-server");
            while (!stop_.load(std::memory_order_relaxed)) {
                poll();
                if (snapshotWanted_.load(std::memory_order_acquire)) {
                    auto [in, out] = counts();
                    snapshot_ = {ThreadCpuSeconds(), in, out};
                    snapshotWanted_.store(false, std::memory_order_release);
                }
            }
        });
    }
    ~ServerThread() {
        stop_ = true;
        thread_.join();
    }
    ServerWindow Snapshot() {
        snapshotWanted_.store(true, std::memory_order_release);
        while (snapshotWanted_.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return snapshot_;
    }

  private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> snapshotWanted_{false};
    ServerWindow snapshot_;
};

/// The baseline: an ENet host that sends every packet straight back, polled the way RoomServer
/// polls, with just enough peer slots (ENet walks all of them on every send pass).
class EchoServer {
  public:
    /// port 0: a new port; otherwise one more host on a port other echo hosts share.
    EchoServer(std::size_t peers, std::uint16_t port) {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        host_ = enet_host_create(nullptr, peers, kChannelCount, 0, 0);
        const int one = 1;
        setsockopt(host_->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        if (enet_socket_bind(host_->socket, &address) != 0)
            std::fprintf(stderr, "echo: cannot bind port %u\n", unsigned(port));
        host_->maximumPacketSize = 8192;
        host_->maximumWaitingData = 256 * 1024;
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
        ENetAddress bound{};
        enet_socket_get_address(host_->socket, &bound);
        port_ = bound.port;
    }
    ~EchoServer() { enet_host_destroy(host_); }
    std::uint16_t Port() const { return port_; }

    void Poll(std::uint32_t waitMs) {
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        enet_socket_wait(host_->socket, &condition, waitMs);
        enet_host_service(host_, nullptr, 0);
        ENetEvent e;
        while (enet_host_check_events(host_, &e) > 0) {
            if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
            ++in_;
            if (enet_peer_send(e.peer, e.channelID, e.packet) == 0) ++out_;
            if (e.packet->referenceCount == 0) enet_packet_destroy(e.packet);
        }
        enet_host_flush(host_);
    }
    std::pair<std::uint64_t, std::uint64_t> Counts() const { return {in_, out_}; }

  private:
    ENetHost* host_ = nullptr;
    std::uint16_t port_ = 0;
    std::uint64_t in_ = 0;
    std::uint64_t out_ = 0;
};

// ---- the players ----------------------------------------------------------------------------

enum class Target { Service, Echo };

struct Player {
    int index = 0;  ///< pairs are (2k, 2k+1); the even one creates the room
    ENetPeer* peer = nullptr;
    bool connected = false;
    bool welcomed = false;
    std::string roomToJoin;  ///< set by the partner once its room exists
    bool inRoom = false;
    bool partnerSeen = false;  ///< the partner's player object has arrived
    std::int32_t actor = 0;
    std::int32_t viewId = 0;
    std::int64_t nextStateNs = 0;
    std::int64_t nextCallNs = 0;
    bool Ready(Target t) const { return t == Target::Echo ? connected : inRoom && partnerSeen; }
};

/// Trips measured by one thread, in microseconds, and what it sent.
struct Tally {
    std::vector<float> stateTrips;
    std::vector<float> callTrips;
    std::uint64_t statesSent = 0;
    std::uint64_t callsSent = 0;
    // UDP bytes of the measuring window, by role: [0] masters (room creators), [1] their partners.
    std::uint64_t bytesUp[2] = {0, 0};
    std::uint64_t bytesDown[2] = {0, 0};
};

/// One load thread: one ENet client host carrying a contiguous range of players.
class LoadThread {
  public:
    LoadThread(Target target, std::uint16_t port, int first, int count, const Options& o)
        : target_(target), options_(o) {
        // Masters and partners on hosts of their own, so each role's traffic can be counted.
        for (ENetHost*& host : hosts_) {
            host = enet_host_create(nullptr, static_cast<std::size_t>(count / 2 + 1), kChannelCount,
                                    0, 0);
            enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
            enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
        }
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        players_.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Player& p = players_[static_cast<std::size_t>(i)];
            p.index = first + i;
            p.peer =
                enet_host_connect(hosts_[p.index % 2], &address, kChannelCount, kProtocolVersion);
            p.peer->data = &p;
            enet_peer_timeout(p.peer, 0, 20000, 30000);
        }
        state_.assign(static_cast<std::size_t>(o.stateBytes), 0);
        thread_ = std::thread([this] { Loop(); });
    }
    ~LoadThread() {
        stop_ = true;
        thread_.join();
        for (Player& p : players_)
            enet_peer_disconnect_now(p.peer, static_cast<enet_uint32>(Reason::ClientLeaving));
        for (ENetHost* host : hosts_) {
            enet_host_flush(host);
            enet_host_destroy(host);
        }
    }

    int ReadyCount() const { return ready_.load(); }
    void StartSending() { sending_ = true; }
    void StartMeasuring() { measureWanted_ = true; }
    /// Ends the window. A trip counts by when it was sent: what left in the window and arrives
    /// before Collect is counted, what left before it is not, so messages in flight at either
    /// edge are neither lost nor extra.
    void StopMeasuring() {
        measureWanted_ = false;
        while (measuring_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    /// Hands over what was measured; call a while after StopMeasuring, so late trips are in.
    Tally Collect() {
        StopMeasuring();
        closeWanted_ = true;
        while (!closed_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sending_ = false;
        return tally_;
    }

  private:
    Player* PartnerOf(const Player& p) {
        const int partner = p.index ^ 1;
        const int local = partner - players_.front().index;
        return local >= 0 && local < static_cast<int>(players_.size())
                   ? &players_[static_cast<std::size_t>(local)]
                   : nullptr;
    }

    void Send(Player& p, const ClientMessage& m, std::uint8_t channel, bool reliable) {
        if (!Encode(m, scratch_)) return;
        ENetPacket* packet = enet_packet_create(scratch_.data(), scratch_.size(),
                                                reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (enet_peer_send(p.peer, channel, packet) != 0) enet_packet_destroy(packet);
    }

    void BecameReady(Player& p) {
        ++ready_;
        // Spread the sends over the period so they do not all leave in one burst.
        const std::int64_t now = NowNs();
        p.nextStateNs =
            now + static_cast<std::int64_t>(1e9 / options_.stateHz * (p.index % 97) / 97.0);
        p.nextCallNs =
            now + static_cast<std::int64_t>(1e9 / options_.callsPerSecond * (p.index % 89) / 89.0);
    }

    void OnConnect(Player& p) {
        p.connected = true;
        if (target_ == Target::Echo) return BecameReady(p);
        Send(p, Hello{"1", "p" + std::to_string(p.index)}, kReliableChannel, true);
    }

    void OnService(Player& p, ServerMessage& m) {
        if (std::holds_alternative<Welcome>(m)) {
            p.welcomed = true;
            if (p.index % 2 == 0)
                Send(p, CreateRoom{"b" + std::to_string(p.index / 2), 2, false, true},
                     kReliableChannel, true);
            else if (!p.roomToJoin.empty())
                Send(p, JoinRoom{p.roomToJoin}, kReliableChannel, true);
        } else if (auto* joined = std::get_if<RoomJoined>(&m)) {
            p.inRoom = true;
            p.actor = joined->localActor;
            p.viewId = p.actor * kViewBlock + 1;
            Send(p, Instantiate{p.viewId, "Player", {}, {}, 0, false, {}}, kReliableChannel, true);
            if (joined->created)
                for (int a = 0; a < options_.animals; ++a)
                    Send(p, Instantiate{p.viewId + 1 + a, "deer", {}, {}, 0, true, {}},
                         kReliableChannel, true);
            Player* partner = PartnerOf(p);
            if (joined->created && partner != nullptr) {
                partner->roomToJoin = joined->roomName;
                if (partner->welcomed)
                    Send(*partner, JoinRoom{partner->roomToJoin}, kReliableChannel, true);
            }
        } else if (std::holds_alternative<Instantiated>(m)) {
            if (!p.partnerSeen) {
                p.partnerSeen = true;
                if (p.inRoom) BecameReady(p);
            }
        } else if (auto* state = std::get_if<StateRelay>(&m)) {
            Stamped(state->bytes, tally_.stateTrips);
        } else if (auto* call = std::get_if<RpcRelay>(&m)) {
            StampedArgs(call->args, tally_.callTrips);
        } else if (auto* failed = std::get_if<RoomOpFailed>(&m)) {
            std::fprintf(stderr, "player %d: room operation failed: %s\n", p.index,
                         ReasonText(failed->reason));
        }
    }

    void OnEcho(ClientMessage& m) {
        if (auto* state = std::get_if<StateUpdate>(&m))
            Stamped(state->bytes, tally_.stateTrips);
        else if (auto* call = std::get_if<RpcCall>(&m))
            StampedArgs(call->args, tally_.callTrips);
    }

    void Stamped(const std::vector<std::uint8_t>& bytes, std::vector<float>& trips) {
        if (bytes.size() < 8) return;
        std::int64_t sent = 0;
        std::memcpy(&sent, bytes.data(), sizeof sent);
        if (!InWindow(sent)) return;
        trips.push_back(static_cast<float>(NowNs() - sent) / 1000.0f);
    }

    bool InWindow(std::int64_t sentNs) const {
        return sentNs >= windowStartNs_ && sentNs < windowEndNs_;
    }

    void StampedArgs(const RpcArgs& args, std::vector<float>& trips) {
        if (args.size() < 2) return;
        const auto* lo = std::get_if<std::int32_t>(&args[0]);
        const auto* hi = std::get_if<std::int32_t>(&args[1]);
        if (lo == nullptr || hi == nullptr) return;
        const std::int64_t sent =
            (static_cast<std::int64_t>(*hi) << 32) | static_cast<std::uint32_t>(*lo);
        if (!InWindow(sent)) return;
        trips.push_back(static_cast<float>(NowNs() - sent) / 1000.0f);
    }

    void SendDue(std::int64_t now) {
        const auto statePeriod = static_cast<std::int64_t>(1e9 / options_.stateHz);
        const auto callPeriod = static_cast<std::int64_t>(1e9 / options_.callsPerSecond);
        for (Player& p : players_) {
            if (!p.Ready(target_)) continue;
            if (now >= p.nextStateNs) {
                p.nextStateNs += statePeriod;
                if (p.nextStateNs < now)
                    p.nextStateNs = now + statePeriod;  // fell behind: skip, never burst
                const std::int64_t stamp = NowNs();
                std::memcpy(state_.data(), &stamp, sizeof stamp);
                Send(p, StateUpdate{p.viewId, state_}, kStateChannel, false);
                if (measuring_) ++tally_.statesSent;
                // The master also sends the room's animals (the echo has no rooms: nobody is
                // master).
                const bool master = p.index % 2 == 0;
                for (int a = 0; master && a < options_.animals; ++a) {
                    Send(p, StateUpdate{p.viewId + 1 + a, state_}, kStateChannel, false);
                    if (measuring_) ++tally_.statesSent;
                }
            }
            if (now >= p.nextCallNs) {
                p.nextCallNs += callPeriod;
                if (p.nextCallNs < now) p.nextCallNs = now + callPeriod;
                const std::int64_t stamp = NowNs();
                const RpcArgs args{static_cast<std::int32_t>(stamp & 0xFFFFFFFF),
                                   static_cast<std::int32_t>(stamp >> 32), Vec3{1, 2, 3}};
                Send(p, RpcCall{1, "ShowItems", RpcTarget::Others, 0, args}, kReliableChannel,
                     true);
                if (measuring_) ++tally_.callsSent;
            }
        }
    }

    void Loop() {
        ENetEvent e;
        while (!stop_.load(std::memory_order_relaxed)) {
            // Measuring starts and stops here, between passes, so the byte counts match the trips.
            if (measureWanted_.load() != measuring_.load()) {
                for (int r = 0; r < 2; ++r) {
                    const std::uint64_t up = hosts_[r]->totalSentData;
                    const std::uint64_t down = hosts_[r]->totalReceivedData;
                    tally_.bytesUp[r] = up - tally_.bytesUp[r];
                    tally_.bytesDown[r] = down - tally_.bytesDown[r];
                }
                measuring_ = measureWanted_.load();
                if (measuring_)
                    windowStartNs_ = NowNs(), windowEndNs_ = INT64_MAX;
                else
                    windowEndNs_ = NowNs();
            }
            if (closeWanted_.load() && !closed_.load()) {
                windowStartNs_ = windowEndNs_;  // no more trips: the tally is handed over
                closed_ = true;
            }
            if (sending_) SendDue(NowNs());
            bool any = false;
            for (ENetHost* host : hosts_) {
                enet_host_service(host, nullptr, 0);
                while (enet_host_check_events(host, &e) > 0) {
                    any = true;
                    auto& p = *static_cast<Player*>(e.peer->data);
                    if (e.type == ENET_EVENT_TYPE_CONNECT) OnConnect(p);
                    if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                        std::fprintf(stderr, "player %d lost its connection\n", p.index);
                        p.connected = false;
                    }
                    if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
                    const std::span<const std::uint8_t> bytes(e.packet->data, e.packet->dataLength);
                    if (target_ == Target::Service) {
                        auto decoded = DecodeServerMessage(bytes);
                        if (decoded.Ok()) OnService(p, decoded.Value());
                    } else {
                        auto decoded = DecodeClientMessage(bytes);
                        if (decoded.Ok()) OnEcho(decoded.Value());
                    }
                    enet_packet_destroy(e.packet);
                }
                enet_host_flush(host);
            }
            if (!any) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    Target target_;
    Options options_;
    ENetHost* hosts_[2] = {nullptr, nullptr};
    std::vector<Player> players_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> state_;
    Tally tally_;
    std::atomic<int> ready_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> sending_{false};
    std::atomic<bool> measureWanted_{false};
    std::atomic<bool> measuring_{false};
    std::atomic<bool> closeWanted_{false};
    std::atomic<bool> closed_{false};
    std::int64_t windowStartNs_ = 0;  ///< sends stamped in [start, end) are measured; loop only
    std::int64_t windowEndNs_ = 0;
    std::thread thread_;
};

// ---- one run against one server ---------------------------------------------------------------

struct Result {
    bool ok = false;
    double seconds = 0;
    double messagesInPerSecond = 0;
    double messagesOutPerSecond = 0;
    double cpuMicrosPerMessage = 0;  ///< server CPU per incoming message (each causes one outgoing)
    std::vector<double> coreLoads;   ///< each server thread's CPU seconds per wall second
    double p50Micros = 0;
    double p99Micros = 0;
    double p999Micros = 0;
    double delivered = 0;                 ///< trips measured / messages sent in the window
    double upBytesPerPlayer[2] = {0, 0};  ///< per second: [0] a master, [1] its partner
    double downBytesPerPlayer[2] = {0, 0};
};

double Percentile(std::vector<float>& v, double q) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

Result RunAgainst(Target target, std::uint16_t port,
                  std::vector<std::unique_ptr<ServerThread>>& servers, const Options& o) {
    std::vector<std::unique_ptr<LoadThread>> load;
    const int perThread =
        (o.players / o.threads + 1) & ~1;  // even, so both players of a room share a thread
    for (int first = 0; first < o.players; first += perThread)
        load.push_back(std::make_unique<LoadThread>(target, port, first,
                                                    std::min(perThread, o.players - first), o));

    Result r;
    auto ready = [&] {
        int n = 0;
        for (auto& l : load) n += l->ReadyCount();
        return n;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (ready() < o.players && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ready() < o.players) {
        std::fprintf(stderr, "only %d of %d players got ready\n", ready(), o.players);
        return r;
    }
    for (auto& l : load) l->StartSending();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm up: every player is sending

    std::vector<ServerWindow> before;
    for (auto& s : servers) before.push_back(s->Snapshot());
    const auto start = Clock::now();
    for (auto& l : load) l->StartMeasuring();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    std::vector<ServerWindow> after;
    for (auto& s : servers) after.push_back(s->Snapshot());
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& l : load) l->StopMeasuring();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // what is still in flight arrives

    std::vector<float> trips;
    std::uint64_t sent = 0;
    std::uint64_t up[2] = {0, 0};
    std::uint64_t down[2] = {0, 0};
    for (auto& l : load) {
        Tally t = l->Collect();
        trips.insert(trips.end(), t.stateTrips.begin(), t.stateTrips.end());
        trips.insert(trips.end(), t.callTrips.begin(), t.callTrips.end());
        sent += t.statesSent + t.callsSent;
        for (int role = 0; role < 2; ++role) {
            up[role] += t.bytesUp[role];
            down[role] += t.bytesDown[role];
        }
    }
    load.clear();

    double in = 0;
    double out = 0;
    double cpu = 0;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        in += static_cast<double>(after[i].messagesIn - before[i].messagesIn);
        out += static_cast<double>(after[i].messagesOut - before[i].messagesOut);
        const double c = after[i].cpuSeconds - before[i].cpuSeconds;
        cpu += c;
        r.coreLoads.push_back(c / r.seconds);
    }
    r.messagesInPerSecond = in / r.seconds;
    r.messagesOutPerSecond = out / r.seconds;
    r.cpuMicrosPerMessage = in > 0 ? cpu / in * 1e6 : 0;
    r.delivered = sent > 0 ? static_cast<double>(trips.size()) / static_cast<double>(sent) : 0;
    r.p50Micros = Percentile(trips, 0.5);
    r.p99Micros = Percentile(trips, 0.99);
    r.p999Micros = Percentile(trips, 0.999);
    const double perRole = static_cast<double>(o.players / 2) * r.seconds;
    for (int role = 0; role < 2; ++role) {
        r.upBytesPerPlayer[role] = static_cast<double>(up[role]) / perRole;
        r.downBytesPerPlayer[role] = static_cast<double>(down[role]) / perRole;
    }
    r.ok = !trips.empty();
    return r;
}

std::string CoreLoads(const Result& r) {
    std::string s;
    for (double l : r.coreLoads)
        s += (s.empty() ? "" : " ") + std::to_string(static_cast<int>(l * 100 + 0.5)) + "%";
    return s;
}

void Print(const char* name, int run, const Result& r) {
    std::printf("%-8s %3d %10.0f %10.0f %8.2f us %8.0f %8.0f %8.0f us %8.3f %%   %s\n", name, run,
                r.messagesInPerSecond, r.messagesOutPerSecond, r.cpuMicrosPerMessage, r.p50Micros,
                r.p99Micros, r.p999Micros, r.delivered * 100, CoreLoads(r).c_str());
}

template <class F>
double Median(const std::vector<Result>& runs, F field) {
    std::vector<double> v;
    for (const Result& r : runs) v.push_back(field(r));
    std::sort(v.begin(), v.end());
    return v.empty() ? 0
                     : (v.size() % 2 == 1 ? v[v.size() / 2]
                                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

/// The service's shards, each polled on a thread of its own.
Result RunService(const Options& o) {
    vz::server::ServerConfig config;
    config.port = 0;
    config.maxPlayers = static_cast<std::size_t>(o.players) + 16;
    // Every simulated player comes from 127.0.0.1, and all of them connect at once.
    config.maxPeersPerAddress = config.maxPlayers;
    config.maxPendingConnectsPerAddress = config.maxPlayers;
    config.maxRooms = static_cast<std::size_t>(o.players);
    config.defaultTimeoutMs = 20000;
    std::string error;
    auto service = vz::server::ShardedService::Create(
        config, static_cast<std::size_t>(o.serverThreads), &error);
    if (!service) {
        std::fprintf(stderr, "room service did not start: %s\n", error.c_str());
        return {};
    }
    std::vector<std::unique_ptr<ServerThread>> threads;
    for (std::size_t i = 0; i < service->ShardCount(); ++i) {
        auto* shard = &service->Shard(i);
        threads.push_back(
            std::make_unique<ServerThread>([shard] { shard->Poll(5); },
                                           [shard] {
                                               const auto s = shard->Stats();
                                               return std::pair{s.messagesIn, s.messagesOut};
                                           }));
    }
    Result r = RunAgainst(Target::Service, service->Port(), threads, o);
    threads.clear();
    return r;
}

/// As many echo hosts on one port as the service has shards.
Result RunEcho(const Options& o) {
    std::vector<std::unique_ptr<EchoServer>> hosts;
    const auto peers = static_cast<std::size_t>(std::min(4095, o.players + 64));
    hosts.push_back(std::make_unique<EchoServer>(peers, 0));
    for (int i = 1; i < o.serverThreads; ++i)
        hosts.push_back(std::make_unique<EchoServer>(peers, hosts.front()->Port()));
    std::vector<std::unique_ptr<ServerThread>> threads;
    for (auto& h : hosts) {
        auto* host = h.get();
        threads.push_back(std::make_unique<ServerThread>([host] { host->Poll(5); },
                                                         [host] { return host->Counts(); }));
    }
    Result r = RunAgainst(Target::Echo, hosts.front()->Port(), threads, o);
    threads.clear();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{
        "Room service load: N players in N/2 rooms against the service and a raw ENet echo"};
    app.add_option("--players", o.players,
                   "simulated players (even; at most 4,095 per server thread)")
        ->capture_default_str()
        ->check(CLI::Range(2, 64 * 4095));
    app.add_option("--seconds", o.seconds, "measuring window per run")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 600.0));
    app.add_option("--state-hz", o.stateHz, "observed-state sends per object per second")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 60.0));
    app.add_option("--calls-per-second", o.callsPerSecond, "remote calls per player per second")
        ->capture_default_str()
        ->check(CLI::Range(0.1, 60.0));
    app.add_option("--state-bytes", o.stateBytes, "observed-state blob size")
        ->capture_default_str()
        ->check(CLI::Range(8, 1024));
    app.add_option("--animals", o.animals, "animals per room whose state the master sends")
        ->capture_default_str()
        ->check(CLI::Range(0, 64));
    app.add_option("--threads", o.threads, "load-generator threads")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));
    app.add_option("--server-threads", o.serverThreads,
                   "service shards, and echo hosts, one thread each")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));
    app.add_option("--repeats", o.repeats, "runs of each server, interleaved")
        ->capture_default_str()
        ->check(CLI::Range(1, 50));
    CLI11_PARSE(app, argc, argv);
    o.players &= ~1;
    if (o.players > 4095 * o.serverThreads) {
        std::fprintf(stderr, "at most 4,095 players per server thread (ENet's host limit)\n");
        return 1;
    }
    if ((o.players / o.threads + 1) / 2 > 4095) {
        std::fprintf(stderr,
                     "more load threads needed: at most 4,095 players of each role on one\n");
        return 1;
    }
    spdlog::set_level(spdlog::level::warn);
    enet_initialize();

    std::printf(
        "%d players in %d rooms, state %.0f Hz x %d bytes (player + %d animals from the master), "
        "%.1f calls/s "
        "each, %d load threads, %d server threads, %d x %.0f s windows each, interleaved\n",
        o.players, o.players / 2, o.stateHz, o.stateBytes, o.animals, o.callsPerSecond, o.threads,
        o.serverThreads, o.repeats, o.seconds);
    std::printf("%-8s %3s %10s %10s %11s %8s %8s %11s %10s   %s\n", "server", "run", "msgs in/s",
                "msgs out/s", "cpu/msg", "p50", "p99", "p99.9", "delivered",
                "cpu per server thread");

    std::vector<Result> service;
    std::vector<Result> echo;
    for (int run = 1; run <= o.repeats; ++run) {
        service.push_back(RunService(o));
        if (!service.back().ok) return 1;
        Print("service", run, service.back());
        echo.push_back(RunEcho(o));
        if (!echo.back().ok) return 1;
        Print("echo", run, echo.back());
        std::fflush(stdout);
    }

    auto med = [](const std::vector<Result>& v, auto f) { return Median(v, f); };
    const double sCpu = med(service, [](const Result& r) { return r.cpuMicrosPerMessage; });
    const double eCpu = med(echo, [](const Result& r) { return r.cpuMicrosPerMessage; });
    const double sP50 = med(service, [](const Result& r) { return r.p50Micros; });
    const double sP99 = med(service, [](const Result& r) { return r.p99Micros; });
    const double sP999 = med(service, [](const Result& r) { return r.p999Micros; });
    std::vector<double> ratios;
    for (std::size_t i = 0; i < service.size(); ++i)
        ratios.push_back(service[i].cpuMicrosPerMessage / echo[i].cpuMicrosPerMessage);
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios[ratios.size() / 2];
    const double delivered = med(service, [](const Result& r) { return r.delivered; });
    double worstDelivered = 1;
    for (const Result& r : service) worstDelivered = std::min(worstDelivered, r.delivered);

    std::printf(
        "medians of %d runs: service cpu/msg %.2f us, p50 %.0f us, p99 %.0f us, p99.9 %.0f us, "
        "delivered %.3f %% "
        "(worst run %.3f %%); echo cpu/msg %.2f us, p50 %.0f us, p99 %.0f us\n",
        o.repeats, sCpu, sP50, sP99, sP999, delivered * 100, worstDelivered * 100, eCpu,
        med(echo, [](const Result& r) { return r.p50Micros; }),
        med(echo, [](const Result& r) { return r.p99Micros; }));
    std::printf("service/echo cpu per message: %.2fx (median of the per-run ratios)\n", ratio);
    const double up[2] = {med(service, [](const Result& r) { return r.upBytesPerPlayer[0]; }),
                          med(service, [](const Result& r) { return r.upBytesPerPlayer[1]; })};
    const double down[2] = {med(service, [](const Result& r) { return r.downBytesPerPlayer[0]; }),
                            med(service, [](const Result& r) { return r.downBytesPerPlayer[1]; })};
    std::printf(
        "traffic per player (UDP payload, ENet headers included): master up %.0f B/s down %.0f "
        "B/s; "
        "partner up %.0f B/s down %.0f B/s\n",
        up[0], down[0], up[1], down[1]);
    const double worstWay = std::max({up[0], up[1], down[0], down[1]});
    std::printf(
        "goals: p99 under 5 ms %s, nothing lost %s, relay cost within 1.3x of echo %s, within 8 "
        "KB/s each way %s\n",
        sP99 < 5000 ? "met" : "MISSED", worstDelivered >= 0.9999 ? "met" : "MISSED",
        ratio <= 1.3 ? "met" : "MISSED", worstWay <= 8192 ? "met" : "MISSED");
    enet_deinitialize();
    return 0;
}
