#include "server/RoomServer.h"

#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/NameRules.h"
#include "protocol/Version.h"

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>

namespace vz::server {

using namespace vz::protocol;

namespace {

std::string Endpoint(const ENetAddress& a)
{
    char ip[64] = "?";
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(a.port);
}

const char* OpName(MessageType t)
{
    switch (t) {
        case MessageType::Hello: return "hello";
        case MessageType::JoinLobby: return "join lobby";
        case MessageType::CreateRoom: return "create room";
        case MessageType::JoinRoom: return "join room";
        case MessageType::JoinRandomRoom: return "join random room";
        case MessageType::LeaveRoom: return "leave room";
        case MessageType::SetNickName: return "set nickname";
        case MessageType::SetRoomOpen: return "set room open";
        case MessageType::SetTimeout: return "set timeout";
        case MessageType::Instantiate: return "instantiate";
        case MessageType::Destroy: return "destroy";
        case MessageType::RpcCall: return "remote call";
        case MessageType::StateUpdate: return "state";
        default: return "message";
    }
}

MessageType OpOf(RoomOp op)
{
    switch (op) {
        case RoomOp::Create: return MessageType::CreateRoom;
        case RoomOp::Join: return MessageType::JoinRoom;
        case RoomOp::JoinRandom: return MessageType::JoinRandomRoom;
    }
    return MessageType::JoinRoom;
}

/// Logs the first few of a peer's refusals, then every hundredth, so a hostile client cannot flood the log.
bool ShouldLog(std::uint32_t& counter)
{
    const std::uint32_t n = counter++;
    return n < 10 || n % 100 == 0;
}

}  // namespace

std::unique_ptr<RoomServer> RoomServer::Create(const ServerConfig& config, std::string* error)
{
    auto fail = [&](std::string why) -> std::unique_ptr<RoomServer> {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    if (config.maxPeers < 1 || config.maxPeers > ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return fail("max peers must be 1.." + std::to_string(ENET_PROTOCOL_MAXIMUM_PEER_ID));
    if (config.minTimeoutMs > config.maxTimeoutMs) return fail("min timeout above max timeout");
    if (config.maxActorsPerRoom < 1 || config.maxActorsPerRoom > 255) return fail("max actors per room must be 1..255");
    if (!IsValidName(config.region, WireLimits{}.maxNameBytes) || !IsValidName(config.appVersion, WireLimits{}.maxNameBytes))
        return fail("region and app version must be short printable names");
    if (config.maxMessageBytes < 64 || config.maxMessageBytes > WireLimits{}.maxMessageBytes)
        return fail("max message bytes must be 64.." + std::to_string(WireLimits{}.maxMessageBytes));
    if (enet_initialize() != 0) return fail("ENet failed to initialise");

    ENetAddress address{};
    if (enet_address_set_host_ip(&address, config.bindAddress.c_str()) != 0) {
        enet_deinitialize();
        return fail("bad bind address '" + config.bindAddress + "' (an IPv4 address is expected)");
    }
    address.port = config.port;
    ENetHost* host = enet_host_create(&address, config.maxPeers, kChannelCount, 0, 0);
    if (host == nullptr) {
        enet_deinitialize();
        return fail("cannot bind " + config.bindAddress + ":" + std::to_string(config.port));
    }
    return std::unique_ptr<RoomServer>(new RoomServer(config, host));
}

RoomServer::RoomServer(const ServerConfig& config, ENetHost* host)
    : config_(config), host_(host), peers_(config.maxPeers), random_(std::random_device{}())
{
    wire_.maxMessageBytes = config_.maxMessageBytes;
    // ENet would otherwise accept 32 MB packets and 32 MB of reassembly per peer. Its limit sits
    // above ours so that a message a little too large reaches the decoder and counts against its
    // sender (ENet drops larger ones silently), and so that a relay, a few bytes longer than what
    // it relays, still fits.
    host_->maximumPacketSize = 2 * config_.maxMessageBytes;
    host_->maximumWaitingData = config_.maxWaitingDataBytes;
    // One more than the limit reaches us so we can say why; ENet turns away the rest silently.
    host_->duplicatePeers = std::min<std::size_t>(config_.maxPeersPerAddress + 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    host_->intercept = &RoomServer::InterceptDatagram;
    for (std::size_t i = 0; i < host_->peerCount; ++i) host_->peers[i].data = this;
    FitPeerWindow();
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);

    ENetAddress bound{};
    port_ = enet_socket_get_address(host_->socket, &bound) == 0 ? bound.port : config_.port;
    now_ = lastHousekeeping_ = lastLobbyStats_ = Clock::now();
    spdlog::info("room service listening on {}:{} (region {}, app version {})", config_.bindAddress, port_,
                 config_.region, config_.appVersion);
}

RoomServer::~RoomServer()
{
    host_->peerCount = peers_.size();
    for (Peer& p : peers_)
        if (p.enet != nullptr) enet_peer_disconnect_now(p.enet, static_cast<enet_uint32>(Reason::ServerShutdown));
    enet_host_flush(host_);
    enet_host_destroy(host_);
    enet_deinitialize();
    spdlog::info("room service on port {} stopped", port_);
}

ServerStats RoomServer::Stats() const
{
    ServerStats s = stats_;
    s.rooms = rooms_.size();
    return s;
}

void RoomServer::Run(const std::atomic<bool>& stop, std::uint32_t waitMs)
{
    while (!stop.load(std::memory_order_relaxed)) Poll(waitMs);
}

void RoomServer::Poll(std::uint32_t waitMs)
{
    // Wait on the socket ourselves, then one ENet pass (up to 256 datagrams) without an event
    // and a drain of what it queued: enet_host_service with an event returns at the first one,
    // and every call walks all peer slots, which would cost O(peers) per message.
    if (waitMs > 0) {
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        enet_socket_wait(host_->socket, &condition, waitMs);
    }
    now_ = Clock::now();
    enet_host_service(host_, nullptr, 0);
    DispatchQueued();
    if (!oversized_.empty()) DropOversized();
    if (now_ - lastHousekeeping_ >= std::chrono::milliseconds(100)) Housekeeping();
    enet_host_flush(host_);
}

void RoomServer::FitPeerWindow()
{
    // ENet walks every slot up to peerCount on each send pass, used or not, and a slot is a few
    // hundred bytes: with 200 players on 4,095 slots the walk was 40 % of the service's CPU.
    // ENet fills the lowest free slot
    // first, so the slots in use stay packed at the bottom; the window covers them plus a spare
    // band, and InterceptDatagram widens it whenever a connect arrives with the band used up.
    std::size_t used = host_->peerCount;
    while (used > 0 && host_->peers[used - 1].state == ENET_PEER_STATE_DISCONNECTED) --used;
    host_->peerCount = std::min(peers_.size(), used + kSparePeerSlots);
}

void RoomServer::DispatchQueued()
{
    ENetEvent event;
    while (enet_host_check_events(host_, &event) > 0) HandleEvent(event);
}

int RoomServer::InterceptDatagram(ENetHost* host, ENetEvent*)
{
    // Sees each datagram before ENet handles it. Checks the peer the way ENet will (id, address,
    // session), so a forged header cannot get another peer blamed.
    const std::uint8_t* data = host->receivedData;
    const std::size_t length = host->receivedDataLength;
    constexpr std::size_t kShortHeader = sizeof(enet_uint16);
    if (length < kShortHeader) return 0;
    enet_uint16 word = 0;
    std::memcpy(&word, data, sizeof word);
    word = ENET_NET_TO_HOST_16(word);
    const unsigned flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
    const unsigned session = (word & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
    const std::size_t peerId = word & ~static_cast<unsigned>(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    auto* self = static_cast<RoomServer*>(host->peers[0].data);
    if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        // A connect. ENet ignores it when every slot of the window is taken; slots beyond the
        // window are all free, so widening by one when the top slot is taken always makes room.
        if (host->peerCount < self->peers_.size() && host->peers[host->peerCount - 1].state != ENET_PEER_STATE_DISCONNECTED)
            ++host->peerCount;
        return 0;
    }
    if (peerId >= host->peerCount) return 0;
    ENetPeer& peer = host->peers[peerId];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.state == ENET_PEER_STATE_ZOMBIE ||
        peer.address.host != host->receivedAddress.host || peer.address.port != host->receivedAddress.port ||
        session != peer.incomingSessionID)
        return 0;

    // Without an event ENet leaves a freshly acknowledged connection "pending" until it is
    // dispatched, and drops whatever that peer sends meanwhile: the client's hello would wait
    // for a retransmission, half a second. Dispatching first avoids that.
    if (peer.state == ENET_PEER_STATE_CONNECTION_PENDING) self->DispatchQueued();

    // A packet over ENet's size limit is dropped by ENet without a word, and since it is never
    // acknowledged the sender's whole connection stalls behind it. Spot it here and drop the peer.
    if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0) return 0;  // ENet discards these itself
    std::size_t pos = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? sizeof(ENetProtocolHeader) : kShortHeader;
    while (pos + sizeof(ENetProtocolCommandHeader) <= length) {
        const std::uint8_t command = data[pos] & ENET_PROTOCOL_COMMAND_MASK;
        const std::size_t size = enet_protocol_command_size(command);
        if (size == 0 || pos + size > length) break;
        ENetProtocol c;
        std::memcpy(&c, data + pos, size);
        std::size_t payload = 0;
        std::size_t packetSize = 0;
        switch (command) {
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: packetSize = payload = ENET_NET_TO_HOST_16(c.sendReliable.dataLength); break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
                packetSize = payload = ENET_NET_TO_HOST_16(c.sendUnreliable.dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                packetSize = payload = ENET_NET_TO_HOST_16(c.sendUnsequenced.dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
                payload = ENET_NET_TO_HOST_16(c.sendFragment.dataLength);
                packetSize = ENET_NET_TO_HOST_32(c.sendFragment.totalLength);
                break;
            default: break;
        }
        if (packetSize > host->maximumPacketSize) {
            self->oversized_.push_back(peerId);
            break;
        }
        pos += size + payload;
    }
    return 0;
}

void RoomServer::DropOversized()
{
    for (std::size_t slot : oversized_) {
        Peer& p = peers_[slot];
        if (p.phase == Phase::Free || p.phase == Phase::Closing) continue;
        ++stats_.overLimit;
        ++stats_.kicked;
        spdlog::warn("disconnecting {}: sent a packet over {} bytes", p.endpoint, host_->maximumPacketSize);
        Drop(slot, Reason::Kicked);
    }
    oversized_.clear();
}

std::size_t RoomServer::SlotOf(const ENetPeer* peer) const { return static_cast<std::size_t>(peer - host_->peers); }

void RoomServer::HandleEvent(ENetEvent& event)
{
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: OnConnect(event.peer, event.data); break;
        case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(SlotOf(event.peer), event.data); break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnReceive(SlotOf(event.peer), *event.packet);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_NONE: break;
    }
}

void RoomServer::OnConnect(ENetPeer* enetPeer, std::uint32_t data)
{
    const std::size_t slot = SlotOf(enetPeer);
    if (slot + kSparePeerSlots / 2 >= host_->peerCount)
        host_->peerCount = std::min(peers_.size(), slot + 1 + kSparePeerSlots);
    Peer& p = peers_[slot];
    p = Peer{};
    p.enet = enetPeer;
    p.phase = Phase::Handshake;
    p.address = enetPeer->address.host;
    p.endpoint = Endpoint(enetPeer->address);
    p.since = now_;
    p.rate = TokenBucket(config_.messagesPerSecond, config_.messageBurst, now_);
    p.bad = TokenBucket(config_.badMessagesPerSecond, config_.badMessageBurst, now_);
    ++stats_.peers;
    const std::size_t fromAddress = ++peersPerAddress_[p.address];
    enet_peer_timeout(enetPeer, 0, config_.defaultTimeoutMs, config_.defaultTimeoutMs);
    spdlog::info("connection from {}", p.endpoint);

    if (data != kProtocolVersion || enetPeer->channelCount < kChannelCount) {
        RefuseConnection(slot, Reason::ProtocolMismatch,
                         "service speaks protocol " + std::to_string(kProtocolVersion) + " on 2 channels");
    } else if (fromAddress > config_.maxPeersPerAddress) {
        RefuseConnection(slot, Reason::TooManyFromAddress, "");
    }
}

void RoomServer::OnDisconnect(std::size_t slot, std::uint32_t data)
{
    Peer& p = peers_[slot];
    if (p.phase == Phase::Free) return;
    const bool graceful = data == static_cast<std::uint32_t>(Reason::ClientLeaving);
    if (p.phase != Phase::Closing) {
        if (!graceful) ++stats_.timedOut;
        spdlog::info("{} {}", p.endpoint, graceful ? "disconnected" : "timed out");
    }
    LeaveCurrentRoom(slot);
    FreeSlot(slot);
}

void RoomServer::FreeSlot(std::size_t slot)
{
    Peer& p = peers_[slot];
    if (p.phase == Phase::Ready) --stats_.players;
    auto it = peersPerAddress_.find(p.address);
    if (it != peersPerAddress_.end() && --it->second == 0) peersPerAddress_.erase(it);
    --stats_.peers;
    p = Peer{};
}

void RoomServer::OnReceive(std::size_t slot, const ENetPacket& packet)
{
    Peer& p = peers_[slot];
    if (p.phase == Phase::Free || p.phase == Phase::Closing) return;
    ++stats_.messagesIn;
    stats_.bytesIn += packet.dataLength;
    if (!p.rate.Take(now_)) {
        ++stats_.overLimit;
        Strike(slot, "messages per second over limit");
        return;
    }
    auto decoded = DecodeClientMessage({packet.data, packet.dataLength}, wire_);
    if (!decoded.Ok()) {
        ++stats_.malformed;
        Strike(slot, decoded.Error().reason);
        return;
    }
    Dispatch(slot, decoded.Value());
}

void RoomServer::Dispatch(std::size_t slot, ClientMessage& message)
{
    Peer& p = peers_[slot];
    if (p.phase == Phase::Handshake && !std::holds_alternative<Hello>(message)) {
        ++stats_.malformed;
        Strike(slot, "message before hello");
        return;
    }
    std::visit([&](auto& m) { On(slot, m); }, message);
}

void RoomServer::Housekeeping()
{
    lastHousekeeping_ = now_;
    FitPeerWindow();
    const auto handshakeLimit = std::chrono::milliseconds(config_.handshakeTimeoutMs);
    for (std::size_t slot = 0; slot < peers_.size(); ++slot) {
        Peer& p = peers_[slot];
        if (p.phase == Phase::Handshake && now_ - p.since > handshakeLimit) {
            spdlog::info("{} sent no hello in {} ms", p.endpoint, config_.handshakeTimeoutMs);
            Drop(slot, Reason::HandshakeTimeout);
        } else if (p.phase == Phase::Closing && now_ - p.since > handshakeLimit) {
            // The peer never confirmed our disconnect; reclaim its slot without waiting for ENet.
            enet_peer_reset(p.enet);
            FreeSlot(slot);
        }
    }

    if (now_ - lastLobbyStats_ >= std::chrono::milliseconds(config_.lobbyStatsIntervalMs)) {
        lastLobbyStats_ = now_;
        LobbyStats s{static_cast<std::uint32_t>(stats_.players), static_cast<std::uint32_t>(rooms_.size())};
        if (!(s == lastSentLobbyStats_)) {
            lastSentLobbyStats_ = s;
            ENetPacket* packet = MakePacket(s, true);
            if (packet == nullptr) return;
            for (std::size_t slot = 0; slot < peers_.size(); ++slot)
                if (peers_[slot].phase == Phase::Ready && peers_[slot].inLobby) SendPacket(slot, packet, kReliableChannel);
            if (packet->referenceCount == 0) enet_packet_destroy(packet);
        }
    }
}

// ---- refusals and drops ----

void RoomServer::Strike(std::size_t slot, const char* what)
{
    Peer& p = peers_[slot];
    if (ShouldLog(p.refusalsLogged)) spdlog::warn("dropped a message from {}: {}", p.endpoint, what);
    if (!p.bad.Take(now_)) {
        ++stats_.kicked;
        spdlog::warn("disconnecting {}: {}", p.endpoint, ReasonText(Reason::Kicked));
        Drop(slot, Reason::Kicked);
    }
}

void RoomServer::Refuse(std::size_t slot, MessageType op, std::int32_t viewId, Reason reason)
{
    Peer& p = peers_[slot];
    ++stats_.refused;
    if (ShouldLog(p.refusalsLogged)) {
        if (p.room != nullptr)
            spdlog::info("refused {} (view {}) from actor {} in room '{}': {}", OpName(op), viewId, p.actor,
                         p.room->Name(), ReasonText(reason));
        else
            spdlog::info("refused {} from {}: {}", OpName(op), p.endpoint, ReasonText(reason));
    }
    Send(slot, Refused{op, viewId, reason}, kReliableChannel);
}

void RoomServer::RoomFailed(std::size_t slot, RoomOp op, Reason reason)
{
    Peer& p = peers_[slot];
    ++stats_.refused;
    if (ShouldLog(p.refusalsLogged)) spdlog::info("refused {} from {}: {}", OpName(OpOf(op)), p.endpoint, ReasonText(reason));
    Send(slot, RoomOpFailed{op, reason}, kReliableChannel);
}

void RoomServer::RefuseConnection(std::size_t slot, Reason reason, const std::string& detail)
{
    Peer& p = peers_[slot];
    ++stats_.refused;
    spdlog::info("refused connection from {}: {}{}{}", p.endpoint, ReasonText(reason), detail.empty() ? "" : " - ",
                 detail);
    Send(slot, ConnectRefused{reason, detail}, kReliableChannel);
    LeaveCurrentRoom(slot);
    if (p.phase == Phase::Ready) --stats_.players;
    p.phase = Phase::Closing;
    p.since = now_;
    enet_peer_disconnect_later(p.enet, static_cast<enet_uint32>(reason));
}

void RoomServer::Drop(std::size_t slot, Reason reason)
{
    Peer& p = peers_[slot];
    LeaveCurrentRoom(slot);
    if (p.phase == Phase::Ready) --stats_.players;
    p.phase = Phase::Closing;
    p.since = now_;
    enet_peer_disconnect(p.enet, static_cast<enet_uint32>(reason));
}

// ---- sending ----

ENetPacket* RoomServer::MakePacket(const ServerMessage& m, bool reliable)
{
    if (!Encode(m, scratch_)) {
        spdlog::error("could not encode a {} byte message for type {}", scratch_.size(), m.index());
        return nullptr;
    }
    return enet_packet_create(scratch_.data(), scratch_.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
}

void RoomServer::SendPacket(std::size_t slot, ENetPacket* packet, std::uint8_t channel)
{
    if (enet_peer_send(peers_[slot].enet, channel, packet) == 0) ++stats_.messagesOut;
}

void RoomServer::Send(std::size_t slot, const ServerMessage& m, std::uint8_t channel, bool reliable)
{
    ENetPacket* packet = MakePacket(m, reliable);
    if (packet == nullptr) return;
    SendPacket(slot, packet, channel);
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

void RoomServer::Broadcast(Room& room, const ServerMessage& m, std::int32_t exceptActor, std::uint8_t channel,
                           bool reliable)
{
    if (room.Members().size() <= 1 && exceptActor != 0) return;
    ENetPacket* packet = MakePacket(m, reliable);
    if (packet == nullptr) return;
    for (const RoomMember& member : room.Members())
        if (member.actor != exceptActor) SendPacket(member.slot, packet, channel);
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

// ---- connection and lobby ----

void RoomServer::On(std::size_t slot, Hello& m)
{
    Peer& p = peers_[slot];
    if (p.phase != Phase::Handshake) {
        ++stats_.malformed;
        Strike(slot, "second hello");
        return;
    }
    if (m.appVersion != config_.appVersion) {
        RefuseConnection(slot, Reason::VersionMismatch, "service runs app version " + config_.appVersion);
        return;
    }
    if (!IsValidName(m.nickName, config_.maxNameBytes)) {
        RefuseConnection(slot, Reason::InvalidName,
                         "nicknames are printable and at most " + std::to_string(config_.maxNameBytes) + " bytes");
        return;
    }
    if (stats_.players >= config_.maxPlayers) {
        RefuseConnection(slot, Reason::ServerFull, "");
        return;
    }
    p.phase = Phase::Ready;
    p.since = now_;
    p.nickName = std::move(m.nickName);
    ++stats_.players;
    spdlog::info("{} accepted ({} players online)", p.endpoint, stats_.players);
    Send(slot, Welcome{config_.region, config_.defaultTimeoutMs}, kReliableChannel);
}

void RoomServer::On(std::size_t slot, JoinLobby&)
{
    Peer& p = peers_[slot];
    if (p.room != nullptr) {
        Refuse(slot, MessageType::JoinLobby, 0, Reason::AlreadyInRoom);
        return;
    }
    p.inLobby = true;
    Send(slot, LobbyJoined{}, kReliableChannel);
    Send(slot, LobbyStats{static_cast<std::uint32_t>(stats_.players), static_cast<std::uint32_t>(rooms_.size())},
         kReliableChannel);
}

void RoomServer::On(std::size_t slot, SetNickName& m)
{
    Peer& p = peers_[slot];
    if (!IsValidName(m.nickName, config_.maxNameBytes)) {
        ++stats_.overLimit;
        Refuse(slot, MessageType::SetNickName, 0, Reason::InvalidName);
        Strike(slot, "invalid nickname");
        return;
    }
    p.nickName = std::move(m.nickName);
    if (p.room != nullptr) Broadcast(*p.room, ActorNick{{p.actor, p.nickName}}, p.actor, kReliableChannel, true);
}

void RoomServer::On(std::size_t slot, SetTimeout& m)
{
    Peer& p = peers_[slot];
    const std::uint32_t ms = std::clamp(m.milliseconds, config_.minTimeoutMs, config_.maxTimeoutMs);
    enet_peer_timeout(p.enet, 0, ms, ms);
    // ENet pings an idle peer every 500 ms; short timeouts need more frequent pings to tell silence apart.
    enet_peer_ping_interval(p.enet, std::clamp<std::uint32_t>(ms / 4, 50, ENET_PEER_PING_INTERVAL));
    Send(slot, TimeoutSet{ms}, kReliableChannel);
}

// ---- rooms ----

std::string RoomServer::ServiceRoomName()
{
    static constexpr char kAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    for (;;) {
        std::string name = "room-";
        std::uint64_t bits = random_();
        for (int i = 0; i < 8; ++i, bits >>= 5) name += kAlphabet[bits & 31];
        if (!roomsByName_.contains(name)) return name;
    }
}

void RoomServer::On(std::size_t slot, CreateRoom& m)
{
    Peer& p = peers_[slot];
    if (p.room != nullptr) return RoomFailed(slot, RoomOp::Create, Reason::AlreadyInRoom);
    if (m.name.empty()) {
        m.name = ServiceRoomName();
    } else if (!IsValidName(m.name, config_.maxNameBytes)) {
        ++stats_.overLimit;
        RoomFailed(slot, RoomOp::Create, Reason::InvalidName);
        return Strike(slot, "invalid room name");
    } else if (roomsByName_.contains(m.name)) {
        return RoomFailed(slot, RoomOp::Create, Reason::NameInUse);
    }
    if (rooms_.size() >= config_.maxRooms) return RoomFailed(slot, RoomOp::Create, Reason::TooManyRooms);

    const std::size_t maxPlayers =
        m.maxPlayers == 0 ? config_.maxActorsPerRoom : std::min<std::size_t>(m.maxPlayers, config_.maxActorsPerRoom);
    auto room = std::make_unique<Room>(m.name, maxPlayers, m.visible, m.open);
    Room& ref = *room;
    roomsByName_[ref.Name()] = &ref;
    rooms_.push_back(std::move(room));
    spdlog::info("room '{}' created by {} ({}, {}, at most {} players)", ref.Name(), p.endpoint,
                 m.visible ? "listed" : "hidden", m.open ? "open" : "closed", maxPlayers);
    EnterRoom(slot, ref, true);
}

void RoomServer::On(std::size_t slot, JoinRoom& m)
{
    Peer& p = peers_[slot];
    if (p.room != nullptr) return RoomFailed(slot, RoomOp::Join, Reason::AlreadyInRoom);
    auto it = roomsByName_.find(m.name);
    if (it == roomsByName_.end()) return RoomFailed(slot, RoomOp::Join, Reason::NoSuchRoom);
    Room& room = *it->second;
    if (!room.Open()) return RoomFailed(slot, RoomOp::Join, Reason::RoomClosed);
    if (room.Full()) return RoomFailed(slot, RoomOp::Join, Reason::RoomFull);
    EnterRoom(slot, room, false);
}

void RoomServer::On(std::size_t slot, JoinRandomRoom&)
{
    Peer& p = peers_[slot];
    if (p.room != nullptr) return RoomFailed(slot, RoomOp::JoinRandom, Reason::AlreadyInRoom);
    for (const auto& room : rooms_)
        if (room->Visible() && room->Open() && !room->Full()) return EnterRoom(slot, *room, false);
    RoomFailed(slot, RoomOp::JoinRandom, Reason::NoRandomRoom);
}

void RoomServer::On(std::size_t slot, LeaveRoom&)
{
    if (peers_[slot].room == nullptr) return Refuse(slot, MessageType::LeaveRoom, 0, Reason::NotInRoom);
    LeaveCurrentRoom(slot);
    Send(slot, RoomLeft{}, kReliableChannel);
}

void RoomServer::On(std::size_t slot, SetRoomOpen& m)
{
    Peer& p = peers_[slot];
    if (p.room == nullptr) return Refuse(slot, MessageType::SetRoomOpen, 0, Reason::NotInRoom);
    if (p.room->Open() == m.open) return;
    p.room->SetOpen(m.open);
    spdlog::info("room '{}' {} by actor {}", p.room->Name(), m.open ? "opened" : "closed", p.actor);
    Broadcast(*p.room, RoomOpenChanged{m.open}, 0, kReliableChannel, true);
}

void RoomServer::EnterRoom(std::size_t slot, Room& room, bool created)
{
    Peer& p = peers_[slot];
    p.inLobby = false;
    p.room = &room;
    p.actor = room.AddMember(slot);

    RoomJoined joined;
    joined.roomName = room.Name();
    joined.localActor = p.actor;
    joined.masterActor = room.Master();
    joined.maxPlayers = static_cast<std::uint8_t>(room.MaxPlayers());
    joined.visible = room.Visible();
    joined.open = room.Open();
    joined.created = created;
    for (const RoomMember& member : room.Members()) joined.actors.push_back({member.actor, peers_[member.slot].nickName});
    Send(slot, joined, kReliableChannel);

    // Replay on the reliable channel, each creation followed by its latest state, so the late
    // joiner sees objects where they are now and no state can arrive before its creation.
    for (const CachedObject* o : room.ObjectsInOrder()) {
        Send(slot, o->creation, kReliableChannel);
        if (o->stateSender != 0) Send(slot, StateRelay{o->creation.viewId, o->stateSender, o->state}, kReliableChannel);
    }
    for (const auto& [viewId, state] : room.SceneStates())
        Send(slot, StateRelay{viewId, state.sender, state.bytes}, kReliableChannel);

    Broadcast(room, ActorJoined{{p.actor, p.nickName}}, p.actor, kReliableChannel, true);
    spdlog::info("actor {} joined room '{}' ({}/{})", p.actor, room.Name(), room.Members().size(), room.MaxPlayers());
}

void RoomServer::LeaveCurrentRoom(std::size_t slot)
{
    Peer& p = peers_[slot];
    if (p.room == nullptr) return;
    Room& room = *p.room;
    const std::int32_t actor = p.actor;
    p.room = nullptr;
    p.actor = 0;

    const bool masterMoved = room.RemoveMember(actor);
    // Player-owned objects go with their owner; room-owned ones stay for the next master.
    for (std::int32_t viewId : room.RemoveObjectsOwnedBy(actor)) Broadcast(room, Destroyed{viewId}, 0, kReliableChannel, true);
    Broadcast(room, ActorLeft{actor}, 0, kReliableChannel, true);
    if (masterMoved) Broadcast(room, MasterChanged{room.Master()}, 0, kReliableChannel, true);
    spdlog::info("actor {} left room '{}'{}", actor, room.Name(),
                 masterMoved ? fmt::format(", actor {} is master now", room.Master()) : std::string());
    if (room.Empty()) CloseRoom(room);
}

void RoomServer::CloseRoom(Room& room)
{
    spdlog::info("room '{}' closed (empty)", room.Name());
    roomsByName_.erase(room.Name());
    std::erase_if(rooms_, [&](const std::unique_ptr<Room>& r) { return r.get() == &room; });
}

// ---- objects, calls and state ----

bool RoomServer::ArgsWithinLimits(const RpcArgs& args) const
{
    if (args.size() > config_.maxArgs) return false;
    for (const RpcArg& a : args)
        if (const auto* s = std::get_if<std::string>(&a); s != nullptr && s->size() > config_.maxTextBytes) return false;
    return true;
}

void RoomServer::On(std::size_t slot, Instantiate& m)
{
    Peer& p = peers_[slot];
    if (p.room == nullptr) return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::NotInRoom);
    if (m.templateName.empty() || m.templateName.size() > config_.maxTemplateNameBytes || !ArgsWithinLimits(m.data)) {
        ++stats_.overLimit;
        Refuse(slot, MessageType::Instantiate, m.viewId, Reason::InvalidArgument);
        return Strike(slot, "creation over limits");
    }
    Room& room = *p.room;
    if (IsSceneViewId(m.viewId)) return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::SceneView);
    if (BlockOwnerOf(m.viewId) != p.actor) return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::ViewIdOutOfRange);
    if (m.roomOwned && p.actor != room.Master()) return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::NotMaster);
    if (room.FindObject(m.viewId) != nullptr) return Refuse(slot, MessageType::Instantiate, m.viewId, Reason::ViewIdInUse);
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
    Broadcast(room, created, p.actor, kReliableChannel, true);
    room.AddObject(std::move(created));
}

void RoomServer::On(std::size_t slot, Destroy& m)
{
    Peer& p = peers_[slot];
    if (p.room == nullptr) return Refuse(slot, MessageType::Destroy, m.viewId, Reason::NotInRoom);
    Room& room = *p.room;
    if (IsSceneViewId(m.viewId)) return Refuse(slot, MessageType::Destroy, m.viewId, Reason::SceneView);
    CachedObject* o = room.FindObject(m.viewId);
    if (o == nullptr) return Refuse(slot, MessageType::Destroy, m.viewId, Reason::UnknownView);
    if (!room.Controls(p.actor, o->creation.owner))
        return Refuse(slot, MessageType::Destroy, m.viewId, o->creation.owner == 0 ? Reason::NotMaster : Reason::NotOwner);
    room.RemoveObject(m.viewId);
    Broadcast(room, Destroyed{m.viewId}, p.actor, kReliableChannel, true);
}

void RoomServer::On(std::size_t slot, RpcCall& m)
{
    Peer& p = peers_[slot];
    if (p.room == nullptr) return Refuse(slot, MessageType::RpcCall, m.viewId, Reason::NotInRoom);
    if (m.method.empty() || m.method.size() > config_.maxTemplateNameBytes || !ArgsWithinLimits(m.args)) {
        ++stats_.overLimit;
        Refuse(slot, MessageType::RpcCall, m.viewId, Reason::InvalidArgument);
        return Strike(slot, "call over limits");
    }
    Room& room = *p.room;
    if (!IsSceneViewId(m.viewId) && room.FindObject(m.viewId) == nullptr)
        return Refuse(slot, MessageType::RpcCall, m.viewId, Reason::UnknownView);

    // The sender is who we know the peer to be; nothing in the client message can claim otherwise.
    const RpcRelay relay{m.viewId, p.actor, std::move(m.method), std::move(m.args)};
    if (m.target == RpcTarget::Actor) {
        const RoomMember* target = room.FindMember(m.targetActor);
        if (target == nullptr) return Refuse(slot, MessageType::RpcCall, m.viewId, Reason::TargetNotInRoom);
        Send(target->slot, relay, kReliableChannel);
    } else {
        Broadcast(room, relay, p.actor, kReliableChannel, true);
    }
}

void RoomServer::On(std::size_t slot, StateUpdate& m)
{
    // State refusals are counted but not answered: they come 15 times a second, and a state that
    // crosses its view's destruction on the other channel is an ordinary race.
    Peer& p = peers_[slot];
    if (p.room == nullptr) {
        ++stats_.refused;
        return;
    }
    if (m.bytes.size() > config_.maxStateBytes) {
        ++stats_.overLimit;
        return Strike(slot, "state over limit");
    }
    Room& room = *p.room;
    if (IsSceneViewId(m.viewId)) {
        if (p.actor != room.Master()) {
            ++stats_.refused;
            return;
        }
        SceneState& s = room.SceneStateOf(m.viewId);
        s.bytes = m.bytes;
        s.sender = p.actor;
    } else {
        CachedObject* o = room.FindObject(m.viewId);
        if (o == nullptr || !room.Controls(p.actor, o->creation.owner)) {
            ++stats_.refused;
            return;
        }
        o->state = m.bytes;
        o->stateSender = p.actor;
    }
    Broadcast(room, StateRelay{m.viewId, p.actor, std::move(m.bytes)}, p.actor, kStateChannel, false);
}

}  // namespace vz::server
