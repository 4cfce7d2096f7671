// The HUD of "Game": the touch controls, the HUD proper with its hotbar and bars, the camera
// viewer and the knocked-down layer, the end screens and the minimap, placed by the layout.
#pragma once

namespace vz {
class GameController;
class Scene;
}  // namespace vz

namespace vz::terrain {
struct Forest;
}

namespace vz::scenes {

struct GameData;
struct HudLayout;

void BuildHud(Scene& scene, GameController& game, const GameData& data, const HudLayout& layout);
/// The map picture is drawn from `forest`'s ground and trees.
void BuildMinimap(Scene& scene, GameController& game, const HudLayout& layout,
                  const terrain::Forest& forest);

}  // namespace vz::scenes
