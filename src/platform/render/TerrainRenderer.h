// The drawn side of the forest floor: its material and the waving grass, whose tint the
// day–night cycle sets to the ambient colour so the grass darkens with the night.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/render/Material.h"

namespace vz {
class Scene;
}

namespace vz::render {

class TerrainRenderer final : public Component {
  public:
    std::shared_ptr<Material> material;
    Color wavingGrassTint{0.7f, 0.6f, 0.5f, 1};  ///< multiplies the grass colour
    float wavingGrassSpeed = 0.5f;               ///< sway cycles per second
    float wavingGrassStrength = 0.5f;            ///< sway amplitude, 0..1
    float detailObjectDistance = 80;             ///< metres to which grass is drawn

    /// The grass colour as drawn: its base colour times the tint.
    Color GrassColor(const Color& base) const { return base * wavingGrassTint; }

    /// The scene's first terrain that is enabled on an active object, nullptr when none is.
    static TerrainRenderer* Active(const Scene& scene);
};

}  // namespace vz::render
