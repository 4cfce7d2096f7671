// Rooms and relaying: creating, joining and leaving rooms, the creation cache a late joiner
// replays, and the relay of creations, destructions, calls and state between members.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "protocol/NameRules.h"
#include "server/RoomServer.h"

namespace vz::server {

using namespace vz::protocol;

// ---- rooms ----

std::string RoomServer::ServiceRoomName() {
    // The 32 characters leave out l, o, 0 and 1, and their number lets five random bits index the
    // table exactly, with no remainder and no bias.
    static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    for (;;) {
        std::string name = "room-";
        // One 64-bit draw is enough for a whole name: eight characters use up 40 bits, shifted out
        // five at a time. Low bits 00011, for example, pick 'd'.
        std::uint64_t bits = random_();
        for (int i = 0; i < 8; ++i, bits >>= 5) name += kAlphabet[bits & 31];
        // ReserveName claims the name across the shards as it tests it, so a returned name is
        // already held for this shard. The local map comes first, so a clash known here claims
        // nothing; either kind of clash draws again.
        if (!roomsByName_.contains(name) && (hub_ == nullptr || hub_->ReserveName(name, shard_)))
            return name;
    }
}

void RoomServer::SyncOpenRoom(const Room& room) {
    if (hub_ == nullptr || directory_) return;  // one shard, or the directory, does the matching
    if (Joinable(room) && !room.Empty())
        hub_->SetOpenRoom(room.Name(), room.Fingerprint(), shard_, room.MaxPlayers(),
                          room.Occupied());
    else
        hub_->RemoveOpenRoom(room.Name());
}

void RoomServer::TakeOpenSeat(std::size_t slot, const ShardHub::OpenSeat& seat, RoomOp op,
                              const std::string& fingerprint) {
    if (seat.shard != shard_)
        return HandOver(slot, seat.shard, JoinRoom{seat.room, fingerprint}, op);
    SeatClaimed(slot, seat.room, op, fingerprint);
}

void RoomServer::SeatClaimed(std::size_t slot, const std::string& name, RoomOp op,
                             const std::string& fingerprint) {
    auto it = roomsByName_.find(name);
    if (it == roomsByName_.end() || !it->second->Open() || it->second->Full() ||
        it->second->Fingerprint() != fingerprint) {
        // Filled by name or closed since the seat was claimed (or gone, and its name taken by a
        // room made from other data): a race lost, as with any full room.
        hub_->SettleClaim(name);
        return RoomFailed(slot, op,
                          op == RoomOp::JoinRandom ? Reason::NoRandomRoom : Reason::RoomFull);
    }
    // Member first, claim gone after: in between the room looks fuller than it is, never
    // emptier, so no other shard claims the seat this player is taking.
    EnterRoom(slot, *it->second, false);
    hub_->SettleClaim(name);
}

void RoomServer::On(std::size_t slot, CreateRoom& m) {
    Peer& p = peers_[slot];
    if (!TakeRoomRequest(slot, RoomOp::Create)) return;
    if (p.room != nullptr) return RoomFailed(slot, RoomOp::Create, Reason::AlreadyInRoom);
    if (!m.name.empty() && !IsValidName(m.name)) {
        ++stats_.overLimit;
        RoomFailed(slot, RoomOp::Create, Reason::InvalidName);
        return Strike(slot, "invalid room name");
    }
    if (directory_) return DirectoryCreate(slot, m);
    if (!m.name.empty() && roomsByName_.contains(m.name))
        return RoomFailed(slot, RoomOp::Create, Reason::NameInUse);
    const std::size_t maxPlayers =
        m.maxPlayers == 0 ? config_.maxActorsPerRoom
                          : std::min<std::size_t>(m.maxPlayers, config_.maxActorsPerRoom);
    // A listed room the service names is what the menu makes after "no open room": when another
    // player made one of the same size meanwhile, the two pair up instead of each waiting alone.
    const bool joinOpenFirst = m.name.empty() && m.visible && m.open;
    if (joinOpenFirst && hub_ == nullptr)
        for (const auto& room : rooms_)
            if (Joinable(*room) && room->MaxPlayers() == maxPlayers &&
                room->Fingerprint() == m.fingerprint)
                return EnterRoom(slot, *room, false);
    if (hub_ == nullptr ? rooms_.size() >= config_.maxRooms : !hub_->TryAddRoom(config_.maxRooms))
        return RoomFailed(slot, RoomOp::Create, Reason::TooManyRooms);
    // Names are unique over every shard of the service.
    if (m.name.empty()) {
        m.name = ServiceRoomName();
    } else if (hub_ != nullptr && !hub_->ReserveName(m.name, shard_)) {
        hub_->AddRooms(-1);
        return RoomFailed(slot, RoomOp::Create, Reason::NameInUse);
    }
    if (joinOpenFirst && hub_ != nullptr) {
        // Over all shards at once: either a seat in an open room made from the same game data,
        // or this room opened for others.
        if (auto seat = hub_->ClaimOpenSeat(maxPlayers, m.fingerprint, shard_, &m.name)) {
            hub_->ReleaseName(m.name);
            hub_->AddRooms(-1);
            return TakeOpenSeat(slot, *seat, RoomOp::Create, m.fingerprint);
        }
    }
    auto room = std::make_unique<Room>(m.name, maxPlayers, m.visible, m.open, m.fingerprint);
    Room& ref = *room;
    roomsByName_[ref.Name()] = &ref;
    rooms_.push_back(std::move(room));
    spdlog::info("room '{}' created by {} ({}, {}, at most {} players, game data {})", ref.Name(),
                 p.endpoint, m.visible ? "listed" : "hidden", m.open ? "open" : "closed",
                 maxPlayers, m.fingerprint.empty() ? "unnamed" : m.fingerprint);
    EnterRoom(slot, ref, true);
}

void RoomServer::On(std::size_t slot, JoinRoom& m) {
    Peer& p = peers_[slot];
    if (!TakeRoomRequest(slot, RoomOp::Join)) return;
    if (p.room != nullptr) return RoomFailed(slot, RoomOp::Join, Reason::AlreadyInRoom);
    if (directory_) return DirectoryJoin(slot, RoomOp::Join, m.name, m.fingerprint);
    auto it = roomsByName_.find(m.name);
    if (it == roomsByName_.end()) {
        if (hub_ != nullptr)
            if (auto shard = hub_->ShardOfRoom(m.name); shard && *shard != shard_)
                return HandOver(slot, *shard, m);
        return RoomFailed(slot, RoomOp::Join, Reason::NoSuchRoom);
    }
    Room& room = *it->second;
    if (!room.Open()) return RoomFailed(slot, RoomOp::Join, Reason::RoomClosed);
    if (room.Full()) return RoomFailed(slot, RoomOp::Join, Reason::RoomFull);
    // Two devices that would build different forests or play by different rules never meet.
    if (room.Fingerprint() != m.fingerprint)
        return RoomFailed(slot, RoomOp::Join, Reason::DataMismatch);
    EnterRoom(slot, room, false);
}

void RoomServer::On(std::size_t slot, JoinRandomRoom& m) {
    Peer& p = peers_[slot];
    if (!TakeRoomRequest(slot, RoomOp::JoinRandom)) return;
    if (p.room != nullptr) return RoomFailed(slot, RoomOp::JoinRandom, Reason::AlreadyInRoom);
    if (directory_) return DirectoryJoin(slot, RoomOp::JoinRandom, "", m.fingerprint);
    if (hub_ == nullptr) {
        for (const auto& room : rooms_)
            if (Joinable(*room) && room->Fingerprint() == m.fingerprint)
                return EnterRoom(slot, *room, false);
        return RoomFailed(slot, RoomOp::JoinRandom, Reason::NoRandomRoom);
    }
    // The oldest open room of the player's own game data on this shard, else on any: a seat
    // there is held until the player arrives, so that two players never race for the last one.
    if (auto seat = hub_->ClaimOpenSeat(0, m.fingerprint, shard_))
        return TakeOpenSeat(slot, *seat, RoomOp::JoinRandom, m.fingerprint);
    RoomFailed(slot, RoomOp::JoinRandom, Reason::NoRandomRoom);
}

void RoomServer::On(std::size_t slot, LeaveRoom&) {
    if (peers_[slot].room == nullptr)
        return Refuse(slot, MessageType::LeaveRoom, 0, Reason::NotInRoom);
    // The others are told inside this call, after the peer has been taken off the member list; the
    // leaver gets its own RoomLeft below.
    LeaveCurrentRoom(slot);
    Send(slot, RoomLeft{}, kReliableChannel);
}

void RoomServer::On(std::size_t slot, SetRoomOpen& m) {
    Peer& p = peers_[slot];
    if (p.room == nullptr) return Refuse(slot, MessageType::SetRoomOpen, 0, Reason::NotInRoom);
    if (p.room->Open() == m.open) return;
    p.room->SetOpen(m.open);
    SyncOpenRoom(*p.room);
    if (directory_) PublishRoom(*p.room);
    spdlog::info("room '{}' {} by actor {}", p.room->Name(), m.open ? "opened" : "closed", p.actor);
    Broadcast(*p.room, RoomOpenChanged{m.open}, 0, kReliableChannel, true);
}

void RoomServer::EnterRoom(std::size_t slot, Room& room, bool created, std::int32_t returning) {
    Peer& p = peers_[slot];
    p.inLobby = false;
    p.room = &room;
    p.actor = room.AddMember(slot, returning);
    SyncOpenRoom(room);

    RoomJoined joined;
    joined.roomName = room.Name();
    joined.localActor = p.actor;
    joined.masterActor = room.Master();
    joined.maxPlayers = static_cast<std::uint8_t>(room.MaxPlayers());
    joined.visible = room.Visible();
    joined.open = room.Open();
    joined.created = created;
    for (const RoomMember& member : room.Members())
        joined.actors.push_back({member.actor, peers_[member.slot].nickName});
    Send(slot, joined, kReliableChannel);
    IssueRejoinTicket(slot);

    // Replay on the reliable channel, each creation followed by its latest state, so the late
    // joiner sees objects where they are now and no state can arrive before its creation.
    for (const CachedObject* o : room.ObjectsInOrder()) {
        Send(slot, o->creation, kReliableChannel);
        if (o->stateSender != 0)
            Send(slot, StateRelay{o->creation.viewId, o->stateSender, o->state}, kReliableChannel);
    }
    for (const auto& [viewId, state] : room.SceneStates())
        Send(slot, StateRelay{viewId, state.sender, state.bytes}, kReliableChannel);

    Broadcast(room, ActorJoined{{p.actor, p.nickName}}, p.actor, kReliableChannel, true);
    spdlog::info("actor {} {} room '{}' ({}/{})", p.actor, returning != 0 ? "rejoined" : "joined",
                 room.Name(), room.Members().size(), room.MaxPlayers());
}

void RoomServer::LeaveCurrentRoom(std::size_t slot, bool lost) {
    Peer& p = peers_[slot];
    if (p.room == nullptr) return;
    Room& room = *p.room;
    const std::int32_t actor = p.actor;
    p.room = nullptr;
    p.actor = 0;

    std::string ticket;
    if (const RoomMember* m = room.FindMember(actor)) ticket = m->rejoinTicket;
    const bool masterMoved = room.RemoveMember(actor);
    // A room nobody plays in any more ends below, kept seats and all: there is no match left to
    // come back to.
    const bool keepSeat = lost && config_.rejoinSeconds > 0 && !ticket.empty() && !room.Empty();
    if (keepSeat) {
        room.KeepSeat({actor, p.nickName, std::move(ticket),
                       now_ + std::chrono::seconds(config_.rejoinSeconds)});
        ++stats_.seatsKept;
        spdlog::info("actor {} lost in room '{}': its seat is kept for {} s", actor, room.Name(),
                     config_.rejoinSeconds);
    }
    SyncOpenRoom(room);
    // Player-owned objects go with their owner; room-owned ones stay for the next master.
    for (const Room::Freed& freed : room.RemoveObjectsOwnedBy(actor)) {
        Broadcast(room, Destroyed{freed.viewId}, 0, kReliableChannel, true);
        freedSinceTrim_ += freed.bytes;
    }
    // What it leaves behind (room-owned objects, scene state) stays the room's alone.
    ForgetCacheCharges(slot);
    Broadcast(room, ActorLeft{actor}, 0, kReliableChannel, true);
    if (masterMoved) Broadcast(room, MasterChanged{room.Master()}, 0, kReliableChannel, true);
    spdlog::info(
        "actor {} left room '{}'{}", actor, room.Name(),
        masterMoved ? fmt::format(", actor {} is master now", room.Master()) : std::string());
    if (room.Empty())
        CloseRoom(room);
    else if (directory_)
        PublishRoom(room);
}

void RoomServer::CloseRoom(Room& room) {
    spdlog::info("room '{}' closed (empty)", room.Name());
    freedSinceTrim_ += room.CachedBytes();
    if (directory_) UnpublishRoom(room.Name());
    roomsByName_.erase(room.Name());
    if (hub_ != nullptr) {
        hub_->RemoveOpenRoom(room.Name());
        hub_->ReleaseName(room.Name());
        hub_->AddRooms(-1);
    }
    std::erase_if(rooms_, [&](const std::unique_ptr<Room>& r) { return r.get() == &room; });
}

// ---- objects, calls and state ----

bool RoomServer::ChargeCache(Room& room, std::int32_t actor, std::ptrdiff_t bytes) {
    const RoomMember* member = room.FindMember(actor);
    Peer* p = member != nullptr ? &peers_[member->slot] : nullptr;
    if (bytes > 0) {
        const auto more = static_cast<std::size_t>(bytes);
        if (room.CachedBytes() + more > config_.maxCachedBytesPerRoom) return false;
        if (p != nullptr && p->cachedBytes + more > config_.maxCachedBytesPerActor) return false;
        if (p != nullptr && !ChargeAddress(p->address, bytes)) return false;
    } else if (p != nullptr) {
        ChargeAddress(p->address, bytes);
    }
    if (p != nullptr) p->cachedBytes += bytes;
    return true;
}

void RoomServer::ForgetCacheCharges(std::size_t slot) {
    Peer& p = peers_[slot];
    ChargeAddress(p.address, -static_cast<std::ptrdiff_t>(p.cachedBytes));
    p.cachedBytes = 0;
}

bool RoomServer::ChargeAddress(std::uint32_t address, std::ptrdiff_t bytes) {
    if (bytes == 0) return true;
    if (hub_ != nullptr)
        return hub_->ChargeAddress(address, bytes, config_.maxCachedBytesPerAddress);
    std::size_t& held = cachedPerAddress_[address];
    if (bytes > 0 && held + static_cast<std::size_t>(bytes) > config_.maxCachedBytesPerAddress) {
        if (held == 0) cachedPerAddress_.erase(address);
        return false;
    }
    held = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(held) + bytes);
    if (held == 0) cachedPerAddress_.erase(address);
    return true;
}

