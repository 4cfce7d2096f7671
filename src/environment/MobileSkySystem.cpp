/*
 * Moves a day and night cycle forward and writes its look into the sky material, the lights, the
 * fog and the ambience volumes. Start scales the sky, sets the lights and discs for the starting
 * hour and applies one look. Update does nothing until `started` is set; then it advances `time`,
 * turns the lights by the same fraction of a circle and derives the rest from the quarter `time`
 * lies in. SampleSkyColours has to run before ApplyColours, which reads the colours it leaves in
 * the members.
 */
#include "environment/MobileSkySystem.h"

#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Renderer.h"
#include "platform/render/TerrainRenderer.h"
#include "platform/render/Texture.h"

namespace vz {

namespace {

struct QuarterLook {
    float dayVolume;    ///< the day ambience eases to this
    float nightVolume;  ///< the night ambience eases to this
    float speed;        ///< multiplair eases to this
};
// Night, morning, afternoon, evening: the slow quarter is the small hours.
constexpr QuarterLook kQuarters[4] = {{0, 1, 0.25f}, {1, 0, 0.75f}, {1, 0, 1}, {0, 1, 0.5f}};
// Volume units per second, so a full change from 0 to 1 takes four seconds.
constexpr float kAmbienceFadePerSecond = 0.25f;
// Going from 0.25 to 0.75 therefore takes 0.5 × 15 = 7.5 seconds.
constexpr float kSpeedSettleSeconds = 15;  // multiplair moves by elapsed / this
constexpr float kDiscDistance = 0.9f;      // × scaleFactor from the sky's centre
constexpr float kNightFrom = 0.6f;         // within the afternoon-to-evening quarter
constexpr float kMoonRestIntensity = 0.2f;

/// From a to b by t, with t held to 0 … 1.
Color Mix(const Color& a, const Color& b, float t) { return glm::mix(a, b, math::Clamp01(t)); }

// A texture that is not set reads as opaque mid grey, so callers need no null check.
Color Sample(const MobileSkySystem::TexturePtr& t, float u, float v) {
    return t ? t->GetPixelBilinear(u, v) : Color(0.5f, 0.5f, 0.5f, 1);
}

render::Light* LightOf(const Ref<GameObject>& o) {
    return o ? o->GetComponent<render::Light>() : nullptr;
}

audio::AudioSource* AmbienceOf(const Ref<GameObject>& o) {
    return o ? o->GetComponent<audio::AudioSource>() : nullptr;
}

}  // namespace

// The negated test also turns away NaN, which fails every comparison. A t of exactly 1 gives -1 as
// well.
int MobileSkySystem::Quarter(float t) {
    if (!(t >= 0) || t >= 1) return -1;
    if (t < 0.25f) return 0;
    if (t < 0.5f) return 1;
    if (t < 0.75f) return 2;
    return 3;
}

// Rises in the even quarters and falls in the odd ones: t = 0.125 gives 0.5, t = 0.25 gives 1 from
// either side, and t = 0.5 gives 0 from either side.
float MobileSkySystem::Blend(int quarter, float t) {
    switch (quarter) {
        case 0:
            return 4 * t;
        case 1:
            return 1 - 4 * (t - 0.25f);
        case 2:
            return 4 * (t - 0.5f);
        case 3:
            return 1 - 4 * (t - 0.75f);
        default:
            return 0;
    }
}

// The order of each pair matches the direction of Blend, so neighbouring quarters share the image
// that is full at their boundary: morning at 0.25 (blend 1), afternoon at 0.5 (blend 0), evening
// at 0.75 (blend 1) and night at the wrap (blend 0). Swapping a pair would make the sky jump
// there.
std::pair<MobileSkySystem::TexturePtr, MobileSkySystem::TexturePtr> MobileSkySystem::Images(
    int quarter) const {
    switch (quarter) {
        case 0:
            return {nightSky, morningSky};
        case 1:
            return {afternoonSky, morningSky};
        case 2:
            return {afternoonSky, eveningSky};
        case 3:
            return {nightSky, eveningSky};
        default:
            return {};
    }
}

bool MobileSkySystem::MoonLightOn() const {
    GameObject* moon = moonDirectLight.get();
    if (!moon || !moon->activeInHierarchy()) return false;
    auto* light = moon->GetComponent<render::Light>();
    return light && light->enabled();
}

void MobileSkySystem::TurnLights(float degrees) {
    if (sunDirectLight) sunDirectLight->transform().Rotate({degrees, 0, 0});
    if (moonDirectLight) moonDirectLight->transform().Rotate({degrees, 0, 0});
}

void MobileSkySystem::SpinClouds(float dt) {
    if (cloudsMesh) cloudsMesh->transform().Rotate({0, cloudsSpeed * dt, 0});
}

void MobileSkySystem::ApplyMaterial(int quarter) {
    render::Renderer* dome = sr.get();
    if (!dome || !dome->sharedMaterial) return;
    // The dome's material is the scene's sky: written in place, never copied per renderer.
    render::Material& m = *dome->sharedMaterial;
    const auto [a, b] = Images(quarter);
    m.SetFloat("_Blend", Blend(quarter, time));
    m.SetTexture("_MainTex", a);
    m.SetTexture("_Texture2", b);
}

// Reads both images at their horizontal middle, once at the fog height and once at the ambient
// height, and mixes each pair with the same factor as the dome. The results stay in the members,
// so a frame without a quarter reuses the previous ones.
void MobileSkySystem::SampleSkyColours(int quarter) {
    if (!useSkyForEffects) return;
    const auto [a, b] = Images(quarter);
    const float blend = Blend(quarter, time);
    mainColor = Sample(a, 0.5f, pixelCorrect);
    secondColor = Sample(b, 0.5f, pixelCorrect);
    lerpedColor = Mix(mainColor, secondColor, blend);
    aMainColor = Sample(a, 0.5f, ambientCorrect);
    aSecondColor = Sample(b, 0.5f, ambientCorrect);
    aLerpedColor = Mix(aMainColor, aSecondColor, blend);
}

// Runs after the lights were turned, because the discs' current heights decide which light is on.
void MobileSkySystem::ApplyColours() {
    auto& settings = render::RenderSettings::Of(scene());
    const Color sun = Sample(sunColorGradient, time, 0.5f);
    const Color ambient = useSkyForEffects ? aLerpedColor : Sample(customAmbientLight, time, 0.5f);
    settings.ambientLight = ambient;
    settings.fogColor = useSkyForEffects ? lerpedColor : Sample(customFogColor, time, 0.5f);

    // A light shines only while its disc is above the dome's horizon (a light without a
    // disc keeps the switch the scene gave it).
    const float horizon = clearSkyMesh ? clearSkyMesh->transform().position().y : 0;
    if (render::Light* light = LightOf(sunDirectLight)) {
        light->color = sun;
        if (sunBillboard) light->SetEnabled(sunBillboard->transform().position().y > horizon);
    }
    if (render::Light* light = LightOf(moonDirectLight); light && moonBillboard)
        light->SetEnabled(moonBillboard->transform().position().y > horizon);

    if (affectTerrain)
        if (auto* terrain = render::TerrainRenderer::Active(scene()))
            terrain->wavingGrassTint = ambient;
}

void MobileSkySystem::Start() {
    GameObject* dome = clearSkyMesh.get();
    sr = dome ? dome->GetComponent<render::Renderer>() : nullptr;
    if (dome) {
        // Multiplies the scale already there, so running this twice would enlarge the sky twice.
        // The centre below is read afterwards, since scaling the root can move the dome.
        Transform& root = dome->transform().root();
        root.SetLocalScale(root.localScale() * scaleFactor);
    }
    const Vector3 centre = dome ? dome->transform().position() : transform().position();

    // Brings the midnight angles to the starting hour: at time 0.4 the turn is 144 degrees, which
    // takes the sun's x from -90 to 54 and the moon's from 90 to 234.
    sunStartAngles.x += 360 * time;
    moonStartAngles.x += 360 * time;
    const auto placeLight = [&](GameObject* light, const Vector3& angles) {
        if (!light) return;
        light->transform().SetPosition(centre);
        light->transform().SetLocalEulerAngles(angles);
    };
    placeLight(sunDirectLight.get(), sunStartAngles);
    placeLight(moonDirectLight.get(), moonStartAngles);

    // Each disc rides on its light, on the side the light comes from.
    const auto placeDisc = [&](GameObject* disc, GameObject* light) {
        if (!disc || !light) return;
        // The disc is put at the centre and aligned with the light before it is parented with its
        // world pose kept. It then moves back along its forward axis, 0.9 × 1000 = 900 units at
        // the default scale, and from there on every turn of the light carries it round.
        disc->transform().SetPosition(centre);
        disc->transform().SetRotation(light->transform().rotation());
        disc->transform().SetParent(&light->transform(), true);
        disc->transform().SetPosition(disc->transform().position() -
                                      disc->transform().forward() * (kDiscDistance * scaleFactor));
    };
    placeDisc(sunBillboard.get(), sunDirectLight.get());
    placeDisc(moonBillboard.get(), moonDirectLight.get());

    // One visual step so the first frame already shows the hour; the speed factor, the
    // volumes, `night` and the fog distances wait for the cycle to start.
    const float dt = Component::time().deltaTime;
    TurnLights(dt / dayInterval * 360);
    SpinClouds(dt);
    if (const int q = Quarter(time); q >= 0) {
        ApplyMaterial(q);
        SampleSkyColours(q);
    }
    ApplyColours();
}

void MobileSkySystem::Update() {
    if (!started) return;
    const float dt = Component::time().deltaTime;

    // At speed 1 and the default interval, one second adds 1/1800 to `time` and turns the lights
    // by 0.2 degrees. Both steps use the factor as it stood at the start of the frame; it is eased
    // only further down, so that hour and sun move by the same fraction.
    time += dt / dayInterval * multiplair;
    if (time > 1) time = 0;  // the excess is dropped
    TurnLights(multiplair * (dt / dayInterval) * 360);
    SpinClouds(dt);

    // A time of exactly 1 belongs to no quarter: that frame keeps the last look.
    if (const int q = Quarter(time); q >= 0) {
        const QuarterLook& look = kQuarters[q];
        if (audio::AudioSource* day = AmbienceOf(sunDirectLight))
            day->volume =
                math::MoveTowards(day->volume, look.dayVolume, kAmbienceFadePerSecond * dt);
        if (audio::AudioSource* dark = AmbienceOf(moonDirectLight))
            dark->volume =
                math::MoveTowards(dark->volume, look.nightVolume, kAmbienceFadePerSecond * dt);
        // True from 0.6 of the cycle, through the wrap at midnight, up to 0.25.
        night = q == 0 || q == 3 || (q == 2 && time >= kNightFrom);
        multiplair = math::MoveTowards(multiplair, look.speed, dt / kSpeedSettleSeconds);
        ApplyMaterial(q);
        SampleSkyColours(q);
    }

    auto& settings = render::RenderSettings::Of(scene());
    // Slower quarters are also foggier: factor 1 gives fog from 4 to 50, factor 0.25 from 1 to
    // 12.5. A flare's addition shifts both ends by the same amount.
    settings.fogEndDistance = 50 * multiplair + fogAdder;
    settings.fogStartDistance = fogAdder + 40 * multiplair / 10;

    ApplyColours();

    // Comes after ApplyColours, which has just switched the moon on or off for this frame. With a
    // flare the intensity follows fogAdder directly (20 gives 20 / 40 + 0.2 = 0.7); without one it
    // sinks by 0.1 per second to 0.2, and the colour returns to white at a third of the rate at
    // which it reddened.
    if (render::Light* moon = LightOf(moonDirectLight)) {
        if (moon->enabled() && fogAdder > 0) {
            moon->color = Mix(moon->color, flareMoonColor, dt);
            moon->intensity = fogAdder / 40 + kMoonRestIntensity;
        } else {
            moon->color = Mix(moon->color, colors::white, dt / 3);
            moon->intensity = math::MoveTowards(moon->intensity, kMoonRestIntensity, dt / 10);
        }
    }
}

}  // namespace vz
