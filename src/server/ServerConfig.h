// Everything an operator can tune on the room service; defaults suit one process on one core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vz::server {

/// The cores this process may run on (its affinity mask), at least 1.
std::size_t UsableCores();

struct ServerConfig;
/// The most memory the limits let clients make a process of `shards` shards hold: every
/// connection's reassembly and queued output, the room caches, and the peer slots themselves.
std::size_t WorstCaseMemoryBytes(const ServerConfig& config, std::size_t shards);
/// Empty when that worst case fits config.memoryBudgetMb; else why not, for the operator.
std::string MemoryBudgetProblem(const ServerConfig& config, std::size_t shards);

struct ServerConfig {
    std::string bindAddress = "127.0.0.1";  ///< loopback unless an operator opens it up
    std::uint16_t port = 7777;              ///< 0 picks an ephemeral port (see RoomServer::Port)
    std::string region = "local";           ///< reported to clients, e.g. "eu"
    std::string appVersion = "1";           ///< clients with another game version are refused

    std::size_t maxPeers = 4095;    ///< ENet peer slots of each shard; ENet's ceiling per host
    std::size_t maxPlayers = 4000;  ///< accepted hellos; the spare slots carry "service is full"
    std::size_t maxPeersPerAddress = 16;  ///< phones behind one NAT share an address
    std::size_t maxRooms = 2000;
    std::size_t maxActorsPerRoom = 16;     ///< a room asking for more (or for 0) gets this
    std::size_t maxObjectsPerRoom = 2000;  ///< cached network creations

    // Memory. What one client can make the process hold is bounded, and the defaults keep the
    // whole worst case (WorstCaseMemoryBytes) inside memoryBudgetMb. A match of two players and
    // 96 animals caches about 30 KB.
    std::size_t maxCachedBytesPerActor = 128 * 1024;     ///< creations and their state, per player
    std::size_t maxCachedBytesPerRoom = 256 * 1024;      ///< a late joiner's whole replay
    std::size_t maxCachedBytesPerAddress = 1024 * 1024;  ///< over every player behind one address
    /// Output waiting for one peer (queued or unacknowledged); past it the peer does not keep up
    /// and is dropped. Above a room's whole cache, which a late joiner is sent at once.
    std::size_t maxQueuedBytesPerPeer = 384 * 1024;
    /// Connections over all shards, handshakes included: the players and room to tell the rest
    /// why they are turned away.
    std::size_t maxConnections = 4400;
    std::size_t memoryBudgetMb = 3072;  ///< the service refuses to start with limits that pass it

    // A peer that acknowledges nothing for its timeout (a crashed phone, a dead link) is dropped,
    // within about 2.1 s at 2 s; a slow or lossy one that still answers now and then is not (see
    // protocol/Liveness.h). A stall of a second stays inside it; a client about to stall longer
    // (loading a scene) asks for a longer timeout first and for the short one again after.
    std::uint32_t defaultTimeoutMs = 2000;  ///< until the client asks for its own
    std::uint32_t minTimeoutMs = 1000;
    std::uint32_t maxTimeoutMs = 60000;       ///< a client asking more gets this
    std::uint32_t handshakeTimeoutMs = 5000;  ///< from ENet connect to an accepted hello
    /// Connects answered but never acknowledged back (half-open). Each holds a peer slot and
    /// counts against its address, so they are bounded per address and dropped early.
    std::size_t maxPendingConnectsPerAddress = 16;
    std::uint32_t pendingConnectTimeoutMs = 1500;

    double messagesPerSecond =
        400;  ///< per peer, sustained; 15 Hz state for ~20 objects plus calls
    double messageBurst = 800;
    /// Creates and joins per peer, sustained; the menu asks twice a try (random, then its own
    /// room). Each may hold a seat for a hand-over, so a flood of them would fill waiting rooms.
    double roomRequestsPerSecond = 2;
    double roomRequestBurst = 8;
    double badMessagesPerSecond = 1;  ///< malformed or over-limit messages forgiven per second
    double badMessageBurst = 20;      ///< a peer past this is disconnected

    std::size_t maxMessageBytes = 4096;  ///< one packet; also ENet's per-packet limit
    std::size_t maxWaitingDataBytes =
        64 * 1024;                          ///< ENet's per-peer reassembly limit (default 32 MB)
    std::size_t maxTemplateNameBytes = 64;  ///< template and method names
    std::size_t maxArgs = 16;               ///< per call or creation
    // Nicknames, room names and call strings follow protocol/TextLimits.h, the numbers the
    // game's fields use, so that nothing a player can type is refused here.
    std::size_t maxStateBytes = 1024;  ///< one observed-state blob

    std::uint32_t lobbyStatsIntervalMs = 2000;  ///< how often lobby members hear the counts

    /// Shards of vedivoz-server, one thread each (0: the cores the process may run on).
    std::size_t threads = 0;

    // Several processes sharing one lobby (docs/scaling.md). Empty directory: this process is the
    // whole service and needs no Redis.
    std::string directory;  ///< "redis://host:port" of the room directory
    std::string advertise;  ///< "host:port" other processes send clients to; bind:port when empty
    std::uint32_t directoryTtlMs =
        10000;  ///< a process or room gone silent this long leaves the directory
    std::uint32_t ticketTtlMs = 10000;  ///< how long a hand-over ticket stays good

    /// Seconds a player whose connection was lost keeps its seat (its actor number) in a room
    /// that others still play in, for a rejoin; 0 keeps none.
    std::uint32_t rejoinSeconds = 60;

    // Browsers (WebSocketListener.h): -1 opens no WebSocket listener, 0 picks a free port.
    int websocketPort = -1;
    std::string webRoot;  ///< the page's files, served on the WebSocket port; empty: none

    // Running it for real (docs/operating.md).
    /// "address:port" of the HTTP side for the operator (/metrics, /healthz, /readyz); empty:
    /// none. Port 0 picks a free one, printed once listening.
    std::string metrics;
    /// After SIGTERM, how long running matches may go on before the process closes anyway.
    std::uint32_t drainSeconds = 600;
    std::string logFormat = "text";  ///< "text", or "json": one object a line for a collector
};

}  // namespace vz::server
