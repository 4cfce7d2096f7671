// The room directory several service processes share through Redis: which processes are alive
// and how loaded, which room lives where, the seats claimed in each, and hand-over tickets.
// Every operation is one Redis round trip (a Lua script where several keys change together).
// Thread-safe: the shards of one process share one directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/directory/RedisLink.h"

namespace vz::server::directory {

struct DirectoryOptions {
    std::string region = "local";          ///< prefix of every key, so regions can share one Redis
    std::string processId;                 ///< unique among live processes; made up when empty
    std::string address;                   ///< "host:port" clients are sent to
    std::chrono::milliseconds ttl{10000};  ///< a process or room not refreshed in this time is gone
    std::chrono::milliseconds ticketTtl{10000};  ///< a ticket not redeemed in this time is refused
};

struct ProcessLoad {
    std::string id;
    std::string address;
    std::uint32_t players = 0;
    std::uint32_t rooms = 0;
};

struct RoomParams {
    std::uint8_t maxPlayers = 2;
    bool visible = true;
    bool open = true;
};

/// A seat held in a room: where the room lives and the claim that holds it until the player
/// arrives.
struct Seat {
    std::string room;
    std::string processId;
    std::string address;
    std::string claim;
    bool created = false;  ///< the room was made for this seat
};

/// A seat a lobby connection was handed over to, until it is redeemed or given back.
struct HeldSeat {
    std::string room;
    std::string claim;
    std::string ticket;  ///< the hand-over ticket that carries the claim; empty when none
    bool Empty() const { return claim.empty(); }
};

/// What a process tells the directory about one of its rooms.
struct RoomState {
    std::string name;
    RoomParams params;
    std::uint32_t players = 0;
    std::string settledClaim;  ///< a claim whose player has now arrived; empty when none
};

/// Carried by a ticket from the lobby process to the room's process.
struct TicketData {
    std::string room;
    std::string nickName;
    std::string processId;
    std::string claim;
    std::uint8_t op = 0;  ///< the room operation the player asked for, as on the wire
};

enum class Outcome {
    Ok,
    Unavailable,
    NameInUse,
    NoSuchRoom,
    RoomFull,
    RoomClosed,
    NoRandomRoom,
    BadTicket
};

class RoomDirectory {
  public:
    RoomDirectory(RedisEndpoint endpoint, DirectoryOptions options);

    const DirectoryOptions& Options() const { return options_; }
    /// Changes on every fresh connection to Redis: then everything this process holds must be told
    /// again.
    std::uint64_t Generation();

    /// Announces this process and its load; returns every live process, this one included.
    std::optional<std::vector<ProcessLoad>> Heartbeat(std::uint32_t players, std::uint32_t rooms);
    /// Reserves the name for a room on process `owner` and a seat in it for its creator. With
    /// joinOpenFirst (a listed room the service names), an open room of the same size takes the
    /// player instead, so players racing to create pair up rather than each waiting alone.
    Outcome Create(const std::string& name, const ProcessLoad& owner, const RoomParams& params,
                   bool joinOpenFirst, Seat& seat);
    /// A seat in the named room, or (empty name) in the oldest listed open room with space.
    Outcome Claim(const std::string& name, Seat& seat);
    /// Refreshes this process's rooms (their TTL, counts and listing); false when Redis is
    /// unreachable.
    bool Publish(const std::vector<RoomState>& rooms);
    void Remove(const std::string& name);
    /// Gives a seat back: its claim and ticket go and the room is offered again (keep 0), or
    /// both lapse within `keep` at the latest (a holder on its way to redeem it).
    void Release(const HeldSeat& seat, std::chrono::milliseconds keep);
    /// The parameters of a room the directory says lives on this process (reserved, maybe not made
    /// yet).
    std::optional<RoomParams> OwnedHere(const std::string& name);

    /// Between the shards of this process: a seat's claim travels with a player handed to the
    /// shard that holds its room, under a key the two shards share.
    void HoldClaim(std::uint64_t key, TicketData claim);
    std::optional<TicketData> TakeClaim(std::uint64_t key);

    std::optional<std::string> IssueTicket(const TicketData& data);
    /// Takes the ticket (it cannot be used twice) and checks that it is for this process.
    Outcome Redeem(const std::string& ticket, TicketData& data);

  private:
    std::string Key(const std::string& what) const { return options_.region + ":" + what; }

    std::mutex mutex_;
    RedisLink link_;
    std::unordered_map<std::uint64_t, TicketData> heldClaims_;
    DirectoryOptions options_;
};

}  // namespace vz::server::directory
