// The room service: one ENet host, one thread. Poll() never blocks, so a game can host it
// in-process on loopback for a local match; Run() is the blocking loop of vedivoz-server.
// Several of them can serve one port as shards of one process (see ShardedService): they then
// share a ShardHub, and a player whose room lives on another shard is handed over to it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "protocol/Messages.h"
#include "protocol/WireLimits.h"
#include "server/Room.h"
#include "server/ServerConfig.h"
#include "server/ServerStats.h"
#include "server/ServiceMetrics.h"
#include "server/ShardHub.h"
#include "server/TokenBucket.h"
#include "server/directory/RoomDirectory.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;
struct _ENetPacket;

namespace vz::server {

class RoomServer {
  public:
    /// Binds the host. Returns null and fills error (when given) if the address or config is
    /// unusable.
    [[nodiscard]] static std::unique_ptr<RoomServer> Create(const ServerConfig& config,
                                                            std::string* error = nullptr);
    /// Shard `shard` of a sharded service: binds config.port with SO_REUSEPORT beside its siblings.
    [[nodiscard]] static std::unique_ptr<RoomServer> CreateShard(const ServerConfig& config,
                                                                 ShardHub& hub, std::size_t shard,
                                                                 std::string* error = nullptr);
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    /// The bound UDP port (the real one when the config asked for 0).
    std::uint16_t Port() const { return port_; }
    /// The UDP socket, for steering datagrams between shards.
    int SocketFd() const;
    const ServerConfig& Config() const { return config_; }
    ServerStats Stats() const;
    /// The shard's figures as of its last housekeeping pass; safe from any thread.
    ShardReport Report() const;

    /// Stops taking new players and rooms (refused with Reason::ServerShutdown) and takes the
    /// process out of the room directory; running matches go on. Safe from any thread: the
    /// shard starts draining at its next pass.
    void BeginDrain() { drainAsked_.store(true, std::memory_order_relaxed); }
    /// The directory this shard shares its lobby through; null when it is the whole service.
    const std::shared_ptr<directory::RoomDirectory>& Directory() const { return directory_; }

    /// Handles whatever has arrived and sends what is queued. waitMs 0 never blocks;
    /// otherwise waits up to waitMs for the first packet.
    void Poll(std::uint32_t waitMs = 0);
    /// Polls until stop becomes true; the wait bounds how late a stop is noticed.
    void Run(const std::atomic<bool>& stop, std::uint32_t waitMs = 5);

    /// Shares one lobby with other processes through the room directory (docs/scaling.md); the
    /// shards of one process share one. Create() attaches one by itself when the config names it.
    /// False (and `error`) when the directory has no inbox to give this shard.
    [[nodiscard]] bool AttachDirectory(std::shared_ptr<directory::RoomDirectory> directory,
                                       std::string* error = nullptr);
    /// The directory the config names, for a process listening on port; null (and error) when
    /// unusable.
    [[nodiscard]] static std::shared_ptr<directory::RoomDirectory> OpenDirectory(
        const ServerConfig& config, std::uint16_t port, std::string* error);
    /// The one line that says a process serves, with its shard count.
    static void LogListening(const ServerConfig& config, std::uint16_t port, std::size_t shards);

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kSparePeerSlots = 64;
    /// Piped: handed over to another shard, which now decides for it; this one only carries
    /// its packets both ways.
    enum class Phase { Free, Handshake, Ready, Piped, Closing };

