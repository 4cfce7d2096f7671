// The code tied to ENet's internals: creating and tuning the host, the socket pass, the peer
// window, the datagram intercept, and turning messages into packets.
#include <enet/enet.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "protocol/Encoder.h"
#include "protocol/EnetResend.h"
#include "protocol/NameRules.h"
#include "protocol/Version.h"
#include "server/RoomServer.h"

namespace vz::server {

using namespace vz::protocol;

std::unique_ptr<RoomServer> RoomServer::Create(const ServerConfig& config, std::string* error) {
    if (std::string why = MemoryBudgetProblem(config, 1); !why.empty()) {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    }
    ENetHost* host = CreateHost(config, false, error);
    if (host == nullptr) return nullptr;
    std::unique_ptr<RoomServer> server(new RoomServer(config, host, nullptr, 0));
    LogListening(config, server->Port(), 1);
    if (!config.directory.empty()) {
        auto directory = OpenDirectory(config, server->Port(), error);
        if (!directory) return nullptr;
        if (!server->AttachDirectory(std::move(directory), error)) return nullptr;
    }
    return server;
}

std::unique_ptr<RoomServer> RoomServer::CreateShard(const ServerConfig& config, ShardHub& hub,
                                                    std::size_t shard, std::string* error) {
    ENetHost* host = CreateHost(config, true, error);
    if (host == nullptr) return nullptr;
    return std::unique_ptr<RoomServer>(new RoomServer(config, host, &hub, shard));
}

ENetHost* RoomServer::CreateHost(const ServerConfig& config, bool reusePort, std::string* error) {
    auto fail = [&](std::string why) -> ENetHost* {
        if (error != nullptr) *error = std::move(why);
        return nullptr;
    };
    if (config.maxPeers < 1 || config.maxPeers > ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return fail("max peers must be 1.." + std::to_string(ENET_PROTOCOL_MAXIMUM_PEER_ID));
    if (config.minTimeoutMs > config.maxTimeoutMs) return fail("min timeout above max timeout");
    if (config.maxActorsPerRoom < 1 || config.maxActorsPerRoom > 255)
        return fail("max actors per room must be 1..255");
    auto shortName = [](const std::string& s) {
        return s.size() <= WireLimits{}.maxNameBytes && IsValidName(s, WireLimits{}.maxNameBytes);
    };
    if (!shortName(config.region) || !shortName(config.appVersion))
        return fail("region and app version must be short printable names");
    if (config.maxMessageBytes < 64 || config.maxMessageBytes > WireLimits{}.maxMessageBytes)
        return fail("max message bytes must be 64.." +
                    std::to_string(WireLimits{}.maxMessageBytes));
    if (enet_initialize() != 0) return fail("ENet failed to initialise");

    ENetAddress address{};
    if (enet_address_set_host_ip(&address, config.bindAddress.c_str()) != 0) {
        enet_deinitialize();
        return fail("bad bind address '" + config.bindAddress + "' (an IPv4 address is expected)");
    }
    address.port = config.port;
    // A shard's socket is bound here rather than by ENet, so that several can share the port.
    ENetHost* host =
        enet_host_create(reusePort ? nullptr : &address, config.maxPeers, kChannelCount, 0, 0);
    if (host != nullptr && reusePort) {
        const int one = 1;
        ENetAddress bound{};
        if (setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 ||
            enet_socket_bind(host->socket, &address) != 0 ||
            enet_socket_get_address(host->socket, &bound) != 0) {
            enet_host_destroy(host);
            host = nullptr;
        } else {
            host->address = bound;
        }
    }
    if (host == nullptr) {
        enet_deinitialize();
        return fail("cannot bind " + config.bindAddress + ":" + std::to_string(config.port));
    }
    return host;
}

RoomServer::RoomServer(const ServerConfig& config, ENetHost* host, ShardHub* hub, std::size_t shard)
    : config_(config),
      host_(host),
      hub_(hub),
      shard_(shard),
      enetSlots_(config.maxPeers),
      peers_(config.maxPeers),
      pendingSince_(config.maxPeers),
      random_(std::random_device{}()) {
    wire_.maxMessageBytes = config_.maxMessageBytes;
    // ENet would otherwise accept 32 MB packets and 32 MB of reassembly per peer. Its limit sits
    // above ours so that a message a little too large reaches the decoder and counts against its
    // sender (ENet drops larger ones silently), and so that a relay, a few bytes longer than what
    // it relays, still fits.
    host_->maximumPacketSize = 2 * config_.maxMessageBytes;
    host_->maximumWaitingData = config_.maxWaitingDataBytes;
    // One more than the limit reaches us so we can say why; ENet turns away the rest silently.
    // ENet counts half-open connects too, so their own bound is added on top.
    host_->duplicatePeers =
        std::min<std::size_t>(config_.maxPeersPerAddress + 1 + config_.maxPendingConnectsPerAddress,
                              ENET_PROTOCOL_MAXIMUM_PEER_ID);
    host_->intercept = &RoomServer::InterceptDatagram;
    for (std::size_t i = 0; i < host_->peerCount; ++i) host_->peers[i].data = this;
    FitPeerWindow();
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);

    ENetAddress bound{};
    port_ = enet_socket_get_address(host_->socket, &bound) == 0 ? bound.port : config_.port;
    now_ = lastHousekeeping_ = lastLobbyStats_ = lastRefusalLog_ = Clock::now();
    PublishReport();
}

void RoomServer::LogListening(const ServerConfig& config, std::uint16_t port, std::size_t shards) {
    spdlog::info("room service listening on {}:{} (region {}, app version {}, {} shard{})",
                 config.bindAddress, port, config.region, config.appVersion, shards,
                 shards == 1 ? "" : "s");
}

RoomServer::~RoomServer() {
    if (hub_ != nullptr) SendMail();
    host_->peerCount = enetSlots_;
    for (Peer& p : peers_)
        if (p.enet != nullptr)
            enet_peer_disconnect_now(p.enet, static_cast<enet_uint32>(Reason::ServerShutdown));
    enet_host_flush(host_);
    enet_host_destroy(host_);
    enet_deinitialize();
    spdlog::info("room service on port {} stopped", port_);
}

ServerStats RoomServer::Stats() const {
    ServerStats s = stats_;
    s.rooms = rooms_.size();
    return s;
}

ShardReport RoomServer::Report() const {
    std::lock_guard lock(reportMutex_);
    return report_;
}

void RoomServer::PublishReport() {
    ShardReport r;
    r.stats = Stats();
    r.counters = counters_;
    for (const auto& room : rooms_) r.matches += !room->Open() || room->Full() ? 1 : 0;
    r.draining = draining_;
    r.at = now_;
    std::lock_guard lock(reportMutex_);
    report_ = std::move(r);
}

void RoomServer::TakeSocketCounts() {
    // ENet's own totals are 32 bits and wrap within hours at load: moved to ours every pass.
    counters_.datagramsIn += host_->totalReceivedPackets;
    counters_.datagramsOut += host_->totalSentPackets;
    counters_.udpBytesIn += host_->totalReceivedData;
    counters_.udpBytesOut += host_->totalSentData;
    host_->totalReceivedPackets = host_->totalSentPackets = 0;
    host_->totalReceivedData = host_->totalSentData = 0;
}

void RoomServer::StartDrain() {
    draining_ = true;
    // Out of the lobby that other processes share first: they stop sending players here.
    if (directory_) directory_->Leave();
    PublishReport();
}

int RoomServer::SocketFd() const { return static_cast<int>(host_->socket); }

void RoomServer::Run(const std::atomic<bool>& stop, std::uint32_t waitMs) {
    while (!stop.load(std::memory_order_relaxed)) Poll(waitMs);
}

void RoomServer::Poll(std::uint32_t waitMs) {
    // Wait on the socket ourselves, then ENet passes without an event and a drain of what each
    // queued: enet_host_service with an event returns at the first one. Each enet_host_service
    // walks every peer slot twice (sending before it reads and after) and a flush walks them once
    // more: at 2,000 players a walk is most of a shard's ENet time, so it is paid per batch of up
    // to 256 datagrams, never per message. While more datagrams wait, the next round's first walk
    // sends what this one queued, so a busy shard walks twice a batch rather than three times; the
    // flush closes the poll with nothing left unsent.
    if (waitMs > 0) WaitForWork(waitMs);
    const std::uint64_t messagesBefore = stats_.messagesIn;
    const Clock::time_point started = Clock::now();
    for (int round = 0; round < kRoundsPerPoll; ++round) {
        now_ = Clock::now();
        if (round == 0 && !draining_ && drainAsked_.load(std::memory_order_relaxed)) StartDrain();
        if (hub_ != nullptr) HandleMail();
        if (round == 0 && directory_) directory_->Deliver(inbox_);
        if (now_ - lastResendCap_ >= kResendCapEvery) CapAllResendWaits();
        enet_host_service(host_, nullptr, 0);
        DispatchQueued();
        if (!oversized_.empty()) DropOversized();
        if (hub_ != nullptr) SendMail();
        if (!SocketReadable()) break;
    }
    if (now_ - lastHousekeeping_ >= std::chrono::milliseconds(100)) Housekeeping();
    if (hub_ != nullptr) {
        // What siblings sent meanwhile leaves with this flush rather than a round later: a
        // message of a room split over two shards already waits for a pass of each.
        HandleMail();
        SendMail();
    }
    enet_host_flush(host_);
    TakeSocketCounts();
    if (const std::uint64_t handled = stats_.messagesIn - messagesBefore; handled > 0)
        counters_.relay.Observe(std::chrono::duration<double>(Clock::now() - started).count(),
                                handled);
}

void RoomServer::CapAllResendWaits() {
    // A wait passes the cap only where ENet sets or doubles it as it sends, and the cap matters
    // only once the wait has run kResendWaitCapMs; capping every slot this often, ahead of the
    // pass, is as good as capping before every pass, at a 2,000th of the cost per poll.
    static_assert(kResendCapEvery.count() * 5 <= kResendWaitCapMs);
    lastResendCap_ = now_;
    for (std::size_t i = 0; i < host_->peerCount; ++i) CapResendWaits(host_->peers[i]);
}

bool RoomServer::SocketReadable() const {
    pollfd fd{static_cast<int>(host_->socket), POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

void RoomServer::WaitForWork(std::uint32_t waitMs) {
    // A shard also wakes for mail from its siblings and for the directory's answers, so a
    // handed-over player or a lobby request waits for nothing.
    pollfd fds[3] = {{static_cast<int>(host_->socket), POLLIN, 0}};
    nfds_t count = 1;
    if (hub_ != nullptr) fds[count++] = {hub_->WakeFd(shard_), POLLIN, 0};
    if (directory_) fds[count++] = {directory_->InboxFd(inbox_), POLLIN, 0};
    poll(fds, count, static_cast<int>(waitMs));
}

void RoomServer::FitPeerWindow() {
    // ENet walks every slot up to peerCount on each send pass, used or not, and a slot is a few
    // hundred bytes: with 200 players on 4,095 slots the walk was 40 % of the service's CPU.
    // ENet fills the lowest free slot
    // first, so the slots in use stay packed at the bottom; the window covers them plus a spare
    // band, and InterceptDatagram widens it whenever a connect arrives with the band used up.
    std::size_t used = host_->peerCount;
    while (used > 0 && host_->peers[used - 1].state == ENET_PEER_STATE_DISCONNECTED) --used;
    host_->peerCount = std::min(enetSlots_, used + kSparePeerSlots);
}

void RoomServer::DispatchQueued() {
    ENetEvent event;
    while (enet_host_check_events(host_, &event) > 0) HandleEvent(event);
}

int RoomServer::InterceptDatagram(ENetHost* host, ENetEvent*) {
    // Sees each datagram before ENet handles it. Checks the peer the way ENet will (id, address,
    // session), so a forged header cannot get another peer blamed.
    const std::uint8_t* data = host->receivedData;
    const std::size_t length = host->receivedDataLength;
    constexpr std::size_t kShortHeader = sizeof(enet_uint16);
    auto* self = static_cast<RoomServer*>(host->peers[0].data);
    if (length < kShortHeader) {
        ++self->stats_.junkDatagrams;
        return 0;
    }
    enet_uint16 word = 0;
    std::memcpy(&word, data, sizeof word);
    word = ENET_NET_TO_HOST_16(word);
    const unsigned flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
    const unsigned session =
        (word & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
    const std::size_t peerId = word & ~static_cast<unsigned>(ENET_PROTOCOL_HEADER_FLAG_MASK |
                                                             ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        // A connect. ENet ignores it when every slot of the window is taken; slots beyond the
        // window are all free, so widening by one when the top slot is taken always makes room.
        if (host->peerCount < self->enetSlots_ &&
            host->peers[host->peerCount - 1].state != ENET_PEER_STATE_DISCONNECTED)
            ++host->peerCount;
        const std::size_t at = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0
                                   ? sizeof(ENetProtocolHeader)
                                   : kShortHeader;
        if (length >= at + sizeof(ENetProtocolConnect) &&
            (data[at] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT)
            self->BoundPendingConnects(host->receivedAddress.host);
        else
            ++self->stats_.junkDatagrams;
        return 0;
    }
    if (peerId >= host->peerCount) {
        ++self->stats_.junkDatagrams;
        return 0;
    }
    ENetPeer& peer = host->peers[peerId];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.state == ENET_PEER_STATE_ZOMBIE ||
        peer.address.host != host->receivedAddress.host ||
        peer.address.port != host->receivedAddress.port || session != peer.incomingSessionID) {
        ++self->stats_.junkDatagrams;
        return 0;
    }

    // Without an event ENet leaves a freshly acknowledged connection "pending" until it is
    // dispatched, and drops whatever that peer sends meanwhile: the client's hello would wait
    // for a retransmission, half a second. Dispatching first avoids that.
    if (peer.state == ENET_PEER_STATE_CONNECTION_PENDING) self->DispatchQueued();

    // A packet over ENet's size limit is dropped by ENet without a word, and since it is never
    // acknowledged the sender's whole connection stalls behind it. Spot it here and drop the peer.
    if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0)
        return 0;  // ENet discards these itself
    std::size_t pos = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0
                          ? sizeof(ENetProtocolHeader)
                          : kShortHeader;
    while (pos + sizeof(ENetProtocolCommandHeader) <= length) {
        const std::uint8_t command = data[pos] & ENET_PROTOCOL_COMMAND_MASK;
        const std::size_t size = enet_protocol_command_size(command);
        if (size == 0 || pos + size > length) break;
        ENetProtocol c;
        std::memcpy(&c, data + pos, size);
        std::size_t payload = 0;
        std::size_t packetSize = 0;
        switch (command) {
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                packetSize = payload = ENET_NET_TO_HOST_16(c.sendReliable.dataLength);
                break;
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
            default:
                break;
        }
        if (packetSize > host->maximumPacketSize) {
            self->oversized_.push_back(peerId);
            break;
        }
        pos += size + payload;
    }
    return 0;
}

void RoomServer::BoundPendingConnects(std::uint32_t address) {
    // ENet keeps a connect it has answered until the answer times out (5 to 30 s), and counts it
    // against the address: twenty connects never acknowledged would keep every phone behind the
    // same carrier NAT out. At the bound, the oldest half-open one from the address gives way.
    std::size_t pending = 0;
    ENetPeer* oldest = nullptr;
    std::size_t freeSlot = host_->peerCount;
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer& q = host_->peers[i];
        if (q.state == ENET_PEER_STATE_DISCONNECTED) {
            freeSlot = std::min(freeSlot, i);
            continue;
        }
        if (q.state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || q.address.host != address) continue;
        ++pending;
        if (oldest == nullptr || pendingSince_[i] < pendingSince_[SlotOf(oldest)]) oldest = &q;
    }
    if (pending >= config_.maxPendingConnectsPerAddress && oldest != nullptr) {
        freeSlot = std::min(freeSlot, SlotOf(oldest));
        enet_peer_reset(oldest);
        ++stats_.halfOpenDropped;
    }
    // ENet gives the connect the lowest free slot.
    if (freeSlot < host_->peerCount) pendingSince_[freeSlot] = now_;
}

void RoomServer::ExpirePendingConnects() {
    const auto limit = std::chrono::milliseconds(config_.pendingConnectTimeoutMs);
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer& q = host_->peers[i];
        if (q.state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) continue;
        if (now_ - pendingSince_[i] > limit) {
            enet_peer_reset(&q);
            ++stats_.halfOpenDropped;
        }
    }
}

void RoomServer::DropOversized() {
    for (std::size_t slot : oversized_) {
        Peer& p = peers_[slot];
        if (p.phase == Phase::Free || p.phase == Phase::Closing) continue;
        ++stats_.overLimit;
        ++stats_.kicked;
        CountRefusal(Reason::Kicked);  // its own line below says why
        ++struckByWhat_["packet over the size limit"];
        spdlog::warn("disconnecting {}: sent a packet over {} bytes", p.endpoint,
                     host_->maximumPacketSize);
        Drop(slot, Reason::Kicked);
    }
    oversized_.clear();
}

std::size_t RoomServer::SlotOf(const ENetPeer* peer) const {
    return static_cast<std::size_t>(peer - host_->peers);
}

void RoomServer::HandleEvent(ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            OnConnect(event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnDisconnect(SlotOf(event.peer), event.data);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnReceive(SlotOf(event.peer), event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

// ---- sending ----

ENetPacket* RoomServer::MakePacket(const ServerMessage& m, bool reliable) {
    if (!Encode(m, scratch_)) {
        spdlog::error("could not encode a {} byte message for type {}", scratch_.size(), m.index());
        return nullptr;
    }
    return enet_packet_create(scratch_.data(), scratch_.size(),
                              reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
}

void RoomServer::SendPacket(std::size_t slot, ENetPacket* packet, std::uint8_t channel) {
    Peer& p = peers_[slot];
    if (!p.proxy) {
        if (enet_peer_send(p.enet, channel, packet) == 0) ++stats_.messagesOut;
        return;
    }
    // A handed-over player: its own shard sends it.
    ShardMail mail;
    mail.kind = ShardMail::Kind::Deliver;
    mail.from = p.origin;
    mail.bytes.assign(packet->data, packet->data + packet->dataLength);
    mail.channel = channel;
    mail.reliable = (packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
    Mail(p.origin.shard, std::move(mail));
    ++stats_.messagesOut;
}

void RoomServer::Send(std::size_t slot, const ServerMessage& m, std::uint8_t channel,
                      bool reliable) {
    ENetPacket* packet = MakePacket(m, reliable);
    if (packet == nullptr) return;
    SendPacket(slot, packet, channel);
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

void RoomServer::Broadcast(Room& room, const ServerMessage& m, std::int32_t exceptActor,
                           std::uint8_t channel, bool reliable) {
    if (room.Members().size() <= 1 && exceptActor != 0) return;
    ENetPacket* packet = MakePacket(m, reliable);
    if (packet == nullptr) return;
    for (const RoomMember& member : room.Members())
        if (member.actor != exceptActor) SendPacket(member.slot, packet, channel);
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

}  // namespace vz::server
