// Several processes, one lobby: room operations through the shared room directory, and the
// hand-over of a player to the process that holds its room. Only lobby operations reach the
// directory; relaying inside a running room never waits on it.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "server/RoomServer.h"

namespace vz::server {

using namespace vz::protocol;
using directory::Outcome;

namespace {

// The switch has no default, so a compiler can warn when a new Outcome is not mapped. A value
// outside the enum falls through to the last return and counts as the directory being unavailable.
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
        case Outcome::DataMismatch:
            return Reason::DataMismatch;
    }
    return Reason::DirectoryUnavailable;
}

// The byte comes back from a ticket or a held claim, so it is checked before the cast; a value
// above JoinRandom is treated as a plain Join.
RoomOp OpFromWire(std::uint8_t op) {
    return op <= static_cast<std::uint8_t>(RoomOp::JoinRandom) ? static_cast<RoomOp>(op)
                                                               : RoomOp::Join;
}

}  // namespace

// Turns the configuration into a directory object, or returns null with the reason in error. The
// checks run before the object is made, so a bad setting leaves nothing behind to undo.
std::shared_ptr<directory::RoomDirectory> RoomServer::OpenDirectory(const ServerConfig& config,
                                                                    std::uint16_t port,
                                                                    std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<directory::RoomDirectory> {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    auto endpoint = directory::ParseRedisUrl(config.directory);
    // The URL may hold a password: it is never repeated.
    if (!endpoint)
        return fail(
            "bad directory URL (redis://host:port or redis://:password@host:port is "
            "expected)");
    // From the environment, the password stays off the command line other users can read.
    if (const char* password = std::getenv("VEDIVOZ_REDIS_PASSWORD");
        endpoint->password.empty() && password != nullptr)
        endpoint->password = password;
    if (endpoint->tls)
        return fail(
            "the directory asks for TLS (rediss://), and the hiredis this service is "
            "built with has none");
    directory::DirectoryOptions options;
    options.region = config.region;
    options.address = config.advertise.empty() ? config.bindAddress + ":" + std::to_string(port)
                                               : config.advertise;
    if (options.address.rfind("0.0.0.0:", 0) == 0)
        return fail("give --advertise: clients cannot be sent to 0.0.0.0");
    options.ttl = std::chrono::milliseconds(config.directoryTtlMs);
    options.ticketTtl = std::chrono::milliseconds(config.ticketTtlMs);
    auto directory = std::make_shared<directory::RoomDirectory>(*endpoint, options);
    spdlog::info("sharing the lobby through the room directory as process {} at {} (region {})",
                 directory->Options().processId, directory->Options().address,
                 directory->Options().region);
    return directory;
}

std::string RoomServer::RandomRoomName() {
    // Unique across processes is the directory's to check; this only makes a candidate.
    static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::string name = "room-";
    std::uint64_t bits = random_();
    // The alphabet has 32 characters, so five bits pick one evenly and eight of them use up 40
    // bits. A random value of 33 gives index 1, then 1 again, then six zeros: room-bbaaaaaa.
    for (int i = 0; i < 8; ++i, bits >>= 5) name += kAlphabet[bits & 31];
    return name;
}

// The inbox is where this shard's answers arrive, so the directory is adopted only once there is
// one. On failure directory_ stays as it was, and errno is read right after the call that set it.
bool RoomServer::AttachDirectory(std::shared_ptr<directory::RoomDirectory> directory,
                                 std::string* error) {
    const std::optional<std::size_t> inbox = directory->AddInbox();
    if (!inbox) {
        if (error) *error = std::string("the room directory's inbox: ") + std::strerror(errno);
        return false;
    }
    directory_ = std::move(directory);
    inbox_ = *inbox;
    directory_->SetLoad(static_cast<std::uint32_t>(TotalPlayers()),
                        static_cast<std::uint32_t>(TotalRooms()));
    return true;
}

// Sums the live processes of the directory. With no directory, or while it knows of no live
// process, the players and rooms of this process are reported instead of zeros.
protocol::LobbyStats RoomServer::LobbyCounts() const {
    auto live = directory_ ? directory_->LiveProcesses() : std::vector<directory::ProcessLoad>{};
    if (live.empty())
        return {static_cast<std::uint32_t>(TotalPlayers()),
                static_cast<std::uint32_t>(TotalRooms())};
    // Only processes heard from lately: a dead one's players and rooms are gone with it.
    protocol::LobbyStats s;
    for (const directory::ProcessLoad& proc : live) {
        s.playersOnline += proc.players;
        s.roomsOnline += proc.rooms;
    }
    return s;
}

// Takes a snapshot of the room for the directory. Occupied() includes kept seats, so a place
// waiting for a lost player is not offered to others. settledClaim names the claim that this state
// replaces with a real player.
directory::RoomState RoomServer::StateOf(const Room& room, const std::string& settledClaim) const {
    return {room.Name(),
            {static_cast<std::uint8_t>(room.MaxPlayers()), room.Visible(), room.Open(),
             room.Fingerprint()},
            static_cast<std::uint32_t>(room.Occupied()),
            settledClaim};
}

// Reports the load and renews room entries. It runs from housekeeping and also from AskDirectory,
// when the connection has changed since the last publication.
void RoomServer::RefreshDirectory() {
    directory_->SetLoad(static_cast<std::uint32_t>(TotalPlayers()),
                        static_cast<std::uint32_t>(TotalRooms()));
    const auto generation = directory_->Generation();
    std::vector<directory::RoomState> due;
    if (generation != publishedGeneration_) {
        // A fresh connection, maybe to a Redis that lost everything: tell it all at once, ahead
        // of whatever this shard asks next.
        publishedGeneration_ = generation;
        for (const auto& room : rooms_) due.push_back(StateOf(*room));
        refreshCursor_ = 0;
    } else if (!rooms_.empty()) {
        // Each room once per fifth of the TTL, a slice every housekeeping pass: never one large
        // pipeline that would hold Redis, and the directory's thread, for milliseconds at once.
        const auto period = std::max<std::int64_t>(config_.directoryTtlMs / 6, 100);
        const std::size_t slice = static_cast<std::size_t>(
            (static_cast<std::int64_t>(rooms_.size()) * 100 + period - 1) / period);
        for (std::size_t i = 0; i < std::min(slice, rooms_.size()); ++i) {
            // Checked before each use, because rooms may have been removed since the last pass and
            // left the cursor beyond the end.
            if (refreshCursor_ >= rooms_.size()) refreshCursor_ = 0;
            due.push_back(StateOf(*rooms_[refreshCursor_++]));
        }
    }
    directory_->Publish(std::move(due));
}

void RoomServer::PublishRoom(const Room& room, const std::string& settledClaim) {
    directory_->Publish({StateOf(room, settledClaim)});
}

void RoomServer::UnpublishRoom(const std::string& name) { directory_->Remove(name); }

// Matches a directory answer to the player that asked. The slot may have been reused meanwhile, so
// the token must match too. It clears directoryBusy even when it then returns null for a player
// that has moved on. A callback that gets null must give back any seat it was granted.
RoomServer::Peer* RoomServer::Answered(std::size_t slot, std::uint64_t token) {
    if (slot >= peers_.size()) return nullptr;
    Peer& p = peers_[slot];
    if (p.token != token || !p.directoryBusy) return nullptr;
    p.directoryBusy = false;
    // Gone, or moved on, while Redis answered: the answer is nobody's now.
    return p.phase == Phase::Ready && p.room == nullptr ? &p : nullptr;
}

// Opens the one request a player may have under way. After true the caller must ask the directory,
// and its callback must go through Answered, which clears the flag; otherwise the player's later
// requests would all be refused.
bool RoomServer::AskDirectory(std::size_t slot, RoomOp op) {
    Peer& p = peers_[slot];
    if (p.directoryBusy) {
        // The menu waits for each answer; a second request on top of one is refused, not queued.
        RoomFailed(slot, op, Reason::RateLimited);
        return false;
    }
    // Rooms are published ahead of the question, so that a directory that came back empty knows
    // them before it answers.
    if (directory_->Generation() != publishedGeneration_) RefreshDirectory();
    p.directoryBusy = true;
    return true;
}

void RoomServer::DirectoryCreate(std::size_t slot, CreateRoom& m) {
    // The least-loaded placeable process gets the room; ties stay here, so one process alone
    // keeps them all.
    const std::string& self = directory_->Options().processId;
    // The search starts from this process, and the comparison below is strict. With 10 players
    // here, a process with 10 does not win but one with 9 does.
    directory::ProcessLoad owner{self, directory_->Options().address,
                                 static_cast<std::uint32_t>(TotalPlayers()),
                                 static_cast<std::uint32_t>(TotalRooms())};
    for (const directory::ProcessLoad& proc : directory_->LiveProcesses())
        if (proc.id != self && proc.placeable && proc.players < owner.players) owner = proc;
    // The room limit of this process matters only when it would hold the room. The test comes
    // before AskDirectory, so a refusal leaves no request marked as under way.
    if (owner.id == self && TotalRooms() >= config_.maxRooms)
        return RoomFailed(slot, RoomOp::Create, Reason::TooManyRooms);
    if (!AskDirectory(slot, RoomOp::Create)) return;

    // Zero asks for the largest room allowed, and larger wishes are cut to that limit: with a
    // limit of 16, both 0 and 40 give 16.
    const std::size_t maxPlayers =
        m.maxPlayers == 0 ? config_.maxActorsPerRoom
                          : std::min<std::size_t>(m.maxPlayers, config_.maxActorsPerRoom);
    const directory::RoomParams params{static_cast<std::uint8_t>(maxPlayers), m.visible, m.open,
                                       m.fingerprint};
    DirectoryCreateAttempt(slot, peers_[slot].token, m.name, owner, params, 0);
}

// Asks for the room under one name and calls itself again when a generated name is taken. The
// asked name stays empty through the retries, so each attempt draws a fresh one. The callback
// captures copies, since the references passed in may be gone when the answer comes.
void RoomServer::DirectoryCreateAttempt(std::size_t slot, std::uint64_t token,
                                        const std::string& asked,
                                        const directory::ProcessLoad& owner,
                                        const directory::RoomParams& params, int attempt) {
    const bool serviceNamed = asked.empty();
    const std::string name = serviceNamed ? RandomRoomName() : asked;
    directory_->Create(
        inbox_, name, owner, params, serviceNamed && params.visible && params.open,
        [=, this](Outcome outcome, const directory::Seat& seat) {
            if (Answered(slot, token) == nullptr) {
                // The player is gone but its seat was granted, so it is given back with no delay.
                if (outcome == Outcome::Ok)
                    directory_->Release({seat.room, seat.claim, {}}, std::chrono::milliseconds(0));
                return;
            }
            // Attempts count from 0, so a generated name gets eight tries in all. A name the
            // player chose is never replaced: NameInUse goes back to the player.
            if (outcome == Outcome::NameInUse && serviceNamed && attempt < 7) {
                // Answered has just cleared the flag; without setting it again the next answer
                // would be dropped.
                peers_[slot].directoryBusy = true;
                return DirectoryCreateAttempt(slot, token, asked, owner, params, attempt + 1);
            }
            if (outcome != Outcome::Ok) return RoomFailed(slot, RoomOp::Create, ReasonOf(outcome));
            // Until the next heartbeat says otherwise, count the player there so creates spread.
            if (seat.created) directory_->NotePlaced(seat.processId);
            TakeSeat(slot, RoomOp::Create, seat);
        });
}

// Claims a seat in a named room and goes on to TakeSeat with it. A player sent by a sibling shard
// skips the request, as its seat is already claimed and waits under the key of the slot it came
// from.
void RoomServer::DirectoryJoin(std::size_t slot, RoomOp op, const std::string& name,
                               const std::string& fingerprint) {
    // A sibling shard sent this player here with the seat it already holds in one of our rooms.
    if (peers_[slot].proxy)
        if (auto held = directory_->TakeClaim(OriginKey(peers_[slot].origin)))
            return SeatHere(slot, OpFromWire(held->op), held->room, held->claim, held->params);
    if (!AskDirectory(slot, op)) return;
    // Copied now, so that the callback can tell this player from a later one in the same slot.
    const std::uint64_t token = peers_[slot].token;
    directory_->Claim(
        inbox_, name, fingerprint, [=, this](Outcome outcome, const directory::Seat& seat) {
            if (Answered(slot, token) == nullptr) {
                if (outcome == Outcome::Ok)
                    directory_->Release({seat.room, seat.claim, {}}, std::chrono::milliseconds(0));
                return;
            }
            if (outcome != Outcome::Ok) return RoomFailed(slot, op, ReasonOf(outcome));
            TakeSeat(slot, op, seat);
        });
}

// Uses a claimed seat. If the room belongs to this process the player is seated at once; otherwise
// a ticket is issued and the client is told where to go with it.
void RoomServer::TakeSeat(std::size_t slot, RoomOp op, const directory::Seat& seat) {
    Peer& p = peers_[slot];
    if (seat.processId == directory_->Options().processId)
        return SeatHere(slot, op, seat.room, seat.claim, seat.params);
    // The ticket is a second request after the claim, and Answered needs the flag set to accept
    // its answer.
    p.directoryBusy = true;
    const std::uint64_t token = p.token;
    directory_->IssueTicket(inbox_,
                            {seat.room, p.nickName, seat.processId, seat.claim,
                             static_cast<std::uint8_t>(op), seat.params},
                            [=, this](std::optional<std::string> ticket) {
                                Peer* q = Answered(slot, token);
                                if (q == nullptr || !ticket) {
                                    // Reached when the player has gone or when no ticket was
                                    // issued. The seat is released in both cases, and only a
                                    // player still waiting is told of the failure.
                                    directory_->Release(
                                        {seat.room, seat.claim, ticket.value_or("")},
                                        std::chrono::milliseconds(0));
                                    if (q != nullptr)
                                        RoomFailed(slot, op, Reason::DirectoryUnavailable);
                                    return;
                                }
                                spdlog::info("{} handed over to {} for room '{}'", q->endpoint,
                                             seat.address, seat.room);
                                ++counters_.handOversOut;
                                // The claim and ticket are remembered with the player before it is
                                // told to leave, so the record is there by the time the client
                                // acts on the message.
                                q->heldSeat = {seat.room, seat.claim, *ticket};
                                q->handedElsewhere = true;
                                Send(slot, RoomElsewhere{seat.address, *ticket}, kReliableChannel);
                            });
}

// Admits a player that another process sent here. The connection is still in its handshake, so the
// hello is accepted or refused only when the directory has answered.
void RoomServer::RedeemTicket(std::size_t slot, const std::string& ticket) {
    Peer& p = peers_[slot];
    if (!directory_) {
        RefuseHello(slot, Reason::InvalidTicket, "this service hands no players over");
        return;
    }
    p.directoryBusy = true;
    const std::uint64_t token = p.token;
    directory_->Redeem(
        inbox_, ticket, [=, this](Outcome outcome, const directory::TicketData& data) {
            if (slot >= peers_.size()) return;
            Peer& q = peers_[slot];
            // The same test as in Answered, but for the Handshake phase; Answered accepts only
            // Ready players and would drop this answer.
            if (q.token != token || !q.directoryBusy || q.phase != Phase::Handshake) return;
            q.directoryBusy = false;
            // The ticket itself is a secret: it is never written to the log.
            if (outcome == Outcome::Ok && data.nickName == q.nickName) {
                ++counters_.handOversIn;
                // The hello is accepted before SeatHere, which may fail the request or hand the
                // player to a sibling shard.
                AcceptHello(slot);
                return SeatHere(slot, OpFromWire(data.op), data.room, data.claim, data.params);
            }
            RefuseHello(slot,
                        outcome == Outcome::Unavailable ? Reason::DirectoryUnavailable
                                                        : Reason::InvalidTicket,
                        "");
        });
}

// Puts a player with a claimed seat into the room, on whichever shard holds it. A room known only
// to the directory is made first. Each way out settles the claim: it is published with the room,
// released, or held for the sibling shard.
void RoomServer::SeatHere(std::size_t slot, RoomOp op, const std::string& name,
                          const std::string& claim, const directory::RoomParams& params) {
    if (hub_ != nullptr)
        if (auto shard = hub_->ShardOfRoom(name); shard && *shard != shard_) {
            // Stored before HandOver posts the player, because the sibling looks for it as soon as
            // it handles the join. HandOver sends the same shard, slot and token as the origin, so
            // both sides build the same key.
            directory_->HoldClaim(OriginKey({shard_, slot, peers_[slot].token}),
                                  {name, peers_[slot].nickName, directory_->Options().processId,
                                   claim, static_cast<std::uint8_t>(op), params});
            return HandOver(slot, *shard, JoinRoom{name, params.fingerprint});
        }
    bool made = false;
    Room* room = AdoptRoom(name, params, made);
    // Releases the claim before telling the player, and is used for every refusal below.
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
    // The seat was claimed for the room's own fingerprint; a room here under that name made from
    // other data is not the one the directory meant.
    if (room->Fingerprint() != params.fingerprint) return fail(Reason::DataMismatch);
    // StateOf reads the occupancy when it is called, so publishing waits until EnterRoom has run.
    // The same message settles the claim.
    EnterRoom(slot, *room, made);
    PublishRoom(*room, claim);
}

// Returns this shard's room of that name, or makes it from the directory's parameters and sets
// made. Null means that the room limit is reached or that a sibling shard holds the name; SeatHere
// tells the two apart by asking the hub again.
Room* RoomServer::AdoptRoom(const std::string& name, const directory::RoomParams& params,
                            bool& made) {
    made = false;
    if (auto it = roomsByName_.find(name); it != roomsByName_.end()) return it->second;
    if (hub_ == nullptr ? rooms_.size() >= config_.maxRooms : !hub_->TryAddRoom(config_.maxRooms))
        return nullptr;
    if (hub_ != nullptr && !hub_->ReserveName(name, shard_)) {
        // TryAddRoom has already counted the room, so the count is taken back when the name goes
        // to another shard.
        hub_->AddRooms(-1);
        return nullptr;
    }
    // Brings the directory's number into this server's range: with a limit of 16, 0 becomes 1 and
    // 40 becomes 16.
    const std::size_t maxPlayers =
        std::clamp<std::size_t>(params.maxPlayers, 1, config_.maxActorsPerRoom);
    auto room =
        std::make_unique<Room>(name, maxPlayers, params.visible, params.open, params.fingerprint);
    // The Room stays at its address when the unique_ptr moves into rooms_, so this reference and
    // the pointer in roomsByName_ remain good for as long as rooms_ owns it.
    Room& ref = *room;
    roomsByName_[ref.Name()] = &ref;
    rooms_.push_back(std::move(room));
    made = true;
    spdlog::info("room '{}' made here for the directory ({}, {}, at most {} players, game data {})",
                 ref.Name(), params.visible ? "listed" : "hidden", params.open ? "open" : "closed",
                 maxPlayers, params.fingerprint.empty() ? "unnamed" : params.fingerprint);
    return &ref;
}

}  // namespace vz::server
