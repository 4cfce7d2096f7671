// One inventory slot of the HUD's hotbar; slot i shows entry i of the local player's inventory.
#pragma once

#include <cstdint>

#include "match/Item.h"
#include "platform/engine/Ref.h"

namespace vz::ui {
class Button;
class Image;
class Text;
}  // namespace vz::ui

namespace vz {

struct Slot {
    /// Data only.
    ItemType slotType = ItemType::Weapon;
    /// Written to the hands' and body's animator integer "Type" while this item is in hand; 0:
    /// empty hands.
    int32_t animationId = 0;
    /// The slot's button; its count text sits under it.
    Ref<ui::Button> slotButton;
    /// Shown while the slot is selected.
    Ref<ui::Image> backlight;
    /// Shown with "full" or "empty" when the slot refuses something.
    Ref<GameObject> statusLight;
    /// Data only.
    Ref<ui::Text> statusText;
};

}  // namespace vz
