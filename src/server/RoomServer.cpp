// Peers and limits: the handshake, per-peer rates and strikes, refusals and drops, and the
// connection-level messages (hello, lobby, nickname, timeout).
#include "server/RoomServer.h"

#include <enet/enet.h>
#include <enet/time.h>
#include <malloc.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "protocol/Decoder.h"
#include "protocol/EnetThrottle.h"
#include "protocol/Liveness.h"
#include "protocol/NameRules.h"
#include "protocol/Version.h"
#include "server/ServiceLog.h"

namespace vz::server {

using namespace vz::protocol;

namespace {

// The buffer starts as "?" because the lookup's result is not checked: if nothing is written, log
// lines still get a readable "?:port".
std::string Endpoint(const ENetAddress& a) {
    char ip[64] = "?";
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(a.port);
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a message type is added.
const char* OpName(MessageType t) {
    switch (t) {
        case MessageType::Hello:
            return "hello";
        case MessageType::JoinLobby:
            return "join lobby";
        case MessageType::CreateRoom:
            return "create room";
        case MessageType::JoinRoom:
            return "join room";
        case MessageType::JoinRandomRoom:
            return "join random room";
        case MessageType::LeaveRoom:
            return "leave room";
        case MessageType::SetNickName:
            return "set nickname";
        case MessageType::SetRoomOpen:
            return "set room open";
        case MessageType::SetTimeout:
            return "set timeout";
        case MessageType::Instantiate:
            return "instantiate";
        case MessageType::Destroy:
            return "destroy";
        case MessageType::RpcCall:
            return "remote call";
        case MessageType::StateUpdate:
            return "state";
        case MessageType::RejoinRoom:
            return "rejoin";
        case MessageType::AskSeat:
            return "seat question";
        // Only client messages are refused; naming every type keeps a new one from slipping by.
        case MessageType::Welcome:
        case MessageType::ConnectRefused:
        case MessageType::LobbyJoined:
        case MessageType::LobbyStats:
        case MessageType::RoomJoined:
        case MessageType::RoomOpFailed:
        case MessageType::ActorJoined:
        case MessageType::ActorLeft:
        case MessageType::MasterChanged:
        case MessageType::ActorNick:
        case MessageType::RoomOpenChanged:
        case MessageType::RoomLeft:
        case MessageType::TimeoutSet:
        case MessageType::Instantiated:
        case MessageType::Destroyed:
        case MessageType::RpcRelay:
        case MessageType::StateRelay:
        case MessageType::Refused:
        case MessageType::RoomElsewhere:
        case MessageType::RejoinTicket:
        case MessageType::SeatStatus:
            return "service message";
    }
    // Reached only by a value outside the enumerators, which a cast can produce.
    return "message";
}

// Lets RoomFailed, which knows only the RoomOp, log through OpName with the same wording that
// Refuse uses.
MessageType OpOf(RoomOp op) {
    switch (op) {
        case RoomOp::Create:
            return MessageType::CreateRoom;
        case RoomOp::Join:
            return MessageType::JoinRoom;
        case RoomOp::JoinRandom:
            return MessageType::JoinRandomRoom;
        case RoomOp::Rejoin:
            return MessageType::RejoinRoom;
    }
    return MessageType::JoinRoom;
}

// Sent as the detail of a ConnectRefused when a hello carries a bad nickname. It is built from
// kMaxNameChars, so the text follows the limit.
const std::string kNameRuleText =
    "nicknames are printable and at most " + std::to_string(kMaxNameChars) + " characters";

/// Cache bytes of closed rooms after which the heap is trimmed: a trim walks every arena.
constexpr std::size_t kTrimAfterBytes = 1024 * 1024;

/// Bytes a peer still has to get out: queued commands and reliable data not yet acknowledged.
std::size_t QueuedBytes(const ENetPeer& peer) {
    // Starts from what was sent but not acknowledged, then adds the payload of each command in the
    // outgoing list. The const_cast is there for ENet's list macros, which work on a non-const
    // list; nothing is changed. Casting the iterator to a command relies on the list node being
    // the command's first member.
    std::size_t bytes = peer.reliableDataInTransit;
    auto* list = const_cast<ENetList*>(&peer.outgoingCommands);
    for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list);
         it = enet_list_next(it))
        bytes += reinterpret_cast<const ENetOutgoingCommand*>(it)->fragmentLength;
    return bytes;
}

/// Logs the first few of a peer's dropped messages, then every hundredth, so a hostile client
/// cannot flood the log.
bool ShouldLog(std::uint32_t& counter) {
    // n is the count before this message: 0 to 9 are logged, then 100, 200 and so on, that is the
    // first ten messages, the 101st and the 201st. The counter moves on whether or not the line is
    // written.
    const std::uint32_t n = counter++;
    return n < 10 || n % 100 == 0;
}

std::string ReasonField(Reason reason) { return ReasonLabel(static_cast<std::uint8_t>(reason)); }

}  // namespace

