// vedivoz-sim --device: one headless device in real time against a room service anywhere, for
// test networks where each device runs on a host of its own.
#pragma once

#include <cstdint>
#include <string>

namespace vz::sim {

struct DeviceRun {
    std::string name;      ///< the device's name and its player's nickname
    std::string host;      ///< the room service's address
    uint16_t port = 7777;  ///< the room service's port
    double seconds = 60;   ///< wall seconds to run
    uint64_t seed = 1;     ///< the forest's seed; both devices of a match must give the same
    /// Where the per-frame record goes (see SimDevice.cpp for its lines); empty: nowhere.
    std::string recordPath;
    float callsPerSecond = 4;  ///< numbered chat lines sent while the partner is there
};

/// Goes through the menu by random matching, then walks and chats in "Game" until `seconds`
/// have passed. 0 when it ran to the end (met or not: the record says what happened).
int RunDevice(const DeviceRun& run);

}  // namespace vz::sim
