#include "server/ServerCli.h"

#include <sched.h>

#include <CLI/CLI.hpp>

namespace vz::server {

std::size_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

std::optional<int> ParseServerArgs(int argc, const char* const* argv, ServerConfig& c) {
    CLI::App app{"Vedivoz room service: lobby, rooms, relay and ownership for two-player matches"};
    app.add_option("--bind", c.bindAddress, "IPv4 address to listen on")->capture_default_str();
    app.add_option("--port", c.port,
                   "UDP port (0 picks a free one); the bound port is printed once listening")
        ->capture_default_str();
    app.add_option("--region", c.region, "region name reported to clients")->capture_default_str();
    app.add_option("--app-version", c.appVersion, "game version clients must send")
        ->capture_default_str();
    app.add_option("--max-peers", c.maxPeers,
                   "ENet peer slots of each shard (at most 4095, ENet's limit for one host)")
        ->capture_default_str()
        ->check(CLI::Range(1, 4095));
    app.add_option("--max-players", c.maxPlayers, "accepted players")->capture_default_str();
    app.add_option(
           "--max-peers-per-address", c.maxPeersPerAddress,
           "connections from one IP address. Phones behind one carrier-grade NAT share "
           "an address, often hundreds of them: where players arrive through one, raise "
           "it (what one address may cache stays bounded by --max-cached-bytes-per-address)")
        ->capture_default_str();
    app.add_option("--max-rooms", c.maxRooms, "rooms at once")->capture_default_str();
    app.add_option("--max-actors-per-room", c.maxActorsPerRoom, "players per room")
        ->capture_default_str()
        ->check(CLI::Range(1, 255));
    app.add_option("--max-objects-per-room", c.maxObjectsPerRoom,
                   "cached network creations per room")
        ->capture_default_str();
    app.add_option("--max-cached-bytes-per-actor", c.maxCachedBytesPerActor,
                   "bytes of network creations and their state one player's room caches for it")
        ->capture_default_str();
    app.add_option("--max-cached-bytes-per-room", c.maxCachedBytesPerRoom,
                   "bytes one room caches (what a late joiner is sent)")
        ->capture_default_str();
    app.add_option("--max-cached-bytes-per-address", c.maxCachedBytesPerAddress,
                   "bytes cached for every player from one IP address together")
        ->capture_default_str();
    app.add_option("--max-queued-bytes-per-peer", c.maxQueuedBytesPerPeer,
                   "output waiting for one peer; past it the peer is dropped")
        ->capture_default_str();
    app.add_option("--max-connections", c.maxConnections,
                   "connections over all shards, handshakes included. Clients spread over the "
                   "shards by their port, a few per cent unevenly, and a shard whose --max-peers "
                   "are all taken ignores further connects (they time out, unanswered): keep "
                   "this a few per cent under shards x --max-peers")
        ->capture_default_str();
    app.add_option("--memory-budget-mb", c.memoryBudgetMb,
                   "memory the limits may let clients make this process hold; a start with "
                   "limits past it is refused")
        ->capture_default_str();
    app.add_option("--default-timeout-ms", c.defaultTimeoutMs,
                   "disconnect timeout until a client sets one")
        ->capture_default_str();
    app.add_option("--min-timeout-ms", c.minTimeoutMs, "lowest timeout a client may ask for")
        ->capture_default_str();
    app.add_option("--max-timeout-ms", c.maxTimeoutMs, "highest timeout a client may ask for")
        ->capture_default_str();
    app.add_option("--handshake-timeout-ms", c.handshakeTimeoutMs,
                   "time allowed from connect to hello")
        ->capture_default_str();
    app.add_option("--max-pending-connects-per-address", c.maxPendingConnectsPerAddress,
                   "half-open connects kept from one IP address")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));
    app.add_option("--pending-connect-timeout-ms", c.pendingConnectTimeoutMs,
                   "time a connect may stay unacknowledged")
        ->capture_default_str()
        ->check(CLI::Range(100, 2000));
    app.add_option("--messages-per-second", c.messagesPerSecond, "sustained messages per peer")
        ->capture_default_str();
    app.add_option("--message-burst", c.messageBurst, "burst of messages per peer")
        ->capture_default_str();
    app.add_option("--room-requests-per-second", c.roomRequestsPerSecond,
                   "creates and joins per peer, sustained (past the burst: refused and counted as "
                   "bad messages)")
        ->capture_default_str();
    app.add_option("--room-request-burst", c.roomRequestBurst,
                   "burst of creates and joins per peer")
        ->capture_default_str();
    app.add_option("--bad-messages-per-second", c.badMessagesPerSecond,
                   "malformed or over-limit messages forgiven per second")
        ->capture_default_str();
    app.add_option("--bad-message-burst", c.badMessageBurst,
                   "malformed or over-limit messages before a disconnect")
        ->capture_default_str();
    app.add_option("--max-message-bytes", c.maxMessageBytes, "largest packet")
        ->capture_default_str()
        ->check(CLI::Range(64, 8192));
    app.add_option("--max-waiting-data-bytes", c.maxWaitingDataBytes,
                   "data one peer may have waiting for reassembly")
        ->capture_default_str()
        ->check(CLI::Range(1024, 16 * 1024 * 1024));
    app.add_option("--max-template-name-bytes", c.maxTemplateNameBytes,
                   "longest template or method name")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));
    app.add_option("--max-args", c.maxArgs, "arguments per call")
        ->capture_default_str()
        ->check(CLI::Range(0, 32));
    app.add_option("--max-state-bytes", c.maxStateBytes, "largest observed-state blob")
        ->capture_default_str()
        ->check(CLI::Range(1, 4096));
    app.add_option("--threads", c.threads,
                   "shards on this port, one thread each (0: one per usable core)")
        ->capture_default_str()
        ->check(CLI::Range(0, 64));
    app.add_option("--lobby-stats-interval-ms", c.lobbyStatsIntervalMs,
                   "how often lobby members hear the counts")
        ->capture_default_str()
        ->check(CLI::Range(100, 60000));
    app.add_option("--directory", c.directory,
                   "room directory shared with other processes: redis://host:port, or "
                   "redis://:password@host:port (or the password in $VEDIVOZ_REDIS_PASSWORD, off "
                   "the command line); never logged");
    app.add_option("--advertise", c.advertise,
                   "host:port clients are sent to for rooms on this process (default bind:port)");
    app.add_option("--directory-ttl-ms", c.directoryTtlMs,
                   "silence after which a process and its rooms leave the directory")
        ->capture_default_str()
        ->check(CLI::Range(1000, 600000));
    app.add_option("--ticket-ttl-ms", c.ticketTtlMs, "how long a hand-over ticket stays good")
        ->capture_default_str()
        ->check(CLI::Range(1000, 60000));
    app.add_option("--websocket-port", c.websocketPort,
                   "TCP port for browsers: WebSockets carrying the same protocol (0 picks a free "
                   "one, printed once listening; unset: none)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--web-root", c.webRoot,
                   "folder of the browser page, served over HTTP on the WebSocket port")
        ->check(CLI::ExistingDirectory);
    // Said with the defaults, on the cores this machine would give it.
    app.footer(
        "Memory: each connection may hold its reassembly (--max-waiting-data-bytes) and "
        "queued output (--max-queued-bytes-per-peer), each player and address a bounded "
        "share of the room caches. With the defaults and " +
        std::to_string(UsableCores()) + " shards the worst case is " +
        std::to_string(WorstCaseMemoryBytes(c, UsableCores()) / (1024 * 1024)) +
        " MiB, inside the budget of " + std::to_string(c.memoryBudgetMb) +
        " MiB (--memory-budget-mb).");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return std::nullopt;
}

}  // namespace vz::server
