#include "platform/net/RoomClient.h"

#include <enet/enet.h>
#include <enet/time.h>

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
    return std::all_of(args.begin(), args.end(), [](const RpcArg& a) {
        const auto* s = std::get_if<std::string>(&a);
        return s == nullptr || FitsCallText(*s);
    });
}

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

RoomClient::RoomClient(RoomClientConfig config)
    : config_(std::move(config)), nickName_(config_.nickName) {
    enet_initialize();
}

RoomClient::~RoomClient() {
    if (peer_ != nullptr)
        enet_peer_disconnect_now(peer_, static_cast<enet_uint32>(Reason::ClientLeaving));
    DestroyHost();
    enet_deinitialize();
}

std::uint64_t RoomClient::BytesSent() const {
    return sentBefore_ + (host_ ? host_->totalSentData : 0);
}
std::uint64_t RoomClient::BytesReceived() const {
    return receivedBefore_ + (host_ ? host_->totalReceivedData : 0);
}

void RoomClient::DestroyHost() {
    if (host_ != nullptr) {
        sentBefore_ += host_->totalSentData;
        receivedBefore_ += host_->totalReceivedData;
        enet_host_destroy(host_);
    }
    host_ = nullptr;
    peer_ = nullptr;
}

bool RoomClient::Connect(const std::string& host, std::uint16_t port, const std::string& appVersion,
                         const std::string& fingerprint) {
    if (phase_ != Phase::Disconnected) return false;
    ENetAddress address{};
    if (enet_address_set_host(&address, host.c_str()) != 0) return false;
    address.port = port;
    DestroyHost();
    host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    if (host_ == nullptr) return false;
    // The service is untrusted too: no 32 MB packets or reassembly buffers on a phone.
    host_->maximumPacketSize = WireLimits{}.maxMessageBytes;
    host_->maximumWaitingData = 1024 * 1024;
    peer_ = enet_host_connect(host_, &address, kChannelCount, kProtocolVersion);
    if (peer_ == nullptr) {
        DestroyHost();
        return false;
    }
    enet_peer_timeout(peer_, 0, config_.connectTimeoutMs, config_.connectTimeoutMs);
    ResetSession();
    appVersion_ = appVersion;
    fingerprint_ = fingerprint;
    disconnectRequested_ = false;
    refusal_.reset();
    timeoutMs_ = 0;
    silenceLimitMs_ = 0;
    askedTimeoutMs_ = 0;
    phase_ = Phase::Connecting;
    enet_host_flush(host_);
    return true;
}

void RoomClient::Disconnect() {
    if (phase_ == Phase::Disconnected || phase_ == Phase::Disconnecting) return;
    disconnectRequested_ = true;
    if (phase_ == Phase::Connecting) {
        // ENet resets a peer that is not connected yet without an event, so finish here.
        enet_peer_reset(peer_);
        DestroyHost();
        phase_ = Phase::Disconnected;
        ResetSession();
        events_.emplace_back(Disconnected{DisconnectCause::ClientRequest});
        return;
    }
    phase_ = Phase::Disconnecting;
    enet_peer_disconnect(peer_, static_cast<enet_uint32>(Reason::ClientLeaving));
    enet_host_flush(host_);
}

void RoomClient::Service() {
    if (host_ == nullptr) return;
    // One socket pass without waiting, then drain the queue: the 1 ms wait of
    // enet_host_service(host, &event, 1) would cost every frame a millisecond.
    enet_host_service(host_, nullptr, 0);
    ENetEvent event;
    while (host_ != nullptr && enet_host_check_events(host_, &event) > 0) HandleEvent(event);
    if (host_ != nullptr) WatchSilence();
    if (host_ != nullptr) enet_host_flush(host_);
}

void RoomClient::ApplyTimeout(std::uint32_t milliseconds) {
    silenceLimitMs_ = milliseconds;
    if (peer_ == nullptr) return;
    // ENet's own limit only backs the silence check up (see protocol/Liveness.h).
    enet_peer_timeout(peer_, 0, kTransportGiveUpMs, kTransportGiveUpMs);
    enet_peer_ping_interval(peer_, PingIntervalMs(milliseconds));
}

void RoomClient::WatchSilence() {
    if (peer_ == nullptr || silenceLimitMs_ == 0 ||
        (phase_ != Phase::Connected && phase_ != Phase::Disconnecting))
        return;
    const enet_uint32 now = enet_time_get();
    // Heard from: the last acknowledgement, or when the watch began if that is later.
    const enet_uint32 heard =
        ENET_TIME_LESS(peer_->lastReceiveTime, watchSince_) ? watchSince_ : peer_->lastReceiveTime;
    const enet_uint32 quiet = ENET_TIME_DIFFERENCE(now, heard);
    if (IsSilent(quiet, silenceLimitMs_)) {
        enet_peer_disconnect_now(peer_, static_cast<enet_uint32>(Reason::ClientLeaving));
        OnTransportClosed(0);
        return;
    }
    // ENet pings only while nothing of ours waits for an answer; a packet stuck in resends would
    // keep it from pinging just when the answers matter.
    const std::uint32_t interval = PingIntervalMs(silenceLimitMs_);
    if (quiet >= interval && ENET_TIME_DIFFERENCE(now, lastPing_) >= interval &&
        peer_->state == ENET_PEER_STATE_CONNECTED) {
        enet_peer_ping(peer_);
        lastPing_ = now;
    }
}