    struct Peer {
        _ENetPeer* enet = nullptr;
        Phase phase = Phase::Free;
        std::uint32_t address = 0;  ///< IPv4, network order
        std::string endpoint;       ///< "a.b.c.d:port" for logs
        std::string nickName;
        bool inLobby = false;
        Room* room = nullptr;
        std::int32_t actor = 0;
        TokenBucket rate;
        TokenBucket bad;
        TokenBucket roomRequests;
        /// The seat this lobby connection was last handed over to; one at a time, given back when
        /// it asks again or leaves other than to follow the hand-over.
        directory::HeldSeat heldSeat;
        bool handedElsewhere = false;  ///< RoomElsewhere sent: a graceful leave follows it
        /// Why the service closed it (None: it is not being closed); a shard that took the
        /// player over hears this, not a plain loss, so a kicked player keeps no seat.
        protocol::Reason closedFor = protocol::Reason::None;
        std::size_t cachedBytes = 0;  ///< what its room caches of what it made, state included
        bool directoryBusy = false;   ///< a request of its waits on the room directory
        bool holdsPlace = false;      ///< counted against the player limit, hello not accepted yet
        Clock::time_point since{};    ///< start of the current phase
        std::uint32_t refusalsLogged = 0;
        std::uint64_t token = 0;  ///< tells this use of the slot from later ones
        /// A stand-in for a player handed over by another shard: everything sent to it goes back
        /// there (origin), which carries it to the player.
        bool proxy = false;
        PeerRef origin;
        std::size_t pipeShard = 0;  ///< 1 + the shard that took the player over; 0 while it is ours
        std::uint32_t timeoutMs = 0;   ///< silence that drops it (see protocol/Liveness.h)
        std::uint32_t watchSince = 0;  ///< ENet clock, ms: when it connected
        std::uint32_t lastPing = 0;    ///< ENet clock, ms
    };

    RoomServer(const ServerConfig& config, _ENetHost* host, ShardHub* hub, std::size_t shard);
    static _ENetHost* CreateHost(const ServerConfig& config, bool reusePort, std::string* error);

    static int InterceptDatagram(_ENetHost* host, _ENetEvent* event);
    /// ENet passes a poll takes at most while datagrams keep coming; the rest wait for the next.
    static constexpr int kRoundsPerPoll = 8;
    /// How often every slot's resend waits are capped (see CapAllResendWaits): well inside
    /// protocol::kResendWaitCapMs.
    static constexpr std::chrono::milliseconds kResendCapEvery{100};
    void CapAllResendWaits();
    bool SocketReadable() const;
    /// Queues mail for a sibling shard; SendMail posts each shard's in one go.
    void Mail(std::size_t shard, ShardMail mail);
    void SendMail();
    void DispatchQueued();
    /// Keeps ENet's peer window just above the highest slot in use.
    void FitPeerWindow();
    /// A connect arrived from address: makes room under the per-address bound of half-open ones.
    void BoundPendingConnects(std::uint32_t address);
    void ExpirePendingConnects();
    void DropOversized();
    void HandleEvent(_ENetEvent& event);
    void OnConnect(_ENetPeer* enetPeer, std::uint32_t data);
    void OnDisconnect(std::size_t slot, std::uint32_t data);
    void OnReceive(std::size_t slot, const std::uint8_t* data, std::size_t length);
    void WaitForWork(std::uint32_t waitMs);
    void HandleMail();
    void OnAdopt(ShardMail& mail);
    /// Hands a player over to the shard whose room it asked for; that shard handles `m`, or,
    /// for a seat claimed there (`claimed`: the operation that claimed it), seats the player.
    void HandOver(std::size_t slot, std::size_t shard, const protocol::ClientMessage& m,
                  std::optional<protocol::RoomOp> claimed = std::nullopt);
    void SetPeerTimeout(std::size_t slot, std::uint32_t ms);
    /// Silence limit and ping interval of the slot's own ENet peer.
    void ApplyPeerTimeout(std::size_t slot, std::uint32_t ms);
    /// Drops the peers that acknowledged nothing for their timeout; pings the quiet ones.
    void WatchSilence();
    void ClosePeer(std::size_t slot, protocol::Reason reason, bool later);
    std::size_t TotalPlayers() const;
    std::size_t TotalRooms() const;
    static std::uint64_t OriginKey(const PeerRef& r) {
        return (static_cast<std::uint64_t>(r.shard) << 56) | r.token;
    }
    static bool Joinable(const Room& room) { return room.Visible() && room.Open() && !room.Full(); }
    /// Tells the shards whether random matching may enter the room, and how full it is.
    void SyncOpenRoom(const Room& room);
    /// Goes to a seat claimed in an open room of the player's game data (`fingerprint`): here,
    /// or on the shard that has the room.
    void TakeOpenSeat(std::size_t slot, const ShardHub::OpenSeat& seat, protocol::RoomOp op,
                      const std::string& fingerprint);
    /// Arrived at the shard of a room it holds a claimed seat in.
    void SeatClaimed(std::size_t slot, const std::string& name, protocol::RoomOp op,
                     const std::string& fingerprint);
    void Housekeeping();

