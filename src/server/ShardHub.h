// What the shards of one service process share: the room directory (names, which shard has a
// room random matching may enter), the counts behind the service-wide limits and lobby figures,
// and a mailbox per shard for the players whose room lives on another shard.
//
// Nothing here is on the relay path of a room whose players share a shard: the directory is
// touched when rooms are made, filled, emptied or closed and when players come and go.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/TokenBucket.h"

namespace vz::server {

/// A peer slot on one shard, with the token that tells it from a later user of the same slot.
struct PeerRef {
    std::size_t shard = 0;
    std::size_t slot = 0;
    std::uint64_t token = 0;
    bool operator==(const PeerRef&) const = default;
};

/// A packet's bytes as mail carries them. The relayed state and calls of a match (under 100
/// bytes) sit inline: bytes on the heap would be allocated by one shard's thread and freed by
/// another's, and those frees, through the other thread's arena, were a tenth of a busy shard.
class MailBytes {
  public:
    static constexpr std::size_t kInline = 192;
    MailBytes() = default;
    MailBytes(const MailBytes& other) { *this = other; }
    MailBytes(MailBytes&& other) noexcept { *this = std::move(other); }
    MailBytes& operator=(const MailBytes& other) {
        if (this != &other) assign(other.data(), other.data() + other.size_);
        return *this;
    }
    MailBytes& operator=(MailBytes&& other) noexcept {
        size_ = other.size_;
        heap_ = std::move(other.heap_);
        if (size_ <= kInline) std::copy_n(other.inline_.begin(), size_, inline_.begin());
        return *this;
    }
    void assign(const std::uint8_t* first, const std::uint8_t* last) {
        size_ = static_cast<std::size_t>(last - first);
        if (size_ <= kInline) {
            std::copy(first, last, inline_.begin());
            heap_.clear();
        } else {
            heap_.assign(first, last);
        }
    }
    const std::uint8_t* data() const { return size_ <= kInline ? inline_.data() : heap_.data(); }
    std::size_t size() const { return size_; }
    operator std::span<const std::uint8_t>() const { return {data(), size_}; }

  private:
    std::size_t size_ = 0;
    std::array<std::uint8_t, kInline> inline_;
    std::vector<std::uint8_t> heap_;
};

/// One item between shards. A player whose room lives elsewhere is adopted by that room's shard:
/// its packets travel there (Packet), and what that shard sends it comes back (Deliver, Control).
struct ShardMail {
    enum class Kind : std::uint8_t {
        Adopt,    ///< to the room's shard: take this player over and handle `bytes` as its message
        Packet,   ///< to the adopting shard: a packet the player sent
        Deliver,  ///< to the player's shard: send `bytes` to it
        Timeout,  ///< to the player's shard: apply disconnect timeout `value`
        Close,    ///< to the player's shard: disconnect it with reason `value` (`later`: after what
                  ///< is queued)
        Gone,     ///< to the adopting shard: the player is gone (`value`: the disconnect data)
    };
    Kind kind = Kind::Packet;
    PeerRef from;  ///< Adopt, Packet, Gone: the sending side's slot; Deliver, Timeout, Close: the
                   ///< slot addressed
    MailBytes bytes;
    std::uint8_t channel = 0;
    bool reliable = true;
    bool later = false;
    std::uint32_t value = 0;
    /// Adopt only: `bytes` names a room the player holds a claimed seat in, `value` the
    /// operation that claimed it.
    bool claimed = false;
    // Adopt only: who the player is and what it may still spend.
    std::string nickName;
    std::string endpoint;
    std::uint32_t address = 0;
    TokenBucket rate;
    TokenBucket bad;
    TokenBucket roomRequests;
};

class ShardHub {
  public:
    /// nullptr (and `error`) when the system will not give a shard its wake-up descriptor.
    [[nodiscard]] static std::unique_ptr<ShardHub> Create(std::size_t shards,
                                                          std::string* error = nullptr);
    ~ShardHub();
    ShardHub(const ShardHub&) = delete;
    ShardHub& operator=(const ShardHub&) = delete;

    std::size_t Shards() const { return boxes_.size(); }

    // ---- mailboxes ----
    void Post(std::size_t shard, ShardMail mail);
    /// Posts the whole batch, in order, under one lock; leaves `batch` empty.
    void Post(std::size_t shard, std::vector<ShardMail>& batch);
    /// Everything posted to the shard so far, oldest first.
    void Take(std::size_t shard, std::vector<ShardMail>& out);
    /// Readable while the shard has mail: wait on it beside the socket.
    int WakeFd(std::size_t shard) const;

