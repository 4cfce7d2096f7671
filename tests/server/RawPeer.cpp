/*
 * Drives a single raw ENet connection to the service on 127.0.0.1. The constructors differ in the
 * local address the host is bound to; Connect then starts the one peer, which the send calls use
 * without a check, so it must come first. Sending only queues a packet. Service does the network
 * traffic, sets the connected and disconnected flags and appends each answer that decodes to
 * `received`, so a test has to keep calling it.
 */
#include "RawPeer.h"

#include <enet/enet.h>

#include "protocol/Decoder.h"
#include "protocol/Encoder.h"

namespace vz::testing {

RawPeer::RawPeer() {
    enet_initialize();
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
}

RawPeer::RawPeer(std::size_t shard, std::size_t shards) {
    enet_initialize();
    if (shards <= 1) {
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
        return;
    }
    // The service picks a shard by source port modulo the shard count.
    static std::uint16_t next = 30000;
    for (int tries = 0; tries < 2000 && host_ == nullptr; ++tries) {
        // Static, so successive peers get different ports from 30000 to 59999. With 3 shards and
        // shard 1 wanted, 30001 fits, as 30001 % 3 = 1. A port already in use leaves host_ null
        // and the search goes on.
        next = static_cast<std::uint16_t>(next + 1 >= 60000 ? 30000 : next + 1);
        if (next % shards != shard) continue;
        ENetAddress local{};
        enet_address_set_host_ip(&local, "127.0.0.1");
        local.port = next;
        host_ = enet_host_create(&local, 1, 2, 0, 0);
    }
}

RawPeer::RawPeer(const char* localIp) {
    enet_initialize();
    ENetAddress local{};
    enet_address_set_host_ip(&local, localIp);
    host_ = enet_host_create(&local, 1, 2, 0, 0);
}

RawPeer::~RawPeer() {
    if (peer_ != nullptr && !disconnected) enet_peer_disconnect_now(peer_, 0);
    if (host_ != nullptr) enet_host_destroy(host_);
    enet_deinitialize();
}

bool RawPeer::Connect(std::uint16_t port, std::uint32_t connectData, std::size_t channels) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    peer_ = enet_host_connect(host_, &address, channels, connectData);
    // Gives up on a silent service after 2 seconds.
    if (peer_ != nullptr) enet_peer_timeout(peer_, 0, 2000, 2000);
    return peer_ != nullptr;
}

void RawPeer::SendBytes(std::span<const std::uint8_t> bytes, std::uint8_t channel) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet takes over the packet only when the send succeeds; otherwise it is still ours to free.
    if (enet_peer_send(peer_, channel, packet) != 0) enet_packet_destroy(packet);
}

void RawPeer::Send(const protocol::ClientMessage& m, std::uint8_t channel) {
    std::vector<std::uint8_t> bytes;
    protocol::Encode(m, bytes);
    SendBytes(bytes, channel);
}

void RawPeer::Service() {
    ENetEvent event;
    enet_host_service(host_, nullptr, 0);
    while (enet_host_check_events(host_, &event) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            disconnected = true;
            disconnectData = event.data;
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            auto decoded =
                protocol::DecodeServerMessage({event.packet->data, event.packet->dataLength});
            if (decoded.Ok()) received.push_back(std::move(decoded.Value()));
            enet_packet_destroy(event.packet);
        }
    }
    enet_host_flush(host_);
}

}  // namespace vz::testing
