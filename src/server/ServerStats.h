// Counters of the room service since start; cheap to copy, read by tests, logs and the bench.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vz::server {

struct ServerStats {
    std::uint64_t messagesIn = 0;   ///< packets received from clients
    std::uint64_t messagesOut = 0;  ///< packets queued to clients (one per recipient)
    std::uint64_t bytesIn = 0;
    std::uint64_t malformed = 0;  ///< failed to decode
    std::uint64_t overLimit = 0;  ///< over a rate, size, length or count limit
    std::uint64_t refused = 0;    ///< well-formed but not allowed (permissions, room rules)
    /// Every refusal by its protocol::Reason: connections, room and object operations, and the
    /// states refused without an answer. Sums to `refused`.
    std::array<std::uint64_t, 256> refusedByReason{};
    std::uint64_t kicked = 0;    ///< peers disconnected for bad messages
    std::uint64_t timedOut = 0;  ///< peers dropped by their timeout
    std::uint64_t halfOpenDropped =
        0;  ///< connects never acknowledged back, dropped (bound or timeout)
    std::uint64_t junkDatagrams = 0;  ///< datagrams no peer of ours stands behind, ignored
    std::uint64_t seatsKept = 0;      ///< lost players whose seat was kept for a rejoin
    std::uint64_t seatsLapsed = 0;    ///< of those, seats given up unclaimed
    std::uint64_t rejoined = 0;       ///< players back in their kept seat
    /// Refusals of rejoins and seat questions, by protocol::Reason (a forged or replayed ticket
    /// counts under InvalidTicket).
    std::array<std::uint64_t, 64> rejoinRefusals{};
    std::size_t peers = 0;    ///< connected ENet peers, handshaking ones included
    std::size_t players = 0;  ///< peers whose hello was accepted
    std::size_t rooms = 0;

    /// Adds every counter of `o`: the totals of several shards.
    ServerStats& operator+=(const ServerStats& o);
};

}  // namespace vz::server
