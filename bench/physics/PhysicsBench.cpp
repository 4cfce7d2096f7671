// Queries in the match forest (1 km², 513² height field, ~6,000 trunks, 300 rocks): rifle rays,
// bite and hearing spheres, a walking player, and the fixed step with triggers and bodies.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "BenchRepeats.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/ForestColliders.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/terrain/ForestGenerator.h"

namespace {
using namespace vz;
using namespace vz::physics;
// The rifle's mask: everything but the layer the game keeps its players' bodies on.
constexpr LayerMask kGameplayRayLayers = kAllLayers & ~LayerBit(8);

struct ForestScene {
    terrain::Forest forest = terrain::Generate(terrain::TerrainDesc{});
    Content content;
    std::unique_ptr<Device> device;

    ForestScene() {
        content.AddScene("Forest", [this](Scene& s) { AddForestColliders(s, forest, "Terrain"); });
        const auto prefs = std::filesystem::temp_directory_path() / "vz-bench-prefs";
        device = std::make_unique<Device>(
            content, DeviceConfig{.name = "bench", .seed = 1, .preferenceFolder = prefs});
        device->LoadSceneNow("Forest");
        device->Step(0.02f);
    }
    static ForestScene& Get() {
        static ForestScene s;
        return s;
    }
    Scene& scene() { return *device->scene(); }
    PhysicsWorld& world() { return PhysicsWorld::Of(scene()); }

