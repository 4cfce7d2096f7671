// vz_bench_directory: several vedivoz-server processes sharing one lobby through Redis.
//
// Starts a redis-server and P service processes on loopback (each with the threads it is given),
// then N simulated players that each connect to one process (round robin), ask for a random
// partner (a listed room of their own when there is none, as the game's menu does) and follow
// hand-overs to the room's process. Measured: the time from asking to being in a room with a
// partner, hand-overs included; then, with everyone paired, state at 15 Hz and calls to the
// partner, the round trip of both and what arrived of what was sent. Prints min/median/max over
// the repeats of the traffic window.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/Version.h"
#include "server/ShardedService.h"

#ifndef VZ_SERVER_BINARY
#error "VZ_SERVER_BINARY must name the vedivoz-server executable"
#endif

// One main thread drives the run: it starts the services, collects their ports, splits the players
// into blocks, one per LoadThread, and then polls the threads' counters. Each LoadThread owns an
// ENet host and moves its players along by reaction: a reply from a service triggers the next
// request until the partner's object has been seen. Timed sends begin after that, and only once
// main allows them. Messages carry the sender's clock reading, which the receiving player
// subtracts from its own. Main opens a time window, waits for stragglers, then takes each tally
// under a mutex. Shutdown goes from players to services to Redis.
extern char** environ;

namespace {

using namespace vz::protocol;
using Clock = std::chrono::steady_clock;

// Steady time never jumps backwards, and all players live in this process, so a stamp made on one
// load thread can be subtracted on another.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

struct Options {
    int players = 10000;
    int processes = 3;
    int serverThreads = 2;  ///< per process
    int loadThreads = 6;
    double seconds = 5;
    int repeats = 3;
    double stateHz = 15;
    double callsPerSecond = 2;
    // Must be at least 8, because SendDue writes an 8-byte time stamp over the start of the
    // payload.
    int stateBytes = 48;
    double arrivalsPerSecond = 2000;
    bool withoutDirectory = false;  ///< one process on its own, for comparison
    bool inProcess = false;  ///< the services as threads of this program instead of processes
};

// ---- child processes ----------------------------------------------------------------------------

class Child {
  public:
    // Starts args[0] with its stdout on a pipe. With readPort the constructor blocks until the
    // program has printed its port, so services built one after another are each listening before
    // the next starts; otherwise it returns right after the spawn and the caller must find out
    // when the program is up.
    Child(std::vector<std::string> args, bool readPort) {
        std::vector<char*> argv;
        // The pointers refer to the by-value args, which live until the constructor ends; the
        // spawn call needs them only until it returns. The list has to end in a null pointer.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The child only writes, so it drops its copy of the read end.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // The p variant searches PATH, which lets a bare name such as redis-server work. It
        // reports failure through its return value, not errno.
        const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
        fd_ = out[0];
        if (!readPort) return;
        std::string line;
        char c = 0;
        // The 10 s limit applies to each wait for a byte, not to the whole start. If the child
        // exits early, read returns 0, the loop ends and the port stays 0, which throws below.
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(fd_, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line.rfind("vedivoz-server: listening on ", 0) == 0) {
                // The port is whatever follows the last colon, so a line ending in ":40123" gives
                // 40123 whatever form the address before it has.
                port_ = static_cast<std::uint16_t>(std::stoul(line.substr(line.rfind(':') + 1)));
                break;
            }
            line.clear();
        }
        if (port_ == 0) throw std::runtime_error("the service did not say its port");
        // Somebody has to keep reading after the port line: a full pipe would block the child in
        // its next write to stdout. The thread ends when the child's exit closes the write end and
        // read returns 0.
        drain_ = std::thread([fd = fd_] {
            char buffer[4096];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        });
    }
    // The order matters: the drain thread sees the end of the pipe only once the child is gone, so
    // the child is stopped and reaped first, then the thread joined, and the descriptor closed
    // when nothing reads it any more.
    ~Child() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        if (drain_.joinable()) drain_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    std::uint16_t Port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread drain_;
};

