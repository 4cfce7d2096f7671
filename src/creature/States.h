// What an animal is doing; stored as a 32-bit integer, the values are fixed.
#pragma once

#include <cstdint>
#include <string_view>

namespace vz {

enum class States : int32_t {
    Patrol = 0,     ///< wander between random points around the local player
    Chase = 1,      ///< run at the strongest aggressor and bite it
    Run = 2,        ///< flee sideways from the strongest aggressor
    Hide = 3,       ///< run to a point far from both players
    Stun = 4,       ///< stand still, caught in a trap
    Sleep = 5,      ///< the creature's day rest; by night it relocates and wakes
    Agression = 6,  ///< the creature's night attack on one player
};

inline std::string_view StateName(States s) {
    switch (s) {
        case States::Patrol:
            return "Patrol";
        case States::Chase:
            return "Chase";
        case States::Run:
            return "Run";
        case States::Hide:
            return "Hide";
        case States::Stun:
            return "Stun";
        case States::Sleep:
            return "Sleep";
        case States::Agression:
            return "Agression";
    }
    return "?";
}

}  // namespace vz
