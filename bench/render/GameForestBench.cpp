// The game's own forest as the local player sees it at 1280 x 720: the ground chunks, the
// three tree shapes, rocks, bushes and grass tufts the match builds, the player camera's
// per-layer cull table (grass 25 m, bushes 45 m, small trees and rocks 65 m, big ones 85 m) and
// a far plane of 400 m, on the spawn clearing looking out along eight fixed headings (every
// case and every repeat sees the same eight views, a whole number of times). Reports per frame:
// draw calls, triangles and instances sent, wall time (the software rasteriser works on its own
// threads), the renderer's own CPU time (finding, culling and batching what to draw: cullMs) and
// the CPU time of the whole Render call on the calling thread (renderCpuMs: with Mesa's software
// driver this includes its vertex work, which a GPU does). The peak memory is printed at the end.
//
// Arguments: the fog end in metres (37.5: the day's fog as the sky sets it, start 3 m; 50: the
// old clear day; 0: no fog at all, the worst case), and one feature switched off to price it:
// 0 none, 1 shadows, 2 the grass field, 3 the filmic light, 4 the wind, 5 the low quality
// setting (no shadows, half the grass), 6 none but by night with a flare burning 8 m ahead
// (moon, flare and torch light, the fog pulled in to 12.5 m and lifted by the flare), 7 that
// night without shadows, 8 without the grass field, 9 at the low quality setting, 10 that night
// without the torch's shadow; 11 night by the torch alone (no flare: the moon dim, the fog at
// its 12.5 m), 12 that night without the torch's shadow; 13 the day without the worn ways (the
// nav mesh's routes between the camp, the pickups and the glades, pressed into the ground).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "BenchRepeats.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/ForestNavGeometry.h"
#include "platform/navigation/NavMesh.h"
#include "platform/physics/ForestColliders.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/gl/OffscreenContext.h"
#include "platform/render/gl/SceneRenderer.h"
#include "platform/terrain/ForestGenerator.h"
#include "scenes/ForestTrails.h"
#include "scenes/ForestVisuals.h"
#include "scenes/GameData.h"

