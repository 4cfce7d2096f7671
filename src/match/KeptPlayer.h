// What a partner's device keeps of a player whose connection was lost, for its return: the
// health both copies agreed on and the inventory its owner last told the partner.
#pragma once

#include <cstdint>
#include <vector>

namespace vz {

struct KeptSlot {
    int32_t number = 0;
    int32_t value = 0;
    int32_t currValue = 0;
    bool operator==(const KeptSlot&) const = default;
};

struct KeptPlayer {
    float currHp = 100;
    std::vector<KeptSlot> inventory;  ///< by inventory index
    int32_t medicCount = 0;
    bool flashlight = false;
};

}  // namespace vz
