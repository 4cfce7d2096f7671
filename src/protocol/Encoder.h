// Serialises messages into packets. Refuses (returns false) anything the decoder would reject
// for size, so a sender finds out before the bytes leave the device.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/Messages.h"
#include "protocol/WireLimits.h"

namespace vz::protocol {

/// Replaces out with the packet for m. False when a field is over limits; out is then unspecified.
bool Encode(const ClientMessage& m, std::vector<std::uint8_t>& out, const WireLimits& limits = {});
bool Encode(const ServerMessage& m, std::vector<std::uint8_t>& out, const WireLimits& limits = {});

}  // namespace vz::protocol
