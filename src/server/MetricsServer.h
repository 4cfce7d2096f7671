// The operator's side of the room service: a small HTTP listener on its own address, apart from
// the players' port, serving /metrics (Prometheus text), /healthz (the process is alive) and
// /readyz (it takes new players). GET and HEAD only; requests are bounded in size, count and
// time, and anything else is answered with its status code and closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vz::server {

/// Called on the listener's own thread.
struct MetricsHandlers {
    std::function<std::string()> metrics;  ///< the /metrics body
    std::function<std::string()> health;   ///< empty when alive, else why not
    std::function<std::string()> ready;    ///< empty when ready for new players, else why not
};

struct MetricsServerConfig {
    std::string bindAddress = "127.0.0.1";  ///< IPv4; served on this address only
    std::uint16_t port = 0;                 ///< 0 picks a free one (see Port())
    unsigned maxConnections = 64;
    unsigned maxConnectionsPerAddress = 16;
    unsigned idleTimeoutSeconds = 10;  ///< a connection that sends nothing this long is closed
    /// Request line and headers must fit: past it the request is answered 431 (or 414).
    std::size_t maxRequestBytes = 16 * 1024;
};

class MetricsServer {
  public:
    /// Listens and starts its thread; null (and error) when the address cannot be had.
    static std::unique_ptr<MetricsServer> Create(const MetricsServerConfig& config,
                                                 MetricsHandlers handlers,
                                                 std::string* error = nullptr);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    /// The bound TCP port (the real one when the config asked for 0).
    std::uint16_t Port() const { return port_; }

    struct Impl;

  private:
    MetricsServer(std::unique_ptr<Impl> impl, std::uint16_t port);
    std::unique_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

}  // namespace vz::server