// Fills the slot and counts the connection first, and only then checks the limits. A refused peer
// is therefore a normal, counted peer until FreeSlot takes it off the same counters, so a count
// added here needs its counterpart there.
void RoomServer::OnConnect(ENetPeer* enetPeer, std::uint32_t data) {
    const std::size_t slot = SlotOf(enetPeer);
    // Widens the range of ENet peers in use before it runs full, since ENet looks for a free peer
    // only below peerCount. If kSparePeerSlots were 64 and peerCount 100, slot 68 would trigger it
    // (68 + 32 >= 100) and raise peerCount to 133, or to enetSlots_ if that is less.
    if (slot + kSparePeerSlots / 2 >= host_->peerCount)
        host_->peerCount = std::min(enetSlots_, slot + 1 + kSparePeerSlots);
    Peer& p = peers_[slot];
    // Slots are reused, so everything the last occupant left must go before the new values are
    // set.
    p = Peer{};
    p.enet = enetPeer;
    p.phase = Phase::Handshake;
    p.address = enetPeer->address.host;
    p.endpoint = Endpoint(enetPeer->address);
    p.since = now_;
    p.rate = TokenBucket(config_.messagesPerSecond, config_.messageBurst, now_);
    p.bad = TokenBucket(config_.badMessagesPerSecond, config_.badMessageBurst, now_);
    p.roomRequests = TokenBucket(config_.roomRequestsPerSecond, config_.roomRequestBurst, now_);
    // A new number per connection. Mail between shards carries it beside the slot, so a later
    // occupant of the same slot has a different identity.
    p.token = nextToken_++;
    ++stats_.peers;
    const std::size_t fromAddress =
        hub_ != nullptr ? hub_->AddFromAddress(p.address, 1) : ++peersPerAddress_[p.address];
    // Taken from ENet's clock, not now_, because WatchSilence compares it with ENet's
    // lastReceiveTime.
    p.watchSince = enet_time_get();
    ApplyPeerTimeout(slot, config_.defaultTimeoutMs);
    HoldThrottleOpen(*enetPeer);
    // The counter rises even when the line is not written, so LogRefusals can report the full
    // number of connections in the window.
    if (connectionsLogged_++ < kConnectionLinesPerWindow)
        LogEvent(spdlog::level::info, "connection from " + p.endpoint,
                 {{"event", "connect"}, {"peer", p.endpoint}});

    // The client puts its protocol version in the data of ENet's connect request, so a mismatch is
    // found before any message is decoded.
    if (data != kProtocolVersion || enetPeer->channelCount < kChannelCount) {
        RefuseConnection(
            slot, Reason::ProtocolMismatch,
            "service speaks protocol " + std::to_string(kProtocolVersion) + " on 2 channels");
    } else if (fromAddress > config_.maxPeersPerAddress) {
        // The count already includes this connection, hence the strict comparison: with a limit of
        // 3, the third peer from an address stays and the fourth is refused.
        RefuseConnection(slot, Reason::TooManyFromAddress, "");
    } else if ((hub_ != nullptr ? hub_->TotalConnections() : stats_.peers) >
               config_.maxConnections) {
        RefuseConnection(slot, Reason::ServerFull, "");
    }
}

// Ends a connection that is already gone, whether ENet reported it or WatchSilence decided it. The
// room is left before FreeSlot, which wipes the peer and with it the room pointer.
void RoomServer::OnDisconnect(std::size_t slot, std::uint32_t data) {
    Peer& p = peers_[slot];
    // The slot may have been reclaimed already; going on would take the peer off the counters
    // twice.
    if (p.phase == Phase::Free) return;
    const bool graceful = data == static_cast<std::uint32_t>(Reason::ClientLeaving);
    // In Closing the service ended the connection itself, so this is neither a time-out nor worth
    // another log line.
    if (p.phase != Phase::Closing) {
        if (!graceful) ++stats_.timedOut;
        LogEvent(spdlog::level::info, p.endpoint + (graceful ? " disconnected" : " timed out"),
                 {{"event", graceful ? "disconnected" : "timed_out"}, {"peer", p.endpoint}});
    }
    // Only a client that said goodbye after being sent elsewhere keeps its seat for the trip; in
    // the other cases it is released at once.
    ReleaseHeldSeat(slot, graceful && p.handedElsewhere);
    // A goodbye or a close with a reason leaves for good; silence (no reason) may be a phone that
    // died mid-match and comes back.
    LeaveCurrentRoom(slot, data == 0);
    FreeSlot(slot, data);
}

