/*
 * Tracks who is in a room, which member is master and which network creations are alive. Actor
 * numbers and object sequences come from counters that only grow, so members_ stays in joining
 * order and the unordered object map can be sorted back into creation order.
 */
#include "server/Room.h"

#include <algorithm>

namespace vz::server {

const RoomMember* Room::FindMember(std::int32_t actor) const {
    for (const RoomMember& m : members_)
        if (m.actor == actor) return &m;
    return nullptr;
}

std::int32_t Room::AddMember(std::size_t slot) {
    const std::int32_t actor = nextActor_++;
    members_.push_back({actor, slot});
    if (master_ == 0) master_ = actor;
    return actor;
}

bool Room::RemoveMember(std::int32_t actor) {
    std::erase_if(members_, [actor](const RoomMember& m) { return m.actor == actor; });
    // False also covers a master who was the last to leave: master_ drops to 0, and the next
    // AddMember becomes master.
    if (master_ != actor) return false;
    master_ = members_.empty() ? 0 : members_.front().actor;
    return master_ != 0;
}

CachedObject* Room::FindObject(std::int32_t viewId) {
    auto it = objects_.find(viewId);
    return it == objects_.end() ? nullptr : &it->second;
}

void Room::AddObject(protocol::Instantiated creation) {
    CachedObject& o = objects_[creation.viewId];
    o.sequence = nextSequence_++;
    o.creation = std::move(creation);
}

std::vector<std::int32_t> Room::RemoveObjectsOwnedBy(std::int32_t actor) {
    std::vector<const CachedObject*> owned;
    for (const auto& [id, o] : objects_)
        if (o.creation.owner == actor) owned.push_back(&o);
    std::sort(owned.begin(), owned.end(),
              [](auto* a, auto* b) { return a->sequence < b->sequence; });
    std::vector<std::int32_t> ids;
    ids.reserve(owned.size());
    for (const CachedObject* o : owned) ids.push_back(o->creation.viewId);
    // Erasing comes last because owned points into objects_, and each erase would leave its
    // pointer dangling.
    for (std::int32_t id : ids) objects_.erase(id);
    return ids;
}

std::vector<const CachedObject*> Room::ObjectsInOrder() const {
    std::vector<const CachedObject*> all;
    all.reserve(objects_.size());
    for (const auto& [id, o] : objects_) all.push_back(&o);
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->sequence < b->sequence; });
    return all;
}

}  // namespace vz::server
