// Pictures the HUD shows, painted at start: the two hunters' portraits (and the empty one for a
// partner who left), the minimap: the forest from above, made from the ground's heights
// and the trees, rocks and bushes where they stand, and the item icons of the hotbar and the
// action buttons.
#pragma once

#include <memory>

namespace vz::render {
class Texture;
}
namespace vz::terrain {
struct Forest;
}

namespace vz::scenes {

/// What an icon shows. Every kind is its own picture on a clear ground.
enum class ItemIcon {
    Rifle,
    Ammunition,
    FlareGun,
    Camera,
    Trap,
    Meat,
    Medkit,
    Flashlight,
    SignalRocket
};

/// 0 and 1: the character models' faces, in their clothes; 2: the place of a partner who left.
std::shared_ptr<const render::Texture> PortraitTexture(int model);
/// `size` × `size` pixels over the whole ground, column 0 at its min x and row 0 at its min z.
/// 64 × 64 pixels, clear where the item is not; painted once per kind.
std::shared_ptr<const render::Texture> ItemIconTexture(ItemIcon icon);
/// White, clear in the middle and thickening toward the edges of the screen: the blood of a
/// bite as a soft rim (the image's colour tints it).
std::shared_ptr<const render::Texture> VignetteTexture();
std::shared_ptr<const render::Texture> MinimapTexture(const terrain::Forest& forest,
                                                      int size = 256);

}  // namespace vz::scenes