// Undoes the counting of OnConnect and AcceptHello and empties the slot. It does not leave the
// room or release a held seat: callers do that first, either directly or through ClosePeer.
void RoomServer::FreeSlot(std::size_t slot, std::uint32_t why) {
    Peer& p = peers_[slot];
    GiveBackPlace(p);
    // ClosePeer has already taken a closed player off the count and moved it to Closing, so this
    // applies only to peers that go without passing through there.
    if (p.phase == Phase::Ready) {
        --stats_.players;
        if (hub_ != nullptr) hub_->AddPlayers(-1);
    }
    // pipeShard holds the shard number plus one, so that 0 can mean none; 3 stands for shard 2. It
    // is tested beside the phase because a piped peer that was closed is in Closing by now, and
    // the other shard must still be told.
    if (p.pipeShard != 0 || p.phase == Phase::Piped) {
        // The shard that took the player over learns that it is gone.
        ShardMail mail;
        mail.kind = ShardMail::Kind::Gone;
        mail.from = {shard_, slot, p.token};
        // So that a graceful leave, or a close of ours, is told from a time-out there too.
        mail.value = p.closedFor != Reason::None ? static_cast<std::uint32_t>(p.closedFor) : why;
        Mail(p.pipeShard - 1, std::move(mail));
    }
    // A proxy stands for a connection that lives on another shard. It has no share in the address
    // and peer counts here, only an entry by origin and a slot to hand back.
    if (p.proxy) {
        proxies_.erase(OriginKey(p.origin));
        freeProxySlots_.push_back(slot);
    } else {
        if (hub_ != nullptr) {
            hub_->AddFromAddress(p.address, -1);
        } else {
            auto it = peersPerAddress_.find(p.address);
            // Entries that reach zero are erased, or the map would keep one for every address that
            // ever connected.
            if (it != peersPerAddress_.end() && --it->second == 0) peersPerAddress_.erase(it);
        }
        --stats_.peers;
    }
    // Must come last: the mail, the origin and the address above are all read from the peer.
    p = Peer{};
}

// A packet passes the phase check, the rate limit, the decoder and then Dispatch. The rate is
// taken before decoding, so a flooding client does not cost the work of decoding.
void RoomServer::OnReceive(std::size_t slot, const std::uint8_t* data, std::size_t length) {
    Peer& p = peers_[slot];
    // After RefuseConnection the link stays up until queued data is out, so messages can still
    // arrive from a peer in Closing; they are ignored.
    if (p.phase == Phase::Free || p.phase == Phase::Closing) return;
    if (p.phase == Phase::Piped) {
        // Handed over: the adopting shard counts it and applies the rules, rates included.
        ShardMail mail;
        mail.kind = ShardMail::Kind::Packet;
        mail.from = {shard_, slot, p.token};
        mail.bytes.assign(data, data + length);
        Mail(p.pipeShard - 1, std::move(mail));
        return;
    }
    ++stats_.messagesIn;
    stats_.bytesIn += length;
    if (!p.rate.Take(now_)) {
        ++stats_.overLimit;
        // Strike may close the peer, so nothing after it may treat the connection as open.
        Strike(slot, "messages per second over limit");
        return;
    }
    auto decoded = DecodeClientMessage({data, length}, wire_);
    if (!decoded.Ok()) {
        ++stats_.malformed;
        // The decoder's reason also serves as the key under which LogRefusals sums the dropped
        // messages.
        Strike(slot, decoded.Error().reason);
        return;
    }
    Dispatch(slot, decoded.Value());
}

// During the handshake only a hello gets through. A hello in a later phase is let past here and
// struck by its own handler.
void RoomServer::Dispatch(std::size_t slot, ClientMessage& message) {
    Peer& p = peers_[slot];
    if (p.phase == Phase::Handshake && !std::holds_alternative<Hello>(message)) {
        ++stats_.malformed;
        Strike(slot, "message before hello");
        return;
    }
    // Overload resolution picks the handler; a client message without an On() does not compile.
    std::visit([&](auto& m) { On(slot, m); }, message);
}

// Gate for requests to create, join or rejoin a room. On false the player has already been
// answered through RoomFailed, so the caller just stops.
bool RoomServer::TakeRoomRequest(std::size_t slot, RoomOp op) {
    if (draining_) {
        RoomFailed(slot, op, Reason::ServerShutdown);
        return false;
    }
    if (adopting_) return true;  // counted on the shard the player came from
    Peer& p = peers_[slot];
    // Asking for a room again gives up a seat still held from an earlier request, before the rate
    // is even checked.
    ReleaseHeldSeat(slot, false);
    if (p.roomRequests.Take(now_)) return true;
    ++stats_.overLimit;
    RoomFailed(slot, op, Reason::RateLimited);
    Strike(slot, "room requests over limit");
    return false;
}

