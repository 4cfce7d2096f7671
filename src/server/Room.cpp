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
    if (master_ != actor) return false;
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
    std::size_t bytes =
        kEntry + creation.templateName.size() + creation.data.size() * sizeof(protocol::RpcArg);
    for (const protocol::RpcArg& a : creation.data)
        if (const auto* text = std::get_if<std::string>(&a)) bytes += text->size();
    return bytes;
}

void Room::AddObject(protocol::Instantiated creation) {
    CachedObject& o = objects_[creation.viewId];
    o.sequence = nextSequence_++;
    o.footprint = Footprint(creation);
    o.creation = std::move(creation);
    cachedBytes_ += o.footprint;
}

void Room::SetState(CachedObject& o, std::vector<std::uint8_t> bytes, std::int32_t sender) {
    cachedBytes_ = cachedBytes_ - o.state.size() + bytes.size();
    o.state = std::move(bytes);
    o.stateSender = sender;
}

Room::Freed Room::RemoveObject(std::int32_t viewId) {
    auto it = objects_.find(viewId);
    if (it == objects_.end()) return {};
    const CachedObject& o = it->second;
    const Freed freed{viewId, o.creation.creator, o.footprint + o.state.size()};
    cachedBytes_ -= freed.bytes;
    objects_.erase(it);
    return freed;
}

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
    SceneState& s = sceneStates_[viewId];
    cachedBytes_ = cachedBytes_ - s.bytes.size() + bytes.size();
    s.bytes = std::move(bytes);
    s.sender = sender;
}

std::vector<const CachedObject*> Room::ObjectsInOrder() const {
    std::vector<const CachedObject*> all;
    all.reserve(objects_.size());
    for (const auto& [id, o] : objects_) all.push_back(&o);
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->sequence < b->sequence; });
    return all;
}

}  // namespace vz::server
