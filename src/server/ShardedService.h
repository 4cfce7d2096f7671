// The room service of one process on several cores: one RoomServer (shard) per thread, all on
// one UDP port through SO_REUSEPORT. The kernel keeps each client on one socket; a room lives on
// the shard of the player who made it, random matching looks at its own shard first, and a
// player whose room lives elsewhere is handed over to that shard. With one shard this is
// exactly the single-threaded service.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/RoomServer.h"
#include "server/ServerConfig.h"
#include "server/ServerStats.h"
#include "server/ShardHub.h"

namespace vz::server {

/// Makes the sockets sharing fd's port through SO_REUSEPORT pick one of their `sockets` by the
/// client's UDP source port instead of the kernel's hash: a client still always lands on the same
/// socket, and a test can choose a shard by its port. False where the kernel refuses it.
bool SteerBySourcePort(int fd, std::size_t sockets);

class ShardedService {
  public:
    [[nodiscard]] static std::unique_ptr<ShardedService> Create(const ServerConfig& config,
                                                                std::size_t shards,
                                                                std::string* error = nullptr);
    ~ShardedService();

    std::uint16_t Port() const { return shards_.front()->Port(); }
    std::size_t ShardCount() const { return shards_.size(); }
    RoomServer& Shard(std::size_t i) { return *shards_[i]; }
    const ServerConfig& Config() const { return shards_.front()->Config(); }
    /// Summed over the shards. Read while Run() is going, each shard's figures may be a moment old.
    ServerStats Stats() const;
    /// Whether datagrams are steered by the client's source port (so tests can place a client).
    bool SteeredBySourcePort() const { return steered_; }

    // ---- for the operator; safe from any thread ----
    /// Every shard's figures as of its last housekeeping pass, and the process's state.
    ServiceReport Report() const;
    /// Empty while every shard's loop turns; else which one stalled.
    std::string NotAlive() const;
    /// Empty while the process takes new players; else why not.
    std::string NotReady() const;
    /// Stops taking new players and rooms on every shard and leaves the room directory;
    /// running matches go on (Report().Matches() counts them).
    void BeginDrain();
    bool Draining() const { return draining_.load(std::memory_order_relaxed); }

    /// Polls every shard once from this thread (tests, and a service hosted in a game loop).
    void Poll(std::uint32_t waitMs = 0);
    /// One thread per shard until stop becomes true.
    void Run(const std::atomic<bool>& stop, std::uint32_t waitMs = 5);

  private:
    ShardedService() = default;
    std::unique_ptr<ShardHub> hub_;
    std::vector<std::unique_ptr<RoomServer>> shards_;
    bool steered_ = false;
    std::atomic<bool> draining_{false};
};

}  // namespace vz::server