// Harmless to call repeatedly: the seat is cleared after its release, so the close, disconnect and
// request paths can each call it without knowing which came first.
void RoomServer::ReleaseHeldSeat(std::size_t slot, bool followingHandOver) {
    Peer& p = peers_[slot];
    if (p.heldSeat.Empty() || !directory_) return;
    // A phone on its way to the room's process needs a connect and a hello: a few round trips.
    static constexpr std::chrono::milliseconds kTrip{3000};
    // The directory is asked to keep the seat 3000 ms for a player on its way to another process,
    // and 0 ms otherwise.
    directory_->Release(p.heldSeat, followingHandOver ? kTrip : std::chrono::milliseconds(0));
    p.heldSeat = {};
}

void RoomServer::Housekeeping() {
    lastHousekeeping_ = now_;
    ExpirePendingConnects();
    WatchSilence();
    FitPeerWindow();
    const auto handshakeLimit = std::chrono::milliseconds(config_.handshakeTimeoutMs);
    for (std::size_t slot = 0; slot < peers_.size(); ++slot) {
        Peer& p = peers_[slot];
        // since marks the start of the current phase, so one limit serves both the handshake and
        // the close.
        if (p.phase == Phase::Handshake && now_ - p.since > handshakeLimit) {
            if (CountRefusal(Reason::HandshakeTimeout))
                LogEvent(spdlog::level::info,
                         fmt::format("{} sent no hello in {} ms", p.endpoint,
                                     config_.handshakeTimeoutMs),
                         {{"event", "refused"},
                          {"peer", p.endpoint},
                          {"reason", ReasonField(Reason::HandshakeTimeout)}});
            // Drop only starts the close and restarts since. With a limit of 5000 ms, a peer that
            // never answers can hold its slot for about 10 seconds.
            Drop(slot, Reason::HandshakeTimeout);
        } else if (p.phase == Phase::Closing && now_ - p.since > handshakeLimit) {
            // The peer never confirmed our disconnect; reclaim its slot without waiting for ENet.
            if (p.enet != nullptr) enet_peer_reset(p.enet);
            // enet_peer_reset raises no disconnect event, so the slot has to be freed by hand.
            // Proxies come here too and have no ENet peer to reset.
            FreeSlot(slot);
        }
    }

    DropBackedUp();
    ExpireSeats();
    if (now_ - lastRefusalLog_ >= kRefusalWindow) LogRefusals();
    PublishReport();
    // Memory of closed rooms goes back to the system: freed blocks otherwise stay with the
    // allocator's arenas, and a fill-and-leave would keep the process at its peak for good.
    if (freedSinceTrim_ >= kTrimAfterBytes && now_ - lastTrim_ >= std::chrono::seconds(1)) {
        malloc_trim(0);
        freedSinceTrim_ = 0;
        lastTrim_ = now_;
    }

    if (directory_) RefreshDirectory();
    if (now_ - lastLobbyStats_ >= std::chrono::milliseconds(config_.lobbyStatsIntervalMs)) {
        // Restarted even when the counts turn out unchanged, so they are compared at most once per
        // interval.
        lastLobbyStats_ = now_;
        LobbyStats s = LobbyCounts();
        if (!(s == lastSentLobbyStats_)) {
            lastSentLobbyStats_ = s;
            // One packet is shared by all the receivers; ENet counts the references and frees it
            // after the last one.
            ENetPacket* packet = MakePacket(s, true);
            if (packet == nullptr) return;
            for (std::size_t slot = 0; slot < peers_.size(); ++slot)
                if (peers_[slot].phase == Phase::Ready && peers_[slot].inLobby)
                    SendPacket(slot, packet, kReliableChannel);
            // With no reference taken, ENet will never free the packet, so it has to be destroyed
            // here.
            if (packet->referenceCount == 0) enet_packet_destroy(packet);
        }
    }
}