void RoomClient::Pump() {
    if (host_ == nullptr) return;
    enet_host_service(host_, nullptr, 0);
    enet_host_flush(host_);
}

bool RoomClient::InFlight() const {
    if (peer_ == nullptr) return false;
    return !enet_list_empty(&peer_->sentReliableCommands) ||
           !enet_list_empty(&peer_->outgoingCommands) || !enet_list_empty(&peer_->acknowledgements);
}

void RoomClient::Flush() {
    if (host_ != nullptr) enet_host_flush(host_);
}

std::optional<RoomEvent> RoomClient::PollEvent() {
    if (events_.empty()) return std::nullopt;
    RoomEvent e = std::move(events_.front());
    events_.pop_front();
    return e;
}

void RoomClient::HandleEvent(const ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (phase_ == Phase::Connecting) {
                phase_ = Phase::Handshake;
                // Told to the service's side of the link as well.
                if (!config_.throttleState)
                    enet_peer_throttle_configure(peer_, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                Send(Hello{appVersion_, nickName_, handoverTicket_}, kReliableChannel, true);
            }
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnTransportClosed(event.data);
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            auto decoded = DecodeServerMessage({event.packet->data, event.packet->dataLength});
            enet_packet_destroy(event.packet);
            // A broken or hostile service is dropped the same way whether its bytes do not parse
            // or they parse into an actor, view id or timeout we could not use safely.
            if (!decoded.Ok() ||
                !WithinRange(decoded.Value(), SessionView{inRoom_, localActor_, &actors_})) {
                ++malformed_;
                break;
            }
            HandleMessage(decoded.Value());
            break;
        }
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

void RoomClient::OnTransportClosed(std::uint32_t data) {
    // During a hand-over the game still counts itself connected: losing the new process is a lost
    // connection.
    const bool wasConnected = phase_ == Phase::Connected ||
                              (phase_ == Phase::Disconnecting && timeoutMs_ != 0) ||
                              !handoverTicket_.empty();
    handoverTicket_.clear();
    const bool requested = disconnectRequested_;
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

    if (wasConnected)
        events_.emplace_back(Disconnected{cause});
    else if (requested && !refusal_)
        events_.emplace_back(Disconnected{cause});
    else
        events_.emplace_back(ConnectFailed{cause, refusal_ ? refusal_->detail : std::string()});

    phase_ = Phase::Disconnected;
    ResetSession();
    DestroyHost();
}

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
    }
}

void RoomClient::HandOver(const protocol::RoomElsewhere& m) {
    if (phase_ != Phase::Connected || inRoom_) return;
    const auto target = ParseServiceAddress(m.address);  // checked with the message already
    const std::string appVersion = appVersion_;
    const std::string fingerprint = fingerprint_;
    const std::uint32_t asked = askedTimeoutMs_;
    enet_peer_disconnect_now(peer_, static_cast<enet_uint32>(Reason::ClientLeaving));
    DestroyHost();
    phase_ = Phase::Disconnected;
    if (!target || !Connect(target->host, target->port, appVersion, fingerprint)) {
        // Nowhere to go: the game sees its request fail and then the connection end.
        RoomOpFailedEvent(lastRoomOp_, Reason::NoSuchRoom);
        events_.emplace_back(Disconnected{DisconnectCause::ConnectionLost});
        return;
    }
    askedTimeoutMs_ = asked;
    handoverTicket_ = m.ticket;
}

