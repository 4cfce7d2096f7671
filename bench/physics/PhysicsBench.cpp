// Queries in the match forest (1 km², 513² height field, ~6,000 trunks, 300 rocks): rifle rays,
// bite and hearing spheres, a walking player, and the fixed step with triggers and bodies.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "BenchRepeats.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ForestColliders.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SceneryCollider.h"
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
    ForestObjects objects;

    ForestScene() {
        content.AddScene("Forest",
                         [this](Scene& s) { objects = AddForestColliders(s, forest, "Terrain"); });
        const auto prefs = std::filesystem::temp_directory_path() / "vz-bench-prefs";
        device = std::make_unique<Device>(
            content, DeviceConfig{.name = "bench", .seed = 1, .preferenceFolder = prefs});
        const bool loaded = device->LoadSceneNow("Forest");
        VZ_ASSERT(loaded);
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

// The fixed seed gives the same rays on every run. Each ray draws its position, then yaw, then
// pitch, so a batch of 4096 equals the first 4096 rays of a larger one.
std::vector<Ray> RifleRays(size_t n) {
    ForestScene& f = ForestScene::Get();
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> yaw(0, 360), pitch(-15, 5);
    std::vector<Ray> rays(n);
    for (Ray& r : rays) {
        r.origin = f.EyePoint(rng);
        const float y = yaw(rng) * math::kDeg2Rad, p = pitch(rng) * math::kDeg2Rad;
        // Unit vector: yaw 0 points along +z, yaw 90 along +x, and positive pitch points up. With
        // pitch between -15 and 5 degrees, most shots lean towards the ground.
        r.direction = {std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
    }
    return rays;
}

// 100,000 shots of 110 units through the full forest; one iteration is the whole batch.
void BM_Raycast110Forest(benchmark::State& state) {
    ForestScene& f = ForestScene::Get();
    const std::vector<Ray> rays = RifleRays(100000);
    // What was hit is told by the collider itself, not by an object's name that may drift.
    const Collider* terrainCollider = f.objects.terrain->GetComponent<Collider>();
    size_t ground = 0, trunks = 0, rocks = 0, none = 0, other = 0;
    for (auto _ : state) {
        ground = trunks = rocks = none = other = 0;
        for (const Ray& r : rays) {
            const auto hit = f.world().Raycast(r.origin, r.direction, 110, kGameplayRayLayers);
            const Collider* c = hit ? hit->collider.get() : nullptr;
            (!hit                   ? none
             : c == terrainCollider ? ground
             : c == f.objects.trees ? trunks
             : c == f.objects.rocks ? rocks
                                    : other)++;
        }
    }
    if (other > 0) state.SkipWithError("a ray hit something that is not ground, trunk or rock");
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
        // The mask wraps the index only because the batch size is a power of two: 4095 is followed
        // by 0. Change both numbers together.
        const Ray& r = rays[i++ & 4095];
        benchmark::DoNotOptimize(f.world().Raycast(r.origin, r.direction, 2));
    }
}
BENCHMARK(BM_Raycast2Forest)->Apply(vz::bench::Repeat);

// Bite (1.5 m), placement clearance (0.5 m) and hearing (25 m) spheres at ground level.
void BM_OverlapSphereForest(benchmark::State& state) {
    ForestScene& f = ForestScene::Get();
    // Benchmark arguments are integers, so the radius is passed in tenths: 5 is 0.5, 15 is 1.5 and
    // 250 is 25.
    const float radius = static_cast<float>(state.range(0)) / 10.0f;
    std::mt19937 rng(7);
    std::vector<Vector3> centres(4096);
    // Eye height is 1.7 above the ground, so the centres sit 1.0 above it.
    for (Vector3& c : centres) c = f.EyePoint(rng) - Vector3(0, 0.7f, 0);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto hits = f.world().OverlapSphere(centres[i++ & 4095], radius);
        found += hits.size();
    }
    // Average number of hits per query, which shows how much work each radius gathers.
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
        // The horizontal step is always 0.08 long, whatever the heading. The extra 0.1 downwards
        // presses the player to the ground, so it can follow slopes that drop up to 1.25 units per
        // unit walked.
        cc.Move(Vector3(std::sin(heading), 0, std::cos(heading)) * 0.08f + Vector3(0, -0.1f, 0));
        // Back to the clearing before the border.
        if (glm::length(player.transform().position()) > 400)
            player.transform().SetPosition(f.forest.spawnPoint);
    }
    // Without this, the player would stay in the shared scene and later queries could meet it. The
    // step that follows has zero length, so it adds no simulated time.
    f.scene().Destroy(player);
    f.device->Step(0.0f);
}
BENCHMARK(BM_CharacterMoveForest)->Apply(vz::bench::Repeat);

