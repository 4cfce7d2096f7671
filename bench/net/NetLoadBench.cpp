// vz_bench_net: load on the room service next to a raw ENet echo server, in one run.
//
// N simulated players sit in N/2 two-player rooms. Each sends the observed state of its player
// object at 15 Hz and a few remote calls a second to its partner. The same players, with the same
// packets at the same rates, then talk to a bare ENet host that only sends every packet back.
// Both servers run the same loop on one thread; the players run on other threads. Every packet
// carries its send time, so "trip" is client -> server -> client: to the partner through the
// service, back to the sender through the echo. Prints messages per second, server CPU per
// message, the trip's median and 99th percentile, and the service/echo ratios.
#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/Version.h"
#include "server/RoomServer.h"

#include <CLI/CLI.hpp>
#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

namespace {

using namespace vz::protocol;
using Clock = std::chrono::steady_clock;

std::int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Options {
    int players = 2000;
    double seconds = 10;
    double stateHz = 15;
    double callsPerSecond = 2;
    int stateBytes = 48;
    int threads = 8;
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
    ServerThread(PollFn poll, CountFn counts)
    {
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
    ~ServerThread()
    {
        stop_ = true;
        thread_.join();
    }
    ServerWindow Snapshot()
    {
        snapshotWanted_.store(true, std::memory_order_release);
        while (snapshotWanted_.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::microseconds(100));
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
    explicit EchoServer(std::size_t peers)
    {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = 0;
        host_ = enet_host_create(&address, peers, kChannelCount, 0, 0);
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

    void Poll(std::uint32_t waitMs)
    {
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
};

/// One load thread: one ENet client host carrying a contiguous range of players.
class LoadThread {
public:
    LoadThread(Target target, std::uint16_t port, int first, int count, const Options& o)
        : target_(target), options_(o)
    {
        host_ = enet_host_create(nullptr, static_cast<std::size_t>(count), kChannelCount, 0, 0);
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        players_.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Player& p = players_[static_cast<std::size_t>(i)];
            p.index = first + i;
            p.peer = enet_host_connect(host_, &address, kChannelCount, kProtocolVersion);
            p.peer->data = &p;
            enet_peer_timeout(p.peer, 0, 20000, 30000);
        }
        state_.assign(static_cast<std::size_t>(o.stateBytes), 0);
        thread_ = std::thread([this] { Loop(); });
    }
    ~LoadThread()
    {
        stop_ = true;
        thread_.join();
        for (Player& p : players_) enet_peer_disconnect_now(p.peer, static_cast<enet_uint32>(Reason::ClientLeaving));
        enet_host_flush(host_);
        enet_host_destroy(host_);
    }

    int ReadyCount() const { return ready_.load(); }
    void StartSending() { sending_ = true; }
    void StartMeasuring() { measuring_ = true; }
    /// Stops measuring and hands over what was measured (call after StopMeasuring's effect settles).
    Tally Collect()
    {
        measuring_ = false;
        sending_ = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return tally_;
    }

private:
    Player* PartnerOf(const Player& p)
    {
        const int partner = p.index ^ 1;
        const int local = partner - players_.front().index;
        return local >= 0 && local < static_cast<int>(players_.size()) ? &players_[static_cast<std::size_t>(local)] : nullptr;
    }

    void Send(Player& p, const ClientMessage& m, std::uint8_t channel, bool reliable)
    {
        if (!Encode(m, scratch_)) return;
        ENetPacket* packet = enet_packet_create(scratch_.data(), scratch_.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (enet_peer_send(p.peer, channel, packet) != 0) enet_packet_destroy(packet);
    }

    void BecameReady(Player& p)
    {
        ++ready_;
        // Spread the sends over the period so they do not all leave in one burst.
        const std::int64_t now = NowNs();
        p.nextStateNs = now + static_cast<std::int64_t>(1e9 / options_.stateHz * (p.index % 97) / 97.0);
        p.nextCallNs = now + static_cast<std::int64_t>(1e9 / options_.callsPerSecond * (p.index % 89) / 89.0);
    }

    void OnConnect(Player& p)
    {
        p.connected = true;
        if (target_ == Target::Echo) return BecameReady(p);
        Send(p, Hello{"1", "p" + std::to_string(p.index)}, kReliableChannel, true);
    }

    void OnService(Player& p, ServerMessage& m)
    {
        if (std::holds_alternative<Welcome>(m)) {
            p.welcomed = true;
            if (p.index % 2 == 0) Send(p, CreateRoom{"b" + std::to_string(p.index / 2), 2, false, true}, kReliableChannel, true);
            else if (!p.roomToJoin.empty()) Send(p, JoinRoom{p.roomToJoin}, kReliableChannel, true);
        } else if (auto* joined = std::get_if<RoomJoined>(&m)) {
            p.inRoom = true;
            p.actor = joined->localActor;
            p.viewId = p.actor * kViewBlock + 1;
            Send(p, Instantiate{p.viewId, "Player", {}, {}, 0, false, {}}, kReliableChannel, true);
            Player* partner = PartnerOf(p);
            if (joined->created && partner != nullptr) {
                partner->roomToJoin = joined->roomName;
                if (partner->welcomed) Send(*partner, JoinRoom{partner->roomToJoin}, kReliableChannel, true);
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
            std::fprintf(stderr, "player %d: room operation failed: %s\n", p.index, ReasonText(failed->reason));
        }
    }

    void OnEcho(ClientMessage& m)
    {
        if (auto* state = std::get_if<StateUpdate>(&m)) Stamped(state->bytes, tally_.stateTrips);
        else if (auto* call = std::get_if<RpcCall>(&m)) StampedArgs(call->args, tally_.callTrips);
    }

    void Stamped(const std::vector<std::uint8_t>& bytes, std::vector<float>& trips)
    {
        if (!measuring_ || bytes.size() < 8) return;
        std::int64_t sent = 0;
        std::memcpy(&sent, bytes.data(), sizeof sent);
        trips.push_back(static_cast<float>(NowNs() - sent) / 1000.0f);
    }

    void StampedArgs(const RpcArgs& args, std::vector<float>& trips)
    {
        if (!measuring_ || args.size() < 2) return;
        const auto* lo = std::get_if<std::int32_t>(&args[0]);
        const auto* hi = std::get_if<std::int32_t>(&args[1]);
        if (lo == nullptr || hi == nullptr) return;
        const std::int64_t sent = (static_cast<std::int64_t>(*hi) << 32) | static_cast<std::uint32_t>(*lo);
        trips.push_back(static_cast<float>(NowNs() - sent) / 1000.0f);
    }

    void SendDue(std::int64_t now)
    {
        const auto statePeriod = static_cast<std::int64_t>(1e9 / options_.stateHz);
        const auto callPeriod = static_cast<std::int64_t>(1e9 / options_.callsPerSecond);
        for (Player& p : players_) {
            if (!p.Ready(target_)) continue;
            if (now >= p.nextStateNs) {
                p.nextStateNs += statePeriod;
                if (p.nextStateNs < now) p.nextStateNs = now + statePeriod;  // fell behind: skip, never burst
                const std::int64_t stamp = NowNs();
                std::memcpy(state_.data(), &stamp, sizeof stamp);
                Send(p, StateUpdate{p.viewId, state_}, kStateChannel, false);
                if (measuring_) ++tally_.statesSent;
            }
            if (now >= p.nextCallNs) {
                p.nextCallNs += callPeriod;
                if (p.nextCallNs < now) p.nextCallNs = now + callPeriod;
                const std::int64_t stamp = NowNs();
                const RpcArgs args{static_cast<std::int32_t>(stamp & 0xFFFFFFFF), static_cast<std::int32_t>(stamp >> 32),
                                   Vec3{1, 2, 3}};
                Send(p, RpcCall{1, "ShowItems", RpcTarget::Others, 0, args}, kReliableChannel, true);
                if (measuring_) ++tally_.callsSent;
            }
        }
    }

    void Loop()
    {
        ENetEvent e;
        while (!stop_.load(std::memory_order_relaxed)) {
            if (sending_) SendDue(NowNs());
            enet_host_service(host_, nullptr, 0);
            bool any = false;
            while (enet_host_check_events(host_, &e) > 0) {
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
            enet_host_flush(host_);
            if (!any) {
                enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
                enet_socket_wait(host_->socket, &condition, 1);
            }
        }
    }

    Target target_;
    Options options_;
    ENetHost* host_ = nullptr;
    std::vector<Player> players_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> state_;
    Tally tally_;
    std::atomic<int> ready_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> sending_{false};
    std::atomic<bool> measuring_{false};
    std::thread thread_;
};

// ---- one run against one server ---------------------------------------------------------------

struct Result {
    bool ok = false;
    double seconds = 0;
    double messagesInPerSecond = 0;
    double messagesOutPerSecond = 0;
    double cpuMicrosPerMessage = 0;  ///< server CPU per incoming message (each causes one outgoing)
    double coreLoad = 0;             ///< server CPU seconds per wall second
    double medianMicros = 0;
    double p99Micros = 0;
    double delivered = 0;            ///< trips measured / messages sent in the window
};

double Percentile(std::vector<float>& v, double q)
{
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

Result RunAgainst(Target target, std::uint16_t port, ServerThread& server, const Options& o)
{
    std::vector<std::unique_ptr<LoadThread>> load;
    const int perThread = (o.players / o.threads + 1) & ~1;  // even, so both players of a room share a thread
    for (int first = 0; first < o.players; first += perThread)
        load.push_back(std::make_unique<LoadThread>(target, port, first, std::min(perThread, o.players - first), o));

    Result r;
    auto ready = [&] {
        int n = 0;
        for (auto& l : load) n += l->ReadyCount();
        return n;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (ready() < o.players && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ready() < o.players) {
        std::fprintf(stderr, "only %d of %d players got ready\n", ready(), o.players);
        return r;
    }
    for (auto& l : load) l->StartSending();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm up: every player is sending

    const ServerWindow before = server.Snapshot();
    const auto start = Clock::now();
    for (auto& l : load) l->StartMeasuring();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    const ServerWindow after = server.Snapshot();
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<float> trips;
    std::uint64_t sent = 0;
    for (auto& l : load) {
        Tally t = l->Collect();
        trips.insert(trips.end(), t.stateTrips.begin(), t.stateTrips.end());
        trips.insert(trips.end(), t.callTrips.begin(), t.callTrips.end());
        sent += t.statesSent + t.callsSent;
    }
    load.clear();

    const double in = static_cast<double>(after.messagesIn - before.messagesIn);
    const double out = static_cast<double>(after.messagesOut - before.messagesOut);
    const double cpu = after.cpuSeconds - before.cpuSeconds;
    r.messagesInPerSecond = in / r.seconds;
    r.messagesOutPerSecond = out / r.seconds;
    r.cpuMicrosPerMessage = in > 0 ? cpu / in * 1e6 : 0;
    r.coreLoad = cpu / r.seconds;
    r.delivered = sent > 0 ? static_cast<double>(trips.size()) / static_cast<double>(sent) : 0;
    r.medianMicros = Percentile(trips, 0.5);
    r.p99Micros = Percentile(trips, 0.99);
    r.ok = !trips.empty();
    return r;
}

void Print(const char* name, const Result& r)
{
    std::printf("%-8s %11.0f %11.0f %9.2f us %6.1f %% %9.0f us %9.0f us %8.2f %%\n", name, r.messagesInPerSecond,
                r.messagesOutPerSecond, r.cpuMicrosPerMessage, r.coreLoad * 100, r.medianMicros, r.p99Micros,
                r.delivered * 100);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    CLI::App app{"Room service load: N players in N/2 rooms against the service and a raw ENet echo"};
    app.add_option("--players", o.players, "simulated players (even)")->capture_default_str()->check(CLI::Range(2, 4000));
    app.add_option("--seconds", o.seconds, "measuring window per server")->capture_default_str()->check(CLI::Range(1.0, 600.0));
    app.add_option("--state-hz", o.stateHz, "observed-state sends per player per second")->capture_default_str()->check(CLI::Range(1.0, 60.0));
    app.add_option("--calls-per-second", o.callsPerSecond, "remote calls per player per second")->capture_default_str()->check(CLI::Range(0.1, 60.0));
    app.add_option("--state-bytes", o.stateBytes, "observed-state blob size")->capture_default_str()->check(CLI::Range(8, 1024));
    app.add_option("--threads", o.threads, "load-generator threads")->capture_default_str()->check(CLI::Range(1, 64));
    CLI11_PARSE(app, argc, argv);
    o.players &= ~1;
    spdlog::set_level(spdlog::level::warn);
    enet_initialize();

    std::printf("%d players in %d rooms, state %.0f Hz x %d bytes, %.1f calls/s each, %d load threads, %.0f s windows\n",
                o.players, o.players / 2, o.stateHz, o.stateBytes, o.callsPerSecond, o.threads, o.seconds);

    Result service;
    {
        vz::server::ServerConfig config;
        config.port = 0;
        config.maxPlayers = 4095;
        config.maxPeersPerAddress = 4095;  // every simulated player comes from 127.0.0.1
        config.maxRooms = 4000;
        config.defaultTimeoutMs = 20000;
        std::string error;
        auto server = vz::server::RoomServer::Create(config, &error);
        if (!server) {
            std::fprintf(stderr, "room service did not start: %s\n", error.c_str());
            return 1;
        }
        ServerThread thread([&] { server->Poll(5); },
                            [&] {
                                const auto s = server->Stats();
                                return std::pair{s.messagesIn, s.messagesOut};
                            });
        service = RunAgainst(Target::Service, server->Port(), thread, o);
    }
    Result echo;
    {
        EchoServer server(static_cast<std::size_t>(o.players) + 64);
        ServerThread thread([&] { server.Poll(5); }, [&] { return server.Counts(); });
        echo = RunAgainst(Target::Echo, server.Port(), thread, o);
    }
    if (!service.ok || !echo.ok) return 1;

    std::printf("%-8s %11s %11s %12s %8s %12s %12s %10s\n", "server", "msgs in/s", "msgs out/s", "cpu/msg", "core",
                "trip median", "trip p99", "delivered");
    Print("service", service);
    Print("echo", echo);
    std::printf("service/echo: cpu per message %.2fx, trip median %.2fx, trip p99 %.2fx\n",
                service.cpuMicrosPerMessage / echo.cpuMicrosPerMessage, service.medianMicros / echo.medianMicros,
                service.p99Micros / echo.p99Micros);
    std::printf("goals: p99 under 5 ms %s, relay cost within 1.5x of echo %s, one core %s\n",
                service.p99Micros < 5000 ? "met" : "MISSED",
                service.cpuMicrosPerMessage <= 1.5 * echo.cpuMicrosPerMessage ? "met" : "MISSED",
                service.coreLoad < 1.0 ? "met" : "MISSED");
    enet_deinitialize();
    return 0;
}
