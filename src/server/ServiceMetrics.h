// What the room service tells an operator: each shard's figures beyond ServerStats, a shard's
// report as of its last housekeeping pass, a whole process's, and that report in the Prometheus
// text format (docs/operating.md says what each figure means).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/ServerStats.h"

namespace vz::server {

/// How long messages spend in a shard: from the pass that read them off the socket to what they
/// caused (a relay, an answer) going out on it. A histogram of fixed buckets, in seconds.
struct RelayLatency {
    static constexpr std::array<double, 12> kBounds{0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                    0.01,   0.025,   0.05,   0.1,   0.25,   1.0};
    std::array<std::uint64_t, kBounds.size() + 1> buckets{};  ///< each bucket alone; last: above
    std::uint64_t count = 0;
    double sumSeconds = 0;

    /// `times` messages that each spent `seconds`.
    void Observe(double seconds, std::uint64_t times);
};

/// Counted by one shard since start, beside its ServerStats.
struct ShardCounters {
    std::uint64_t datagramsIn = 0;  ///< UDP datagrams read off the socket
    std::uint64_t datagramsOut = 0;
    std::uint64_t udpBytesIn = 0;  ///< their payload, ENet's headers included
    std::uint64_t udpBytesOut = 0;
    /// Operations and connections refused, by protocol::Reason.
    std::array<std::uint64_t, 256> refusedByReason{};
    std::uint64_t handOversOut = 0;    ///< players sent to another process with a ticket
    std::uint64_t handOversIn = 0;     ///< players that arrived here with a ticket
    std::uint64_t shardHandOvers = 0;  ///< players handed to a sibling shard for their room
    RelayLatency relay;
};

/// One shard's figures as of its last housekeeping pass (about every 100 ms).
struct ShardReport {
    ServerStats stats;
    ShardCounters counters;
    std::size_t matches = 0;  ///< rooms whose match runs: closed or full (not waiting for players)
    bool draining = false;
    std::chrono::steady_clock::time_point at{};  ///< when the shard made it
};

/// A whole process.
struct ServiceReport {
    std::vector<ShardReport> shards;
    bool draining = false;
    bool ready = false;
    bool hasDirectory = false;
    bool directoryReachable = false;
    std::uint64_t directoryErrors = 0;

    std::size_t Matches() const;
    /// Whether every shard has begun draining (its report is made since).
    bool AllDraining() const;
};

/// The report as Prometheus text (version 0.0.4): every name starts with "vedivoz_".
std::string PrometheusText(const ServiceReport& report);

/// A reason's label value: its text in lower case, words joined by '_' ("room_is_full").
std::string ReasonLabel(std::uint8_t reason);

}  // namespace vz::server
