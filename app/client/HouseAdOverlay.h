// The house advert on screen: a full-screen card over the game with its title, its words and,
// once the advert allows it, a close button.
#pragma once

#include "platform/engine/Math.h"

namespace vz::ads {
class HouseAds;
}
namespace vz::ui {
class UiDrawer;
}

namespace vz::client {

/// Inside an ImGui frame, with the letters of `drawer` (the scene's UI drawer). Returns whether
/// a card is up (the game then gets no pointer input).
bool DrawHouseAd(ads::HouseAds& ads, const ui::UiDrawer& drawer, const Vector2& screen);

}  // namespace vz::client