// One 50 Hz step of the forest with N trigger-carrying animals walking about and M flares in
// flight. Everything stays in the forest for the whole run, or the figure would be that of an
// emptying world: each animal walks a circle over the ground at 3.5 m/s, and each flare is fired
// afresh from a player's eyes (the flare gun's 0.06 m, 0.2 kg round at 175 m/s) once it has
// burned its 10 s or comes within 24 m of the border. The run fails if any of them was ever off
// the forest or under its ground.
void BM_FixedStepForest(benchmark::State& state) {
    ForestScene& f = ForestScene::Get();
    const terrain::HeightField& ground = f.forest.ground;
    std::mt19937 rng(11);
    struct Walker {
        GameObject* object;
        Vector3 centre;
        float radius, angle;
    };
    struct Flare {
        GameObject* object;
        Rigidbody* body;
        int age;  // steps since it was fired
    };
    constexpr float kFlareRadius = 0.06f, kFlareSpeed = 175;
    constexpr int kBurnSteps = 500;  // 10 s at 50 Hz
    std::vector<Walker> animals;
    std::vector<Flare> flares;
    std::uniform_real_distribution<float> unit(0, 1);
    for (int i = 0; i < state.range(0); ++i) {
        GameObject& a = f.scene().CreateObject("animal");
        a.AddComponent<SphereCollider>(1.5f).SetTrigger(true);
        animals.push_back({&a, f.EyePoint(rng), 10 + 30 * unit(rng), 6.283f * unit(rng)});
    }
    auto fire = [&](Flare& fl) {
        const float yaw = 6.283f * unit(rng), pitch = (-20 + 50 * unit(rng)) * math::kDeg2Rad;
        const Vector3 aim(std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                          std::cos(yaw) * std::cos(pitch));
        fl.object->transform().SetPosition(f.EyePoint(rng) + aim * 0.5f);
        fl.body->SetVelocity(aim * kFlareSpeed);
        fl.body->SetAngularVelocity(Vector3(0));
        fl.age = 0;
    };
    for (int i = 0; i < state.range(1); ++i) {
        GameObject& b = f.scene().CreateObject("flare");
        b.AddComponent<SphereCollider>(kFlareRadius);
        auto& body = b.AddComponent<Rigidbody>(0.2f);
        body.SetDrag(0.1f, 0.5f);
        flares.push_back({&b, &body, 0});
        fire(flares.back());
        flares.back().age = kBurnSteps * i / static_cast<int>(state.range(1));  // staggered
    }
    const float border = ground.size() / 2 - 24;
    auto offForest = [&](const Vector3& p, float below) {
        return !ground.Contains(p.x, p.z) || p.y < ground.Height(p.x, p.z) - below;
    };
    PhysicsWorld& world = f.world();
    int64_t fired = 0, lost = 0;
    for (auto _ : state) {
        for (Walker& w : animals) {
            w.angle += 3.5f * 0.02f / w.radius;
            const float x = w.centre.x + w.radius * std::cos(w.angle),
                        z = w.centre.z + w.radius * std::sin(w.angle);
            w.object->transform().SetPosition({x, ground.Height(x, z) + 0.9f, z});
        }
        world.FixedStep(0.02f);
        for (const Walker& w : animals)
            if (offForest(w.object->transform().position(), 0)) ++lost;
        for (Flare& fl : flares) {
            const Vector3 p = fl.object->transform().position();
            if (offForest(p, kFlareRadius)) ++lost;
            if (++fl.age >= kBurnSteps || std::abs(p.x) > border || std::abs(p.z) > border) {
                fire(fl);
                ++fired;
            }
        }
    }
    if (lost > 0) state.SkipWithError("a trigger or a flare left the forest or fell under it");
    state.counters["fired/s"] = benchmark::Counter(static_cast<double>(fired) * 50 /
                                                   static_cast<double>(state.iterations()));
    for (const Walker& w : animals) f.scene().Destroy(*w.object);
    for (const Flare& fl : flares) f.scene().Destroy(*fl.object);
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
        const bool loaded = device.LoadSceneNow("Load");
        VZ_ASSERT(loaded);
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
