// Registers the game's scenes ("Menu", "Game") and every template with a Content registry.
#pragma once

#include <string>
#include <vector>

#include "platform/terrain/TerrainDesc.h"

namespace vz {
class Content;
class Scene;
}  // namespace vz

namespace vz::scenes {

struct GameOptions {
    /// The forest of the match; tests shrink it. Both devices must use the same.
    terrain::TerrainDesc terrain;
};

/// The view id of the match view: the same on both devices because it belongs to the scene.
inline constexpr int32_t kMatchViewId = 1;

void RegisterGameContent(Content& content, const GameOptions& options = {});

// The pieces, for tests that want only part of the game.
void RegisterTemplates(Content& content);
void BuildMenuScene(Scene& scene);
const std::vector<std::string>& PickupTemplateNames();
const std::vector<std::string>& OrdinaryAnimalTemplateNames();

}  // namespace vz::scenes