void RoomServer::On(std::size_t slot, Instantiate& m) {
    Peer& p = peers_[slot];
    if (p.room == nullptr)
        return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::NotInRoom);
    if (m.templateName.empty() || m.templateName.size() > config_.maxTemplateNameBytes ||
        !ArgsWithinLimits(m.data)) {
        ++stats_.overLimit;
        Refuse(slot, MessageType::Instantiate, m.viewId, Reason::InvalidArgument);
        return Strike(slot, "creation over limits");
    }
    Room& room = *p.room;
    if (IsSceneViewId(m.viewId))
        return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::SceneView);
    if (BlockOwnerOf(m.viewId) != p.actor)
        return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::ViewIdOutOfRange);
    if (m.roomOwned && p.actor != room.Master())
        return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::NotMaster);
    if (room.FindObject(m.viewId) != nullptr)
        return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::ViewIdInUse);
    if (room.ObjectCount() >= config_.maxObjectsPerRoom)
        return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::TooManyObjects);

    Instantiated created;
    created.viewId = m.viewId;
    created.owner = m.roomOwned ? 0 : p.actor;
    created.creator = p.actor;
    created.templateName = std::move(m.templateName);
    created.position = m.position;
    created.rotation = m.rotation;
    created.group = m.group;
    created.roomOwned = m.roomOwned;
    created.data = std::move(m.data);
    if (!ChargeCache(room, p.actor, static_cast<std::ptrdiff_t>(Room::Footprint(created)))) {
        ++stats_.overLimit;
        return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::TooManyObjects);
    }
    Broadcast(room, created, p.actor, kReliableChannel, true);
    room.AddObject(std::move(created));
}

