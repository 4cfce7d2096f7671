/*
 * Carries mail between shard threads and keeps the room directory and the counts they share. A
 * post appends under the receiving box's lock and writes to its eventfd when no wake-up is
 * pending; Take empties the box and clears that mark. One directory mutex guards the name,
 * open-room and per-address maps, while player and room totals are bare atomics. Open rooms sit in
 * two maps that must agree: openRooms_ by name, and openOrder_ by fingerprint and opening order,
 * which a search walks from the oldest.
 */
#include "server/ShardHub.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

namespace vz::server {

// The boxes are made here and the vector does not change afterwards, so Post, Take and WakeFd can
// index it without a lock. The index they get must be below `shards`.
std::unique_ptr<ShardHub> ShardHub::Create(std::size_t shards, std::string* error) {
    std::unique_ptr<ShardHub> hub(new ShardHub());
    for (std::size_t i = 0; i < shards; ++i) {
        auto box = std::make_unique<Box>();
        box->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (box->wakeFd < 0) {
            // The boxes made so far close their descriptors with the hub.
            if (error)
                *error = std::string("a shard's wake-up descriptor: ") + std::strerror(errno);
            return nullptr;
        }
        // A box joins the hub once its descriptor is valid, so the destructor has no -1 to close.
        hub->boxes_.push_back(std::move(box));
    }
    return hub;
}

ShardHub::~ShardHub() {
    for (auto& box : boxes_) close(box->wakeFd);
}

void ShardHub::Post(std::size_t shard, ShardMail mail) {
    Box& box = *boxes_[shard];
    bool wake = false;
    {
        std::lock_guard lock(box.mutex);
        box.mail.push_back(std::move(mail));
        // Of several posts before the next Take, the first alone writes to the descriptor; the
        // others find the mark set and save the system call.
        wake = !box.signalled;
        box.signalled = true;
    }
    if (wake) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(box.wakeFd, &one, sizeof one);
    }
}

void ShardHub::Post(std::size_t shard, std::vector<ShardMail>& batch) {
    Box& box = *boxes_[shard];
    bool wake = false;
    {
        std::lock_guard lock(box.mutex);
        if (box.mail.empty())
            box.mail.swap(batch);  // the batch keeps the empty box's storage for next time
        else
            std::move(batch.begin(), batch.end(), std::back_inserter(box.mail));
        wake = !box.signalled;
        box.signalled = true;
    }
    batch.clear();
    if (wake) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(box.wakeFd, &one, sizeof one);
    }
}

void ShardHub::Take(std::size_t shard, std::vector<ShardMail>& out) {
    Box& box = *boxes_[shard];
    out.clear();
    std::lock_guard lock(box.mutex);
    if (!box.signalled) return;
    std::uint64_t count = 0;
    // Reading resets the eventfd's counter. Doing it under the lock, with the mark cleared and the
    // mail taken, makes the next post write again.
    [[maybe_unused]] const auto n = read(box.wakeFd, &count, sizeof count);
    box.signalled = false;
    out.swap(box.mail);
}

int ShardHub::WakeFd(std::size_t shard) const { return boxes_[shard]->wakeFd; }

bool ShardHub::ReserveName(const std::string& name, std::size_t shard) {
    std::lock_guard lock(directoryMutex_);
    return roomShard_.emplace(name, shard).second;
}

void ShardHub::ReleaseName(const std::string& name) {
    std::lock_guard lock(directoryMutex_);
    roomShard_.erase(name);
}

std::optional<std::size_t> ShardHub::ShardOfRoom(const std::string& name) const {
    std::lock_guard lock(directoryMutex_);
    auto it = roomShard_.find(name);
    if (it == roomShard_.end()) return std::nullopt;
    return it->second;
}

