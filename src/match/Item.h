// Item records: a pickup's payload, an entry of the local player's inventory, a dead animal's
// meat. Plain data set by templates and scenes; only `itemId` ever crosses the network.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace vz::audio {
class AudioClip;
}

namespace vz {

enum class ItemType : int32_t {
    Weapon = 0,
    Amo = 1,
    Medic = 2,
    Camera = 3,
    Trap = 4,
    Meat = 5,
    SignalRocket = 6,
    Flare = 7,
    Flashlight = 8,
};

struct Item {
    /// Names a pickup template: every template in the match's pickup list has its own.
    int32_t itemId = 0;
    ItemType type = ItemType::Weapon;
    /// The prompt shown while the local player looks at the pickup from within reach.
    std::string itemName;
    /// Firearms and carry-once kinds: 1 carried, 0 not. Other entries: how many are carried.
    int32_t number = 0;
    /// Firearms: spare cartridges. Amo/Flare pickups: cartridges granted. Placed trap: armed > 0.
    int32_t value = 0;
    /// Firearms: cartridges loaded.
    int32_t currValue = 0;
    /// Firearms: cap on spare cartridges. Other entries: cap on how many are carried.
    int32_t maxValue = 0;
    /// Carried by the record; nothing reads it.
    int32_t damage = 0;
    /// First-person model shown in the local player's hands while the slot is selected.
    Ref<GameObject> go;
    /// Third-person models, one per character model (0: the master client's, 1: the other's).
    std::vector<Ref<GameObject>> goForFriend;
    /// 0: firing sound, 1: reloading sound.
    std::vector<std::shared_ptr<const audio::AudioClip>> fx;
};

/// The count text of an inventory slot: loaded/spare for the firearms (slots 0 and 1),
/// carried/cap for every other slot.
inline std::string SlotCountText(int slot, const Item& item) {
    if (slot == 0 || slot == 1)
        return std::to_string(item.currValue) + "/" + std::to_string(item.value);
    return std::to_string(item.number) + "/" + std::to_string(item.maxValue);
}

}  // namespace vz
