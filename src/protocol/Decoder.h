// The one place that reads untrusted bytes. Every length, count and enum is checked against
// WireLimits; the result is a message or a static reason, never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>

#include "protocol/Messages.h"
#include "protocol/WireLimits.h"

namespace vz::protocol {

struct DecodeError {
    const char* reason = "";  ///< static text, e.g. "truncated", "unknown message type"
    std::size_t offset = 0;   ///< byte where decoding stopped
};

template <class Message>
class DecodeResult {
  public:
    DecodeResult(Message m) : value_(std::move(m)) {}
    DecodeResult(DecodeError e) : value_(e) {}

    bool Ok() const { return value_.index() == 0; }
    Message& Value() { return std::get<0>(value_); }
    const Message& Value() const { return std::get<0>(value_); }
    const DecodeError& Error() const { return std::get<1>(value_); }

  private:
    std::variant<Message, DecodeError> value_;
};

/// Used by the service on what clients send.
DecodeResult<ClientMessage> DecodeClientMessage(std::span<const std::uint8_t> packet,
                                                const WireLimits& limits = {});
/// Used by the client on what the service sends (a client trusts the network no more than the
/// service does).
DecodeResult<ServerMessage> DecodeServerMessage(std::span<const std::uint8_t> packet,
                                                const WireLimits& limits = {});

}  // namespace vz::protocol
