// Everything an operator can tune on the room service; defaults suit one process on one core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vz::server {

/// The cores this process may run on (its affinity mask), at least 1.
std::size_t UsableCores();

struct ServerConfig {
    std::string bindAddress = "127.0.0.1";  ///< loopback unless an operator opens it up
    std::uint16_t port = 7777;              ///< 0 picks an ephemeral port (see RoomServer::Port)
    std::string region = "local";           ///< reported to clients, e.g. "eu"
    std::string appVersion = "1";           ///< clients with another game version are refused

    std::size_t maxPeers = 4095;    ///< ENet peer slots; ENet's own ceiling is 4095
    std::size_t maxPlayers = 4000;  ///< accepted hellos; the spare slots carry "service is full"
    std::size_t maxPeersPerAddress = 16;  ///< phones behind one NAT share an address
    std::size_t maxRooms = 2000;
    std::size_t maxActorsPerRoom = 16;     ///< a room asking for more (or for 0) gets this
    std::size_t maxObjectsPerRoom = 2000;  ///< cached network creations

    // A silent peer (a crashed phone, a dead link) is dropped within 5 s at 2 s: ENet gives up at
    // the first resend due past the timeout, counted from the first packet left unanswered;
    // resends double their wait, so that lands at 1-2x the timeout, plus up to half a second for
    // the next ping. A stall of a second stays inside it; a client about to stall longer (loading
    // a scene) asks for a longer timeout first and for the short one again after.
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
        256 * 1024;                         ///< ENet's per-peer reassembly limit (default 32 MB)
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
};

}  // namespace vz::server