// Writes one summary line for the window and starts the next. Refusals and strikes are counted per
// window and cleared. Half-open connects, junk and kicks come from running totals, so a snapshot
// is subtracted: 12 kicks in total with 9 already logged gives 3.
void RoomServer::LogRefusals() {
    lastRefusalLog_ = now_;
    std::string reasons;
    std::uint64_t refused = 0;
    for (std::size_t r = 0; r < refusalsByReason_.size(); ++r) {
        if (refusalsByReason_[r] == 0) continue;
        refused += refusalsByReason_[r];
        reasons += fmt::format("{}{}: {}", reasons.empty() ? "" : ", ",
                               ReasonText(static_cast<Reason>(r)), refusalsByReason_[r]);
    }
    std::string struck;
    std::uint64_t dropped = 0;
    for (const auto& [what, n] : struckByWhat_) {
        dropped += n;
        struck += fmt::format("{}{}: {}", struck.empty() ? "" : ", ", what, n);
    }
    const std::uint64_t halfOpen = stats_.halfOpenDropped - halfOpenLogged_;
    const std::uint64_t junk = stats_.junkDatagrams - junkLogged_;
    const std::uint64_t kicked = stats_.kicked - kickedLogged_;
    // Any refusal is summed, even the first of each reason that was also written out in full:
    // the sums alone then count every refusal, whichever windows a flood fell into. A message
    // over a limit may be both refused (what its sender is told) and dropped (what counts
    // towards a kick).
    const bool quiet = refused == 0 && dropped == 0 && kicked == 0 &&
                       connectionsLogged_ <= kConnectionLinesPerWindow && halfOpen == 0 &&
                       junk == 0;
    // Connections alone do not break the quiet while each had its own log line, that is up to
    // kConnectionLinesPerWindow. A quiet window writes nothing, but the counters below are reset
    // all the same.
    if (!quiet)
        LogEvent(spdlog::level::warn,
                 fmt::format("in the last {} s: {} connections, {} refused ({}), {} messages "
                             "dropped ({}), {} peers kicked, {} half-open connects dropped, {} "
                             "datagrams from no peer",
                             kRefusalWindow.count(), connectionsLogged_, refused,
                             reasons.empty() ? "none" : reasons, dropped,
                             struck.empty() ? "none" : struck, kicked, halfOpen, junk),
                 {{"event", "summary"},
                  {"window_seconds", kRefusalWindow.count()},
                  {"connections", connectionsLogged_},
                  {"refused", refused},
                  {"dropped", dropped},
                  {"kicked", kicked},
                  {"half_open_dropped", halfOpen},
                  {"junk_datagrams", junk}});
    refusalsByReason_.fill(0);
    struckByWhat_.clear();
    connectionsLogged_ = strikesLogged_ = 0;
    halfOpenLogged_ = stats_.halfOpenDropped;
    junkLogged_ = stats_.junkDatagrams;
    kickedLogged_ = stats_.kicked;
}

// Frees peers that take data more slowly than it is produced, before their queues eat the memory.
// With a limit of 1,000,000 bytes, 700,000 unacknowledged and 400,000 queued are enough to go.
void RoomServer::DropBackedUp() {
    for (std::size_t slot = 0; slot < host_->peerCount; ++slot) {
        Peer& p = peers_[slot];
        if (p.phase == Phase::Free || p.phase == Phase::Closing || p.enet == nullptr) continue;
        const std::size_t queued = QueuedBytes(*p.enet);
        if (queued <= config_.maxQueuedBytesPerPeer) continue;
        ++stats_.overLimit;
        ++stats_.kicked;
        spdlog::warn("disconnecting {}: {} bytes wait to be sent to it, over {}", p.endpoint,
                     queued, config_.maxQueuedBytesPerPeer);
        // A goodbye would wait behind all of it: the slot goes at once.
        ReleaseHeldSeat(slot, false);
        LeaveCurrentRoom(slot);
        enet_peer_reset(p.enet);
        // The reset raises no event, so the slot is freed here. ClosePeer was skipped and the
        // phase is unchanged, so FreeSlot is what takes a ready player off the count.
        FreeSlot(slot);
    }
}

// ---- refusals and drops ----

bool RoomServer::CountRefusal(Reason reason) {
    // Returns true only for the first refusal of a reason in the current window, which tells the
    // caller to write it out in full. The totals rise on each call.
    const auto r = static_cast<std::size_t>(reason);
    ++stats_.refused;
    ++stats_.refusedByReason[r];
    ++counters_.refusedByReason[r];
    // Floods of refusals are summed up, by reason, once per window (LogRefusals).
    return refusalsByReason_[r]++ == 0;
}

