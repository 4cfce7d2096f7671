// One room: its actors, master client and the cache of network creations a late joiner replays.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/Messages.h"
#include "protocol/Version.h"

namespace vz::server {

struct RoomMember {
    std::int32_t actor = 0;
    std::size_t slot = 0;  ///< the member's peer slot in RoomServer
    /// Its way back into its seat should its connection be lost; empty when the service keeps no
    /// seats. A secret: never logged.
    std::string rejoinTicket = {};
};

/// The seat a member's lost connection left: the actor number waits for the same player (its
/// nickname and its ticket) until the deadline.
struct KeptSeat {
    std::int32_t actor = 0;
    std::string nickName;
    std::string rejoinTicket;
    std::chrono::steady_clock::time_point deadline{};
};

/// A network creation still alive, with the latest observed state its controller sent.
struct CachedObject {
    std::uint64_t sequence = 0;  ///< creation order within the room
    std::size_t footprint = 0;   ///< what the creation costs the cache, state not counted
    protocol::Instantiated creation;
    std::vector<std::uint8_t> state;
    std::int32_t stateSender = 0;  ///< 0 while no state has arrived
};

struct SceneState {
    std::vector<std::uint8_t> bytes;
    std::int32_t sender = 0;
};

class Room {
  public:
    Room(std::string name, std::size_t maxPlayers, bool visible, bool open,
         std::string fingerprint = {})
        : name_(std::move(name)),
          maxPlayers_(maxPlayers),
          visible_(visible),
          open_(open),
          fingerprint_(std::move(fingerprint)) {}

    const std::string& Name() const { return name_; }
    std::size_t MaxPlayers() const { return maxPlayers_; }
    bool Visible() const { return visible_; }
    bool Open() const { return open_; }
    /// What its match is made from, as its creator said; only players with the same may enter.
    const std::string& Fingerprint() const { return fingerprint_; }
    void SetOpen(bool open) { open_ = open; }
    /// Kept seats count: a player on its way back must find its place free.
    bool Full() const {
        return Occupied() >= maxPlayers_ || nextActor_ > protocol::kMaxActorNumber;
    }
    /// Members and kept seats.
    std::size_t Occupied() const { return members_.size() + seats_.size(); }
    bool Empty() const { return members_.empty(); }
    std::int32_t Master() const { return master_; }
    const std::vector<RoomMember>& Members() const { return members_; }
    const RoomMember* FindMember(std::int32_t actor) const;

    /// Numbers the newcomer (numbers are never reused in a room) and makes the first one master.
    /// A returning player passes the number of the seat it takes back instead; mastership stays
    /// where it moved meanwhile.
    std::int32_t AddMember(std::size_t slot, std::int32_t returning = 0);
    void SetRejoinTicket(std::int32_t actor, std::string ticket);
    /// Removes the actor; returns true when it was master and mastership moved (to the lowest
    /// number left).
    bool RemoveMember(std::int32_t actor);

    // ---- seats kept for lost players ----
    void KeepSeat(KeptSeat seat) { seats_.push_back(std::move(seat)); }
    const std::vector<KeptSeat>& KeptSeats() const { return seats_; }
    /// What a rejoin ticket is worth here: the kept seat it opens, the member that holds it (its
    /// connection not yet seen lost), or a seat that lapsed.
    struct TicketMatch {
        enum class Kind { None, Kept, Member, Lapsed } kind = Kind::None;
        std::int32_t actor = 0;
        std::string nickName;  ///< the kept seat's (Member: empty, the caller knows its peer)
    };
    TicketMatch MatchTicket(const std::string& ticket) const;
    /// Removes the kept seat of actor and returns it.
    std::optional<KeptSeat> TakeSeat(std::int32_t actor);
    /// Gives up the seats whose time is over; returns their actors.
    std::vector<std::int32_t> ExpireSeats(std::chrono::steady_clock::time_point now);

    /// Owner 0 is the room itself, controlled by the master client.
    bool Controls(std::int32_t actor, std::int32_t owner) const {
        return owner != 0 ? owner == actor : actor == master_;
    }

    CachedObject* FindObject(std::int32_t viewId);
    std::size_t ObjectCount() const { return objects_.size(); }
    /// Bytes the cache holds: every creation's footprint and every latest state.
    std::size_t CachedBytes() const { return cachedBytes_; }
    /// What caching this creation costs, in bytes: what it carries plus the cache's own entry.
    static std::size_t Footprint(const protocol::Instantiated& creation);
    void AddObject(protocol::Instantiated creation);
    void SetState(CachedObject& o, std::vector<std::uint8_t> bytes, std::int32_t sender);
    /// Removed objects, so that whoever created them can be credited: creator and bytes.
    struct Freed {
        std::int32_t viewId = 0;
        std::int32_t creator = 0;
        std::size_t bytes = 0;
    };
    Freed RemoveObject(std::int32_t viewId);
    /// Removes everything the actor owns, in creation order.
    std::vector<Freed> RemoveObjectsOwnedBy(std::int32_t actor);
    /// Live creations in the order they were made.
    std::vector<const CachedObject*> ObjectsInOrder() const;

    /// Latest state of scene views (ids 1..999), which have no creation to hang it on.
    const SceneState* FindSceneState(std::int32_t viewId) const;
    void SetSceneState(std::int32_t viewId, std::vector<std::uint8_t> bytes, std::int32_t sender);
    const std::map<std::int32_t, SceneState>& SceneStates() const { return sceneStates_; }

  private:
    std::string name_;
    std::size_t maxPlayers_;
    bool visible_;
    bool open_;
    std::string fingerprint_;
    std::int32_t nextActor_ = 1;
    std::int32_t master_ = 0;
    std::vector<RoomMember> members_;  ///< ascending actor numbers
    std::vector<KeptSeat> seats_;
    /// Tickets of seats given up, so that their holders hear why; the newest few only.
    std::vector<std::string> lapsedTickets_;
    std::unordered_map<std::int32_t, CachedObject> objects_;
    std::uint64_t nextSequence_ = 0;
    std::size_t cachedBytes_ = 0;
    std::map<std::int32_t, SceneState> sceneStates_;
};

}  // namespace vz::server