    // ---- room directory ----
    /// Claims a room name for the shard; false when any shard has it.
    [[nodiscard]] bool ReserveName(const std::string& name, std::size_t shard);
    void ReleaseName(const std::string& name);
    std::optional<std::size_t> ShardOfRoom(const std::string& name) const;
    // Rooms random matching may enter (listed, open, not full), oldest first and kept apart by
    // what their matches are made from (the fingerprint their creator gave), with the seats
    // claimed by players on their way from another shard. Claiming and opening happen under one
    // lock, so players racing for partners on several shards pair up however they interleave.
    struct OpenSeat {
        std::string room;
        std::size_t shard = 0;
    };
    /// A seat in the oldest such room of `size` players (0: any size) whose fingerprint is
    /// `fingerprint`, on `prefer` if it has one; the seat stays counted until SettleClaim. With
    /// `orOpen`, when there is none the room `orOpen` (its name reserved by `prefer`, its creator
    /// its first member, its fingerprint `fingerprint`) is opened instead and nothing is
    /// returned.
    [[nodiscard]] std::optional<OpenSeat> ClaimOpenSeat(std::size_t size,
                                                        const std::string& fingerprint,
                                                        std::size_t prefer,
                                                        const std::string* orOpen = nullptr);
    /// A claimed seat was taken, or given up: it no longer counts.
    void SettleClaim(const std::string& room);
    /// The room's shard tells how many members a room random matching may enter has now.
    void SetOpenRoom(const std::string& room, const std::string& fingerprint, std::size_t shard,
                     std::size_t size, std::size_t members);
    /// Not enterable by random matching any more (closed, full, hidden or gone).
    void RemoveOpenRoom(const std::string& room);

    // ---- service-wide counts ----
    void AddPlayers(int delta) { players_.fetch_add(delta, std::memory_order_relaxed); }
    void AddRooms(int delta) { rooms_.fetch_add(delta, std::memory_order_relaxed); }
    /// Counts one more, unless that would pass `limit`: the service-wide limits hold however
    /// the shards race.
    [[nodiscard]] bool TryAddPlayer(std::size_t limit) { return TryAdd(players_, limit); }
    [[nodiscard]] bool TryAddRoom(std::size_t limit) { return TryAdd(rooms_, limit); }
    std::size_t TotalPlayers() const { return Load(players_); }
    std::size_t TotalRooms() const { return Load(rooms_); }
    /// Connections from one IP address over all shards; returns the count after the change.
    std::size_t AddFromAddress(std::uint32_t address, int delta);
    /// Connections over all shards and addresses.
    std::size_t TotalConnections() const { return Load(connections_); }
    /// Bytes the rooms cache for one IP address over all shards; false (and no change) when
    /// growing by `bytes` would pass `limit`.
    [[nodiscard]] bool ChargeAddress(std::uint32_t address, std::ptrdiff_t bytes,
                                     std::size_t limit);

  private:
    ShardHub() = default;
    struct Box {
        std::mutex mutex;
        std::vector<ShardMail> mail;
        int wakeFd = -1;
        bool signalled = false;
    };
    struct OpenRoom {
        std::string fingerprint;
        std::size_t shard = 0;
        std::size_t size = 0;
        std::size_t members = 0;
        std::size_t claims = 0;
        std::uint64_t order = 0;  ///< when it opened: the oldest is offered first
    };
    /// Lists the room as open, youngest of its fingerprint; directoryMutex_ held.
    void OpenLocked(const std::string& room, OpenRoom open);
    /// Takes the room out of its fingerprint's order; directoryMutex_ held.
    void UnlistLocked(const OpenRoom& open);
    static bool TryAdd(std::atomic<long>& n, std::size_t limit);
    static std::size_t Load(const std::atomic<long>& n);
    std::atomic<long> players_{0};
    std::atomic<long> rooms_{0};
    std::atomic<long> connections_{0};
    std::vector<std::unique_ptr<Box>> boxes_;
    std::unordered_map<std::string, OpenRoom> openRooms_;
    /// Per fingerprint, the open rooms by when they opened; a fingerprint leaves once it has none.
    std::unordered_map<std::string, std::map<std::uint64_t, std::string>> openOrder_;
    std::uint64_t nextOrder_ = 0;
    mutable std::mutex directoryMutex_;
    std::unordered_map<std::string, std::size_t> roomShard_;
    std::unordered_map<std::uint32_t, std::size_t> fromAddress_;
    std::unordered_map<std::uint32_t, std::size_t> cachedFromAddress_;
};

}  // namespace vz::server
