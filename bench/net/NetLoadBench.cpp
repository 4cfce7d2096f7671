// vz_bench_net: load on the room service next to a raw ENet echo server, in one run.
//
// N simulated players sit in N/2 two-player rooms. Each sends the observed state of its player
// object at 15 Hz and a few remote calls a second to its partner; with --animals the room's
// creator (the master) also sends the state of that many animals, as in a match. The same players,
// with the same packets at the same rates, also talk to bare ENet hosts that only send every packet
// back. Both servers run the same number of threads (the service one shard per thread, the echo one
// host per thread, on one port, both picking the thread by the client's port) and hold ENet's
// throttle open alike; each player has a socket of its own, as each phone has. They are measured
// interleaved (service, echo, service, echo...) so that drift of a shared machine falls on both.
// Every packet carries its send time, so "trip" is client -> server -> client: to the partner
// through the service, back to the sender through the echo. Prints, per run and as medians,
// messages per second, server CPU per message, each server thread's CPU and share of the
// messages, the trip's p50/p99/p99.9, what was delivered, the service/echo ratios, and the
// traffic per player.
#include <enet/enet.h>
#include <pthread.h>
#include <spdlog/spdlog.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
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
#include "protocol/EnetThrottle.h"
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
/// polls and tuned as it tunes its hosts: the same packet and reassembly limits, the throttle held
/// open, and ENet's walk over its peer slots kept to the slots in use plus the same spare band.
class EchoServer {
  public:
    /// port 0: a new port; otherwise one more host on a port other echo hosts share.
    EchoServer(std::uint16_t port) {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        host_ = enet_host_create(nullptr, ENET_PROTOCOL_MAXIMUM_PEER_ID, kChannelCount, 0, 0);
        if (host_ == nullptr) return;
        const int one = 1;
        setsockopt(host_->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        if (enet_socket_bind(host_->socket, &address) != 0)
            std::fprintf(stderr, "echo: cannot bind port %u\n", unsigned(port));
        const vz::server::ServerConfig service;
        host_->maximumPacketSize = 2 * service.maxMessageBytes;
        host_->maximumWaitingData = service.maxWaitingDataBytes;
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
        host_->peerCount = kSpareSlots;
        host_->intercept = &EchoServer::WidenForConnect;
        ENetAddress bound{};
        enet_socket_get_address(host_->socket, &bound);
        port_ = bound.port;
    }
    ~EchoServer() {
        if (host_ == nullptr) return;
        host_->peerCount = ENET_PROTOCOL_MAXIMUM_PEER_ID;
        enet_host_destroy(host_);
    }
    bool Ok() const { return host_ != nullptr; }
    std::uint16_t Port() const { return port_; }
    int SocketFd() const { return static_cast<int>(host_->socket); }

    void Poll(std::uint32_t waitMs) {
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        enet_socket_wait(host_->socket, &condition, waitMs);
        enet_host_service(host_, nullptr, 0);
        ENetEvent e;
        while (enet_host_check_events(host_, &e) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) {
                vz::protocol::HoldThrottleOpen(*e.peer);
                const std::size_t slot = static_cast<std::size_t>(e.peer - host_->peers);
                host_->peerCount = std::max<std::size_t>(
                    host_->peerCount,
                    std::min<std::size_t>(ENET_PROTOCOL_MAXIMUM_PEER_ID, slot + 1 + kSpareSlots));
            }
            if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
            ++in_;
            if (enet_peer_send(e.peer, e.channelID, e.packet) == 0) ++out_;
            if (e.packet->referenceCount == 0) enet_packet_destroy(e.packet);
        }
        enet_host_flush(host_);
    }
    std::pair<std::uint64_t, std::uint64_t> Counts() const { return {in_, out_}; }

  private:
    static constexpr std::size_t kSpareSlots = 64;  ///< as the service's shards keep

