/*
 * Keeps one room's state in memory: who is in it, which seats wait for lost players, and the
 * objects and states a late joiner needs. A lost player's ticket is looked up with MatchTicket,
 * its seat removed with TakeSeat, and its number given back through AddMember; ExpireSeats ends
 * the seats nobody came back for. Whatever adds, replaces or removes cached data also adjusts
 * cachedBytes_, so the total never has to be counted afresh.
 */
#include "server/Room.h"

#include <algorithm>

namespace vz::server {

// The pointer goes into members_ and is good only until a member is added or removed.
const RoomMember* Room::FindMember(std::int32_t actor) const {
    for (const RoomMember& m : members_)
        if (m.actor == actor) return &m;
    return nullptr;
}

namespace {
constexpr std::size_t kLapsedTicketsKept = 8;

/// Compares secrets in a time that does not tell how much of a guess was right.
bool SameSecret(const std::string& a, const std::string& b) {
    // Two empty tickets do not match: members hold an empty one when no seats are kept, and an
    // empty request must not find them.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
}  // namespace

// Inserts before the first higher number, which keeps members_ ascending. With members 1, 3 and 4,
// a returning 2 goes before 3 and nextActor_ stays as it is. Its kept seat has to be taken out
// with TakeSeat, or Occupied() counts the player twice.
std::int32_t Room::AddMember(std::size_t slot, std::int32_t returning) {
    const std::int32_t actor = returning != 0 ? returning : nextActor_++;
    const auto at = std::find_if(members_.begin(), members_.end(),
                                 [actor](const RoomMember& m) { return m.actor > actor; });
    members_.insert(at, {actor, slot});
    if (master_ == 0) master_ = actor;
    return actor;
}

void Room::SetRejoinTicket(std::int32_t actor, std::string ticket) {
    for (RoomMember& m : members_)
        if (m.actor == actor) m.rejoinTicket = std::move(ticket);
}

Room::TicketMatch Room::MatchTicket(const std::string& ticket) const {
    for (const KeptSeat& s : seats_)
        if (SameSecret(s.rejoinTicket, ticket))
            return {TicketMatch::Kind::Kept, s.actor, s.nickName};
    for (const RoomMember& m : members_)
        if (SameSecret(m.rejoinTicket, ticket)) return {TicketMatch::Kind::Member, m.actor, {}};
    for (const std::string& t : lapsedTickets_)
        if (SameSecret(t, ticket)) return {TicketMatch::Kind::Lapsed, 0, {}};
    return {};
}

std::optional<KeptSeat> Room::TakeSeat(std::int32_t actor) {
    const auto it = std::find_if(seats_.begin(), seats_.end(),
                                 [actor](const KeptSeat& s) { return s.actor == actor; });
    if (it == seats_.end()) return std::nullopt;
    KeptSeat seat = std::move(*it);
    seats_.erase(it);
    return seat;
}

std::vector<std::int32_t> Room::ExpireSeats(std::chrono::steady_clock::time_point now) {
    std::vector<std::int32_t> lapsed;
    // A seat whose deadline equals now lapses too. Its ticket can be moved out because the same
    // call then has the seat erased. A ninth lapsed ticket pushes out the oldest.
    std::erase_if(seats_, [&](KeptSeat& s) {
        if (now < s.deadline) return false;
        lapsed.push_back(s.actor);
        lapsedTickets_.push_back(std::move(s.rejoinTicket));
        if (lapsedTickets_.size() > kLapsedTicketsKept)
            lapsedTickets_.erase(lapsedTickets_.begin());
        return true;
    });
    return lapsed;
}

bool Room::RemoveMember(std::int32_t actor) {
    std::erase_if(members_, [actor](const RoomMember& m) { return m.actor == actor; });
    if (master_ != actor) return false;
    // The front is the lowest number: when master 1 leaves 2 and 3 behind, 2 takes over. After the
    // last member master_ is 0, so the next one added becomes master.
    master_ = members_.empty() ? 0 : members_.front().actor;
    return master_ != 0;
}

CachedObject* Room::FindObject(std::int32_t viewId) {
    auto it = objects_.find(viewId);
    return it == objects_.end() ? nullptr : &it->second;
}

std::size_t Room::Footprint(const protocol::Instantiated& creation) {
    // The map entry, the record and the vectors' own blocks, whatever the creation carries.
    constexpr std::size_t kEntry = 64 + sizeof(CachedObject);
    // A creation with a 10-letter template name and two arguments, one of them a 5-letter string,
    // costs kEntry + 10 + 2 * sizeof(RpcArg) + 5.
    std::size_t bytes =
        kEntry + creation.templateName.size() + creation.data.size() * sizeof(protocol::RpcArg);
    for (const protocol::RpcArg& a : creation.data)
        if (const auto* text = std::get_if<std::string>(&a)) bytes += text->size();
    return bytes;
}

void Room::AddObject(protocol::Instantiated creation) {
    CachedObject& o = objects_[creation.viewId];
    o.sequence = nextSequence_++;
    // Measured before the move below empties the creation. The view id must be new to the cache,
    // since the footprint is added on top of the total.
    o.footprint = Footprint(creation);
    o.creation = std::move(creation);
    cachedBytes_ += o.footprint;
}

void Room::SetState(CachedObject& o, std::vector<std::uint8_t> bytes, std::int32_t sender) {
    // The old state is already part of the total, so taking it off first cannot wrap below zero:
    // 100 bytes with a state of 20 replaced by one of 30 gives 110.
    cachedBytes_ = cachedBytes_ - o.state.size() + bytes.size();
    o.state = std::move(bytes);
    o.stateSender = sender;
}

Room::Freed Room::RemoveObject(std::int32_t viewId) {
    auto it = objects_.find(viewId);
    if (it == objects_.end()) return {};
    const CachedObject& o = it->second;
    // Filled before the erase, because o refers into the entry that goes.
    const Freed freed{viewId, o.creation.creator, o.footprint + o.state.size()};
    cachedBytes_ -= freed.bytes;
    objects_.erase(it);
    return freed;
}

// Chosen by owner, while each Freed names the creator, who may be another actor. The ids are
// copied out first, as every RemoveObject destroys the record its pointer leads to.
std::vector<Room::Freed> Room::RemoveObjectsOwnedBy(std::int32_t actor) {
    std::vector<const CachedObject*> owned;
    for (const auto& [id, o] : objects_)
        if (o.creation.owner == actor) owned.push_back(&o);
    std::sort(owned.begin(), owned.end(),
              [](auto* a, auto* b) { return a->sequence < b->sequence; });
    std::vector<std::int32_t> ids;
    ids.reserve(owned.size());
    for (const CachedObject* o : owned) ids.push_back(o->creation.viewId);
    std::vector<Freed> freed;
    freed.reserve(ids.size());
    for (std::int32_t id : ids) freed.push_back(RemoveObject(id));
    return freed;
}

const SceneState* Room::FindSceneState(std::int32_t viewId) const {
    auto it = sceneStates_.find(viewId);
    return it == sceneStates_.end() ? nullptr : &it->second;
}

void Room::SetSceneState(std::int32_t viewId, std::vector<std::uint8_t> bytes,
                         std::int32_t sender) {
    // The first state of a view makes its entry here, with an empty old state that takes nothing
    // off the total.
    SceneState& s = sceneStates_[viewId];
    cachedBytes_ = cachedBytes_ - s.bytes.size() + bytes.size();
    s.bytes = std::move(bytes);
    s.sender = sender;
}

// The map has no order of its own, hence the sort by sequence. The pointers hold until their
// objects are removed.
std::vector<const CachedObject*> Room::ObjectsInOrder() const {
    std::vector<const CachedObject*> all;
    all.reserve(objects_.size());
    for (const auto& [id, o] : objects_) all.push_back(&o);
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->sequence < b->sequence; });
    return all;
}

}  // namespace vz::server