// Binding to port 0 makes the system pick a free port, which getsockname then reports. The socket
// is closed again before returning so that redis-server can bind the number itself.
std::uint16_t FreeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// True once a connection to the loopback port succeeds. The connection is closed at once; it is
// only a sign that something is listening.
bool TcpAnswers(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// ---- the players --------------------------------------------------------------------------------

struct Player {
    // Number across all load threads, not within one. It picks the first process to connect to,
    // the player's name and its phase in the send schedule.
    int index = 0;
    ENetPeer* peer = nullptr;
    // Sent in the Hello of the next connection. It is not cleared afterwards, so after a first
    // hand-over a Welcome no longer triggers a request for a partner.
    std::string ticket;  ///< set while handed over
    bool welcomed = false;
    bool inRoom = false;
    bool paired = false;
    bool partnerSeen = false;
    std::int32_t actor = 0;
    std::int32_t viewId = 0;
    // Set at the Welcome that precedes the request and kept through hand-overs, so the pairing
    // time includes reconnecting to another process.
    std::int64_t askedNs = 0;
    std::int64_t pairedNs = 0;
    std::int64_t nextStateNs = 0;
    std::int64_t nextCallNs = 0;
    int handovers = 0;
};

// What one load thread counted since the last TakeTally. Trips are in microseconds and hold states
// and calls together.
struct Tally {
    std::vector<float> trips;
    std::uint64_t statesSent = 0, callsSent = 0, statesGot = 0, callsGot = 0;
};

// A block of players on one ENet host, served by one thread. While that thread runs, only it may
// touch the host; main talks to it through the atomics and the locked tally.
class LoadThread {
  public:
    LoadThread(const std::vector<std::uint16_t>& ports, int first, int count, const Options& o)
        : options_(o) {
        // Two peers a player at most for a moment (the old process and the new one).
        host_ =
            enet_host_create(nullptr, static_cast<std::size_t>(2 * count + 8), kChannelCount, 0, 0);
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 8 * 1024 * 1024);
        enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 8 * 1024 * 1024);
        // Sized once, before the thread starts, and never again: each ENet peer's data pointer
        // refers to an element of this vector, and growing it would leave those pointers dangling.
        players_.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) players_[static_cast<std::size_t>(i)].index = first + i;
        ports_ = ports;
        state_.assign(static_cast<std::size_t>(o.stateBytes), 0);
        // Last, because Loop uses the host, the players, the ports and the state buffer straight
        // away.
        thread_ = std::thread([this] { Loop(); });
    }
    // The thread is joined before the host is touched here. Each linked player then says goodbye
    // without waiting for an answer, and the flush comes before the host and its socket are
    // destroyed.
    ~LoadThread() {
        stop_ = true;
        thread_.join();
        for (Player& p : players_)
            if (p.peer != nullptr)
                enet_peer_disconnect_now(p.peer, static_cast<enet_uint32>(Reason::ClientLeaving));
        enet_host_flush(host_);
        enet_host_destroy(host_);
    }
    int Ready() const { return ready_.load(); }
    int Lost() const { return lost_.load(); }
    void StartSending() { sending_ = true; }
    /// Messages stamped inside [from, to) are counted, sent and received, whenever they arrive.
    void Window(std::int64_t from, std::int64_t to) {
        // The start is stored first. It lies past the previous window's end, so between the two
        // stores the range is empty rather than stretched over both windows.
        windowFrom_ = from;
        windowTo_ = to;
    }
    // Swapping with an empty tally both reads and resets it, so each window starts from zero and
    // the lock is held only for the swap.
    Tally TakeTally() {
        Tally t;
        {
            std::lock_guard lock(mutex_);
            std::swap(t, tally_);
        }
        return t;
    }
    /// Milliseconds from asking for a partner to having one, per player.
    std::vector<float> PairingMs() const {
        std::vector<float> v;
        for (const Player& p : players_)
            if (p.paired) v.push_back(static_cast<float>(p.pairedNs - p.askedNs) / 1e6f);
        return v;
    }
    /// Where the players that are not ready stand: no link, no room, alone in a room, partner
    /// unseen.
    std::array<int, 4> Stuck() const {
        std::array<int, 4> n{};
        for (const Player& p : players_) {
            if (p.partnerSeen) continue;
            // The tests follow the order in which a player makes progress, so each one is counted
            // at the first step it has not reached.
            ++n[p.peer == nullptr ? 0 : !p.inRoom ? 1 : !p.paired ? 2 : 3];
            if (std::getenv("VZ_BENCH_DEBUG") && !p.inRoom)
                std::fprintf(stderr,
                             "player %d: connected %d welcomed %d handed over %d asked %d\n",
                             p.index, p.peer->state == ENET_PEER_STATE_CONNECTED, p.welcomed,
                             p.handovers, p.askedNs != 0);
        }
        return n;
    }
    int Handovers() const {
        int n = 0;
        for (const Player& p : players_) n += p.handovers;
        return n;
    }

  private:
    // Encodes into a buffer that is reused for every send; enet_packet_create copies the bytes, so
    // the next call may overwrite it. Without a link, or when encoding fails, the message is
    // dropped silently.
    void Send(Player& p, const ClientMessage& m, std::uint8_t channel, bool reliable) {
        if (p.peer == nullptr || !Encode(m, scratch_)) return;
        ENetPacket* packet = enet_packet_create(scratch_.data(), scratch_.size(),
                                                reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        // ENet takes over the packet only when the send succeeds; after a failure it still belongs
        // to the caller.
        if (enet_peer_send(p.peer, channel, packet) != 0) enet_packet_destroy(packet);
    }
    // Only starts the connection; the Hello follows when Loop sees the CONNECT event. Any earlier
    // peer must be let go first, because p.peer is overwritten.
    void Connect(Player& p, const std::string& host, std::uint16_t port) {
        ENetAddress address{};
        enet_address_set_host_ip(&address, host.c_str());
        address.port = port;
        p.peer = enet_host_connect(host_, &address, kChannelCount, kProtocolVersion);
        if (p.peer == nullptr) return;
        // Loop finds the player of an event through this pointer.
        p.peer->data = &p;
        // The 0 keeps ENet's default retry limit. The other two are the minimum and maximum time
        // in milliseconds without an acknowledgement before the link is given up, here 20 s and 30
        // s.
        enet_peer_timeout(p.peer, 0, 20000, 30000);
    }
    // Reached by two routes: the second player of a room finds two actors in RoomJoined, the first
    // gets an ActorJoined later. Only the first call sets the time, so a repeat cannot lengthen
    // it.
    void Paired(Player& p) {
        if (p.paired) return;
        p.paired = true;
        p.pairedNs = NowNs();
    }
    // Advances one player by one message. The usual path is Welcome, a request for a random room,
    // RoomJoined, then Instantiated; RoomOpFailed and RoomElsewhere branch off it, and the two
    // relay messages are measured traffic.
    void OnMessage(Player& p, ServerMessage& m) {
        if (std::holds_alternative<Welcome>(m)) {
            p.welcomed = true;
            if (!p.ticket.empty()) return;  // the new process seats us by itself
            p.askedNs = NowNs();
            Send(p, JoinRandomRoom{}, kReliableChannel, true);
        } else if (auto* failed = std::get_if<RoomOpFailed>(&m)) {
            // Nobody is waiting, so this player opens a room for two and becomes the one who
            // waits; its pairing time runs until an ActorJoined arrives.
            if (failed->op == RoomOp::JoinRandom && failed->reason == Reason::NoRandomRoom)
                Send(p, CreateRoom{"", 2, true, true}, kReliableChannel, true);
            else
                std::fprintf(stderr, "player %d: %s\n", p.index, ReasonText(failed->reason));
        } else if (auto* refused = std::get_if<ConnectRefused>(&m)) {
            std::fprintf(stderr, "player %d refused: %s\n", p.index, ReasonText(refused->reason));
        } else if (auto* elsewhere = std::get_if<RoomElsewhere>(&m)) {
            const auto colon = elsewhere->address.rfind(':');
            // Disconnecting this way raises no DISCONNECT event, so a hand-over is not counted as
            // a lost connection, and the old link is gone before Connect replaces p.peer.
            enet_peer_disconnect_now(p.peer, static_cast<enet_uint32>(Reason::ClientLeaving));
            p.ticket = elsewhere->ticket;
            ++p.handovers;
            Connect(p, elsewhere->address.substr(0, colon),
                    static_cast<std::uint16_t>(std::stoul(elsewhere->address.substr(colon + 1))));
        } else if (auto* joined = std::get_if<RoomJoined>(&m)) {
            p.inRoom = true;
            p.actor = joined->localActor;
            p.viewId = p.actor * kViewBlock + 1;
            if (joined->actors.size() >= 2) Paired(p);
            // Each player announces an object of its own; receiving an Instantiated is what later
            // marks the partner as seen.
            Send(p, Instantiate{p.viewId, "Player", {}, {}, 0, false, {}}, kReliableChannel, true);
        } else if (std::holds_alternative<ActorJoined>(m)) {
            Paired(p);
        } else if (std::holds_alternative<Instantiated>(m)) {
            if (!p.partnerSeen) {
                p.partnerSeen = true;
                ++ready_;
                const std::int64_t now = NowNs();
                // Spreads the first sends over one period by index. At 15 states and 2 calls a
                // second, player 100 gets phase 3/97 of 66.7 ms, about 2.1 ms, for states and
                // 11/89 of 500 ms, about 62 ms, for calls.
                p.nextStateNs =
                    now + static_cast<std::int64_t>(1e9 / options_.stateHz * (p.index % 97) / 97.0);
                p.nextCallNs = now + static_cast<std::int64_t>(1e9 / options_.callsPerSecond *
                                                               (p.index % 89) / 89.0);
            }
        } else if (auto* state = std::get_if<StateRelay>(&m)) {
            std::int64_t sent = 0;
            // A payload too short for a stamp leaves 0, which no window contains, so it is not
            // counted.
            if (state->bytes.size() >= 8) std::memcpy(&sent, state->bytes.data(), sizeof sent);
            if (InWindow(sent)) {
                std::lock_guard lock(mutex_);
                ++tally_.statesGot;
                tally_.trips.push_back(static_cast<float>(NowNs() - sent) / 1000.0f);
            }
        } else if (auto* call = std::get_if<RpcRelay>(&m)) {
            const auto* lo =
                call->args.size() >= 2 ? std::get_if<std::int32_t>(&call->args[0]) : nullptr;
            const auto* hi =
                call->args.size() >= 2 ? std::get_if<std::int32_t>(&call->args[1]) : nullptr;
            // Joins the two halves that SendDue split. The low half goes through an unsigned type
            // because it may be negative as an int32: for the stamp 0x180000000 it is -2147483648,
            // and sign extension would overwrite the high half's 1 with ones.
            const std::int64_t sent =
                lo != nullptr && hi != nullptr
                    ? (static_cast<std::int64_t>(*hi) << 32) | static_cast<std::uint32_t>(*lo)
                    : 0;
            if (InWindow(sent)) {
                std::lock_guard lock(mutex_);
                ++tally_.callsGot;
                tally_.trips.push_back(static_cast<float>(NowNs() - sent) / 1000.0f);
            }
        }
    }
    // Sends at most one state and one call per ready player in a pass, however late the pass is,
    // and moves each schedule to a point after now.
    void SendDue(std::int64_t now) {
        const auto statePeriod = static_cast<std::int64_t>(1e9 / options_.stateHz);
        const auto callPeriod = static_cast<std::int64_t>(1e9 / options_.callsPerSecond);
        for (Player& p : players_) {
            if (!p.partnerSeen) continue;
            if (now >= p.nextStateNs) {
                // Behind (sending starts well after the players got ready, or a pass ran late):
                // skip the missed sends but keep this player's phase. Restarting everyone at now +
                // period lined all players up into one burst per period, and the trips measured the
                // queue that burst built, not the service.
                p.nextStateNs += statePeriod;
                // Whole periods are added until the time lies ahead. With period 100, next 1000
                // and now 1350, the line above gives 1100, then 250 / 100 * 100 + 100 adds 300 and
                // yields 1400, still on the player's own grid.
                if (p.nextStateNs <= now)
                    p.nextStateNs +=
                        (now - p.nextStateNs) / statePeriod * statePeriod + statePeriod;
                // Read anew instead of using now, so the time spent on players earlier in this
                // pass does not count towards this message's trip.
                const std::int64_t stamp = NowNs();
                std::memcpy(state_.data(), &stamp, sizeof stamp);
                Send(p, StateUpdate{p.viewId, state_}, kStateChannel, false);
                // Sender and receiver test the same stamp against the window, so a message sent
                // inside it and received after its end still counts on both sides.
                if (InWindow(stamp)) {
                    std::lock_guard lock(mutex_);
                    ++tally_.statesSent;
                }
            }
            if (now >= p.nextCallNs) {
                p.nextCallNs += callPeriod;
                if (p.nextCallNs <= now)
                    p.nextCallNs += (now - p.nextCallNs) / callPeriod * callPeriod + callPeriod;
                const std::int64_t stamp = NowNs();
                // The stamp travels as two int32 arguments, low half first; OnMessage reads them
                // back in that order.
                const RpcArgs args{static_cast<std::int32_t>(stamp & 0xFFFFFFFF),
                                   static_cast<std::int32_t>(stamp >> 32), Vec3{1, 2, 3}};
                Send(p, RpcCall{1, "ShowItems", RpcTarget::Others, 0, args}, kReliableChannel,
                     true);
                if (InWindow(stamp)) {
                    std::lock_guard lock(mutex_);
                    ++tally_.callsSent;
                }
            }
        }
    }
    // One pass connects the players that are due, sends what is due, lets ENet work, handles all
    // waiting events and flushes the answers. The thread sleeps only when a pass brought no event.
    void Loop() {
        // Arrivals are spread out: this thread's share of the arrival rate.
        const double perThread = options_.arrivalsPerSecond / options_.loadThreads;
        const std::int64_t start = NowNs();
        std::size_t arrived = 0;
        ENetEvent e;
        while (!stop_.load(std::memory_order_relaxed)) {
            // The 1 added makes the first player connect at once. With 2000 arrivals a second over
            // 6 threads, a thread's share is 333.3 a second, so after one second 334 of its
            // players are due.
            const auto due =
                static_cast<std::size_t>(static_cast<double>(NowNs() - start) / 1e9 * perThread) +
                1;
            for (; arrived < players_.size() && arrived < due; ++arrived) {
                Player& p = players_[arrived];
                Connect(p, "127.0.0.1", ports_[static_cast<std::size_t>(p.index) % ports_.size()]);
            }
            if (sending_) SendDue(NowNs());
            // With no event to fill and a timeout of 0 this only moves packets in and out; the
            // events stay queued for the loop below.
            enet_host_service(host_, nullptr, 0);
            bool any = false;
            while (enet_host_check_events(host_, &e) > 0) {
                any = true;
                auto* p = static_cast<Player*>(e.peer->data);
                if (p == nullptr || e.peer != p->peer) {  // the old process's link, already let go
                    if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
                    continue;
                }
                if (e.type == ENET_EVENT_TYPE_CONNECT) {
                    Send(*p, Hello{"1", "p" + std::to_string(p->index), p->ticket},
                         kReliableChannel, true);
                } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                    // Also reached when a connection attempt times out or is refused. The player
                    // is not reconnected; with a null peer its later sends do nothing.
                    ++lost_;
                    p->peer = nullptr;
                } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    auto decoded = DecodeServerMessage({e.packet->data, e.packet->dataLength});
                    if (decoded.Ok()) OnMessage(*p, decoded.Value());
                    enet_packet_destroy(e.packet);
                }
            }
            // Sends the replies queued while handling events now, not in the next pass.
            enet_host_flush(host_);
            if (!any) {
                enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
                // Waits at most 1 ms for incoming data, so an idle thread does not spin and
                // SendDue still runs about every millisecond.
                enet_socket_wait(host_->socket, &condition, 1);
            }
        }
    }

    Options options_;
    ENetHost* host_ = nullptr;
    std::vector<std::uint16_t> ports_;
    std::vector<Player> players_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> state_;
    // Guards tally_ only: the load thread adds to it while main takes it away.
    std::mutex mutex_;
    Tally tally_;
    std::atomic<int> ready_{0};
    std::atomic<int> lost_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> sending_{false};
    std::atomic<std::int64_t> windowFrom_{0};
    std::atomic<std::int64_t> windowTo_{0};
    // The start is included and the end is not. Before the first Window call both bounds are 0 and
    // nothing is inside.
    bool InWindow(std::int64_t stamp) const {
        return stamp >= windowFrom_.load() && stamp < windowTo_.load();
    }
    std::thread thread_;
};