void RoomServer::On(std::size_t slot, Destroy& m) {
    Peer& p = peers_[slot];
    if (p.room == nullptr) return Refuse(slot, MessageType::Destroy, m.viewId, Reason::NotInRoom);
    Room& room = *p.room;
    if (IsSceneViewId(m.viewId))
        return Refuse(slot, MessageType::Destroy, m.viewId, Reason::SceneView);
    CachedObject* o = room.FindObject(m.viewId);
    if (o == nullptr) return Refuse(slot, MessageType::Destroy, m.viewId, Reason::UnknownView);
    if (!room.Controls(p.actor, o->creation.owner))
        return Refuse(slot, MessageType::Destroy, m.viewId,
                      o->creation.owner == 0 ? Reason::NotMaster : Reason::NotOwner);
    const Room::Freed freed = room.RemoveObject(m.viewId);
    ChargeCache(room, freed.creator, -static_cast<std::ptrdiff_t>(freed.bytes));
    freedSinceTrim_ += freed.bytes;
    Broadcast(room, Destroyed{m.viewId}, p.actor, kReliableChannel, true);
}

void RoomServer::On(std::size_t slot, RpcCall& m) {
    Peer& p = peers_[slot];
    if (p.room == nullptr) return Refuse(slot, MessageType::RpcCall, m.viewId, Reason::NotInRoom);
    if (m.method.empty() || m.method.size() > config_.maxTemplateNameBytes ||
        !ArgsWithinLimits(m.args)) {
        ++stats_.overLimit;
        Refuse(slot, MessageType::RpcCall, m.viewId, Reason::InvalidArgument);
        return Strike(slot, "call over limits");
    }
    Room& room = *p.room;
    // Scene views are not created through Instantiate and so have no cache entry to look up; their
    // ids pass as they are.
    if (!IsSceneViewId(m.viewId) && room.FindObject(m.viewId) == nullptr)
        return Refuse(slot, MessageType::RpcCall, m.viewId, Reason::UnknownView);

    // The sender is who we know the peer to be; nothing in the client message can claim otherwise.
    const RpcRelay relay{m.viewId, p.actor, std::move(m.method), std::move(m.args)};
    // A call to one actor goes to that member alone, even if it is the caller. Other targets reach
    // everyone but the caller. Calls are not cached, so late joiners do not receive earlier ones.
    if (m.target == RpcTarget::Actor) {
        const RoomMember* target = room.FindMember(m.targetActor);
        if (target == nullptr)
            return Refuse(slot, MessageType::RpcCall, m.viewId, Reason::TargetNotInRoom);
        Send(target->slot, relay, kReliableChannel);
    } else {
        Broadcast(room, relay, p.actor, kReliableChannel, true);
    }
}

