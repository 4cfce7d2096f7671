// The look of a scene as a whole: linear fog and the ambient light. The day–night cycle writes
// these every frame; the security cameras read the fog end as how far they can see.
#pragma once

#include <memory>
#include <string_view>

#include "platform/engine/Math.h"
#include "platform/engine/SceneSystem.h"
#include "platform/render/Material.h"

namespace vz {
class Scene;
}

namespace vz::render {

/// The shader of a sky material: drawn behind the scene (unfogged) from the view direction,
/// never as a mesh.
inline constexpr std::string_view kSkyShader = "Sky/Blended";

class RenderSettings : public SceneSystem {
  public:
    /// The scene's settings, made with the defaults on first use.
    static RenderSettings& Of(Scene& scene);

    bool fog = true;
    float fogStartDistance = 0;  ///< metres: fully clear up to here
    float fogEndDistance = 300;  ///< metres: fully fog from here on
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    Color ambientLight{0.21f, 0.23f, 0.26f, 1};

    /// What the renderer does beyond the plain look. Each switches off on its own, so the
    /// benchmark can price them one by one; the low quality setting turns the costly ones off.
    struct Features {
        /// The sun's or moon's shadow map over the `shadowDistance` round the eye (lights with
        /// `shadows` set; the brightest directional one casts).
        bool shadows = true;
        /// The torch's own shadow map (the spot light with `shadows` set nearest the eye):
        /// trunks, animals and players it lights throw shadows away from it.
        bool spotShadow = true;
        /// Light in linear space (colours and pictures authored as sRGB are made linear on the
        /// way in), a filmic tone map and back to display values with the exact sRGB curve,
        /// with the ambient coming from the sky above and the floor below. Off: the plain sum
        /// of ambient and lights on the display's own values.
        bool filmic = true;
        /// Grass and foliage sway (materials with a "_Sway" in metres).
        bool wind = true;
    } features;
    float shadowDistance = 40;             ///< metres round the eye that the shadow map covers
    float exposure = 1.0f;                 ///< scales the light before the tone map
    Vector3 windDirection{0.8f, 0, 0.6f};  ///< the way the wind blows (horizontal, unit length)
    /// The material of the sky dome when the scene draws one as its background: shader
    /// kSkyShader, "_MainTex" blended toward "_Texture2" by "_Blend".
    std::shared_ptr<Material> skybox;

    /// How much of an object at `distance` shows through the fog: 1 up to the start, 0 from
    /// the end on, linear between; always 1 with fog off. An end at or before the start is a
    /// wall at the end distance.
    float FogVisibility(float distance) const;
};

}  // namespace vz::render