double Percentile(std::vector<float> v, double q) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Needs at least one value, and a format with exactly three floating-point fields. With an even
// count the middle one is the upper of the two: index 2 of 4.
std::string Spread(std::vector<double> v, const char* format) {
    std::sort(v.begin(), v.end());
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, v.front(), v[v.size() / 2], v.back());
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"several room-service processes sharing one lobby through Redis, under load"};
    app.add_option("--players", o.players)->capture_default_str();
    app.add_option("--processes", o.processes)->capture_default_str();
    app.add_option("--server-threads", o.serverThreads, "threads of each service process")
        ->capture_default_str();
    app.add_option("--load-threads", o.loadThreads)->capture_default_str();
    app.add_option("--seconds", o.seconds, "one traffic window")->capture_default_str();
    app.add_option("--repeats", o.repeats)->capture_default_str();
    app.add_option("--arrivals-per-second", o.arrivalsPerSecond)->capture_default_str();
    app.add_flag("--without-directory", o.withoutDirectory,
                 "one process and no Redis, the same players");
    app.add_flag("--in-process", o.inProcess,
                 "run the services inside this program, one thread per shard");
    CLI11_PARSE(app, argc, argv);
    if (o.withoutDirectory) o.processes = 1;
    spdlog::set_level(spdlog::level::warn);
    // Clears the lowest bit, so 10001 becomes 10000. An odd player could never find a partner and
    // the run would not get ready.
    o.players &= ~1;
    if (enet_initialize() != 0) return 1;

    const std::uint16_t redisPort = FreeTcpPort();
    // Its port was chosen beforehand, so there is no output to wait for; the loop below tries the
    // port instead, up to 500 times with 10 ms between attempts.
    Child redis({"redis-server", "--bind", "127.0.0.1", "--port", std::to_string(redisPort),
                 "--save", "", "--appendonly", "no", "--loglevel", "warning"},
                false);
    for (int i = 0; i < 500 && !TcpAnswers(redisPort); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string url = "redis://127.0.0.1:" + std::to_string(redisPort);

    // Rooms go to the least-loaded process, so one may hold a little more than its share.
    const int perProcess = std::min(4000, o.players / o.processes * 5 / 4 + 64);
    // Declared after redis, so these are destroyed before it when main returns, and the services
    // stop while Redis is still running.
    std::vector<std::unique_ptr<Child>> services;
    std::vector<std::uint16_t> ports;
    std::vector<std::unique_ptr<vz::server::ShardedService>> inProcess;
    std::atomic<bool> stopServices{false};
    std::vector<std::thread> serviceThreads;
    for (int i = 0; o.inProcess && i < o.processes; ++i) {
        vz::server::ServerConfig c;
        c.port = 0;
        c.region = "bench";
        if (!o.withoutDirectory) c.directory = url;
        c.maxPlayers = static_cast<std::size_t>(perProcess);
        c.maxPeers = static_cast<std::size_t>(std::min(4095, perProcess + 95));
        // All players connect from the loopback address, so the limit per address has to leave
        // room for the whole load of a process.
        c.maxPeersPerAddress = static_cast<std::size_t>(2 * perProcess);
        c.maxPendingConnectsPerAddress = 64;
        c.maxRooms = static_cast<std::size_t>(perProcess);
        std::string error;
        inProcess.push_back(vz::server::ShardedService::Create(
            c, static_cast<std::size_t>(o.serverThreads), &error));
        if (!inProcess.back()) {
            std::fprintf(stderr, "service did not start: %s\n", error.c_str());
            return 1;
        }
        ports.push_back(inProcess.back()->Port());
        // The thread holds the plain pointer, which stays valid when the vector grows because only
        // the unique_ptr moves. The service must outlive its thread, so the threads are joined
        // before inProcess is cleared.
        serviceThreads.emplace_back(
            [&stopServices, s = inProcess.back().get()] { s->Run(stopServices); });
    }
    for (int i = 0; !o.inProcess && i < o.processes; ++i) {
        // No drain: the bench's players are still seated when it stops the services.
        std::vector<std::string> args{VZ_SERVER_BINARY, "--bind", "127.0.0.1",       "--port", "0",
                                      "--region",       "bench",  "--drain-seconds", "0"};
        if (!o.withoutDirectory) args.insert(args.end(), {"--directory", url});
        args.insert(args.end(),
                    {"--threads", std::to_string(o.serverThreads), "--max-players",
                     std::to_string(perProcess), "--max-peers",
                     std::to_string(std::min(4095, perProcess + 95)), "--max-peers-per-address",
                     std::to_string(2 * perProcess), "--max-pending-connects-per-address", "64",
                     "--max-rooms", std::to_string(perProcess)});
        // Returns only when the service has printed its port, which the system chose because of
        // --port 0.
        services.push_back(std::make_unique<Child>(args, true));
        ports.push_back(services.back()->Port());
    }
    std::this_thread::sleep_for(
        std::chrono::milliseconds(2500));  // a heartbeat: they know each other

    std::vector<std::unique_ptr<LoadThread>> load;
    // Rounded up so that nobody is left over: 10000 players on 6 threads make blocks of 1667, and
    // the last gets 1665.
    const int perThread = (o.players + o.loadThreads - 1) / o.loadThreads;
    for (int first = 0; first < o.players; first += perThread)
        load.push_back(
            std::make_unique<LoadThread>(ports, first, std::min(perThread, o.players - first), o));
    auto sum = [&](auto f) {
        int n = 0;
        for (auto& l : load) n += f(*l);
        return n;
    };
    // 30 s on top of the time the arrivals take: 10000 players at 2000 a second add 5 s.
    const auto deadline =
        Clock::now() + std::chrono::seconds(30) +
        std::chrono::milliseconds(static_cast<int>(1000 * o.players / o.arrivalsPerSecond));
    while (sum([](LoadThread& l) { return l.Ready(); }) < o.players && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int ready = sum([](LoadThread& l) { return l.Ready(); });
    std::vector<float> pairing;
    for (auto& l : load) {
        auto v = l->PairingMs();
        pairing.insert(pairing.end(), v.begin(), v.end());
    }
    std::printf(
        "%d players over %d processes (%d threads each), %d load threads, arriving at %.0f/s\n",
        o.players, o.processes, o.serverThreads, o.loadThreads, o.arrivalsPerSecond);
    std::printf(
        "paired %zu of %d, %d hand-overs; random partner -> in a room with a partner: p50 %.1f ms, "
        "p99 %.1f ms, max %.1f ms\n",
        pairing.size(), o.players, sum([](LoadThread& l) { return l.Handovers(); }),
        Percentile(pairing, 0.5), Percentile(pairing, 0.99), Percentile(pairing, 1.0));
    if (ready < o.players) {
        std::array<int, 4> stuck{};
        for (auto& l : load)
            for (int i = 0; i < 4; ++i)
                stuck[static_cast<std::size_t>(i)] += l->Stuck()[static_cast<std::size_t>(i)];
        std::printf(
            "only %d players got ready (not ready: %d without a link, %d outside a room, %d alone, "
            "%d not seeing "
            "the partner); no traffic figures\n",
            ready, stuck[0], stuck[1], stuck[2], stuck[3]);
        // The players leave first, while the services still run; only then are the service threads
        // told to stop and joined.
        load.clear();
        stopServices = true;
        for (std::thread& t : serviceThreads) t.join();
        return 1;
    }

    for (auto& l : load) l->StartSending();
    // One second of traffic before the first window, so the start of sending is not measured.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<double> p50, p99, states, calls;
    for (int r = 0; r < o.repeats; ++r) {
        const std::int64_t from = NowNs();
        const std::int64_t to = from + static_cast<std::int64_t>(o.seconds * 1e9);
        for (auto& l : load) l->Window(from, to);
        std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the window's last messages land
        Tally all;
        for (auto& l : load) {
            Tally t = l->TakeTally();
            all.trips.insert(all.trips.end(), t.trips.begin(), t.trips.end());
            all.statesSent += t.statesSent;
            all.callsSent += t.callsSent;
            all.statesGot += t.statesGot;
            all.callsGot += t.callsGot;
        }
        // The trips are in microseconds; this turns them into milliseconds.
        p50.push_back(Percentile(all.trips, 0.5) / 1000.0);
        p99.push_back(Percentile(all.trips, 0.99) / 1000.0);
        states.push_back(all.statesSent ? 100.0 * static_cast<double>(all.statesGot) /
                                              static_cast<double>(all.statesSent)
                                        : 0);
        calls.push_back(all.callsSent ? 100.0 * static_cast<double>(all.callsGot) /
                                            static_cast<double>(all.callsSent)
                                      : 0);
        // With everything on time, 10000 players at 15 states and 2 calls a second should show
        // about 170000 messages a second.
        std::printf(
            "  window %d: %.0f msg/s sent, trip p50 %.2f ms p99 %.2f ms, states %.2f %%, calls "
            "%.2f %% arrived\n",
            r + 1, static_cast<double>(all.statesSent + all.callsSent) / o.seconds, p50.back(),
            p99.back(), states.back(), calls.back());
    }
    std::printf("over %d windows of %.0f s (min / median / max):\n", o.repeats, o.seconds);
    std::printf("  round trip p50 %s ms\n", Spread(p50, "%.2f / %.2f / %.2f").c_str());
    std::printf("  round trip p99 %s ms\n", Spread(p99, "%.2f / %.2f / %.2f").c_str());
    std::printf("  states arrived %s %%, calls arrived %s %%\n",
                Spread(states, "%.2f / %.2f / %.2f").c_str(),
                Spread(calls, "%.2f / %.2f / %.2f").c_str());
    std::printf("  connections lost: %d\n", sum([](LoadThread& l) { return l.Lost(); }));
    load.clear();
    stopServices = true;
    for (std::thread& t : serviceThreads) t.join();
    // The services are destroyed after their threads have ended and before ENet is shut down.
    inProcess.clear();
    enet_deinitialize();
    return 0;
}