void RoomServer::On(std::size_t slot, StateUpdate& m) {
    // State refusals are counted but not answered: they come 15 times a second, and a state that
    // crosses its view's destruction on the other channel is an ordinary race.
    Peer& p = peers_[slot];
    if (p.room == nullptr) return void(CountRefusal(Reason::NotInRoom));
    if (m.bytes.size() > config_.maxStateBytes) {
        ++stats_.overLimit;
        return Strike(slot, "state over limit");
    }
    Room& room = *p.room;
    if (IsSceneViewId(m.viewId)) {
        if (p.actor != room.Master()) return void(CountRefusal(Reason::NotMaster));
        // Scene views' state is the master's to pay for; an object's, its creator's.
        const SceneState* s = room.FindSceneState(m.viewId);
        const auto grows = static_cast<std::ptrdiff_t>(m.bytes.size()) -
                           static_cast<std::ptrdiff_t>(s != nullptr ? s->bytes.size() : 0);
        if (!ChargeCache(room, p.actor, grows)) {
            ++stats_.overLimit;
            return;
        }
        room.SetSceneState(m.viewId, m.bytes, p.actor);
    } else {
        CachedObject* o = room.FindObject(m.viewId);
        if (o == nullptr) return void(CountRefusal(Reason::UnknownView));
        if (!room.Controls(p.actor, o->creation.owner))
            return void(
                CountRefusal(o->creation.owner == 0 ? Reason::NotMaster : Reason::NotOwner));
        const auto grows = static_cast<std::ptrdiff_t>(m.bytes.size()) -
                           static_cast<std::ptrdiff_t>(o->state.size());
        if (!ChargeCache(room, o->creation.creator, grows)) {
            ++stats_.overLimit;
            return;
        }
        room.SetState(*o, m.bytes, p.actor);
    }
    Broadcast(room, StateRelay{m.viewId, p.actor, std::move(m.bytes)}, p.actor, kStateChannel,
              false);
}

}  // namespace vz::server