    void Dispatch(std::size_t slot, protocol::ClientMessage& message);
    /// Spends one of the peer's room requests and gives back the seat it still holds; false
    /// (refused and struck) past the rate.
    [[nodiscard]] bool TakeRoomRequest(std::size_t slot, protocol::RoomOp op);
    /// Gives back the seat a lobby connection holds; a holder leaving to follow its hand-over
    /// keeps it a short while for the trip.
    void ReleaseHeldSeat(std::size_t slot, bool followingHandOver);
    void On(std::size_t slot, protocol::Hello& m);
    void On(std::size_t slot, protocol::JoinLobby& m);
    void On(std::size_t slot, protocol::CreateRoom& m);
    void On(std::size_t slot, protocol::JoinRoom& m);
    void On(std::size_t slot, protocol::JoinRandomRoom& m);
    void On(std::size_t slot, protocol::LeaveRoom& m);
    void On(std::size_t slot, protocol::SetNickName& m);
    void On(std::size_t slot, protocol::SetRoomOpen& m);
    void On(std::size_t slot, protocol::SetTimeout& m);
    void On(std::size_t slot, protocol::Instantiate& m);
    void On(std::size_t slot, protocol::Destroy& m);
    void On(std::size_t slot, protocol::RpcCall& m);
    void On(std::size_t slot, protocol::StateUpdate& m);
    void On(std::size_t slot, protocol::RejoinRoom& m);
    void On(std::size_t slot, protocol::AskSeat& m);

    /// `returning`: the actor number of the kept seat a rejoining player takes back.
    void EnterRoom(std::size_t slot, Room& room, bool created, std::int32_t returning = 0);
    /// `lost`: the connection went silent (not a goodbye, not a kick): the room keeps the seat
    /// for config.rejoinSeconds while others still play in it.
    void LeaveCurrentRoom(std::size_t slot, bool lost = false);
    /// Gives the member a fresh rejoin ticket for its seat (when the service keeps seats).
    void IssueRejoinTicket(std::size_t slot);
    /// Seats kept past their time are given up.
    void ExpireSeats();
    /// A rejoin or seat question refused: told to the sender, counted by reason.
    void RejoinRefused(std::size_t slot, protocol::Reason reason);
    /// The room a rejoin names, here; or the player is handed to the shard that has it (true,
    /// nothing left to do here).
    Room* RejoinTarget(std::size_t slot, const std::string& name, const protocol::ClientMessage& m,
                       bool& handed);
    void CloseRoom(Room& room);
    std::string ServiceRoomName();
    /// Counts cached bytes against the room and, while it is a member, the actor's connection
    /// and address; false (nothing counted) when growing would pass one of their bounds.
    bool ChargeCache(Room& room, std::int32_t actor, std::ptrdiff_t bytes);
    /// The peer is out of its room: what it made and left there is no longer its to pay for.
    void ForgetCacheCharges(std::size_t slot);
    bool ChargeAddress(std::uint32_t address, std::ptrdiff_t bytes);
    /// Drops peers whose output waiting to be sent passed its bound: they do not keep up.
    void DropBackedUp();
    /// Once a window: what the connection lines left unsaid, refusals counted by reason.
    void LogRefusals();
    /// Counts a refusal under its reason; true for the first of its reason this window, the one
    /// written out in full (the rest are summed by LogRefusals).
    bool CountRefusal(protocol::Reason reason);
    /// Copies the figures for Report(), under its lock.
    void PublishReport();
    /// Adds what ENet counted on the socket since the last pass to counters_.
    void TakeSocketCounts();
    void StartDrain();
    static constexpr std::uint32_t kConnectionLinesPerWindow = 20;
    static constexpr std::chrono::seconds kRefusalWindow{5};
    bool ArgsWithinLimits(const protocol::RpcArgs& args) const;