std::optional<ShardHub::OpenSeat> ShardHub::ClaimOpenSeat(std::size_t size,
                                                          const std::string& fingerprint,
                                                          std::size_t prefer,
                                                          const std::string* orOpen) {
    std::lock_guard lock(directoryMutex_);
    const OpenRoom* best = nullptr;
    const std::string* bestName = nullptr;
    if (auto same = openOrder_.find(fingerprint); same != openOrder_.end())
        for (const auto& [order, name] : same->second) {
            const OpenRoom& r = openRooms_.at(name);
            // Claimed seats count as filled: a room of 4 with 2 members and 1 claim has one seat
            // left, and with 2 claims it is passed over.
            if ((size != 0 && r.size != size) || r.members + r.claims >= r.size) continue;
            // The first fit is the oldest; a later one replaces it only by being on `prefer`. With
            // fits on shards 1, 0, 0 and `prefer` 0, the second wins.
            if (best == nullptr || (r.shard == prefer && best->shard != prefer)) {
                best = &r;
                bestName = &name;
                if (r.shard == prefer) break;  // the oldest on the shard the player is on
            }
        }
    if (best != nullptr) {
        ++openRooms_.at(*bestName).claims;
        return OpenSeat{*bestName, best->shard};
    }
    // A room of one would be full with its creator, and size 0 names no size to open. The last 0
    // is a placeholder: OpenLocked sets the order.
    if (orOpen != nullptr && size > 1) OpenLocked(*orOpen, {fingerprint, prefer, size, 1, 0, 0});
    return std::nullopt;
}

void ShardHub::SettleClaim(const std::string& room) {
    std::lock_guard lock(directoryMutex_);
    auto it = openRooms_.find(room);
    // The room may have been delisted since the claim, and the count is unsigned, so it must not
    // drop below zero.
    if (it != openRooms_.end() && it->second.claims > 0) --it->second.claims;
}

void ShardHub::SetOpenRoom(const std::string& room, const std::string& fingerprint,
                           std::size_t shard, std::size_t size, std::size_t members) {
    std::lock_guard lock(directoryMutex_);
    auto it = openRooms_.find(room);
    if (it == openRooms_.end()) return OpenLocked(room, {fingerprint, shard, size, members, 0, 0});
    // A room already listed keeps its claims and its place in the order.
    it->second.members = members;
}

void ShardHub::RemoveOpenRoom(const std::string& room) {
    std::lock_guard lock(directoryMutex_);
    auto it = openRooms_.find(room);
    if (it == openRooms_.end()) return;
    // Must precede the erase, since it reads the fingerprint and order stored in that entry.
    UnlistLocked(it->second);
    openRooms_.erase(it);
}

void ShardHub::OpenLocked(const std::string& room, OpenRoom open) {
    // Without this, reopening a listed room would leave its old order number behind, listing it
    // twice.
    if (auto old = openRooms_.find(room); old != openRooms_.end()) UnlistLocked(old->second);
    open.order = nextOrder_++;
    openOrder_[open.fingerprint][open.order] = room;
    openRooms_.insert_or_assign(room, std::move(open));
}

void ShardHub::UnlistLocked(const OpenRoom& open) {
    auto same = openOrder_.find(open.fingerprint);
    if (same == openOrder_.end()) return;
    same->second.erase(open.order);
    if (same->second.empty()) openOrder_.erase(same);
}

bool ShardHub::TryAdd(std::atomic<long>& n, std::size_t limit) {
    long now = n.load(std::memory_order_relaxed);
    do {
        if (now >= static_cast<long>(limit)) return false;
    } while (!n.compare_exchange_weak(now, now + 1, std::memory_order_relaxed));
    return true;
}

std::size_t ShardHub::Load(const std::atomic<long>& n) {
    const long v = n.load(std::memory_order_relaxed);
    return v > 0 ? static_cast<std::size_t>(v) : 0;
}

std::size_t ShardHub::AddFromAddress(std::uint32_t address, int delta) {
    std::lock_guard lock(directoryMutex_);
    std::size_t& n = fromAddress_[address];
    const std::size_t before = n;
    // A decrease stops at zero, and the total moves by the real change: 1 with delta -3 becomes 0
    // and takes 1 off connections_.
    n = delta < 0 && n < static_cast<std::size_t>(-delta) ? 0 : n + delta;
    connections_.fetch_add(static_cast<long>(n) - static_cast<long>(before),
                           std::memory_order_relaxed);
    const std::size_t now = n;
    if (now == 0) fromAddress_.erase(address);
    return now;
}

bool ShardHub::ChargeAddress(std::uint32_t address, std::ptrdiff_t bytes, std::size_t limit) {
    std::lock_guard lock(directoryMutex_);
    std::size_t& held = cachedFromAddress_[address];
    if (bytes > 0 && held + static_cast<std::size_t>(bytes) > limit) {
        // The lookup above creates a missing entry, so a refused first charge removes it again.
        if (held == 0) cachedFromAddress_.erase(address);
        return false;
    }
    held = bytes < 0 && held < static_cast<std::size_t>(-bytes)
               ? 0
               : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(held) + bytes);
    if (held == 0) cachedFromAddress_.erase(address);
    return true;
}

}  // namespace vz::server
