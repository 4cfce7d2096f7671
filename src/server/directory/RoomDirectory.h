// The room directory several service processes share through Redis: which processes are alive
// and how loaded, which room lives where, the seats claimed in each, and hand-over tickets.
// Every operation is one Redis round trip (a Lua script where several keys change together),
// made on the directory's own thread: the shards of one process share one directory and never
// wait on it. Answers come back to each shard's inbox.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
    bool placeable = true;  ///< no hand-over to it failed since its last heartbeat
};

struct RoomParams {
    std::uint8_t maxPlayers = 2;
    bool visible = true;
    bool open = true;
    std::string fingerprint = {};  ///< what its match is made from; joiners must have the same
};

/// A seat held in a room: where the room lives and the claim that holds it until the player
/// arrives.
struct Seat {
    std::string room;
    std::string processId;
    std::string address;
    std::string claim;
    RoomParams params;     ///< the room's, so that its process can make it on arrival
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
    RoomParams params;    ///< the room's, should the player be the first to arrive
};

enum class Outcome {
    Ok,
    Unavailable,
    NameInUse,
    NoSuchRoom,
    RoomFull,
    RoomClosed,
    NoRandomRoom,
    BadTicket,
    DataMismatch,  ///< the named room's match is made from other game data
};

/// A shard's answers from the directory: run on the shard's own thread by Deliver().
using Answer = std::function<void()>;

class RoomDirectory {
  public:
    /// Starts the directory's own thread: every Redis round trip happens there, so that no
    /// shard ever waits on Redis. Stops it on destruction.
    RoomDirectory(RedisEndpoint endpoint, DirectoryOptions options);
    ~RoomDirectory();
    RoomDirectory(const RoomDirectory&) = delete;
    RoomDirectory& operator=(const RoomDirectory&) = delete;

    const DirectoryOptions& Options() const { return options_; }

    // ---- what the shards read without waiting ----
    /// A mailbox for one shard's answers; its fd is readable while answers wait. None when the
    /// system gives no descriptor for it.
    [[nodiscard]] std::optional<std::size_t> AddInbox();
    int InboxFd(std::size_t inbox) const;
    /// Runs the answers waiting for the shard, oldest first.
    void Deliver(std::size_t inbox);
    /// This process's load, told in its next heartbeat. Its shards tell it at every
    /// housekeeping pass: when none has for a while they are stuck, and the heartbeats stop too,
    /// so that no player is placed on a process that would not serve it.
    void SetLoad(std::uint32_t players, std::uint32_t rooms);
    /// Changes on every fresh connection to Redis: then everything a shard holds must be told
    /// again.
    std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
    /// Processes whose heartbeat is fresh, this one included, as of the last heartbeat.
    std::vector<ProcessLoad> LiveProcesses() const;
    /// Counts a player placed on a process until its next heartbeat says how many it has.
    void NotePlaced(const std::string& processId);
    /// Heartbeats go out this often; a process silent for FreshFor() is placed on no more.
    std::chrono::milliseconds HeartbeatInterval() const;
    std::chrono::milliseconds FreshFor() const;

    // ---- lobby operations: answered in the inbox, Unavailable when Redis does not answer
    // in time ----
    /// Reserves the name for a room on process `owner` (this one when `owner` is no longer
    /// fresh) and a seat in it for its creator. With joinOpenFirst (a listed room the service
    /// names), an open room of the same size and fingerprint takes the player instead, so
    /// players racing to create pair up rather than each waiting alone.
    void Create(std::size_t inbox, const std::string& name, const ProcessLoad& owner,
                const RoomParams& params, bool joinOpenFirst,
                std::function<void(Outcome, const Seat&)> done);
    /// A seat in the named room, or (empty name) in the oldest listed open room with space; only
    /// in a room whose fingerprint is `fingerprint`.
    void Claim(std::size_t inbox, const std::string& name, const std::string& fingerprint,
               std::function<void(Outcome, const Seat&)> done);
    /// A ticket for the seat, checked a moment later: a ticket nobody redeemed marks its process
    /// as one to place no more players on until its next heartbeat.
    void IssueTicket(std::size_t inbox, const TicketData& data,
                     std::function<void(std::optional<std::string>)> done);
    /// Takes the ticket (it cannot be used twice) and checks that it is for this process.
    void Redeem(std::size_t inbox, const std::string& ticket,
                std::function<void(Outcome, const TicketData&)> done);

