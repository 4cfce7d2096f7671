// Back into a running match: a member whose connection was lost keeps its seat (its actor
// number) for a while, and a rejoin ticket, handed to it while it still played, takes the seat
// back on a new connection. Tickets are secrets: they are compared, never written to the log.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

#include "server/RoomServer.h"
#include "server/directory/Ticket.h"

namespace vz::server {

using namespace vz::protocol;

void RoomServer::IssueRejoinTicket(std::size_t slot) {
    Peer& p = peers_[slot];
    if (config_.rejoinSeconds == 0 || p.room == nullptr) return;
    auto ticket = directory::NewTicket();
    if (!ticket) {
        // Without a ticket the seat is simply not kept should this connection be lost.
        spdlog::warn(
            "no rejoin ticket for actor {} in room '{}': the system's random source failed",
            p.actor, p.room->Name());
        return;
    }
    p.room->SetRejoinTicket(p.actor, *ticket);
    // Sharing a lobby with other processes, the player may come back through any of them: it is
    // told where the seat is kept.
    Send(slot,
         RejoinTicket{p.room->Name(), std::move(*ticket), config_.rejoinSeconds,
                      directory_ ? directory_->Options().address : std::string()},
         kReliableChannel);
}

void RoomServer::ExpireSeats() {
    for (const auto& room : rooms_) {
        if (room->KeptSeats().empty()) continue;
        const auto lapsed = room->ExpireSeats(now_);
        if (lapsed.empty()) continue;
        for (std::int32_t actor : lapsed) {
            ++stats_.seatsLapsed;
            spdlog::info("the seat of actor {} in room '{}' lapsed after {} s", actor, room->Name(),
                         config_.rejoinSeconds);
        }
        SyncOpenRoom(*room);
        if (directory_) PublishRoom(*room);
    }
}

void RoomServer::RejoinRefused(std::size_t slot, Reason reason) {
    ++stats_.rejoinRefusals[static_cast<std::size_t>(reason) % stats_.rejoinRefusals.size()];
    ++refusalsByReason_[static_cast<std::size_t>(reason)];
    RoomFailed(slot, RoomOp::Rejoin, reason);
}

Room* RoomServer::RejoinTarget(std::size_t slot, const std::string& name, const ClientMessage& m,
                               bool& handed) {
    handed = false;
    if (auto it = roomsByName_.find(name); it != roomsByName_.end()) return it->second;
    // Another shard of this process has it: the player goes there, as for a join by name.
    if (hub_ != nullptr)
        if (auto shard = hub_->ShardOfRoom(name); shard && *shard != shard_) {
            handed = true;
            HandOver(slot, *shard, m);
        }
    return nullptr;
}

void RoomServer::On(std::size_t slot, RejoinRoom& m) {
    if (!TakeRoomRequest(slot, RoomOp::Rejoin)) return;
    if (peers_[slot].room != nullptr)
        return RoomFailed(slot, RoomOp::Rejoin, Reason::AlreadyInRoom);
    bool handed = false;
    Room* room = RejoinTarget(slot, m.room, m, handed);
    if (handed) return;
    // Seats are kept by the process that holds the room; one sharing a lobby through the
    // directory only finds the rooms it holds itself.
    if (room == nullptr) return RejoinRefused(slot, Reason::NoSuchRoom);
    if (room->Fingerprint() != m.fingerprint) return RejoinRefused(slot, Reason::DataMismatch);

    Room::TicketMatch match =
        directory::IsTicketShaped(m.ticket) ? room->MatchTicket(m.ticket) : Room::TicketMatch{};
    if (match.kind == Room::TicketMatch::Kind::Member) {
        // The seat's connection is not yet seen lost (a phone restarted faster than its timeout)
        // yet the holder of its ticket is here: the old connection is gone in all but name.
        const RoomMember* old = room->FindMember(match.actor);
        if (old == nullptr || peers_[old->slot].nickName != peers_[slot].nickName)
            return RejoinRefused(slot, Reason::InvalidTicket);
        const std::size_t oldSlot = old->slot;
        const std::string name = room->Name();
        spdlog::info("actor {} in room '{}' came back on a new connection; the old one goes",
                     match.actor, name);
        LeaveCurrentRoom(oldSlot, true);
        // Should the old device still hear, it takes this as a lost connection: no refusal of
        // its own made it go.
        Drop(oldSlot, Reason::ClientLeaving);
        // Alone in the room, the player's leaving ended it.
        const auto it = roomsByName_.find(name);
        if (it == roomsByName_.end()) return RejoinRefused(slot, Reason::NoSuchRoom);
        room = it->second;
        match = room->MatchTicket(m.ticket);
    }
    switch (match.kind) {
        case Room::TicketMatch::Kind::None:
        case Room::TicketMatch::Kind::Member:
            return RejoinRefused(slot, Reason::InvalidTicket);
        case Room::TicketMatch::Kind::Lapsed:
            return RejoinRefused(slot, Reason::SeatLapsed);
        case Room::TicketMatch::Kind::Kept:
            break;
    }
    // Bound to the player as well as the room: a ticket read off another phone is no use under
    // another name.
    if (match.nickName != peers_[slot].nickName) return RejoinRefused(slot, Reason::InvalidTicket);
    room->TakeSeat(match.actor);  // spent: the ticket opens nothing from now on
    ++stats_.rejoined;
    EnterRoom(slot, *room, false, match.actor);
    if (directory_) PublishRoom(*room);
}

void RoomServer::On(std::size_t slot, AskSeat& m) {
    // Rate-bound like any room request: a ticket cannot be guessed by asking.
    if (!TakeRoomRequest(slot, RoomOp::Rejoin)) return;
    bool handed = false;
    Room* room = RejoinTarget(slot, m.room, m, handed);
    if (handed) return;
    const auto answer = [&](Reason reason, std::uint32_t secondsLeft) {
        if (reason != Reason::None) {
            ++stats_
                  .rejoinRefusals[static_cast<std::size_t>(reason) % stats_.rejoinRefusals.size()];
            ++refusalsByReason_[static_cast<std::size_t>(reason)];
        }
        Send(slot, SeatStatus{m.room, reason, secondsLeft}, kReliableChannel);
    };
    if (room == nullptr) return answer(Reason::NoSuchRoom, 0);
    const Room::TicketMatch match =
        directory::IsTicketShaped(m.ticket) ? room->MatchTicket(m.ticket) : Room::TicketMatch{};
    switch (match.kind) {
        case Room::TicketMatch::Kind::None:
            return answer(Reason::InvalidTicket, 0);
        case Room::TicketMatch::Kind::Lapsed:
            return answer(Reason::SeatLapsed, 0);
        case Room::TicketMatch::Kind::Member:
            // Its old connection is still counted in; a rejoin replaces it, whatever is left of
            // its time.
            return answer(Reason::None, config_.rejoinSeconds);
        case Room::TicketMatch::Kind::Kept:
            break;
    }
    if (match.nickName != peers_[slot].nickName) return answer(Reason::InvalidTicket, 0);
    for (const KeptSeat& seat : room->KeptSeats())
        if (seat.actor == match.actor) {
            const auto left = std::chrono::ceil<std::chrono::seconds>(seat.deadline - now_);
            return answer(Reason::None, static_cast<std::uint32_t>(std::max<std::int64_t>(
                                            1, static_cast<std::int64_t>(left.count()))));
        }
    answer(Reason::InvalidTicket, 0);
}

}  // namespace vz::server
