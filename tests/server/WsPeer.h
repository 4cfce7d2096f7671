// A browser as a hostile or careless client sees the service: a bare WebSocket (RFC 6455 by
// hand, so that tests can send what no browser would: text frames, fragments, oversize
// messages), hand-made protocol bytes, no RoomClient rules in the way. Pumped like RawPeer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/Messages.h"

namespace vz::testing {

class WsPeer {
  public:
    WsPeer() = default;
    ~WsPeer();
    WsPeer(const WsPeer&) = delete;
    WsPeer& operator=(const WsPeer&) = delete;

    /// Opens a TCP connection to 127.0.0.1:port and asks for the WebSocket upgrade.
    bool Connect(std::uint16_t port, const std::string& subprotocol = "vedivoz");
    /// One frame; opcode 2 is binary, 1 text, 0 a continuation. `fin` false leaves it open.
    void SendFrame(std::uint8_t opcode, std::span<const std::uint8_t> bytes, bool fin = true);
    void SendBytes(std::span<const std::uint8_t> bytes) { SendFrame(2, bytes); }
    void Send(const protocol::ClientMessage& m);
    /// Reads what arrived without waiting; answers pings.
    void Service();

    bool connected = false;     ///< the upgrade was accepted
    bool disconnected = false;  ///< closed by the service (or the connection broke)
    int closeCode = 0;          ///< the close frame's code; 1006 when none came
    /// The protocol reason the service closed with (close code 4000 + reason), 0 when none.
    std::uint32_t disconnectData() const {
        return closeCode >= 4000 && closeCode < 4256 ? static_cast<std::uint32_t>(closeCode - 4000)
                                                     : 0;
    }
    std::vector<protocol::ServerMessage> received;
    std::size_t undecoded = 0;  ///< binary messages from the service that did not decode

    template <class M>
    const M* Last() const {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (const M* m = std::get_if<M>(&*it)) return m;
        return nullptr;
    }

  private:
    void Broken();
    int fd_ = -1;
    std::vector<std::uint8_t> in_;
};

}  // namespace vz::testing
