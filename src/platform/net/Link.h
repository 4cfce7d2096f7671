// What the room client's messages travel over: an ENet peer on a desktop or a phone's native
// build (EnetLink.cpp), a WebSocket in a browser (WebSocketLink.cpp). One link is one
// connection attempt; the room client makes a new one for each connect.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vz::net {

struct LinkEvent {
    enum class Kind { Connected, Received, Closed };
    Kind kind = Kind::Received;
    /// Closed: the reason code the service gave (protocol Reason), 0 when none.
    std::uint32_t closeData = 0;
    std::vector<std::uint8_t> bytes;  ///< Received: one whole message
};

class Link {
  public:
    virtual ~Link() = default;
    /// Queues one message. Unreliable sends may be thinned out or dropped by the transport; an
    /// ordered reliable transport (a WebSocket) carries them all. False when refused.
    virtual bool Send(std::span<const std::uint8_t> bytes, std::uint8_t channel, bool reliable) = 0;
    /// Moves bytes both ways without waiting and queues what arrived.
    virtual void Service() = 0;
    std::optional<LinkEvent> Poll() {
        if (queued_.empty()) return std::nullopt;
        LinkEvent e = std::move(queued_.front());
        queued_.pop_front();
        return e;
    }
    /// Sends what is queued at once.
    virtual void Flush() = 0;
    /// Graceful: the service is told `reason`, Closed follows once it has confirmed.
    virtual void Close(std::uint32_t reason) = 0;
    /// At once, with no event; the link is dead afterwards.
    virtual void Abort(std::uint32_t reason) = 0;
    /// Something sent is not yet acknowledged, or something is queued to go out.
    virtual bool InFlight() const = 0;
    /// Silence after which the link counts as lost, in milliseconds (Closed with no reason).
    virtual void SetTimeout(std::uint32_t milliseconds) = 0;
    /// Keep every unreliable send, whatever the round trip (reproducible test runs).
    virtual void KeepAllState() = 0;
    /// Bytes this link has put on the wire and taken from it, headers included.
    virtual std::uint64_t BytesSent() const = 0;
    virtual std::uint64_t BytesReceived() const = 0;

  protected:
    std::deque<LinkEvent> queued_;
};

struct LinkParams {
    std::string host;
    std::uint16_t port = 0;
    std::uint32_t timeoutMs = 5000;
    std::uint32_t maxMessageBytes = 0;  ///< the service is untrusted too: larger is dropped
};

/// Starts connecting; Connected or Closed follows. Null when the host does not resolve or no
/// socket could be made.
[[nodiscard]] std::unique_ptr<Link> OpenLink(const LinkParams& params);

}  // namespace vz::net