    /// A point at eye height somewhere in the forest, away from the border.
    Vector3 EyePoint(std::mt19937& rng) const {
        std::uniform_real_distribution<float> xz(-480, 480);
        const float x = xz(rng), z = xz(rng);
        return {x, forest.ground.Height(x, z) + 1.7f, z};
    }
};

struct Ray {
    Vector3 origin, direction;
};

std::vector<Ray> RifleRays(size_t n) {
    ForestScene& f = ForestScene::Get();
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> yaw(0, 360), pitch(-15, 5);
    std::vector<Ray> rays(n);
    for (Ray& r : rays) {
        r.origin = f.EyePoint(rng);
        const float y = yaw(rng) * math::kDeg2Rad, p = pitch(rng) * math::kDeg2Rad;
        r.direction = {std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
    }
    return rays;
}

// 100,000 shots of 110 units through the full forest; one iteration is the whole batch.
void BM_Raycast110Forest(benchmark::State& state) {
    ForestScene& f = ForestScene::Get();
    const std::vector<Ray> rays = RifleRays(100000);
    size_t ground = 0, trunks = 0, rocks = 0, none = 0;
    for (auto _ : state) {
        ground = trunks = rocks = none = 0;
        for (const Ray& r : rays) {
            const auto hit = f.world().Raycast(r.origin, r.direction, 110, kGameplayRayLayers);
            if (!hit) {
                ++none;
            } else {
                const std::string& name = hit->collider->gameObject().name;
                (name == "Terrain" ? ground : name == "Tree" ? trunks : rocks)++;
            }
        }
    }
    const double n = static_cast<double>(rays.size());
    state.counters["rays"] = n;
    state.counters["rays/s"] = benchmark::Counter(n * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["us/ray"] = benchmark::Counter(
        n * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["ground%"] = 100.0 * static_cast<double>(ground) / n;
    state.counters["trunk%"] = 100.0 * static_cast<double>(trunks) / n;
    state.counters["rock%"] = 100.0 * static_cast<double>(rocks) / n;
    state.counters["miss%"] = 100.0 * static_cast<double>(none) / n;
    state.counters["colliders"] = static_cast<double>(f.world().colliderCount());
}
BENCHMARK(BM_Raycast110Forest)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Apply(vz::bench::Repeat);

// The interaction probe: 2 units from the eyes, every frame.
void BM_Raycast2Forest(benchmark::State& state) {
    ForestScene& f = ForestScene::Get();
    const std::vector<Ray> rays = RifleRays(4096);
    size_t i = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 4095];
        benchmark::DoNotOptimize(f.world().Raycast(r.origin, r.direction, 2));
    }
}
BENCHMARK(BM_Raycast2Forest)->Apply(vz::bench::Repeat);

// Bite (1.5 m), placement clearance (0.5 m) and hearing (25 m) spheres at ground level.
void BM_OverlapSphereForest(benchmark::State& state) {
    ForestScene& f = ForestScene::Get();
    const float radius = static_cast<float>(state.range(0)) / 10.0f;
    std::mt19937 rng(7);
    std::vector<Vector3> centres(4096);
    for (Vector3& c : centres) c = f.EyePoint(rng) - Vector3(0, 0.7f, 0);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto hits = f.world().OverlapSphere(centres[i++ & 4095], radius);
        found += hits.size();
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OverlapSphereForest)->Arg(5)->Arg(15)->Arg(250)->Apply(vz::bench::Repeat);

// A player walking through the forest: one Move a frame.
void BM_CharacterMoveForest(benchmark::State& state) {
    ForestScene& f = ForestScene::Get();
    GameObject& player = f.scene().CreateObject("bench player");
    player.transform().SetPosition(f.forest.spawnPoint);
    auto& cc = player.AddComponent<CharacterController>();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> turn(-0.3f, 0.3f);
    float heading = 0;
    for (auto _ : state) {
        heading += turn(rng);
        cc.Move(Vector3(std::sin(heading), 0, std::cos(heading)) * 0.08f + Vector3(0, -0.1f, 0));
        // Back to the clearing before the border.
        if (glm::length(player.transform().position()) > 400)
            player.transform().SetPosition(f.forest.spawnPoint);
    }
    f.scene().Destroy(player);
    f.device->Step(0.0f);
}
BENCHMARK(BM_CharacterMoveForest)->Apply(vz::bench::Repeat);

// One 50 Hz step of the forest with N trigger-carrying animals walking about and M bodies.
void BM_FixedStepForest(benchmark::State& state) {
    ForestScene& f = ForestScene::Get();
    std::mt19937 rng(11);
    std::vector<GameObject*> animals, bodies;
    for (int i = 0; i < state.range(0); ++i) {
        GameObject& a = f.scene().CreateObject("animal");
        a.transform().SetPosition(f.EyePoint(rng));
        a.AddComponent<SphereCollider>(1.5f).SetTrigger(true);
        animals.push_back(&a);
    }
    for (int i = 0; i < state.range(1); ++i) {
        GameObject& b = f.scene().CreateObject("flare");
        b.transform().SetPosition(f.EyePoint(rng) + Vector3(0, 3, 0));
        b.AddComponent<SphereCollider>(0.05f);
        b.AddComponent<Rigidbody>().AddForce({0, 5, 10}, ForceMode::Impulse);
        bodies.push_back(&b);
    }
    PhysicsWorld& world = f.world();
    for (auto _ : state) {
        for (GameObject* a : animals) a->transform().Translate({0.05f, 0, 0.05f});
        world.FixedStep(0.02f);
    }
    for (GameObject* o : animals) f.scene().Destroy(*o);
    for (GameObject* o : bodies) f.scene().Destroy(*o);
    f.device->Step(0.0f);
}
BENCHMARK(BM_FixedStepForest)
    ->ArgNames({"triggers", "bodies"})
    ->Args({0, 0})
    ->Args({7, 0})
    ->Args({20, 0})
    ->Args({0, 2})
    ->Args({7, 2})
    ->Args({20, 10})
    ->Apply(vz::bench::Repeat);

// Putting the full forest into a fresh scene's physics (part of the "Game" load).
void BM_AddForestColliders(benchmark::State& state) {
    ForestScene& f = ForestScene::Get();
    for (auto _ : state) {
        Content content;
        content.AddScene("Load", [&](Scene& s) { AddForestColliders(s, f.forest, "Terrain"); });
        Device device(content, {.name = "load",
                                .seed = 1,
                                .preferenceFolder =
                                    std::filesystem::temp_directory_path() / "vz-bench-prefs"});
        device.LoadSceneNow("Load");
        benchmark::DoNotOptimize(
            PhysicsWorld::Of(*device.scene()).Raycast({0, 100, 0}, {0, -1, 0}, 200));
    }
}
BENCHMARK(BM_AddForestColliders)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Apply(vz::bench::Repeat);

}  // namespace

BENCHMARK_MAIN();