void RoomServer::Strike(std::size_t slot, const char* what) {
    Peer& p = peers_[slot];
    // Counted before the log filter, so the summary includes the messages that got no line of
    // their own.
    ++struckByWhat_[what];
    // Per peer and per window both: many hostile peers at once cannot flood the log either.
    if (ShouldLog(p.refusalsLogged) && strikesLogged_++ < kConnectionLinesPerWindow)
        spdlog::warn("dropped a message from {}: {}", p.endpoint, what);
    // The bucket refills at badMessagesPerSecond, so an occasional bad message is forgiven and
    // only a run of them faster than that gets the peer kicked.
    if (!p.bad.Take(now_)) {
        ++stats_.kicked;
        if (CountRefusal(Reason::Kicked))
            LogEvent(spdlog::level::warn,
                     fmt::format("disconnecting {}: {}", p.endpoint, ReasonText(Reason::Kicked)),
                     {{"event", "kicked"}, {"peer", p.endpoint}});
        Drop(slot, Reason::Kicked);
    }
}

// Tells the client that one operation was refused and keeps the connection open. It does not count
// towards a kick; callers that want that also call Strike. Operations without a view pass 0 as
// viewId.
void RoomServer::Refuse(std::size_t slot, MessageType op, std::int32_t viewId, Reason reason) {
    Peer& p = peers_[slot];
    if (CountRefusal(reason)) {
        if (p.room != nullptr)
            LogEvent(spdlog::level::info,
                     fmt::format("refused {} (view {}) from actor {} in room '{}': {}", OpName(op),
                                 viewId, p.actor, p.room->Name(), ReasonText(reason)),
                     {{"event", "refused"},
                      {"peer", p.endpoint},
                      {"op", OpName(op)},
                      {"room", p.room->Name()},
                      {"reason", ReasonField(reason)}});
        else
            LogEvent(
                spdlog::level::info,
                fmt::format("refused {} from {}: {}", OpName(op), p.endpoint, ReasonText(reason)),
                {{"event", "refused"},
                 {"peer", p.endpoint},
                 {"op", OpName(op)},
                 {"reason", ReasonField(reason)}});
    }
    Send(slot, Refused{op, viewId, reason}, kReliableChannel);
}

void RoomServer::RoomFailed(std::size_t slot, RoomOp op, Reason reason) {
    Peer& p = peers_[slot];
    if (CountRefusal(reason))
        LogEvent(
            spdlog::level::info,
            fmt::format("refused {} from {}: {}", OpName(OpOf(op)), p.endpoint, ReasonText(reason)),
            {{"event", "refused"},
             {"peer", p.endpoint},
             {"op", OpName(OpOf(op))},
             {"reason", ReasonField(reason)}});
    Send(slot, RoomOpFailed{op, reason}, kReliableChannel);
}

// Sends the reason as a message and then closes with later set, so that the message still goes
// out. An immediate close would discard it from ENet's queue.
void RoomServer::RefuseConnection(std::size_t slot, Reason reason, const std::string& detail) {
    Peer& p = peers_[slot];
    if (CountRefusal(reason))
        LogEvent(spdlog::level::info,
                 fmt::format("refused connection from {}: {}{}{}", p.endpoint, ReasonText(reason),
                             detail.empty() ? "" : " - ", detail),
                 {{"event", "refused"},
                  {"peer", p.endpoint},
                  {"op", "connect"},
                  {"reason", ReasonField(reason)}});
    Send(slot, ConnectRefused{reason, detail}, kReliableChannel);
    ClosePeer(slot, reason, true);
}

void RoomServer::Drop(std::size_t slot, Reason reason) { ClosePeer(slot, reason, false); }

// Starts the close but does not free the slot: that happens when ENet reports the disconnect, or
// in Housekeeping when the peer never confirms.
void RoomServer::ClosePeer(std::size_t slot, Reason reason, bool later) {
    Peer& p = peers_[slot];
    ReleaseHeldSeat(slot, false);
    LeaveCurrentRoom(slot);
    GiveBackPlace(p);
    // Has to be read before the phase changes below; afterwards nothing would show that this peer
    // counted as a player.
    if (p.phase == Phase::Ready) {
        --stats_.players;
        if (hub_ != nullptr) hub_->AddPlayers(-1);
    }
    p.phase = Phase::Closing;
    p.since = now_;
    p.closedFor = reason;
    // The real connection is on the origin shard, so the close is mailed there together with the
    // reason and the choice between now and later.
    if (p.proxy) {
        ShardMail mail;
        mail.kind = ShardMail::Kind::Close;
        mail.from = p.origin;
        mail.value = static_cast<std::uint32_t>(reason);
        mail.later = later;
        Mail(p.origin.shard, std::move(mail));
    } else if (later) {
        // Waits until the queued packets are delivered, while the plain disconnect below throws
        // them away. Both hand the reason to the client as the data of its disconnect event.
        enet_peer_disconnect_later(p.enet, static_cast<enet_uint32>(reason));
    } else {
        enet_peer_disconnect(p.enet, static_cast<enet_uint32>(reason));
    }
}
// ---- connection and lobby ----

