/*
 * Hands out a scene's settings and works out how much shows through its linear fog.
 */
#include "platform/render/RenderSettings.h"

#include "platform/engine/Scene.h"

namespace vz::render {

RenderSettings& RenderSettings::Of(Scene& scene) { return scene.AddSystem<RenderSettings>(); }

float RenderSettings::FogVisibility(float distance) const {
    if (!fog) return 1;
    // Also keeps the division below from a zero or negative span.
    if (fogEndDistance <= fogStartDistance) return distance < fogEndDistance ? 1.0f : 0.0f;
    // With start 100 and end 300, distance 150 gives 150 / 200 = 0.75.
    return math::Clamp01((fogEndDistance - distance) / (fogEndDistance - fogStartDistance));
}

}  // namespace vz::render
