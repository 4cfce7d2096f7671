#include "scenes/HudLayout.h"

#include "platform/engine/DataFile.h"

namespace vz::scenes {

namespace {

constexpr float kFar = 4000;  // canvas units: further than any screen reaches

bool ReadPair(const DataFile& file, const std::string& key, Vector2& out, float lo, float hi) {
    if (!file.Has(key)) return false;
    std::vector<float> v;
    const size_t before = file.errors().size();
    file.Read(key, v);
    if (file.errors().size() != before) return false;
    if (v.size() != 2) {
        file.Fail(key, "wants two numbers");
        return false;
    }
    for (float x : v) {
        if (!(x >= lo && x <= hi)) {
            file.Fail(key, std::to_string(x) + " is out of range (" + std::to_string(lo) + " to " +
                               std::to_string(hi) + ")");
            return false;
        }
    }
    out = {v[0], v[1]};
    return true;
}

}  // namespace

const HudBox& HudLayout::operator[](HudBoxName box) const {
    static const HudBox kFallback{};
    const auto it = boxes.find(box.name);
    return it == boxes.end() ? kFallback : it->second;
}

HudLayout HudLayout::Defaults() {
    // Canvas units on a 720-high screen; the width runs from 960 (4:3) to 1680 (21:9), so
    // everything hangs from a corner or an edge and the middle stays free for the view.
    const Vector2 topLeft{0, 1}, top{0.5f, 1}, topRight{1, 1}, bottomLeft{0, 0}, bottom{0.5f, 0},
        bottomRight{1, 0}, centre{0.5f, 0.5f};
    HudLayout l;
    l.boxes = {
        // Portraits, names and health bars, top left.
        {"MyPlayerAvatar", {topLeft, {55, -55}, {80, 80}}},
        {"MyPlayerName", {topLeft, {205, -38}, {200, 28}}},
        {"MyHpBar", {topLeft, {205, -68}, {200, 16}}},
        {"FriendAvatar", {topLeft, {47, -140}, {64, 64}}},
        {"FriendName", {topLeft, {180, -126}, {180, 24}}},
        {"FriendHpBar", {topLeft, {180, -152}, {180, 12}}},
        // The creature's bar and the advert countdown, top middle.
        {"BigfootHpBar", {top, {0, -30}, {340, 18}}},
        {"AdTime", {top, {0, -72}, {340, 40}}},
        // Leaving, the house advert card and the minimap, top right.
        {"EndGameButton", {topRight, {-75, -35}, {130, 50}}},
        {"Banner", {topRight, {-215, -35}, {130, 50}}},
        {"MapFrame", {topRight, {-115, -175}, {200, 200}}},
        // Chat on the left under the portraits.
        {"ChatArea", {topLeft, {270, -238}, {520, 120}}},
        {"ChatField", {topLeft, {150, -330}, {280, 44}}},
        {"SendButton", {topLeft, {338, -330}, {84, 44}}},
        // Stick bottom left, the look pad over the rest of the screen.
        {"MoveJoystick", {bottomLeft, {125, 135}, {190, 190}}},
        // The hotbar's panel slides up from the bottom edge (its own numbers move it).
        {"Hotbar", {bottom, {0, -20}, {530, 220}}},
        {"Slot", {centre, {0, 62}, {74, 74}}},
        {"HealBar", {top, {0, -112}, {300, 14}}},
        // The hand's actions, bottom right; build takes the fire button's place, cancel the
        // reload's.
        {"FireButton", {bottomRight, {-100, 160}, {130, 130}}},
        {"BuildButton", {bottomRight, {-100, 160}, {130, 130}}},
        {"ReloadButton", {bottomRight, {-100, 290}, {96, 96}}},
        {"CancelBuildButton", {bottomRight, {-100, 290}, {96, 96}}},
        {"CameraButton", {bottomRight, {-55, 400}, {74, 74}}},
        {"MedkitButton", {bottomRight, {-140, 400}, {74, 74}}},
        {"FlashlightButton", {bottomRight, {-225, 400}, {74, 74}}},
        // What is under the crosshair, and the hit direction around it.
        {"PickupText", {centre, {0, -50}, {360, 36}}},
        {"PickupButton", {centre, {0, -100}, {170, 56}}},
        {"DamageArrow", {centre, {0, 0}, {40, 40}}},
        // The camera viewer's buttons along the bottom, its close button top right.
        {"CameraButtons", {bottom, {-300, 60}, {110, 60}}},
        {"CloseCameraButton", {topRight, {-80, -45}, {130, 60}}},
        // Standing up, in the middle.
        {"StandUpBar", {centre, {0, -40}, {400, 24}}},
        {"StandUpButton", {centre, {0, -140}, {280, 110}}},
        // The end screens' buttons.
        {"DeadButton", {centre, {0, -120}, {240, 70}}},
        {"WinButton", {centre, {0, -120}, {240, 70}}},
    };
    return l;
}

HudLayout HudLayout::Read(const DataFile& file) {
    HudLayout l = Defaults();
    file.Read("cameraButtonCount", l.cameraButtonCount, 1, 12);
    ReadPair(file, "cameraButtonStep", l.cameraButtonStep, -kFar, kFar);
    ReadPair(file, "slotStep", l.slotStep, -kFar, kFar);
    const DataFile boxes = file.Child("boxes");
    // The built-in list is the one home of the names: one without a place is a slip in it, said
    // once here rather than at every look-up.
    for (const std::string_view name : kHudBoxNames) {
        if (l.boxes.contains(name)) continue;
        file.Fail("boxes." + std::string(name), "has no built-in place: the centre is used");
        l.boxes.emplace(std::string(name), HudBox{});
    }
    for (auto& [name, box] : l.boxes) {
        if (!boxes.Has(name)) continue;
        const DataFile b = boxes.Child(name);
        ReadPair(b, "anchor", box.anchor, 0, 1);
        ReadPair(b, "at", box.at, -kFar, kFar);
        ReadPair(b, "size", box.size, 1, kFar);
    }
    return l;
}

HudLayout HudLayout::Load(std::vector<std::string>& errors) {
    const DataFile file = DataFile::Open("hud.json");
    HudLayout l = Read(file);
    errors.insert(errors.end(), file.errors().begin(), file.errors().end());
    return l;
}

}  // namespace vz::scenes
