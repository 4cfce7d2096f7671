// What the client accepts from the room service: every number it takes from the wire is checked
// against its range before any of it is used, as the service checks what clients send.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/Messages.h"

namespace vz::net {

/// The parts of the session a message is judged against.
struct SessionView {
    bool inRoom = false;
    std::int32_t localActor = 0;
    const std::map<std::int32_t, std::string>* actors = nullptr;
};

/// Highest disconnect timeout the client applies, whatever the service says (ten minutes).
inline constexpr std::uint32_t kMaxServiceTimeoutMs = 600000;
/// Lowest one: below this a healthy connection would drop at the first hiccup.
inline constexpr std::uint32_t kMinServiceTimeoutMs = 200;

struct ServiceAddress {
    std::string host;
    std::uint16_t port = 0;
};
/// "host:port" as a service names another of its processes; nullopt when it is not that.
[[nodiscard]] std::optional<ServiceAddress> ParseServiceAddress(std::string_view address);

/// False when the message carries an actor number, view id, timeout or float outside its range.
bool WithinRange(const protocol::ServerMessage& message, const SessionView& session);

}  // namespace vz::net