    /// ENet ignores a connect when every slot of its window is taken: one more slot opens then.
    static int WidenForConnect(ENetHost* host, ENetEvent*) {
        if (host->receivedDataLength < sizeof(enet_uint16)) return 0;
        enet_uint16 word = 0;
        std::memcpy(&word, host->receivedData, sizeof word);
        const unsigned peerId =
            ENET_NET_TO_HOST_16(word) & ~static_cast<unsigned>(ENET_PROTOCOL_HEADER_FLAG_MASK |
                                                               ENET_PROTOCOL_HEADER_SESSION_MASK);
        if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID &&
            host->peerCount < ENET_PROTOCOL_MAXIMUM_PEER_ID &&
            host->peers[host->peerCount - 1].state != ENET_PEER_STATE_DISCONNECTED)
            ++host->peerCount;
        return 0;
    }

    ENetHost* host_ = nullptr;
    std::uint16_t port_ = 0;
    std::uint64_t in_ = 0;
    std::uint64_t out_ = 0;
};

// ---- the players ----------------------------------------------------------------------------

enum class Target { Service, Echo };

struct Player {
    int index = 0;             ///< pairs are (2k, 2k+1); the even one creates the room
    ENetHost* host = nullptr;  ///< its own socket, as each phone has its own address and port
    ENetPeer* peer = nullptr;
    bool connected = false;
    bool welcomed = false;
    bool queued = false;     ///< something waits in its host for the next flush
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

/// One load thread: a contiguous range of players, each on an ENet host of its own. The shards
/// (and echo hosts) share one port and the kernel picks one per client socket: one socket per
/// player spreads them as real phones would be spread, where a few sockets carrying many players
/// each left whole shards idle.
class LoadThread {
  public:
    LoadThread(Target target, std::uint16_t port, int first, int count, const Options& o)
        : target_(target), options_(o), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        players_.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Player& p = players_[static_cast<std::size_t>(i)];
            p.index = first + i;
            p.host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
            if (p.host == nullptr) {
                std::fprintf(stderr, "cannot make a client socket for player %d\n", p.index);
                failed_ = true;
                break;
            }
            epoll_event ready{};
            ready.events = EPOLLIN;
            ready.data.u32 = static_cast<std::uint32_t>(i);
            epoll_ctl(epoll_, EPOLL_CTL_ADD, p.host->socket, &ready);
            p.peer = enet_host_connect(p.host, &address, kChannelCount, kProtocolVersion);
            p.peer->data = &p;
            enet_peer_timeout(p.peer, 0, 20000, 30000);
        }
        state_.assign(static_cast<std::size_t>(o.stateBytes), 0);
        if (!failed_) thread_ = std::thread([this] { Loop(); });
    }
    ~LoadThread() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (Player& p : players_) {
            if (p.host == nullptr) continue;
            enet_peer_disconnect_now(p.peer, static_cast<enet_uint32>(Reason::ClientLeaving));
            enet_host_destroy(p.host);
        }
        close(epoll_);
    }

    bool Failed() const { return failed_; }
    /// How far the players got, for a set-up that did not finish: connected, welcomed, in a room.
    /// Read while the thread runs, so only roughly.
    std::array<int, 3> Stages() const {
        std::array<int, 3> n{};
        for (const Player& p : players_) {
            n[0] += p.connected;
            n[1] += p.welcomed;
            n[2] += p.inRoom;
        }
        return n;
    }
    /// Players whose connection ended before the run did (refused, or timed out).
    int LostCount() const { return lost_.load(); }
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
        if (enet_peer_send(p.peer, channel, packet) != 0) {
            enet_packet_destroy(packet);
            return;
        }
        if (!p.queued) queued_.push_back(&p);
        p.queued = true;
    }

    /// Sends what the players queued since the last call.
    void FlushQueued() {
        for (Player* p : queued_) {
            enet_host_flush(p->host);
            p->queued = false;
        }
        queued_.clear();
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

    /// Sends what is due by `now`; returns when the next send is due.
    std::int64_t SendDue(std::int64_t now) {
        const auto statePeriod = static_cast<std::int64_t>(1e9 / options_.stateHz);
        const auto callPeriod = static_cast<std::int64_t>(1e9 / options_.callsPerSecond);
        std::int64_t next = INT64_MAX;
        for (Player& p : players_) {
            if (!p.Ready(target_)) continue;
            next = std::min({next, p.nextStateNs, p.nextCallNs});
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
            next = std::min({next, p.nextStateNs, p.nextCallNs});
        }
        return next;
    }

    /// One ENet pass of a player's host and what it raised.
    void Service(Player& p) {
        ENetEvent e;
        enet_host_service(p.host, nullptr, 0);
        while (enet_host_check_events(p.host, &e) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) OnConnect(p);
            if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                if (lost_++ < 5) std::fprintf(stderr, "player %d lost its connection\n", p.index);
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
    }

    std::uint64_t HostBytes(int role, bool sent) const {
        std::uint64_t n = 0;
        for (const Player& p : players_)
            if (p.index % 2 == role) n += sent ? p.host->totalSentData : p.host->totalReceivedData;
        return n;
    }

    void Loop() {
        // A host waiting on ENet's timers (a connect, or a reliable packet not yet acknowledged
        // and perhaps to be resent) gets a pass this often; the ones with something to read get
        // theirs at once. The rest need none: a pass of each of 8,000 hosts every 20 ms was
        // 400,000 system calls a second of the machine's CPU taken from the servers.
        constexpr std::int64_t kTimerPassNs = 20'000'000;
        constexpr std::int64_t kLongestWaitNs = 1'000'000;
        std::vector<epoll_event> readable(256);
        std::int64_t lastTimerPass = 0;
        while (!stop_.load(std::memory_order_relaxed)) {
            // Measuring starts and stops here, between passes, so the byte counts match the trips.
            if (measureWanted_.load() != measuring_.load()) {
                for (int r = 0; r < 2; ++r) {
                    tally_.bytesUp[r] = HostBytes(r, true) - tally_.bytesUp[r];
                    tally_.bytesDown[r] = HostBytes(r, false) - tally_.bytesDown[r];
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
            std::int64_t now = NowNs();
            std::int64_t nextSend = now + kLongestWaitNs;
            if (sending_) nextSend = std::min(nextSend, SendDue(now));
            if (now - lastTimerPass >= kTimerPassNs) {
                lastTimerPass = now;
                for (Player& p : players_)
                    if (!p.connected || !enet_list_empty(&p.peer->sentReliableCommands)) Service(p);
            }
            FlushQueued();
            now = NowNs();
            const timespec wait{
                0, static_cast<long>(std::clamp<std::int64_t>(nextSend - now, 0, kLongestWaitNs))};
            const int n = epoll_pwait2(epoll_, readable.data(), static_cast<int>(readable.size()),
                                       &wait, nullptr);
            for (int k = 0; k < n; ++k)
                Service(players_[readable[static_cast<std::size_t>(k)].data.u32]);
            FlushQueued();
        }
    }

    Target target_;
    Options options_;
    int epoll_ = -1;
    bool failed_ = false;
    std::vector<Player> players_;
    std::vector<Player*> queued_;
    std::atomic<int> lost_{0};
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
    std::vector<double> shares;      ///< each server thread's part of the messages in
    double p50Micros = 0;
    double p99Micros = 0;
    double p999Micros = 0;
    double stateP99Micros = 0;            ///< the observed-state trips alone (unreliable)
    double callP99Micros = 0;             ///< the remote-call trips alone (reliable, ordered)
    double delivered = 0;                 ///< trips measured / messages sent in the window
    double upBytesPerPlayer[2] = {0, 0};  ///< per second: [0] a master, [1] its partner
    double downBytesPerPlayer[2] = {0, 0};
    int lost = 0;  ///< connections that ended before the run did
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
    for (auto& l : load)
        if (l->Failed()) return r;
    auto ready = [&] {
        int n = 0;
        for (auto& l : load) n += l->ReadyCount();
        return n;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (ready() < o.players && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ready() < o.players) {
        int lost = 0;
        std::array<int, 3> stages{};
        for (auto& l : load) {
            lost += l->LostCount();
            for (std::size_t k = 0; k < stages.size(); ++k) stages[k] += l->Stages()[k];
        }
        std::fprintf(stderr,
                     "only %d of %d players got ready: %d connected, %d welcomed, %d in a room, "
                     "%d connections ended\n",
                     ready(), o.players, stages[0], stages[1], stages[2], lost);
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
    std::vector<float> stateTrips;
    std::vector<float> callTrips;
    std::uint64_t sent = 0;
    std::uint64_t up[2] = {0, 0};
    std::uint64_t down[2] = {0, 0};
    for (auto& l : load) {
        Tally t = l->Collect();
        trips.insert(trips.end(), t.stateTrips.begin(), t.stateTrips.end());
        trips.insert(trips.end(), t.callTrips.begin(), t.callTrips.end());
        stateTrips.insert(stateTrips.end(), t.stateTrips.begin(), t.stateTrips.end());
        callTrips.insert(callTrips.end(), t.callTrips.begin(), t.callTrips.end());
        sent += t.statesSent + t.callsSent;
        for (int role = 0; role < 2; ++role) {
            up[role] += t.bytesUp[role];
            down[role] += t.bytesDown[role];
        }
    }
    for (auto& l : load) r.lost += l->LostCount();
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
    for (std::size_t i = 0; i < servers.size(); ++i)
        r.shares.push_back(
            in > 0 ? static_cast<double>(after[i].messagesIn - before[i].messagesIn) / in : 0);
    r.messagesInPerSecond = in / r.seconds;
    r.messagesOutPerSecond = out / r.seconds;
    r.cpuMicrosPerMessage = in > 0 ? cpu / in * 1e6 : 0;
    r.delivered = sent > 0 ? static_cast<double>(trips.size()) / static_cast<double>(sent) : 0;
    r.p50Micros = Percentile(trips, 0.5);
    r.p99Micros = Percentile(trips, 0.99);
    r.p999Micros = Percentile(trips, 0.999);
    r.stateP99Micros = Percentile(stateTrips, 0.99);
    r.callP99Micros = Percentile(callTrips, 0.99);
    const double perRole = static_cast<double>(o.players / 2) * r.seconds;
    for (int role = 0; role < 2; ++role) {
        r.upBytesPerPlayer[role] = static_cast<double>(up[role]) / perRole;
        r.downBytesPerPlayer[role] = static_cast<double>(down[role]) / perRole;
    }
    r.ok = !trips.empty() && r.lost == 0;
    if (r.lost > 0) std::fprintf(stderr, "%d players lost their connection\n", r.lost);
    return r;
}

/// "a b c" in per cent, one figure a server thread.
std::string Percents(const std::vector<double>& v) {
    std::string s;
    for (double x : v) {
        char one[16];
        std::snprintf(one, sizeof one, "%s%.0f", s.empty() ? "" : " ", x * 100);
        s += one;
    }
    return s;
}

void Print(const char* name, int run, const Result& r) {
    std::printf("%-8s %3d %10.0f %10.0f %8.2f us %8.0f %8.0f %8.0f us %8.3f %%   %-20s %s\n", name,
                run, r.messagesInPerSecond, r.messagesOutPerSecond, r.cpuMicrosPerMessage,
                r.p50Micros, r.p99Micros, r.p999Micros, r.delivered * 100,
                Percents(r.coreLoads).c_str(), Percents(r.shares).c_str());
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
    config.maxConnections = config.maxPlayers;
    // Every simulated player comes from 127.0.0.1, and all of them connect at once.
    config.maxPeersPerAddress = config.maxPlayers;
    config.maxPendingConnectsPerAddress = config.maxPlayers;
    // ...so what one address may have the rooms cache is what all of them may together.
    config.maxCachedBytesPerAddress = config.maxPlayers * config.maxCachedBytesPerActor;
    config.maxRooms = static_cast<std::size_t>(o.players);
    config.defaultTimeoutMs = 20000;
    // The limits above let thousands of clients each queue hundreds of KB; these honest ones do
    // not, so the budget is whatever that worst case is.
    config.memoryBudgetMb =
        vz::server::WorstCaseMemoryBytes(config, static_cast<std::size_t>(o.serverThreads)) /
            (1024 * 1024) +
        1;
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
    // An honest bench has nothing refused: a refusal here is a limit the set-up forgot.
    const auto stats = service->Stats();
    if (stats.refused + stats.overLimit + stats.malformed + stats.kicked > 0)
        std::fprintf(stderr,
                     "the service refused %llu messages, %llu over a limit, %llu malformed, "
                     "kicked %llu peers\n",
                     static_cast<unsigned long long>(stats.refused),
                     static_cast<unsigned long long>(stats.overLimit),
                     static_cast<unsigned long long>(stats.malformed),
                     static_cast<unsigned long long>(stats.kicked));
    return r;
}

/// As many echo hosts on one port as the service has shards, steered among as the shards are.
Result RunEcho(const Options& o) {
    std::vector<std::unique_ptr<EchoServer>> hosts;
    hosts.push_back(std::make_unique<EchoServer>(0));
    for (int i = 1; i < o.serverThreads; ++i)
        hosts.push_back(std::make_unique<EchoServer>(hosts.front()->Port()));
    for (auto& h : hosts)
        if (!h->Ok()) {
            std::fprintf(stderr, "echo host could not be made\n");
            return {};
        }
    if (hosts.size() > 1) vz::server::SteerBySourcePort(hosts.front()->SocketFd(), hosts.size());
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
                   "simulated players (even; at most 4,095 per server thread, and a few per "
                   "cent fewer: each has its own port, which picks its thread)")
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
    // A socket per player, and the servers' own: raise the soft limit to what is needed.
    const rlim_t wanted = static_cast<rlim_t>(o.players) + 256;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < wanted) {
        files.rlim_cur = std::min(wanted, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < wanted) {
        std::fprintf(stderr,
                     "%d players need about %llu open files, over this process's hard limit of "
                     "%llu (ulimit -Hn)\n",
                     o.players, static_cast<unsigned long long>(wanted),
                     static_cast<unsigned long long>(files.rlim_max));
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
    std::printf("%-8s %3s %10s %10s %11s %8s %8s %11s %10s   %-20s %s\n", "server", "run",
                "msgs in/s", "msgs out/s", "cpu/msg", "p50", "p99", "p99.9", "delivered",
                "cpu % per thread", "% of messages per thread");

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
    std::vector<double> p99Ratios;
    for (std::size_t i = 0; i < service.size(); ++i)
        p99Ratios.push_back(service[i].p99Micros / std::max(1.0, echo[i].p99Micros));
    std::sort(p99Ratios.begin(), p99Ratios.end());
    const double p99Ratio = p99Ratios[p99Ratios.size() / 2];
    double fewest = 1;
    double most = 0;
    for (const Result& r : service)
        for (double share : r.shares)
            fewest = std::min(fewest, share), most = std::max(most, share);
    std::printf("p99 of states alone / calls alone: service %.0f / %.0f us, echo %.0f / %.0f us\n",
                med(service, [](const Result& r) { return r.stateP99Micros; }),
                med(service, [](const Result& r) { return r.callP99Micros; }),
                med(echo, [](const Result& r) { return r.stateP99Micros; }),
                med(echo, [](const Result& r) { return r.callP99Micros; }));
    std::printf(
        "service/echo p99: %.2fx (median of the per-run ratios); shards' shares of the messages "
        "%.1f to %.1f %%\n",
        p99Ratio, fewest * 100, most * 100);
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
        "goals: p99 under 5 ms %s, p99 within 1.5x of echo's %s, nothing lost %s, relay cost "
        "within 1.3x of echo %s, within 8 KB/s each way %s\n",
        sP99 < 5000 ? "met" : "MISSED", p99Ratio <= 1.5 ? "met" : "MISSED",
        worstDelivered >= 0.9999 ? "met" : "MISSED", ratio <= 1.3 ? "met" : "MISSED",
        worstWay <= 8192 ? "met" : "MISSED");
    enet_deinitialize();
    return 0;
}
