// Where the widgets of the match's HUD sit: each box is anchored to a point of the screen
// (0..1 across and up), so the HUD keeps to its corners and edges on any screen shape.
// Built-in values, overridden by data/hud.json where it names a box.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace vz {
class DataFile;
}

namespace vz::scenes {

struct HudBox {
    /// The point of the parent the box hangs from: (0, 0) bottom left, (1, 1) top right.
    Vector2 anchor{0.5f, 0.5f};
    /// The box's centre, in canvas units from the anchor.
    Vector2 at{0, 0};
    Vector2 size{100, 100};
};

/// Every box the HUD is built from, as data/hud.json spells it under "boxes"; the layout holds
/// a place for each.
inline constexpr std::string_view kHudBoxNames[] = {
    "MyPlayerAvatar",
    "MyPlayerName",
    "MyHpBar",
    "FriendAvatar",
    "FriendName",
    "FriendHpBar",
    "BigfootHpBar",
    "AdTime",
    "EndGameButton",
    "Banner",
    "MapFrame",
    "ChatArea",
    "ChatField",
    "SendButton",
    "MoveJoystick",
    "Hotbar",
    "Slot",
    "HealBar",
    "FireButton",
    "BuildButton",
    "ReloadButton",
    "CancelBuildButton",
    "CameraButton",
    "MedkitButton",
    "FlashlightButton",
    "PickupText",
    "PickupButton",
    "DamageArrow",
    "CameraButtons",
    "CloseCameraButton",
    "StandUpBar",
    "StandUpButton",
    "DeadButton",
    "WinButton",
};

/// The name of a box of the layout. Made from a literal at compile time only, and only from one
/// of kHudBoxNames: a misspelt box fails the build, not the HUD.
struct HudBoxName {
    std::string_view name;
    consteval HudBoxName(const char* text) : name(text) {
        bool known = false;
        for (std::string_view n : kHudBoxNames) known = known || n == name;
        if (!known) throw "not a box of the HUD layout";
    }
};

namespace hudbox {
inline constexpr HudBoxName kMyPlayerAvatar{"MyPlayerAvatar"};
inline constexpr HudBoxName kMyPlayerName{"MyPlayerName"};
inline constexpr HudBoxName kMyHpBar{"MyHpBar"};
inline constexpr HudBoxName kFriendAvatar{"FriendAvatar"};
inline constexpr HudBoxName kFriendName{"FriendName"};
inline constexpr HudBoxName kFriendHpBar{"FriendHpBar"};
inline constexpr HudBoxName kBigfootHpBar{"BigfootHpBar"};
inline constexpr HudBoxName kAdTime{"AdTime"};
inline constexpr HudBoxName kEndGameButton{"EndGameButton"};
inline constexpr HudBoxName kBanner{"Banner"};
inline constexpr HudBoxName kMapFrame{"MapFrame"};
inline constexpr HudBoxName kChatArea{"ChatArea"};
inline constexpr HudBoxName kChatField{"ChatField"};
inline constexpr HudBoxName kSendButton{"SendButton"};
inline constexpr HudBoxName kMoveJoystick{"MoveJoystick"};
inline constexpr HudBoxName kHotbar{"Hotbar"};
inline constexpr HudBoxName kSlot{"Slot"};
inline constexpr HudBoxName kHealBar{"HealBar"};
inline constexpr HudBoxName kFireButton{"FireButton"};
inline constexpr HudBoxName kBuildButton{"BuildButton"};
inline constexpr HudBoxName kReloadButton{"ReloadButton"};
inline constexpr HudBoxName kCancelBuildButton{"CancelBuildButton"};
inline constexpr HudBoxName kCameraButton{"CameraButton"};
inline constexpr HudBoxName kMedkitButton{"MedkitButton"};
inline constexpr HudBoxName kFlashlightButton{"FlashlightButton"};
inline constexpr HudBoxName kPickupText{"PickupText"};
inline constexpr HudBoxName kPickupButton{"PickupButton"};
inline constexpr HudBoxName kDamageArrow{"DamageArrow"};
inline constexpr HudBoxName kCameraButtons{"CameraButtons"};
inline constexpr HudBoxName kCloseCameraButton{"CloseCameraButton"};
inline constexpr HudBoxName kStandUpBar{"StandUpBar"};
inline constexpr HudBoxName kStandUpButton{"StandUpButton"};
inline constexpr HudBoxName kDeadButton{"DeadButton"};
inline constexpr HudBoxName kWinButton{"WinButton"};
}  // namespace hudbox

struct HudLayout {
    std::map<std::string, HudBox, std::less<>> boxes;
    /// Buttons of the camera viewer: the most cameras it can offer.
    int cameraButtonCount = 6;
    /// From one camera button (or hotbar slot) to the next.
    Vector2 cameraButtonStep{120, 0};
    Vector2 slotStep{82, 0};

    /// A named box. Reading checks that every one of kHudBoxNames has one; a layout built by
    /// hand without it reads as the default box.
    const HudBox& operator[](HudBoxName box) const;

    static HudLayout Defaults();
    /// The defaults with `file`'s values on top; its problems go to `file.errors()`.
    static HudLayout Read(const DataFile& file);
    /// data/hud.json on top of the defaults; `errors` gets one line per problem.
    static HudLayout Load(std::vector<std::string>& errors);
};

}  // namespace vz::scenes
