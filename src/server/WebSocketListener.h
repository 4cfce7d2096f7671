// The room service's door for browsers, which cannot send UDP: a WebSocket listener
// (libwebsockets) whose binary messages carry the same protocol frames. Each browser gets its own
// ENet peer to the service on loopback, so every rule of the service — the handshake, rates,
// sizes, ownership, timeouts, refusals — is applied to it by the same code as to a native
// client. That peer's source is a loopback address made from the browser's own (127.x.y.z), so
// the per-address bounds count browsers by where they really are. The same port serves the
// page's files when given a folder (scripts/web), so the page finds the service that served it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vz::server {

struct WebSocketConfig {
    std::string bindAddress = "127.0.0.1";  ///< loopback unless an operator opens it up
    std::uint16_t port = 0;                 ///< 0 picks a free one (see Port())
    std::string serviceHost = "127.0.0.1";  ///< the room service's UDP side, reached on loopback
    std::uint16_t servicePort = 0;
    /// Files served over plain HTTP on the same port (index.html at /); empty serves none.
    std::string webRoot;
    std::size_t maxConnections = 4000;
    std::size_t maxConnectionsPerAddress = 16;  ///< as the UDP side's per-address bound
    std::size_t maxMessageBytes = 4096;         ///< larger is refused and the browser dropped
    /// Bytes waiting to go to one slow browser before it is dropped (as ENet's waiting data).
    std::size_t maxQueuedBytes = 1024 * 1024;
    /// Messages a browser may send before the service has taken its connect.
    std::size_t maxEarlyMessages = 64;
    /// Silence after which a browser counts as gone, in whole seconds of at least 2; pings at
    /// half of it keep a live one talking.
    std::uint32_t timeoutMs = 10000;
};

class WebSocketListener {
  public:
    /// Listens and starts its thread; null (and error) when the port cannot be had.
    [[nodiscard]] static std::unique_ptr<WebSocketListener> Create(const WebSocketConfig& config,
                                                                   std::string* error = nullptr);
    ~WebSocketListener();
    WebSocketListener(const WebSocketListener&) = delete;
    WebSocketListener& operator=(const WebSocketListener&) = delete;

    /// The bound TCP port (the real one when the config asked for 0).
    std::uint16_t Port() const;
    /// Browsers connected now.
    std::size_t Connections() const;

    struct Impl;

  private:
    explicit WebSocketListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// The loopback address (host order) a browser at `address` ("a.b.c.d" or an IPv6 text) is
/// carried from: 127 and 24 bits of a mix of the text, never 127.0.0.x, so the same browser
/// address always maps to the same loopback one (two addresses share one 1 in 16 million times).
std::uint32_t LoopbackFor(std::string_view address);

}  // namespace vz::server
