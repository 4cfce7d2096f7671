// The day–night sky. The match starts its cycle once the partner is here and pushes its fog
// back around a burning flare; the creature reads `night` and `time`. Each device runs its own
// cycle; nothing of it travels over the network.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace vz::render {
class Texture;
class Renderer;
}  // namespace vz::render

namespace vz {

class MobileSkySystem final : public Component {
  public:
    using TexturePtr = std::shared_ptr<const render::Texture>;

    /// The cycle advances only while set; set when the partner is first seen, never cleared.
    bool started = false;
    /// Size of the sky: its topmost object is scaled by it, the discs sit 0.9 × this out.
    float scaleFactor = 1000;
    /// Seconds of one full cycle at speed factor 1.
    float dayInterval = 1800;
    /// Position in the cycle: 0 midnight, 0.25 six in the morning, 0.5 noon, 0.75 six at night.
    float time = 0.4f;
    TexturePtr morningSky, afternoonSky, eveningSky, nightSky;
    /// Fog and ambient colours from the sky images (true) or from the two gradients below.
    bool useSkyForEffects = true;
    /// Height (v) at which the sky images give the fog colour.
    float pixelCorrect = 0.5f;
    /// Height (v) at which they give the ambient colour.
    float ambientCorrect = 0.6f;
    /// Gradients over the day, read at (time, 0.5).
    TexturePtr customAmbientLight, customFogColor;
    Ref<GameObject> cloudsMesh;
    /// Degrees per second about the cloud layer's own vertical axis.
    float cloudsSpeed = 0.333f;
    /// The dome: its renderer carries the sky material; its height is the horizon for the lights.
    Ref<GameObject> clearSkyMesh;
    /// The sun light's colour over the day, read at (time, 0.5).
    TexturePtr sunColorGradient;
    Ref<GameObject> sunBillboard, sunDirectLight;
    /// Local Euler angles of the sun light at time 0.
    Vector3 sunStartAngles{-90, 270, 0};
    Ref<GameObject> moonBillboard;
    /// The moon's directional light; it is on while the moon is above the horizon.
    Ref<GameObject> moonDirectLight;
    Vector3 moonStartAngles{90, 0, 0};
    /// Tint the active terrain's waving grass with the ambient colour.
    bool affectTerrain = true;
    Color mainColor{0.5f, 0.5f, 0.5f, 1}, secondColor{0.5f, 0.5f, 0.5f, 1},
        lerpedColor{0.5f, 0.5f, 0.5f, 1};
    Color aMainColor{0.5f, 0.5f, 0.5f, 1}, aSecondColor{0.5f, 0.5f, 0.5f, 1},
        aLerpedColor{0.5f, 0.5f, 0.5f, 1};
    /// Speed factor of the cycle, and visibility factor of the fog distances; eases to each
    /// quarter's own value.
    float multiplair = 0.75f;
    /// Extra fog distance (and moon boost) from a flare, written by the match.
    float fogAdder = 0;
    /// The moon light's colour while a flare burns.
    Color flareMoonColor{1, 0.55f, 0.45f, 1};
    bool night = false;

    /// The quarter of the cycle `t` lies in (0 … 3), or -1 for a `t` outside [0, 1).
    static int Quarter(float t);
    /// "_Blend" of quarter `quarter` at `t`: continuous across the quarter boundaries.
    static float Blend(int quarter, float t);

    bool MoonLightOn() const;

    void Start() override;
    void Update() override;

  private:
    /// "_MainTex" and "_Texture2" of a quarter.
    std::pair<TexturePtr, TexturePtr> Images(int quarter) const;
    void ApplyMaterial(int quarter);
    void SampleSkyColours(int quarter);
    /// Steps 7, 8 and 10 of a visual step: sun colour, ambient, fog colour, lights, grass.
    void ApplyColours();
    void TurnLights(float degrees);
    void SpinClouds(float dt);

    Ref<render::Renderer> sr;
};

}  // namespace vz
