// The room client's link over ENet: one host with one peer, reliable and state channels.
#include <enet/enet.h>
#include <enet/time.h>

#include "platform/net/Link.h"
#include "protocol/EnetResend.h"
#include "protocol/Liveness.h"
#include "protocol/Reason.h"
#include "protocol/Version.h"

namespace vz::net {
namespace {

class EnetLink final : public Link {
  public:
    EnetLink() { enet_initialize(); }
    ~EnetLink() override {
        if (host_ != nullptr) enet_host_destroy(host_);
        enet_deinitialize();
    }
    EnetLink(const EnetLink&) = delete;
    EnetLink& operator=(const EnetLink&) = delete;

    bool Open(const LinkParams& p) {
        ENetAddress address{};
        if (enet_address_set_host(&address, p.host.c_str()) != 0) return false;
        address.port = p.port;
        host_ = enet_host_create(nullptr, 1, protocol::kChannelCount, 0, 0);
        if (host_ == nullptr) return false;
        // No 32 MB packets or reassembly buffers on a phone.
        if (p.maxMessageBytes > 0) host_->maximumPacketSize = p.maxMessageBytes;
        host_->maximumWaitingData = 1024 * 1024;
        peer_ =
            enet_host_connect(host_, &address, protocol::kChannelCount, protocol::kProtocolVersion);
        if (peer_ == nullptr) return false;
        enet_peer_timeout(peer_, 0, p.timeoutMs, p.timeoutMs);
        enet_host_flush(host_);
        return true;
    }

    bool Send(std::span<const std::uint8_t> bytes, std::uint8_t channel, bool reliable) override {
        if (peer_ == nullptr) return false;
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                                reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (packet == nullptr) return false;
        if (enet_peer_send(peer_, channel, packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        return true;
    }

    void Service() override {
        if (host_ == nullptr) return;
        // One socket pass without waiting, then drain the queue: the 1 ms wait of
        // enet_host_service(host, &event, 1) would cost every frame a millisecond.
        if (peer_ != nullptr) protocol::CapResendWaits(*peer_);
        enet_host_service(host_, nullptr, 0);
        ENetEvent event;
        while (peer_ != nullptr && enet_host_check_events(host_, &event) > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    queued_.push_back({LinkEvent::Kind::Connected, 0, {}});
                    if (silenceLimitMs_ > 0) StartWatch();
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    queued_.push_back({LinkEvent::Kind::Closed, event.data, {}});
                    peer_ = nullptr;  // ENet has reset it
                    break;
                case ENET_EVENT_TYPE_RECEIVE:
                    queued_.push_back(
                        {LinkEvent::Kind::Received, 0,
                         std::vector<std::uint8_t>(event.packet->data,
                                                   event.packet->data + event.packet->dataLength)});
                    enet_packet_destroy(event.packet);
                    break;
                case ENET_EVENT_TYPE_NONE:
                    break;
            }
        }
        WatchSilence();
        enet_host_flush(host_);
    }

    void Flush() override {
        if (host_ != nullptr) enet_host_flush(host_);
    }

    void Close(std::uint32_t reason) override {
        if (peer_ == nullptr) return;
        enet_peer_disconnect(peer_, reason);
        enet_host_flush(host_);
    }

    void Abort(std::uint32_t reason) override {
        if (peer_ == nullptr) return;
        enet_peer_disconnect_now(peer_, reason);
        peer_ = nullptr;
    }

    bool InFlight() const override {
        if (peer_ == nullptr) return false;
        return !enet_list_empty(&peer_->sentReliableCommands) ||
               !enet_list_empty(&peer_->outgoingCommands) ||
               !enet_list_empty(&peer_->acknowledgements);
    }

    void SetTimeout(std::uint32_t milliseconds) override {
        silenceLimitMs_ = milliseconds;
        // Asked before the handshake is through, the connect's own timeout stays until then.
        if (peer_ != nullptr && peer_->state == ENET_PEER_STATE_CONNECTED) StartWatch();
    }

    std::uint64_t BytesSent() const override { return host_ ? host_->totalSentData : 0; }
    std::uint64_t BytesReceived() const override { return host_ ? host_->totalReceivedData : 0; }

    void KeepAllState() override {
        // Told to the service's side of the link as well.
        if (peer_ != nullptr)
            enet_peer_throttle_configure(peer_, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                         ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
    }

  private:
    void StartWatch() {
        // ENet's own limit only backs the silence check up (see protocol/Liveness.h).
        enet_peer_timeout(peer_, 0, protocol::kTransportGiveUpMs, protocol::kTransportGiveUpMs);
        enet_peer_ping_interval(peer_, protocol::PingIntervalMs(silenceLimitMs_));
        if (!watching_) watchSince_ = enet_time_get();
        watching_ = true;
    }

    /// Drops a service that acknowledged nothing for the silence limit; pings when it is quiet.
    void WatchSilence() {
        if (peer_ == nullptr || !watching_ || silenceLimitMs_ == 0) return;
        const enet_uint32 now = enet_time_get();
        // Heard from: the last acknowledgement, or when the watch began if that is later.
        const enet_uint32 heard = ENET_TIME_LESS(peer_->lastReceiveTime, watchSince_)
                                      ? watchSince_
                                      : peer_->lastReceiveTime;
        const enet_uint32 quiet = ENET_TIME_DIFFERENCE(now, heard);
        if (protocol::IsSilent(quiet, silenceLimitMs_)) {
            enet_peer_disconnect_now(peer_,
                                     static_cast<enet_uint32>(protocol::Reason::ClientLeaving));
            peer_ = nullptr;
            queued_.push_back({LinkEvent::Kind::Closed, 0, {}});
            return;
        }
        // ENet pings only while nothing of ours waits for an answer; a packet stuck in resends
        // would keep it from pinging just when the answers matter.
        const std::uint32_t interval = protocol::PingIntervalMs(silenceLimitMs_);
        if (quiet >= interval && ENET_TIME_DIFFERENCE(now, lastPing_) >= interval &&
            peer_->state == ENET_PEER_STATE_CONNECTED) {
            enet_peer_ping(peer_);
            lastPing_ = now;
        }
    }

    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    std::uint32_t silenceLimitMs_ = 0;
    bool watching_ = false;
    std::uint32_t watchSince_ = 0;  ///< ENet clock, ms: when the watch began
    std::uint32_t lastPing_ = 0;    ///< ENet clock, ms
};

}  // namespace

std::unique_ptr<Link> OpenLink(const LinkParams& params) {
    auto link = std::make_unique<EnetLink>();
    if (!link->Open(params)) return nullptr;
    return link;
}

}  // namespace vz::net
