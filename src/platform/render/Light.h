// A light source: the sun and moon (directional), the flashlight (spot), a burning flare
// (point). Switching it off is disabling the component.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Transform.h"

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
    /// sun, by night the moon). Spot: may cast its own shadow map (the enabled one nearest the
    /// eye that does: the torch). Point lights cast none.
    bool shadows = false;
    /// Point and spot: where the lamp sits from its object's origin, in the object's own axes
    /// (metres); a torch carried on the eye's object shines from the hand, so the shadows it
    /// throws show beside what casts them.
    Vector3 localOffset{0, 0, 0};

    /// The lamp's place in the world: the object's position moved by `localOffset`.
    Vector3 LampPosition() const;

    /// Files it with the scene's Drawables while enabled.
    void OnEnable() override;
    void OnDisable() override;
};

inline Vector3 Light::LampPosition() const {
    const Transform& t = transform();
    return t.position() + t.TransformDirection(localOffset);
}

}  // namespace vz::render