void RoomServer::On(std::size_t slot, Hello& m) {
    Peer& p = peers_[slot];
    // A hello whose ticket is being checked already holds its place: a second one is abuse.
    if (p.phase != Phase::Handshake || p.holdsPlace) {
        ++stats_.malformed;
        Strike(slot, "second hello");
        return;
    }
    if (draining_) {
        RefuseConnection(slot, Reason::ServerShutdown,
                         "this process is draining before a restart and takes no new players");
        return;
    }
    if (m.appVersion != config_.appVersion) {
        RefuseConnection(slot, Reason::VersionMismatch,
                         "service runs app version " + config_.appVersion);
        return;
    }
    if (!IsValidName(m.nickName)) {
        RefuseConnection(slot, Reason::InvalidName, kNameRuleText);
        return;
    }
    // The place is held while a ticket is checked, so that the limit holds however many
    // hellos wait on the directory; every way out of the handshake gives it back.
    const bool room = hub_ != nullptr ? hub_->TryAddPlayer(config_.maxPlayers)
                                      : stats_.players + placesHeld_ < config_.maxPlayers;
    if (!room) {
        RefuseConnection(slot, Reason::ServerFull, "");
        return;
    }
    p.holdsPlace = true;
    // TryAddPlayer has already counted the place in the hub; without a hub it is counted here.
    // With maxPlayers 100, 97 players and 2 places held, one more hello gets in (99 < 100) and the
    // next is refused.
    if (hub_ == nullptr) ++placesHeld_;
    p.nickName = std::move(m.nickName);
    // Without a ticket there is nothing to check and the player is in at once. Otherwise the peer
    // stays in Handshake while the ticket is checked, so the handshake limit in Housekeeping still
    // applies to the wait.
    if (m.ticket.empty()) return AcceptHello(slot);
    RedeemTicket(slot, m.ticket);
}

// The flag makes this safe to repeat: RefuseHello, ClosePeer and FreeSlot may all run for one
// peer, and the place is returned once.
void RoomServer::GiveBackPlace(Peer& p) {
    if (!p.holdsPlace) return;
    p.holdsPlace = false;
    if (hub_ != nullptr)
        hub_->AddPlayers(-1);
    else
        --placesHeld_;
}

// Turns the held place into a player without changing the total: locally 97 players and 3 places
// become 98 and 2, and the hub's count stays as it is. The peer must hold a place when this is
// called.
void RoomServer::AcceptHello(std::size_t slot) {
    Peer& p = peers_[slot];
    p.holdsPlace = false;  // the place is the player's now
    if (hub_ == nullptr) --placesHeld_;
    p.phase = Phase::Ready;
    p.since = now_;
    ++stats_.players;
    const std::size_t online = TotalPlayers();
    LogEvent(spdlog::level::info,
             fmt::format("{} accepted ({} players online)", p.endpoint, online),
             {{"event", "accepted"}, {"peer", p.endpoint}, {"players", online}});
    Send(slot, Welcome{config_.region, config_.defaultTimeoutMs}, kReliableChannel);
}

void RoomServer::RefuseHello(std::size_t slot, Reason reason, const std::string& detail) {
    // A refused hello gives back all it took: kept, thousands of made-up tickets would fill the
    // service.
    GiveBackPlace(peers_[slot]);
    RefuseConnection(slot, reason, detail);
}

void RoomServer::On(std::size_t slot, JoinLobby&) {
    Peer& p = peers_[slot];
    if (p.room != nullptr) {
        Refuse(slot, MessageType::JoinLobby, 0, Reason::AlreadyInRoom);
        return;
    }
    // From now on Housekeeping includes this peer when it sends out lobby counts.
    p.inLobby = true;
    Send(slot, LobbyJoined{}, kReliableChannel);
    // Sent right away because the periodic update goes out only when the counts change, which
    // could leave a new arrival without any.
    Send(slot, LobbyCounts(), kReliableChannel);
}

void RoomServer::On(std::size_t slot, SetNickName& m) {
    Peer& p = peers_[slot];
    if (!IsValidName(m.nickName)) {
        ++stats_.overLimit;
        // The sender is told and the message also counts as a strike, so repeated bad names can
        // end in a kick.
        Refuse(slot, MessageType::SetNickName, 0, Reason::InvalidName);
        Strike(slot, "invalid nickname");
        return;
    }
    p.nickName = std::move(m.nickName);
    if (p.room != nullptr)
        Broadcast(*p.room, ActorNick{{p.actor, p.nickName}}, p.actor, kReliableChannel, true);
}

