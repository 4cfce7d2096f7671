// The HUD of "Game": the touch controls, the HUD proper with its hotbar and bars, the camera
// viewer and the knocked-down layer, the end screens and the minimap, placed by the layout.
#pragma once

namespace vz {
class GameController;
class Scene;
}  // namespace vz

namespace vz::scenes {

struct GameData;
struct HudLayout;

void BuildHud(Scene& scene, GameController& game, const GameData& data, const HudLayout& layout);
/// `terrainX` and `terrainZ`: the ground's extent the map picture stands for.
void BuildMinimap(Scene& scene, GameController& game, const HudLayout& layout, float terrainX, float terrainZ);

}  // namespace vz::scenes
