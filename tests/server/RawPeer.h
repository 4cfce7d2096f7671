// A hostile or careless client: raw ENet, hand-made bytes, no RoomClient rules in the way.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/Messages.h"

struct _ENetHost;
struct _ENetPeer;

namespace vz::testing {

class RawPeer {
  public:
    RawPeer();
    /// Sends from a local port that steers it to shard `shard` of a service with `shards` shards.
    RawPeer(std::size_t shard, std::size_t shards);
    /// Sends from another loopback address (127.x.y.z): a client behind another IP.
    explicit RawPeer(const char* localIp);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    /// Starts an ENet connect to 127.0.0.1:port with the given connect data and channel count.
    bool Connect(std::uint16_t port, std::uint32_t connectData, std::size_t channels = 2);
    void SendBytes(std::span<const std::uint8_t> bytes, std::uint8_t channel = 0);
    void Send(const protocol::ClientMessage& m, std::uint8_t channel = 0);
    /// One non-blocking pump; decodes what arrives into received.
    void Service();

    bool connected = false;
    bool disconnected = false;
    std::uint32_t disconnectData = 0;
    std::vector<protocol::ServerMessage> received;

    template <class M>
    const M* Last() const {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (const M* m = std::get_if<M>(&*it)) return m;
        return nullptr;
    }

  private:
    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
};

}  // namespace vz::testing
