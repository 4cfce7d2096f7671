// Hard caps of the wire format. The decoder rejects anything larger before allocating for it;
// the service applies its own, usually tighter, configured limits on top.
#pragma once

#include <cstddef>

#include "protocol/TextLimits.h"

namespace vz::protocol {

struct WireLimits {
    std::size_t maxMessageBytes = 8192;  ///< whole packet, header included
    std::size_t maxNameBytes =
        kMaxNameBytes;  ///< names: app version, nickname, room, template, method, region
    std::size_t maxTextBytes = kMaxCallTextBytes;  ///< string arguments of calls (chat lines)
    std::size_t maxDetailBytes = 256;              ///< human-readable detail of a connect refusal
    std::size_t maxArgs = 32;                      ///< arguments per call or per creation
    std::size_t maxStateBytes = 4096;              ///< one observed-state blob
    std::size_t maxActors = 255;                   ///< entries of a room-joined actor list
};

}  // namespace vz::protocol