void RoomClient::ResetSession() {
    inLobby_ = false;
    inRoom_ = false;
    roomName_.clear();
    localActor_ = 0;
    masterActor_ = 0;
    actors_.clear();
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
                             !std::holds_alternative<protocol::RoomElsewhere>(message);
    if (roomTraffic && !inRoom_) return;

    std::visit(
        Handlers{
            [&](Welcome& m) {
                if (phase_ != Phase::Handshake) return;
                phase_ = Phase::Connected;
                region_ = m.region;
                timeoutMs_ = m.timeoutMs;
                watchSince_ = enet_time_get();
                ApplyTimeout(timeoutMs_);
                if (handoverTicket_.empty()) {
                    events_.emplace_back(ConnectedToMaster{});
                } else {
                    // The new process puts us in the room (or says why not) on its own.
                    handoverTicket_.clear();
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
            [&](ActorJoined& m) {
                actors_[m.actor.actor] = m.actor.nickName;
                events_.emplace_back(PlayerEntered{m.actor.actor, std::move(m.actor.nickName)});
            },
            [&](ActorLeft& m) {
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
                ResetSession();
                events_.emplace_back(LeftRoom{});
            },
            [&](TimeoutSet& m) {
                timeoutMs_ = m.milliseconds;
                ApplyTimeout(timeoutMs_);
            },
            [&](protocol::Instantiated& m) {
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
                if (m.op == MessageType::Instantiate) myViews_.erase(m.viewId);
                events_.emplace_back(net::Refused{m.op, m.viewId, m.reason});
            },
        },
        message);
}

bool RoomClient::Send(const ClientMessage& message, std::uint8_t channel, bool reliable) {
    if (peer_ == nullptr || !Encode(message, scratch_)) return false;
    ENetPacket* packet = enet_packet_create(scratch_.data(), scratch_.size(),
                                            reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) return false;
    if (enet_peer_send(peer_, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

bool RoomClient::JoinLobby() {
    return CanSend() && !inRoom_ && Send(protocol::JoinLobby{}, kReliableChannel, true);
}

bool RoomClient::JoinRandomRoom() {
    if (!CanSend() || inRoom_) return false;
    lastRoomOp_ = RoomOp::JoinRandom;
    return Send(protocol::JoinRandomRoom{fingerprint_}, kReliableChannel, true);
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (!CanSend() || inRoom_ || !IsValidName(name)) return false;
    protocol::CreateRoom m;
    m.name = name;
    m.maxPlayers = static_cast<std::uint8_t>(std::clamp(options.maxPlayers, 0, 255));
    m.visible = options.visible;
    m.open = options.open;
    m.fingerprint = fingerprint_;
    lastRoomOp_ = RoomOp::Create;
    return Send(m, kReliableChannel, true);
}

bool RoomClient::JoinRoom(const std::string& name) {
    if (!CanSend() || inRoom_ || name.empty() || !IsValidName(name)) return false;
    lastRoomOp_ = RoomOp::Join;
    return Send(protocol::JoinRoom{name, fingerprint_}, kReliableChannel, true);
}

bool RoomClient::LeaveRoom() {
    return CanAct() && Send(protocol::LeaveRoom{}, kReliableChannel, true);
}

bool RoomClient::SetNickName(const std::string& nickName) {
    if (!IsValidName(nickName)) return false;
    nickName_ = nickName;
    if (inRoom_) actors_[localActor_] = nickName_;
    return !CanSend() || Send(protocol::SetNickName{nickName_}, kReliableChannel, true);
}

bool RoomClient::SetRoomOpen(bool open) {
    return CanAct() && Send(protocol::SetRoomOpen{open}, kReliableChannel, true);
}

void RoomClient::SetTimeout(std::uint32_t milliseconds) {
    askedTimeoutMs_ = milliseconds;
    if (!CanSend()) return;
    Send(protocol::SetTimeout{milliseconds}, kReliableChannel, true);
    // A longer wait applies here at once: asked just before a long stall (a scene load), the
    // service's answer would only be read after it, and this side would have given up first.
    // The service's grant, when it comes, is what stays.
    if (milliseconds > silenceLimitMs_) ApplyTimeout(milliseconds);
}

std::int32_t RoomClient::AllocateViewId() {
    // Cycle through the block so a freshly destroyed id is not handed out again at once.
    for (std::int32_t tries = 0; tries < kViewBlock - 1; ++tries) {
        const std::int32_t id = localActor_ * kViewBlock + nextViewIndex_;
        nextViewIndex_ = nextViewIndex_ % (kViewBlock - 1) + 1;
        if (!myViews_.contains(id)) return id;
    }
    return 0;
}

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
    myViews_.insert(viewId);
    return viewId;
}

bool RoomClient::Destroy(std::int32_t viewId) {
    if (!CanAct() || !Send(protocol::Destroy{viewId}, kReliableChannel, true)) return false;
    myViews_.erase(viewId);
    return true;
}

bool RoomClient::SendRpc(std::int32_t viewId, std::string_view method, const RpcArgs& args) {
    return CanAct() && TextFits(args) &&
           Send(RpcCall{viewId, std::string(method), RpcTarget::Others, 0, args}, kReliableChannel,
                true);
}

bool RoomClient::SendRpcTo(std::int32_t actor, std::int32_t viewId, std::string_view method,
                           const RpcArgs& args) {
    if (!CanAct() || actor < 1 || !TextFits(args)) return false;
    return Send(RpcCall{viewId, std::string(method), RpcTarget::Actor, actor, args},
                kReliableChannel, true);
}

bool RoomClient::SendState(std::int32_t viewId, std::span<const std::uint8_t> bytes) {
    if (!CanAct()) return false;
    // Dozens of these go out at every send: one message is kept and its buffer refilled.
    auto& m = std::get<StateUpdate>(stateMessage_);
    m.viewId = viewId;
    m.bytes.assign(bytes.begin(), bytes.end());
    return Send(stateMessage_, kStateChannel, false);
}

}  // namespace vz::net
