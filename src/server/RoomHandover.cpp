// Several processes, one lobby: room operations through the shared room directory, and the
// hand-over of a player to the process that holds its room. Only lobby operations reach the
// directory; relaying inside a running room never waits on it.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "server/RoomServer.h"

namespace vz::server {

using namespace vz::protocol;
using directory::Outcome;

namespace {

Reason ReasonOf(Outcome o) {
    switch (o) {
        case Outcome::Ok:
            return Reason::None;
        case Outcome::Unavailable:
            return Reason::DirectoryUnavailable;
        case Outcome::NameInUse:
            return Reason::NameInUse;
        case Outcome::NoSuchRoom:
            return Reason::NoSuchRoom;
        case Outcome::RoomFull:
            return Reason::RoomFull;
        case Outcome::RoomClosed:
            return Reason::RoomClosed;
        case Outcome::NoRandomRoom:
            return Reason::NoRandomRoom;
        case Outcome::BadTicket:
            return Reason::InvalidTicket;
    }
    return Reason::DirectoryUnavailable;
}

RoomOp OpFromWire(std::uint8_t op) {
    return op <= static_cast<std::uint8_t>(RoomOp::JoinRandom) ? static_cast<RoomOp>(op)
                                                               : RoomOp::Join;
}

}  // namespace

std::shared_ptr<directory::RoomDirectory> RoomServer::OpenDirectory(const ServerConfig& config,
                                                                    std::uint16_t port,
                                                                    std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<directory::RoomDirectory> {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    auto endpoint = directory::ParseRedisUrl(config.directory);
    if (!endpoint)
        return fail("bad directory '" + config.directory + "' (redis://host:port is expected)");
    directory::DirectoryOptions options;
    options.region = config.region;
    options.address = config.advertise.empty() ? config.bindAddress + ":" + std::to_string(port)
                                               : config.advertise;
    if (options.address.rfind("0.0.0.0:", 0) == 0)
        return fail("give --advertise: clients cannot be sent to 0.0.0.0");
    options.ttl = std::chrono::milliseconds(config.directoryTtlMs);
    options.ticketTtl = std::chrono::milliseconds(config.ticketTtlMs);
    return std::make_shared<directory::RoomDirectory>(*endpoint, options);
}

std::string RoomServer::RandomRoomName() {
    // Unique across processes is the directory's to check; this only makes a candidate.
    static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::string name = "room-";
    std::uint64_t bits = random_();
    for (int i = 0; i < 8; ++i, bits >>= 5) name += kAlphabet[bits & 31];
    return name;
}

void RoomServer::AttachDirectory(std::shared_ptr<directory::RoomDirectory> directory) {
    directory_ = std::move(directory);
    spdlog::info("sharing the lobby through the room directory as process {} at {} (region {})",
                 directory_->Options().processId, directory_->Options().address,
                 directory_->Options().region);
    SyncDirectory();
}

protocol::LobbyStats RoomServer::LobbyCounts() const {
    if (!directory_ || liveProcesses_.empty())
        return {static_cast<std::uint32_t>(TotalPlayers()),
                static_cast<std::uint32_t>(TotalRooms())};
    protocol::LobbyStats s;
    for (const directory::ProcessLoad& proc : liveProcesses_) {
        s.playersOnline += proc.players;
        s.roomsOnline += proc.rooms;
    }
    return s;
}

void RoomServer::SyncDirectory() {
    lastDirectorySync_ = now_;
    const auto generation = directory_->Generation();
    // Every shard tells the process's totals; each publishes its own rooms.
    auto live = directory_->Heartbeat(static_cast<std::uint32_t>(TotalPlayers()),
                                      static_cast<std::uint32_t>(TotalRooms()));
    if (!live) return;
    liveProcesses_ = std::move(*live);
    std::vector<directory::RoomState> rooms;
    rooms.reserve(rooms_.size());
    for (const auto& room : rooms_)
        rooms.push_back(
            {room->Name(),
             {static_cast<std::uint8_t>(room->MaxPlayers()), room->Visible(), room->Open()},
             static_cast<std::uint32_t>(room->Members().size()),
             {}});
    if (directory_->Publish(rooms)) directoryGeneration_ = generation;
}

bool RoomServer::DirectoryReady() {
    const auto generation = directory_->Generation();
    if (generation != directoryGeneration_) SyncDirectory();
    return generation == directoryGeneration_;
}

void RoomServer::PublishRoom(const Room& room, const std::string& settledClaim) {
    directory_->Publish(
        {{room.Name(),
          {static_cast<std::uint8_t>(room.MaxPlayers()), room.Visible(), room.Open()},
          static_cast<std::uint32_t>(room.Members().size()),
          settledClaim}});
}

void RoomServer::UnpublishRoom(const std::string& name) { directory_->Remove(name); }

void RoomServer::DirectoryCreate(std::size_t slot, CreateRoom& m) {
    if (!DirectoryReady()) return RoomFailed(slot, RoomOp::Create, Reason::DirectoryUnavailable);
    // The least-loaded live process gets the room; ties stay here, so one process alone keeps them
    // all.
    const std::string& self = directory_->Options().processId;
    directory::ProcessLoad owner{self, directory_->Options().address,
                                 static_cast<std::uint32_t>(TotalPlayers()),
                                 static_cast<std::uint32_t>(TotalRooms())};
    for (const directory::ProcessLoad& proc : liveProcesses_)
        if (proc.id != self && proc.players < owner.players) owner = proc;
    if (owner.id == self && TotalRooms() >= config_.maxRooms)
        return RoomFailed(slot, RoomOp::Create, Reason::TooManyRooms);

    const bool serviceNamed = m.name.empty();
    const std::size_t maxPlayers =
        m.maxPlayers == 0 ? config_.maxActorsPerRoom
                          : std::min<std::size_t>(m.maxPlayers, config_.maxActorsPerRoom);
    const directory::RoomParams params{static_cast<std::uint8_t>(maxPlayers), m.visible, m.open};
    directory::Seat seat;
    Outcome outcome = Outcome::NameInUse;
    for (int attempt = 0; attempt < 8 && outcome == Outcome::NameInUse; ++attempt) {
        const std::string name = serviceNamed ? RandomRoomName() : m.name;
        outcome =
            directory_->Create(name, owner, params, serviceNamed && m.visible && m.open, seat);
        if (!serviceNamed) break;
    }
    if (outcome != Outcome::Ok) return RoomFailed(slot, RoomOp::Create, ReasonOf(outcome));
    if (seat.created) {
        // Until the next heartbeat says otherwise, count the player there so creates spread out.
        for (directory::ProcessLoad& proc : liveProcesses_)
            if (proc.id == seat.processId) ++proc.players;
    }
    TakeSeat(slot, RoomOp::Create, seat, seat.created ? &params : nullptr);
}

void RoomServer::DirectoryJoin(std::size_t slot, RoomOp op, const std::string& name) {
    // A sibling shard sent this player here with the seat it already holds in one of our rooms.
    if (peers_[slot].proxy)
        if (auto held = directory_->TakeClaim(OriginKey(peers_[slot].origin)))
            return SeatHere(slot, OpFromWire(held->op), held->room, held->claim, nullptr);
    if (!DirectoryReady()) return RoomFailed(slot, op, Reason::DirectoryUnavailable);
    directory::Seat seat;
    const Outcome outcome = directory_->Claim(name, seat);
    if (outcome != Outcome::Ok) return RoomFailed(slot, op, ReasonOf(outcome));
    TakeSeat(slot, op, seat, nullptr);
}

void RoomServer::TakeSeat(std::size_t slot, RoomOp op, const directory::Seat& seat,
                          const directory::RoomParams* params) {
    Peer& p = peers_[slot];
    if (seat.processId == directory_->Options().processId)
        return SeatHere(slot, op, seat.room, seat.claim, params);
    auto ticket = directory_->IssueTicket(
        {seat.room, p.nickName, seat.processId, seat.claim, static_cast<std::uint8_t>(op)});
    if (!ticket) {
        directory_->Release({seat.room, seat.claim, {}}, std::chrono::milliseconds(0));
        return RoomFailed(slot, op, Reason::DirectoryUnavailable);
    }
    spdlog::info("{} handed over to {} for room '{}'", p.endpoint, seat.address, seat.room);
    p.heldSeat = {seat.room, seat.claim, *ticket};
    p.handedElsewhere = true;
    Send(slot, RoomElsewhere{seat.address, *ticket}, kReliableChannel);
}

bool RoomServer::RedeemTicket(std::size_t slot, const Hello& m, directory::TicketData& out) {
    if (!directory_) {
        RefuseConnection(slot, Reason::InvalidTicket, "this service hands no players over");
        return false;
    }
    const Outcome outcome = directory_->Redeem(m.ticket, out);
    if (outcome == Outcome::Ok && out.nickName == m.nickName) return true;
    // The ticket itself is a secret: it is never written to the log.
    if (outcome == Outcome::Unavailable)
        RefuseConnection(slot, Reason::DirectoryUnavailable, "");
    else
        RefuseConnection(slot, Reason::InvalidTicket, "");
    return false;
}

void RoomServer::ArriveWithTicket(std::size_t slot, const directory::TicketData& ticket) {
    SeatHere(slot, OpFromWire(ticket.op), ticket.room, ticket.claim, nullptr);
}

void RoomServer::SeatHere(std::size_t slot, RoomOp op, const std::string& name,
                          const std::string& claim, const directory::RoomParams* params) {
    if (hub_ != nullptr)
        if (auto shard = hub_->ShardOfRoom(name); shard && *shard != shard_) {
            directory_->HoldClaim(OriginKey({shard_, slot, peers_[slot].token}),
                                  {name, peers_[slot].nickName, directory_->Options().processId,
                                   claim, static_cast<std::uint8_t>(op)});
            return HandOver(slot, *shard, JoinRoom{name});
        }
    bool made = false;
    Room* room = AdoptRoom(name, params, made);
    const auto fail = [&](Reason reason) {
        // The seat is given back, so that the room is offered to the next player at once.
        directory_->Release({name, claim, {}}, std::chrono::milliseconds(0));
        RoomFailed(slot, op, reason);
    };
    if (room == nullptr) {
        // Made by a sibling shard a moment ago: go there.
        if (hub_ != nullptr)
            if (auto shard = hub_->ShardOfRoom(name); shard && *shard != shard_)
                return SeatHere(slot, op, name, claim, params);
        return fail(Reason::NoSuchRoom);
    }
    if (!room->Open()) return fail(Reason::RoomClosed);
    if (room->Full()) return fail(Reason::RoomFull);
    EnterRoom(slot, *room, made);
    PublishRoom(*room, claim);
}

Room* RoomServer::AdoptRoom(const std::string& name, const directory::RoomParams* params,
                            bool& made) {
    made = false;
    if (auto it = roomsByName_.find(name); it != roomsByName_.end()) return it->second;
    std::optional<directory::RoomParams> owned;
    if (params == nullptr) {
        owned = directory_->OwnedHere(name);
        if (!owned) return nullptr;
        params = &*owned;
    }
    if (hub_ == nullptr ? rooms_.size() >= config_.maxRooms : !hub_->TryAddRoom(config_.maxRooms))
        return nullptr;
    if (hub_ != nullptr && !hub_->ReserveName(name, shard_)) {
        hub_->AddRooms(-1);
        return nullptr;
    }
    const std::size_t maxPlayers =
        std::clamp<std::size_t>(params->maxPlayers, 1, config_.maxActorsPerRoom);
    auto room = std::make_unique<Room>(name, maxPlayers, params->visible, params->open);
    Room& ref = *room;
    roomsByName_[ref.Name()] = &ref;
    rooms_.push_back(std::move(room));
    made = true;
    spdlog::info("room '{}' made here for the directory ({}, {}, at most {} players)", ref.Name(),
                 params->visible ? "listed" : "hidden", params->open ? "open" : "closed",
                 maxPlayers);
    return &ref;
}

}  // namespace vz::server
