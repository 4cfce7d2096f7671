// vedivoz-sim --match: two devices in one process meet on a loopback room service and play.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vz::server {
class RoomServer;
}

namespace vz::sim {

/// A room service on 127.0.0.1 (a free port) for devices that run many times faster than real
/// time: what they send per wall second is that many times what a phone sends, so the message
/// rate limit, which is for the real world, is lifted. Null, with the reason on stderr, when it
/// does not start.
std::unique_ptr<server::RoomServer> StartFastService();

/// Values the sky of both devices starts from instead of the scene's; negative: the scene's.
struct SkyStart {
    float time = -1;         ///< 0 midnight … 0.5 noon
    float dayInterval = -1;  ///< seconds of one cycle at speed factor 1
};

/// Runs `seconds` of game time at `dt` a frame; with `viewPath`, draws device A's view at the
/// end into that PNG. 0 when the devices met.
int RunMatch(double seconds, float dt, uint64_t seed, const std::string& viewPath,
             const SkyStart& sky);

}  // namespace vz::sim
