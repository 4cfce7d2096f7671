// Registers the game's scenes ("Menu", "Game") and every template with a Content registry.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terrain/TerrainDesc.h"

namespace vz {
class Content;
class Scene;
}  // namespace vz

namespace vz::scenes {

struct GameData;

struct GameOptions {
    /// Read data/game.json over the built-in values (tests that want fixed values say no).
    bool readDataFile = true;
    /// Replaces the forest of the data (tests shrink it). Both devices must use the same.
    std::optional<terrain::TerrainDesc> terrain;
    /// Replaces the forest's seed (after `terrain`).
    std::optional<uint64_t> forestSeed;
    /// Where the forest's nav tiles are kept between runs; unset: the user's cache folder
    /// ($VEDIVOZ_CACHE_DIR overrides it), empty: nowhere (built at every start).
    std::optional<std::filesystem::path> navCacheFolder;
};

/// The view id of the match view: the same on both devices because it belongs to the scene.
inline constexpr int32_t kMatchViewId = 1;

void RegisterGameContent(Content& content, const GameOptions& options = {});

// Templates the "Game" scene makes locally by name (the networked ones are in match/NetMessages.h).
inline constexpr std::string_view kChatLineTemplate = "chatLine";
inline constexpr std::string_view kTrapIconTemplate = "trapIcon";
inline constexpr std::string_view kCamIconTemplate = "camIcon";

/// Every template "Game" names: the player and the flare, each pickup and animal kind of
/// `data`, the chat line and the minimap's markers.
std::vector<std::string> TemplatesNamedBy(const GameData& data);
/// Those of them `content` has no builder for, in the order named.
std::vector<std::string> MissingTemplates(const Content& content, const GameData& data);

// The pieces, for tests that want only part of the game.
/// Every template; the built-in values when `data` is none.
void RegisterTemplates(Content& content, std::shared_ptr<const GameData> data = nullptr);
void BuildMenuScene(Scene& scene, const GameData& data);
const std::vector<std::string>& PickupTemplateNames();
const std::vector<std::string>& OrdinaryAnimalTemplateNames();

}  // namespace vz::scenes
