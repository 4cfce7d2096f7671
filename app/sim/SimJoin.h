// vedivoz-sim --join PORT: one headless device plays on a room service already running on
// 127.0.0.1 (a browser's partner in scripts/web --test), in real time.
#pragma once

#include <cstdint>

namespace vz::sim {

/// Meets a partner by "random partner", plays until `seconds` of wall time have passed since the
/// match started (or 120 s without one), says one chat line and prints every line it sees.
/// 0 when it played with a partner for the whole time.
int RunJoin(std::uint16_t port, double seconds, std::uint64_t seed);

}  // namespace vz::sim
