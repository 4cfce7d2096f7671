// Where the widgets of the match's HUD sit: each box is anchored to a point of the screen
// (0..1 across and up), so the HUD keeps to its corners and edges on any screen shape.
// Built-in values, overridden by data/hud.json where it names a box.
#pragma once

#include <map>
#include <string>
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

struct HudLayout {
    std::map<std::string, HudBox, std::less<>> boxes;
    /// Buttons of the camera viewer: the most cameras it can offer.
    int cameraButtonCount = 6;
    /// From one camera button (or hotbar slot) to the next.
    Vector2 cameraButtonStep{120, 0};
    Vector2 slotStep{82, 0};

    /// A named box; a name the game does not know is a programming error, so it aborts.
    const HudBox& operator[](std::string_view name) const;

    static HudLayout Defaults();
    /// The defaults with `file`'s values on top; its problems go to `file.errors()`.
    static HudLayout Read(const DataFile& file);
    /// data/hud.json on top of the defaults; `errors` gets one line per problem.
    static HudLayout Load(std::vector<std::string>& errors);
};

}  // namespace vz::scenes