// The answer carries the value in force, not the one asked for: with limits of 5000 and 60000 ms,
// a request for 1000 gives 5000. std::clamp requires that the minimum not exceed the maximum.
void RoomServer::On(std::size_t slot, SetTimeout& m) {
    const std::uint32_t ms = std::clamp(m.milliseconds, config_.minTimeoutMs, config_.maxTimeoutMs);
    SetPeerTimeout(slot, ms);
    Send(slot, TimeoutSet{ms}, kReliableChannel);
}

// For a proxy the value is mailed to the shard that owns the connection, since only there is an
// ENet peer to apply it to.
void RoomServer::SetPeerTimeout(std::size_t slot, std::uint32_t ms) {
    Peer& p = peers_[slot];
    if (p.proxy) {
        ShardMail mail;
        mail.kind = ShardMail::Kind::Timeout;
        mail.from = p.origin;
        mail.value = ms;
        Mail(p.origin.shard, std::move(mail));
        return;
    }
    ApplyPeerTimeout(slot, ms);
}

// Needs a peer with its own ENet connection; OnConnect can call it directly because a new
// connection is not a proxy.
void RoomServer::ApplyPeerTimeout(std::size_t slot, std::uint32_t ms) {
    Peer& p = peers_[slot];
    // This is the limit WatchSilence measures against.
    p.timeoutMs = ms;
    // ENet's own limit only backs the silence check up (see protocol/Liveness.h).
    enet_peer_timeout(p.enet, 0, kTransportGiveUpMs, kTransportGiveUpMs);
    // WatchSilence derives its own ping interval from the same function, so the two stay in step.
    enet_peer_ping_interval(p.enet, PingIntervalMs(ms));
}

// Drops peers not heard from within their own timeout and pings those that are getting quiet.
// Piped peers are watched too, since their connection is still on this shard; peers in Closing are
// left to Housekeeping.
void RoomServer::WatchSilence() {
    const enet_uint32 now = enet_time_get();
    for (std::size_t slot = 0; slot < enetSlots_ && slot < host_->peerCount; ++slot) {
        Peer& p = peers_[slot];
        if (p.enet == nullptr || p.proxy || p.timeoutMs == 0 ||
            (p.phase != Phase::Handshake && p.phase != Phase::Ready && p.phase != Phase::Piped) ||
            p.enet->state != ENET_PEER_STATE_CONNECTED)
            continue;
        // Takes the later of the last packet and the start of the watch, so a new peer is not
        // charged for time before it connected. With watchSince 5000, lastReceiveTime 0 and now
        // 6000, quiet is 1000, not 6000. ENet's time macros keep this right when its 32-bit clock
        // wraps.
        const enet_uint32 heard = ENET_TIME_LESS(p.enet->lastReceiveTime, p.watchSince)
                                      ? p.watchSince
                                      : p.enet->lastReceiveTime;
        const enet_uint32 quiet = ENET_TIME_DIFFERENCE(now, heard);
        if (IsSilent(quiet, p.timeoutMs)) {
            // What ENet would have raised, had its own limit been this short.
            enet_peer_reset(p.enet);
            // The reset raises no event, so the disconnect is reported by hand. Data 0 means no
            // reason was given: it is logged as a time-out and the player may come back to the
            // room. The slot is empty afterwards, hence the continue.
            OnDisconnect(slot, 0);
            continue;
        }
        // ENet pings only while nothing waits for an answer: a packet stuck in resends would keep
        // it from pinging just when the answers matter.
        const std::uint32_t interval = PingIntervalMs(p.timeoutMs);
        // The second test spaces the pings out, as quiet keeps growing until something arrives.
        // With an interval of 1000 and quiet at 2500, a ping sent 400 ms ago holds back the next
        // one.
        if (quiet >= interval && ENET_TIME_DIFFERENCE(now, p.lastPing) >= interval) {
            enet_peer_ping(p.enet);
            p.lastPing = now;
        }
    }
}

// With a hub the figure covers all shards, otherwise only this server's own players.
std::size_t RoomServer::TotalPlayers() const {
    return hub_ != nullptr ? hub_->TotalPlayers() : stats_.players;
}
std::size_t RoomServer::TotalRooms() const {
    return hub_ != nullptr ? hub_->TotalRooms() : rooms_.size();
}

// Checks the number of arguments and the length of each text; arguments of other types are not
// looked at further. Exactly maxArgs is still allowed, and an empty list passes.
bool RoomServer::ArgsWithinLimits(const RpcArgs& args) const {
    if (args.size() > config_.maxArgs) return false;
    for (const RpcArg& a : args)
        if (const auto* s = std::get_if<std::string>(&a); s != nullptr && !FitsCallText(*s))
            return false;
    return true;
}

}  // namespace vz::server