    /// Counts a malformed or over-limit message; disconnects a peer that keeps sending them.
    /// `what` is static text (a literal or the decoder's reason): the summary keeps it by address.
    void Strike(std::size_t slot, const char* what);
    /// An operation refused by the rules; only the sender is told.
    void Refuse(std::size_t slot, protocol::MessageType op, std::int32_t viewId,
                protocol::Reason reason);
    void RoomFailed(std::size_t slot, protocol::RoomOp op, protocol::Reason reason);
    /// Tells the peer why and disconnects it once the notice is out.
    void RefuseConnection(std::size_t slot, protocol::Reason reason, const std::string& detail);
    /// Leaves its room at once and disconnects; the slot is freed when ENet confirms.
    void Drop(std::size_t slot, protocol::Reason reason);
    /// `why`: the disconnect data, for a shard that took the player over.
    void FreeSlot(std::size_t slot, std::uint32_t why = 0);

    _ENetPacket* MakePacket(const protocol::ServerMessage& m, bool reliable);
    void Send(std::size_t slot, const protocol::ServerMessage& m, std::uint8_t channel,
              bool reliable = true);
    void SendPacket(std::size_t slot, _ENetPacket* packet, std::uint8_t channel);
    /// Sends one packet to every member but exceptActor (0: everyone).
    void Broadcast(Room& room, const protocol::ServerMessage& m, std::int32_t exceptActor,
                   std::uint8_t channel, bool reliable);
    std::size_t SlotOf(const _ENetPeer* peer) const;

    // ---- the room directory (RoomHandover.cpp); unused when this process is the whole service.
    // Every request is answered later, in this shard's inbox: the shard never waits on Redis.
    void DirectoryCreate(std::size_t slot, protocol::CreateRoom& m);
    void DirectoryCreateAttempt(std::size_t slot, std::uint64_t token, const std::string& asked,
                                const directory::ProcessLoad& owner,
                                const directory::RoomParams& params, int attempt);
    void DirectoryJoin(std::size_t slot, protocol::RoomOp op, const std::string& name,
                       const std::string& fingerprint);
    /// Marks the peer as waiting on the directory; false (refused) while it already does.
    bool AskDirectory(std::size_t slot, protocol::RoomOp op);
    /// The peer an answer is for, while it is still the one that asked and still in the lobby.
    Peer* Answered(std::size_t slot, std::uint64_t token);
    /// Seats the player here, or hands it over with a ticket to the process that holds the room.
    void TakeSeat(std::size_t slot, protocol::RoomOp op, const directory::Seat& seat);
    /// A seat in a room of this process: on this shard, or handed with its claim to the sibling
    /// that has it.
    void SeatHere(std::size_t slot, protocol::RoomOp op, const std::string& name,
                  const std::string& claim, const directory::RoomParams& params);
    std::string RandomRoomName();
    /// Checks a hello's ticket; the answer accepts the player or refuses the connection.
    void RedeemTicket(std::size_t slot, const std::string& ticket);
    /// The local room, or one the directory placed here and nobody has entered yet (null: the
    /// limits do not let it be made).
    Room* AdoptRoom(const std::string& name, const directory::RoomParams& params, bool& made);
    directory::RoomState StateOf(const Room& room, const std::string& settledClaim = {}) const;
    void PublishRoom(const Room& room, const std::string& settledClaim = {});
    void UnpublishRoom(const std::string& name);
    /// Tells the directory this process's load and a slice of its rooms; everything when the
    /// link to Redis is new.
    void RefreshDirectory();
    protocol::LobbyStats LobbyCounts() const;
    /// The hello is accepted: the peer becomes a player.
    void AcceptHello(std::size_t slot);
    /// The hello is refused: what it held is given back, the connection closed.
    void RefuseHello(std::size_t slot, protocol::Reason reason, const std::string& detail);
    void GiveBackPlace(Peer& p);

