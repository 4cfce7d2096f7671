#include "server/ServerConfig.h"

#include <algorithm>

namespace vz::server {

std::size_t WorstCaseMemoryBytes(const ServerConfig& c, std::size_t shards) {
    // A peer slot: ENet's peer and channels, our record, its name strings and bucket state.
    constexpr std::size_t kSlotBytes = 1536;
    // A connection beyond its slot: its endpoint and nickname, ENet's command records.
    constexpr std::size_t kConnectionBytes = 4096;
    const std::size_t slots = std::max<std::size_t>(shards, 1) * c.maxPeers;
    const std::size_t connections = std::min(c.maxConnections, slots);
    const std::size_t perConnection =
        kConnectionBytes + c.maxWaitingDataBytes + c.maxQueuedBytesPerPeer;
    const std::size_t cache =
        std::min({c.maxPlayers * c.maxCachedBytesPerActor, c.maxRooms * c.maxCachedBytesPerRoom,
                  connections * c.maxCachedBytesPerActor});
    return slots * kSlotBytes + connections * perConnection + cache;
}

std::string MemoryBudgetProblem(const ServerConfig& c, std::size_t shards) {
    const std::size_t worst = WorstCaseMemoryBytes(c, shards);
    if (worst <= c.memoryBudgetMb * 1024 * 1024) return {};
    return "the limits let clients make this process hold up to " +
           std::to_string(worst / (1024 * 1024)) + " MiB, over its memory budget of " +
           std::to_string(c.memoryBudgetMb) + " MiB (--memory-budget-mb)";
}

}  // namespace vz::server
