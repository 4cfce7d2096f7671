// vedivoz-sim --match: two devices in one process meet on a loopback room service and play.
#pragma once

#include <cstdint>
#include <string>

namespace vz::sim {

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