    std::shared_ptr<directory::RoomDirectory> directory_;
    std::size_t inbox_ = 0;                  ///< this shard's inbox in the directory
    std::uint64_t publishedGeneration_ = 0;  ///< the link everything was last told over
    std::size_t refreshCursor_ = 0;          ///< the next room a refresh slice starts at
    std::size_t placesHeld_ = 0;  ///< hellos counted against the player limit, not accepted yet

    ServerConfig config_;
    protocol::WireLimits wire_;
    _ENetHost* host_ = nullptr;
    std::uint16_t port_ = 0;
    ShardHub* hub_ = nullptr;  ///< null when this is the whole service
    std::size_t shard_ = 0;
    std::size_t enetSlots_ = 0;
    /// Indexed like the ENet host's peer array; stand-ins for handed-over players follow it.
    std::deque<Peer> peers_;
    std::vector<std::size_t> freeProxySlots_;
    std::unordered_map<std::uint64_t, std::size_t> proxies_;  ///< by origin shard and token
    std::vector<ShardMail> mail_;
    std::vector<std::vector<ShardMail>> outbox_;  ///< by shard, until SendMail
    Clock::time_point lastResendCap_{};
    std::uint64_t nextToken_ = 1;
    bool adopting_ = false;  ///< dispatching a handed-over message: already counted where it came
    std::unordered_map<std::uint32_t, std::size_t> peersPerAddress_;
    std::unordered_map<std::uint32_t, std::size_t> cachedPerAddress_;
    std::array<std::uint64_t, 256> refusalsByReason_{};  ///< this window's, by protocol::Reason
    /// This window's dropped messages by what was wrong with them (Strike's static texts).
    std::map<std::string_view, std::uint64_t> struckByWhat_;
    std::uint64_t kickedLogged_ = 0;       ///< stats_.kicked at the last summary
    std::uint32_t connectionsLogged_ = 0;  ///< connects this window
    std::uint64_t halfOpenLogged_ = 0;     ///< stats_.halfOpenDropped at the last summary
    std::uint64_t junkLogged_ = 0;         ///< stats_.junkDatagrams at the last summary
    Clock::time_point lastRefusalLog_{};
    std::size_t freedSinceTrim_ = 0;  ///< cache bytes freed since the heap was last trimmed
    Clock::time_point lastTrim_{};
    std::vector<std::unique_ptr<Room>>
        rooms_;  ///< creation order: random matching fills the oldest first
    std::unordered_map<std::string, Room*> roomsByName_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::size_t>
        oversized_;  ///< slots seen sending a packet over ENet's limit this pass
    std::vector<Clock::time_point> pendingSince_;  ///< per slot: when its half-open connect arrived
    std::mt19937_64 random_;
    ServerStats stats_;
    ShardCounters counters_;
    mutable std::mutex reportMutex_;
    ShardReport report_;  ///< under reportMutex_
    std::atomic<bool> drainAsked_{false};
    bool draining_ = false;
    std::uint32_t strikesLogged_ = 0;  ///< dropped-message lines this window
    Clock::time_point now_;
    Clock::time_point lastHousekeeping_;
    Clock::time_point lastLobbyStats_;
    protocol::LobbyStats lastSentLobbyStats_{~0u, ~0u};
};

}  // namespace vz::server
