// A light source: the sun and moon (directional), the flashlight (spot), a burning flare
// (point). Switching it off is disabling the component.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz::render {

enum class LightType { Directional, Point, Spot };

class Light final : public Component {
  public:
    LightType type = LightType::Directional;
    Color color = colors::white;
    float intensity = 1;   ///< 0 dark … 1 normal; above 1 brighter (the moon under a flare)
    float range = 10;      ///< point and spot: metres of reach
    float spotAngle = 30;  ///< spot: full cone angle, degrees
    /// Directional: may cast the shadow map (the brightest enabled one that does, by day the
    /// sun, by night the moon). Point and spot lights cast none.
    bool shadows = false;

    /// Files it with the scene's Drawables while enabled.
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace vz::render