namespace {
using namespace vz;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kViews = 8;  // headings 45 degrees apart

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

enum Off {
    kNone,
    kShadows,
    kGrass,
    kFilmic,
    kWind,
    kLowQuality,
    kNightFlare,
    kNightFlareNoShadows,
    kNightFlareNoGrass,
    kNightFlareLowQuality,
    kNightFlareNoSpotShadow,
    kNightTorch,
    kNightTorchNoSpotShadow,
    kNoTrails
};

void BuildForest(Scene& scene, float fogEnd, int off) {
    static const terrain::Forest forest = terrain::Generate(terrain::TerrainDesc{});
    static const auto ground = [] {
        // Made once a process at the first load of "Game": printed so the load's share is known.
        auto mesh = nav::BuildForestNavMesh(forest);
        const scenes::GameData data = scenes::GameData::Defaults();
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<scenes::Trail> trails =
            mesh ? scenes::ForestTrails(
                       *mesh, forest,
                       scenes::PickupSpots(forest, data.pickupRings, data.pickups.size()))
                 : std::vector<scenes::Trail>{};
        const auto t1 = std::chrono::steady_clock::now();
        auto look = scenes::BuildGroundLook(forest, trails);
        const auto t2 = std::chrono::steady_clock::now();
        std::printf(
            "worn ways (%zu routes on the nav mesh) found in %.1f ms; ground look (blend "
            "weights, ways, detail picture, chunks) built in %.1f ms\n",
            trails.size(), std::chrono::duration<double, std::milli>(t1 - t0).count(),
            std::chrono::duration<double, std::milli>(t2 - t1).count());
        return look;
    }();
    static const auto plainGround = scenes::BuildGroundLook(forest);
    physics::ForestObjects objects;
    objects.root = &scene.CreateObject("Forest");
    objects.terrain = &scene.CreateObject("Terrain", &objects.root->transform());
    scenes::GrassOptions grass;
    const bool night = off >= kNightFlare && off != kNoTrails;
    const bool flare = night && off < kNightTorch;
    const bool low = off == kLowQuality || off == kNightFlareLowQuality;
    grass.density = off == kGrass || off == kNightFlareNoGrass ? 0.0f : low ? 0.5f : 1.0f;
    scenes::AddForestVisuals(scene, forest, objects, off == kNoTrails ? plainGround : ground,
                             grass);

    GameObject& eye = scene.CreateObject("PlayerCamera");
    eye.transform().SetPosition(forest.spawnPoint + Vector3(0, 1.6f, 0));
    auto& camera = eye.AddComponent<render::Camera>();
    camera.farClipPlane = 400;
    camera.layerCullDistances[11] = 25;
    camera.layerCullDistances[12] = 45;
    camera.layerCullDistances[13] = 65;
    camera.layerCullDistances[14] = 85;
    GameObject& sun = scene.CreateObject("Sun");
    sun.transform().SetEulerAngles({50, 30, 0});
    auto& light = sun.AddComponent<render::Light>();
    light.shadows = true;
    render::RenderSettings& settings = render::RenderSettings::Of(scene);
    settings.fog = fogEnd > 0;
    settings.fogStartDistance = fogEnd > 40 ? 4 : 3;
    settings.fogEndDistance = fogEnd;
    settings.features.shadows = off != kShadows && off != kNightFlareNoShadows && !low;
    settings.features.filmic = off != kFilmic;
    settings.features.wind = off != kWind;
    settings.features.spotShadow = off != kNightFlareNoSpotShadow && off != kNightTorchNoSpotShadow;
    if (night && !flare) {
        // Deep night with no flare: the moon at its resting 0.2, the fog at 1 to 12.5 m.
        light.color = Color(0.7f, 0.75f, 1, 1);
        light.intensity = 0.2f;
        settings.ambientLight = Color(0.05f, 0.06f, 0.1f, 1);
        settings.fogColor = Color(0.03f, 0.037f, 0.062f, 1);
        settings.fogStartDistance = 1;
        settings.fogEndDistance = 12.5f;
    }
    if (night) {
        // As the player's template: the torch in the right hand, casting its own shadow.
        auto& torch = eye.AddComponent<render::Light>();
        torch.type = render::LightType::Spot;
        torch.range = 30;
        torch.spotAngle = 50;
        torch.shadows = true;
        torch.localOffset = {0.25f, -0.08f, 0.1f};
    }
    if (flare) {
        // The moon low and bright under the flare; the flare's light on the ground ahead.
        light.color = Color(1, 0.55f, 0.45f, 1);
        light.intensity = 1.45f;
        settings.ambientLight = Color(0.05f, 0.06f, 0.1f, 1);
        settings.fogColor = Color(0.03f, 0.037f, 0.062f, 1);
        settings.fogStartDistance = 49;
        settings.fogEndDistance = 12.5f + 48;
        GameObject& flareObject = scene.CreateObject("Flare");
        flareObject.transform().SetPosition(forest.spawnPoint + Vector3(0, 0.3f, 8));
        auto& point = flareObject.AddComponent<render::Light>();
        point.type = render::LightType::Point;
        point.color = Color(1, 0.35f, 0.25f, 1);
        point.intensity = 3;
        point.range = 60;
    }
}

void BM_GameForestFrame(benchmark::State& state) {
    std::string error;
    auto context = render::OffscreenContext::Create(kWidth, kHeight, &error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto renderer = render::SceneRenderer::Create(&error);
    if (!renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    const float fogEnd = static_cast<float>(state.range(0)) / 10.0f;
    const int off = static_cast<int>(state.range(1));
    Content content;
    content.AddScene("Forest", [&](Scene& s) { BuildForest(s, fogEnd, off); });
    const auto prefs = std::filesystem::temp_directory_path() / "vz-bench-prefs";
    Device device(content, {.name = "bench", .seed = 1, .preferenceFolder = prefs});
    const bool loaded = device.LoadSceneNow("Forest");
    VZ_ASSERT(loaded);
    device.Step(0.016f);
    Scene& scene = *device.scene();
    Transform& eye = scene.Find("PlayerCamera")->transform();

    renderer->Render(scene, kWidth, kHeight);  // uploads every mesh; not timed
    context->Finish();
    double drawCalls = 0, instances = 0, triangles = 0, cpu = 0, cull = 0;
    int view = 0;
    for (auto _ : state) {
        eye.SetEulerAngles({5, 45.0f * static_cast<float>(view++ % kViews), 0});
        const double c0 = ThreadCpuSeconds();
        renderer->Render(scene, kWidth, kHeight);
        cpu += ThreadCpuSeconds() - c0;
        context->Finish();
        drawCalls += renderer->lastDrawCalls();
        instances += renderer->lastInstances();
        triangles += static_cast<double>(renderer->lastTriangles());
        cull += renderer->lastCullSeconds();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["drawCalls"] = drawCalls / frames;
    state.counters["instances"] = instances / frames;
    state.counters["triangles"] = triangles / frames;
    state.counters["renderCpuMs"] = cpu / frames * 1e3;
    state.counters["cullMs"] = cull / frames * 1e3;
}
BENCHMARK(BM_GameForestFrame)
    ->ArgNames({"fogEndDm", "off"})
    ->Args({375, kNone})
    ->Args({375, kShadows})
    ->Args({375, kGrass})
    ->Args({375, kFilmic})
    ->Args({375, kWind})
    ->Args({375, kLowQuality})
    ->Args({375, kNightFlare})
    ->Args({375, kNightFlareNoShadows})
    ->Args({375, kNightFlareNoGrass})
    ->Args({375, kNightFlareLowQuality})
    ->Args({375, kNightFlareNoSpotShadow})
    ->Args({375, kNightTorch})
    ->Args({375, kNightTorchNoSpotShadow})
    ->Args({375, kNoTrails})
    ->Args({500, kNone})
    ->Args({0, kNone})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2 * kViews)
    ->UseRealTime()
    ->Apply(vz::bench::Repeat);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
