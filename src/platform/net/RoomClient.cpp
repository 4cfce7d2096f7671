/*
 * Runs one client session with the service over a single link and keeps a local mirror of the
 * room. Service polls the link, HandleEvent decodes and range-checks what arrived, and
 * HandleMessage updates the mirror and queues events, which PollEvent hands out oldest first.
 * Requests go the other way through Send, and their outcome comes back later as an event. phase_
 * steps from Disconnected through Connecting and Handshake to Connected, and most calls depend on
 * it. The service may also send the client to another process, in which case the link is replaced
 * while the game still counts itself connected.
 */
#include "platform/net/RoomClient.h"

#include <algorithm>

#include "platform/net/ServiceChecks.h"
#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/Liveness.h"
#include "protocol/NameRules.h"
#include "protocol/Reason.h"
#include "protocol/Version.h"
#include "protocol/WireLimits.h"

namespace vz::net {

using namespace vz::protocol;

namespace {

/// The service refuses (and counts against the sender) call strings over the shared text limit.
bool TextFits(const RpcArgs& args) {
    // Only string arguments are measured; other kinds pass, and so does an empty list.
    return std::all_of(args.begin(), args.end(), [](const RpcArg& a) {
        const auto* s = std::get_if<std::string>(&a);
        return s == nullptr || FitsCallText(*s);
    });
}

// Reasons without a case here come out as ServerDisconnect. That would include ClientLeaving,
// which is why OnTransportClosed sorts it out before calling.
DisconnectCause CauseOf(Reason reason) {
    switch (reason) {
        case Reason::VersionMismatch:
            return DisconnectCause::VersionMismatch;
        case Reason::ProtocolMismatch:
            return DisconnectCause::ProtocolMismatch;
        case Reason::ServerFull:
            return DisconnectCause::ServerFull;
        case Reason::TooManyFromAddress:
            return DisconnectCause::TooManyFromAddress;
        case Reason::InvalidName:
            return DisconnectCause::InvalidName;
        case Reason::HandshakeTimeout:
            return DisconnectCause::HandshakeTimeout;
        case Reason::Kicked:
            return DisconnectCause::Kicked;
        case Reason::ServerShutdown:
            return DisconnectCause::ServerShutdown;
        default:
            return DisconnectCause::ServerDisconnect;
    }
}

}  // namespace

// nickName_ is copied from the member config_, because the parameter has already been moved from.
// This needs config_ to be declared before nickName_.
RoomClient::RoomClient(RoomClientConfig config)
    : config_(std::move(config)), nickName_(config_.nickName) {}

// Aborts instead of closing, since nobody will call Service again to see a close through. No
// Disconnected event is queued.
RoomClient::~RoomClient() {
    if (link_ != nullptr) link_->Abort(static_cast<std::uint32_t>(Reason::ClientLeaving));
    DestroyHost();
}

// Totals run over every link this object has had. If an earlier link sent 300 bytes and the
// present one 200, the result is 500.
std::uint64_t RoomClient::BytesSent() const {
    return sentBefore_ + (link_ ? link_->BytesSent() : 0);
}
std::uint64_t RoomClient::BytesReceived() const {
    return receivedBefore_ + (link_ ? link_->BytesReceived() : 0);
}

// Adds the link's counters to the running totals before dropping it, as they are lost with the
// link. Does nothing without a link, and leaves phase_ and the session for the caller to set.
void RoomClient::DestroyHost() {
    if (link_ != nullptr) {
        sentBefore_ += link_->BytesSent();
        receivedBefore_ += link_->BytesReceived();
    }
    link_.reset();
}

// True means that an attempt has begun, not that it succeeded: success shows later as
// ConnectedToMaster and failure as ConnectFailed, both through Service. Refused unless the phase
// is Disconnected.
bool RoomClient::Connect(const std::string& host, std::uint16_t port, const std::string& appVersion,
                         const std::string& fingerprint) {
    if (phase_ != Phase::Disconnected) return false;
    DestroyHost();
    // The service is untrusted too: nothing over the wire limit is taken in.
    link_ = OpenLink({host, port, config_.connectTimeoutMs,
                      static_cast<std::uint32_t>(WireLimits{}.maxMessageBytes)});
    // No event is queued and the phase stays Disconnected, so the return value is the sole sign of
    // this failure. HandOver relies on that and queues its own events.
    if (link_ == nullptr) return false;
    ResetSession();
    appVersion_ = appVersion;
    fingerprint_ = fingerprint;
    disconnectRequested_ = false;
    refusal_.reset();
    // Zero stands for "no Welcome yet" on this connection; OnTransportClosed reads it that way
    // when the phase is already Disconnecting.
    timeoutMs_ = 0;
    silenceLimitMs_ = 0;
    askedTimeoutMs_ = 0;
    phase_ = Phase::Connecting;
    return true;
}

// While connecting, this finishes at once. In a later phase it just starts the close, and the
// Disconnected event follows when Service meets the link's Closed event, so Service has to keep
// being called.
void RoomClient::Disconnect() {
    if (phase_ == Phase::Disconnected || phase_ == Phase::Disconnecting) return;
    disconnectRequested_ = true;
    if (phase_ == Phase::Connecting) {
        // A link that is not connected yet is dropped without an event, so finish here.
        DestroyHost();
        phase_ = Phase::Disconnected;
        ResetSession();
        events_.emplace_back(Disconnected{DisconnectCause::ClientRequest});
        return;
    }
    phase_ = Phase::Disconnecting;
    link_->Close(static_cast<std::uint32_t>(Reason::ClientLeaving));
}

void RoomClient::Service() {
    if (link_ == nullptr) return;
    link_->Service();
    // An event may end the link (a disconnect) or replace it (a hand-over to another process).
    while (link_ != nullptr) {
        // The event is a local of this loop, not part of the link, so a handler may destroy or
        // replace link_ while working on it.
        std::optional<LinkEvent> event = link_->Poll();
        if (!event) break;
        HandleEvent(*event);
    }
    // Flushing comes last so that replies made by the handlers, such as Hello, go out in this same
    // call. The link may be gone by now.
    if (link_ != nullptr) link_->Flush();
}

// silenceLimitMs_ is the limit in force on this side, while timeoutMs_ holds what the service last
// named. The two differ after SetTimeout has applied a longer wait ahead of the answer.
void RoomClient::ApplyTimeout(std::uint32_t milliseconds) {
    silenceLimitMs_ = milliseconds;
    // The link tells a silent service from a slow one itself (see protocol/Liveness.h).
    if (link_ != nullptr) link_->SetTimeout(milliseconds);
}

void RoomClient::Pump() {
    // What arrives stays queued in the link until the next Service.
    if (link_ != nullptr) link_->Service();
}

bool RoomClient::InFlight() const { return link_ != nullptr && link_->InFlight(); }

void RoomClient::Flush() {
    if (link_ != nullptr) link_->Flush();
}

// Service handles everything waiting before the caller drains this queue, so the mirrored state
// can be ahead of the event taken. After a join and a leave in one batch, PlayerEntered comes out
// when actors_ no longer has that actor.
std::optional<RoomEvent> RoomClient::PollEvent() {
    if (events_.empty()) return std::nullopt;
    RoomEvent e = std::move(events_.front());
    events_.pop_front();
    return e;
}

void RoomClient::HandleEvent(LinkEvent& event) {
    switch (event.kind) {
        case LinkEvent::Kind::Connected:
            // HandOver stores its ticket after Connect returns, which is still in time for this
            // Hello: the Connected event is not handled until a later turn of Service's loop.
            if (phase_ == Phase::Connecting) {
                phase_ = Phase::Handshake;
                if (!config_.throttleState) link_->KeepAllState();
                Send(Hello{appVersion_, nickName_, handoverTicket_}, kReliableChannel, true);
            }
            break;
        case LinkEvent::Kind::Closed:
            OnTransportClosed(event.closeData);
            break;
        case LinkEvent::Kind::Received: {
            // Messages are decoded and handled one at a time because the range check looks at the
            // session as the previous message left it. The check is skipped when decoding failed,
            // as there is then no value to read.
            auto decoded = DecodeServerMessage(event.bytes);
            // A broken or hostile service is dropped the same way whether its bytes do not parse
            // or they parse into an actor, view id or timeout we could not use safely.
            if (!decoded.Ok() ||
                !WithinRange(decoded.Value(), SessionView{inRoom_, localActor_, &actors_})) {
                // The message is skipped and counted; the link, the phase and the session stay as
                // they were.
                ++malformed_;
                break;
            }
            HandleMessage(decoded.Value());
            break;
        }
    }
}

// Works out why the link ended, queues exactly one closing event, then returns to Disconnected.
// What the session knew must be read before it is reset.
void RoomClient::OnTransportClosed(std::uint32_t data) {
    // During a hand-over the game still counts itself connected: losing the new process is a lost
    // connection.
    const bool wasConnected = phase_ == Phase::Connected ||
                              (phase_ == Phase::Disconnecting && timeoutMs_ != 0) ||
                              !handoverTicket_.empty();
    // Cleared only after wasConnected has looked at it, since a ticket still held is what marks a
    // hand-over in progress.
    handoverTicket_.clear();
    const bool requested = disconnectRequested_;
    // The most specific source wins: a refusal message, then a known reason in the close data,
    // then our own request, then a guess from how far we got. With no data and no request, losing
    // a Connected session gives ConnectionLost, and a failed handshake gives Unreachable.
    DisconnectCause cause = DisconnectCause::None;
    if (refusal_)
        cause = CauseOf(refusal_->reason);
    else if (data != 0 && IsKnownReason(static_cast<std::uint8_t>(data)) &&
             data != static_cast<std::uint32_t>(Reason::ClientLeaving))
        cause = CauseOf(static_cast<Reason>(data));
    else if (requested)
        cause = DisconnectCause::ClientRequest;
    else
        cause = wasConnected ? DisconnectCause::ConnectionLost : DisconnectCause::Unreachable;

    // A connection the game gave up on before Welcome ends as Disconnected, not ConnectFailed,
    // unless the service had refused it. ConnectFailed alone carries the refusal's detail text.
    if (wasConnected)
        events_.emplace_back(Disconnected{cause});
    else if (requested && !refusal_)
        events_.emplace_back(Disconnected{cause});
    else
        events_.emplace_back(ConnectFailed{cause, refusal_ ? refusal_->detail : std::string()});

    phase_ = Phase::Disconnected;
    ResetSession();
    // With link_ empty, the loop in Service stops after this event.
    DestroyHost();
}

// Serves both the service's own RoomOpFailed and a hand-over that could not start, where the
// operation is taken from lastRoomOp_. It queues the event and changes no state.
void RoomClient::RoomOpFailedEvent(RoomOp op, Reason reason) {
    switch (op) {
        case RoomOp::Create:
            events_.emplace_back(CreateRoomFailed{reason});
            break;
        case RoomOp::Join:
            events_.emplace_back(JoinRoomFailed{reason});
            break;
        case RoomOp::JoinRandom:
            events_.emplace_back(JoinRandomFailed{reason});
            break;
        case RoomOp::Rejoin:
            events_.emplace_back(RejoinFailed{reason});
            break;
    }
}

// Moves the session to the process named in the message. When it works the game sees neither
// Disconnected nor ConnectedToMaster, just the outcome of its room request. Ignored inside a room
// or before the handshake is done.
void RoomClient::HandOver(const protocol::RoomElsewhere& m) {
    if (phase_ != Phase::Connected || inRoom_) return;
    const auto target = ParseServiceAddress(m.address);  // checked with the message already
    const std::string appVersion = appVersion_;
    const std::string fingerprint = fingerprint_;
    // Connect sets askedTimeoutMs_ to zero, so the game's last wish is held here and put back
    // afterwards for the Welcome handler to send again.
    const std::uint32_t asked = askedTimeoutMs_;
    link_->Abort(static_cast<std::uint32_t>(Reason::ClientLeaving));
    DestroyHost();
    // Connect refuses to start in any other phase.
    phase_ = Phase::Disconnected;
    if (!target || !Connect(target->host, target->port, appVersion, fingerprint)) {
        // Nowhere to go: the game sees its request fail and then the connection end.
        RoomOpFailedEvent(lastRoomOp_, Reason::NoSuchRoom);
        events_.emplace_back(Disconnected{DisconnectCause::ConnectionLost});
        return;
    }
    askedTimeoutMs_ = asked;
    // Set once the new attempt is under way. From here until Welcome, losing the link counts as a
    // lost connection, and Welcome does not announce ConnectedToMaster.
    handoverTicket_ = m.ticket;
}

// Forgets the lobby, the room and the rejoin pass, but keeps what outlives a room: the nickname,
// region, online counts and byte totals. View indices start again at 1.
void RoomClient::ResetSession() {
    inLobby_ = false;
    inRoom_ = false;
    roomName_.clear();
    localActor_ = 0;
    masterActor_ = 0;
    actors_.clear();
    rejoin_ = {};
    roomMaxPlayers_ = 0;
    roomOpen_ = false;
    roomVisible_ = false;
    myViews_.clear();
    nextViewIndex_ = 1;
}

void RoomClient::HandleMessage(ServerMessage& message) {
    // Room traffic that outlived our membership (it crossed a LeaveRoom) is stale.
    const bool roomTraffic = !std::holds_alternative<protocol::Welcome>(message) &&
                             !std::holds_alternative<protocol::ConnectRefused>(message) &&
                             !std::holds_alternative<protocol::LobbyJoined>(message) &&
                             !std::holds_alternative<protocol::LobbyStats>(message) &&
                             !std::holds_alternative<protocol::RoomJoined>(message) &&
                             !std::holds_alternative<protocol::RoomOpFailed>(message) &&
                             !std::holds_alternative<protocol::TimeoutSet>(message) &&
                             !std::holds_alternative<protocol::Refused>(message) &&
                             !std::holds_alternative<protocol::RoomElsewhere>(message) &&
                             !std::holds_alternative<protocol::SeatStatus>(message);
    if (roomTraffic && !inRoom_) return;

    // The handlers get the message by mutable reference and move strings and buffers out of it, so
    // it is spent after this call.
    std::visit(
        Handlers{
            [&](Welcome& m) {
                // A Welcome outside the handshake is ignored; it would otherwise announce the
                // connection a second time.
                if (phase_ != Phase::Handshake) return;
                phase_ = Phase::Connected;
                region_ = m.region;
                timeoutMs_ = m.timeoutMs;
                ApplyTimeout(timeoutMs_);
                if (handoverTicket_.empty()) {
                    events_.emplace_back(ConnectedToMaster{});
                } else {
                    // The new process puts us in the room (or says why not) on its own.
                    handoverTicket_.clear();
                    // Welcome has just applied the new process's own timeout, so a wait the game
                    // asked for earlier has to be asked for again.
                    if (askedTimeoutMs_ != 0)
                        Send(protocol::SetTimeout{askedTimeoutMs_}, kReliableChannel, true);
                }
            },
            [&](ConnectRefused& m) { refusal_ = std::move(m); },
            [&](protocol::LobbyJoined&) {
                inLobby_ = true;
                events_.emplace_back(JoinedLobby{});
            },
            [&](protocol::LobbyStats& m) {
                playersOnline_ = m.playersOnline;
                roomsOnline_ = m.roomsOnline;
                events_.emplace_back(net::LobbyStats{m.playersOnline, m.roomsOnline});
            },
            [&](RoomJoined& m) {
                // The reset must come before the fields below are filled. It also clears inLobby_,
                // so entering a room ends the lobby state.
                ResetSession();
                inRoom_ = true;
                roomName_ = m.roomName;
                localActor_ = m.localActor;
                masterActor_ = m.masterActor;
                roomMaxPlayers_ = m.maxPlayers;
                roomOpen_ = m.open;
                roomVisible_ = m.visible;
                for (ActorInfo& a : m.actors) actors_[a.actor] = std::move(a.nickName);
                events_.emplace_back(JoinedRoom{roomName_, m.created});
            },
            [&](RoomOpFailed& m) { RoomOpFailedEvent(m.op, m.reason); },
            [&](protocol::RoomElsewhere& m) { HandOver(m); },
            [&](protocol::RejoinTicket& m) {
                // A ticket for a room other than the present one is dropped. The comparison has to
                // precede the next statement, which moves the name out.
                if (m.room != roomName_) return;
                rejoin_ = {std::move(m.room), std::move(m.ticket), m.keepSeconds,
                           std::move(m.address)};
            },
            [&](protocol::SeatStatus& m) {
                events_.emplace_back(net::SeatStatus{std::move(m.room), m.reason, m.secondsLeft});
            },
            [&](ActorJoined& m) {
                // The nickname is copied into the map first and moved into the event second; the
                // other way round the map would get a moved-from string.
                actors_[m.actor.actor] = m.actor.nickName;
                events_.emplace_back(PlayerEntered{m.actor.actor, std::move(m.actor.nickName)});
            },
            [&](ActorLeft& m) {
                // The event carries just the number, and the nickname is already gone from actors_
                // when the game reads it.
                actors_.erase(m.actor);
                events_.emplace_back(PlayerLeft{m.actor});
            },
            [&](MasterChanged& m) {
                masterActor_ = m.actor;
                events_.emplace_back(MasterClientChanged{m.actor});
            },
            [&](ActorNick& m) {
                actors_[m.actor.actor] = m.actor.nickName;
                events_.emplace_back(PlayerNickChanged{m.actor.actor, std::move(m.actor.nickName)});
            },
            [&](protocol::RoomOpenChanged& m) {
                roomOpen_ = m.open;
                events_.emplace_back(net::RoomOpenChanged{m.open});
            },
            [&](RoomLeft&) {
                // This, not LeaveRoom itself, is where membership ends. Until it arrives inRoom_
                // stays true and room traffic is still delivered.
                ResetSession();
                events_.emplace_back(LeftRoom{});
            },
            [&](TimeoutSet& m) {
                timeoutMs_ = m.milliseconds;
                ApplyTimeout(timeoutMs_);
            },
            [&](protocol::Instantiated& m) {
                // Back in a seat of ours, the room may still hold what we made before (room-owned
                // animals made as master): their ids are taken.
                if (BlockOwnerOf(m.viewId) == localActor_) myViews_.insert(m.viewId);
                net::Instantiated e;
                e.viewId = m.viewId;
                e.owner = m.owner;
                e.creator = m.creator;
                e.templateName = std::move(m.templateName);
                e.position[0] = m.position.x;
                e.position[1] = m.position.y;
                e.position[2] = m.position.z;
                e.rotation[0] = m.rotation.x;
                e.rotation[1] = m.rotation.y;
                e.rotation[2] = m.rotation.z;
                e.rotation[3] = m.rotation.w;
                e.group = m.group;
                e.roomOwned = m.roomOwned;
                e.data = std::move(m.data);
                events_.emplace_back(std::move(e));
            },
            [&](protocol::Destroyed& m) {
                // Runs for any creator's view; erasing an id that is not in our set changes
                // nothing.
                myViews_.erase(m.viewId);
                events_.emplace_back(net::Destroyed{m.viewId});
            },
            [&](RpcRelay& m) {
                events_.emplace_back(
                    net::RpcReceived{m.viewId, std::move(m.method), std::move(m.args), m.sender});
            },
            [&](StateRelay& m) {
                events_.emplace_back(net::State{m.viewId, m.sender, std::move(m.bytes)});
            },
            [&](protocol::Refused& m) {
                // A refused creation gives back the id that Instantiate had marked as taken. Other
                // refusals leave the set alone.
                if (m.op == MessageType::Instantiate) myViews_.erase(m.viewId);
                events_.emplace_back(net::Refused{m.op, m.viewId, m.reason});
            },
        },
        message);
}

// Each message is encoded into the shared scratch_ buffer. False means there is no link, the
// message could not be encoded or the link did not take it; true says nothing about whether the
// service will agree.
bool RoomClient::Send(const ClientMessage& message, std::uint8_t channel, bool reliable) {
    if (link_ == nullptr || !Encode(message, scratch_)) return false;
    return link_->Send(scratch_, channel, reliable);
}

bool RoomClient::JoinLobby() {
    return CanSend() && !inRoom_ && Send(protocol::JoinLobby{}, kReliableChannel, true);
}

bool RoomClient::JoinRandomRoom() {
    if (!CanSend() || inRoom_) return false;
    // Remembered so that a hand-over that cannot start reports the right failure, here
    // JoinRandomFailed.
    lastRoomOp_ = RoomOp::JoinRandom;
    return Send(protocol::JoinRandomRoom{fingerprint_}, kReliableChannel, true);
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (!CanSend() || inRoom_ || !IsValidName(name)) return false;
    protocol::CreateRoom m;
    m.name = name;
    // Clamped before narrowing to one byte: 300 becomes 255 and -1 becomes 0, where a bare cast
    // would turn 256 into 0.
    m.maxPlayers = static_cast<std::uint8_t>(std::clamp(options.maxPlayers, 0, 255));
    m.visible = options.visible;
    m.open = options.open;
    m.fingerprint = fingerprint_;
    lastRoomOp_ = RoomOp::Create;
    return Send(m, kReliableChannel, true);
}

bool RoomClient::JoinRoom(const std::string& name) {
    // The empty name is turned away separately here; CreateRoom leaves it to IsValidName.
    if (!CanSend() || inRoom_ || name.empty() || !IsValidName(name)) return false;
    lastRoomOp_ = RoomOp::Join;
    return Send(protocol::JoinRoom{name, fingerprint_}, kReliableChannel, true);
}

bool RoomClient::LeaveRoom() {
    return CanAct() && Send(protocol::LeaveRoom{}, kReliableChannel, true);
}

// pass.address is not used: the caller must already be connected to the place where the seat is
// kept. The answer is JoinedRoom or RejoinFailed.
bool RoomClient::RejoinRoom(const RejoinPass& pass) {
    if (!CanSend() || inRoom_ || pass.room.empty() || pass.ticket.empty()) return false;
    lastRoomOp_ = RoomOp::Rejoin;
    return Send(protocol::RejoinRoom{pass.room, pass.ticket, fingerprint_}, kReliableChannel, true);
}

// lastRoomOp_ is left alone, as this is a question answered by a SeatStatus event and not an
// attempt to enter a room.
bool RoomClient::AskSeat(const RejoinPass& pass) {
    if (!CanSend() || inRoom_ || pass.room.empty() || pass.ticket.empty()) return false;
    return Send(protocol::AskSeat{pass.room, pass.ticket}, kReliableChannel, true);
}

// When nothing can be sent, the name is just stored and the call succeeds; the next Hello carries
// it.
bool RoomClient::SetNickName(const std::string& nickName) {
    if (!IsValidName(nickName)) return false;
    nickName_ = nickName;
    // Our own entry changes at once, without waiting for the service and without queuing
    // PlayerNickChanged.
    if (inRoom_) actors_[localActor_] = nickName_;
    return !CanSend() || Send(protocol::SetNickName{nickName_}, kReliableChannel, true);
}

bool RoomClient::SetRoomOpen(bool open) {
    return CanAct() && Send(protocol::SetRoomOpen{open}, kReliableChannel, true);
}

// The wish is stored before the check, so one made while nothing can be sent during a hand-over
// still goes out after Welcome; a fresh Connect clears it. With a limit of 10000 in force, asking
// for 60000 applies here immediately, while 5000 waits for the service's TimeoutSet.
void RoomClient::SetTimeout(std::uint32_t milliseconds) {
    askedTimeoutMs_ = milliseconds;
    if (!CanSend()) return;
    Send(protocol::SetTimeout{milliseconds}, kReliableChannel, true);
    // A longer wait applies here at once: asked just before a long stall (a scene load), the
    // service's answer would only be read after it, and this side would have given up first.
    // The service's grant, when it comes, is what stays.
    if (milliseconds > silenceLimitMs_) ApplyTimeout(milliseconds);
}

// Ids are the actor number times the block size plus an index from 1 to kViewBlock - 1. With a
// block of 1000, actor 2 would get 2001 up to 2999 and then 2001 again, since 999 % 999 + 1 is 1.
// Returns 0 when every id is taken. The id is not reserved here; the caller does that.
std::int32_t RoomClient::AllocateViewId() {
    // Cycle through the block so a freshly destroyed id is not handed out again at once.
    for (std::int32_t tries = 0; tries < kViewBlock - 1; ++tries) {
        const std::int32_t id = localActor_ * kViewBlock + nextViewIndex_;
        nextViewIndex_ = nextViewIndex_ % (kViewBlock - 1) + 1;
        if (!myViews_.contains(id)) return id;
    }
    return 0;
}

// Returns the new view id at once, or 0 on failure. The service may still turn the creation down,
// which shows later as a Refused event.
std::int32_t RoomClient::Instantiate(const InstantiateParams& params) {
    if (!CanAct() || !TextFits(params.data)) return 0;
    const std::int32_t viewId = AllocateViewId();
    if (viewId == 0) return 0;
    protocol::Instantiate m;
    m.viewId = viewId;
    m.templateName = params.templateName;
    m.position = params.position;
    m.rotation = params.rotation;
    m.group = params.group;
    m.roomOwned = params.roomOwned;
    m.data = params.data;
    if (!Send(m, kReliableChannel, true)) return 0;
    // Marked as taken only after the send went through, so a failed send uses up no id.
    myViews_.insert(viewId);
    return viewId;
}

// The id is freed as soon as the request is sent, and kept when sending fails. Whether the view is
// ours is not checked here.
bool RoomClient::Destroy(std::int32_t viewId) {
    if (!CanAct() || !Send(protocol::Destroy{viewId}, kReliableChannel, true)) return false;
    myViews_.erase(viewId);
    return true;
}

// The target is Others because the sender's own handler, when wanted, is run locally by
// NetworkView.
bool RoomClient::SendRpc(std::int32_t viewId, std::string_view method, const RpcArgs& args) {
    return CanAct() && TextFits(args) &&
           Send(RpcCall{viewId, std::string(method), RpcTarget::Others, 0, args}, kReliableChannel,
                true);
}

bool RoomClient::SendRpcTo(std::int32_t actor, std::int32_t viewId, std::string_view method,
                           const RpcArgs& args) {
    // Actor numbers start at 1; NetworkView uses 0 to mean no particular actor.
    if (!CanAct() || actor < 1 || !TextFits(args)) return false;
    return Send(RpcCall{viewId, std::string(method), RpcTarget::Actor, actor, args},
                kReliableChannel, true);
}

bool RoomClient::SendState(std::int32_t viewId, std::span<const std::uint8_t> bytes) {
    if (!CanAct()) return false;
    // Dozens of these go out at every send: one message is kept and its buffer refilled.
    auto& m = std::get<StateUpdate>(stateMessage_);
    // stateMessage_ must hold a StateUpdate at all times, or the std::get above throws.
    m.viewId = viewId;
    m.bytes.assign(bytes.begin(), bytes.end());
    // Sent unreliably on its own channel: a lost state is not repeated, and the next one takes its
    // place.
    return Send(stateMessage_, kStateChannel, false);
}

}  // namespace vz::net
