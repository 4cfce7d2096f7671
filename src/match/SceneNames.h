// The scenes the game loads by name: the builders register them under these and every load
// asks for them by these, so a misspelt scene fails the build.
#pragma once

#include <string_view>

namespace vz::scene {

/// Nickname, connection and rooms; the program's first scene and where a match ends.
inline constexpr std::string_view kMenu = "Menu";
/// The match in the forest.
inline constexpr std::string_view kGame = "Game";

}  // namespace vz::scene