    // ---- told, never answered (what is lost while Redis is away is told again later) ----
    /// Refreshes rooms of this process (their TTL, counts and listing).
    void Publish(std::vector<RoomState> rooms);
    void Remove(const std::string& name);
    /// Gives a seat back: its claim and ticket go and the room is offered again (keep 0), or
    /// both lapse within `keep` at the latest (a holder on its way to redeem it).
    void Release(const HeldSeat& seat, std::chrono::milliseconds keep);

    /// Takes this process out of the directory at once, ahead of anything queued (a drain before
    /// a restart): it is placed on no more, its rooms are offered to nobody, and its heartbeats
    /// stop. Rooms already running here go on. Only the first call does anything.
    void Leave();
    bool Left() const { return left_.load(std::memory_order_acquire); }
    /// Whether Redis answered this process's heartbeat lately (within FreshFor()).
    bool Reachable() const;
    /// Round trips to Redis that failed, and requests answered "unavailable" without one.
    std::uint64_t Errors() const;

    /// Between the shards of this process: a seat's claim travels with a player handed to the
    /// shard that holds its room, under a key the two shards share.
    void HoldClaim(std::uint64_t key, TicketData claim);
    [[nodiscard]] std::optional<TicketData> TakeClaim(std::uint64_t key);

  private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        Clock::time_point queued;
        std::function<void()> run;   ///< on the directory's thread
        std::function<void()> fail;  ///< instead of run, when Redis cannot answer in time
    };
    struct Inbox {
        mutable std::mutex mutex;
        std::vector<Answer> answers;
        int fd = -1;
    };
    struct PendingTicket {
        std::string ticket;
        std::string processId;
        Clock::time_point checkAt;
    };

    std::string Key(const std::string& what) const { return options_.region + ":" + what; }
    void Post(std::size_t inbox, Answer answer);
    void Enqueue(Job job);
    void Work();
    void Heartbeat();
    void CheckTickets();
    Outcome DoCreate(const std::string& name, const ProcessLoad& owner, const RoomParams& params,
                     bool joinOpenFirst, Seat& seat);
    Outcome DoClaim(const std::string& name, const std::string& fingerprint, Seat& seat);
    std::optional<std::string> DoIssueTicket(const TicketData& data);
    Outcome DoRedeem(const std::string& ticket, TicketData& data);
    void DoPublish(const std::vector<RoomState>& rooms);
    void DoLeave();
    /// Runs a job's failure (Redis too far behind, or away) and counts it.
    void Fail(Job& job);

    DirectoryOptions options_;
    RedisLink link_;  ///< the directory's thread alone uses it
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::uint32_t> players_{0};
    std::atomic<std::uint32_t> rooms_{0};
    std::atomic<Clock::rep> loadTold_{0};  ///< when a shard last told the load
    std::atomic<Clock::rep> lastBeat_{0};  ///< when Redis last answered a heartbeat
    std::atomic<bool> left_{false};
    std::atomic<std::uint64_t> refusedJobs_{0};  ///< answered "unavailable" without a round trip

    mutable std::mutex liveMutex_;
    std::vector<ProcessLoad> live_;
    std::unordered_map<std::uint64_t, TicketData> heldClaims_;

    mutable std::mutex inboxesMutex_;
    std::deque<Inbox> inboxes_;

    std::mutex jobsMutex_;
    std::condition_variable jobsChanged_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<PendingTicket> pendingTickets_;  ///< the directory's thread alone uses it
    bool leaveDone_ = false;                     ///< the directory's thread alone uses it
    std::uint64_t beatGeneration_ = 0;  ///< the link the last heartbeat went over (same thread)
    std::thread worker_;
};

}  // namespace vz::server::directory
