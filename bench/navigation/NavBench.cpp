// Nav-mesh figures for the match forest: build time by worker count, nearest-point samples,
// one crowd step with ten walking agents, and one with 96 animals patrolling around a player.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>

#include "BenchRepeats.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Device.h"
#include "platform/navigation/ForestNavGeometry.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavTileCache.h"
#include "platform/navigation/NavWorld.h"
#include "platform/terrain/ForestGenerator.h"

namespace {

using namespace vz;

const terrain::Forest& MatchForest() {
    static const terrain::Forest forest = terrain::Generate(terrain::TerrainDesc{});
    return forest;
}

const nav::NavGeometry& MatchGeometry() {
    static const nav::NavGeometry g = nav::ForestNavGeometry(MatchForest());
    return g;
}

// Arg: worker threads (0 = one per hardware thread).
void BM_BuildForestNavMesh(benchmark::State& state) {
    const nav::NavGeometry& g = MatchGeometry();
    nav::NavMeshDesc desc;
    desc.threads = static_cast<int>(state.range(0));
    nav::NavBuildReport report;
    for (auto _ : state) {
        auto mesh = nav::NavMesh::Build(g, desc, &report);
        if (!mesh) state.SkipWithError(report.error.c_str());
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["threads"] = report.threads;
    state.counters["polygons"] = report.polygons;
    state.counters["tiles"] = report.tiles;
    state.counters["mesh_MiB"] = static_cast<double>(report.meshBytes) / (1024.0 * 1024.0);
    state.counters["cache_MiB"] = static_cast<double>(report.cacheBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BuildForestNavMesh)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(vz::bench::Repeat);

// The warm load: the match forest's tiles read from the cache folder (checksum included) and a
// device's mesh set up over them.
void BM_LoadForestNavFromCache(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "vz_bench_navigation_cache";
    std::filesystem::remove_all(folder);
    nav::NavBuildReport report;
    if (!nav::ForestNavTiles(MatchForest(), {}, folder, &report)) {
        state.SkipWithError(report.error.c_str());
        return;
    }
    for (auto _ : state) {
        auto tiles = nav::ForestNavTiles(MatchForest(), {}, folder, &report);
        if (!report.fromCache) state.SkipWithError(report.cacheNote.c_str());
        auto mesh = nav::NavMesh::FromTiles(std::move(tiles));
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["file_MiB"] =
        static_cast<double>(report.meshBytes + report.cacheBytes) / (1024.0 * 1024.0);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadForestNavFromCache)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(vz::bench::Repeat);

// What the second device of a process pays: its own mesh over tiles already in memory.
void BM_MeshOverSharedTiles(benchmark::State& state) {
    static const auto tiles = nav::NavMesh::BuildTiles(MatchGeometry(), {});
    for (auto _ : state) {
        auto mesh = nav::NavMesh::FromTiles(tiles);
        benchmark::DoNotOptimize(mesh);
    }
}
BENCHMARK(BM_MeshOverSharedTiles)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(vz::bench::Repeat);

const nav::NavMesh& MatchMesh() {
    static const std::unique_ptr<nav::NavMesh> mesh = nav::BuildForestNavMesh(MatchForest());
    return *mesh;
}

// Arg: search radius in metres. 10,000 samples per iteration around random ground points,
// offset inside a sphere of that radius as the creature's patrol does.
void BM_SamplePosition10k(benchmark::State& state) {
    const nav::NavMesh& mesh = MatchMesh();
    const terrain::HeightField& ground = MatchForest().ground;
    const float r = static_cast<float>(state.range(0));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> xz(-480.0f, 480.0f), unit(-1.0f, 1.0f);
    std::vector<Vector3> points;
    for (int i = 0; i < 10000; ++i) {
        Vector3 o;
        do o = {unit(rng), unit(rng), unit(rng)};
        while (glm::dot(o, o) > 1.0f);
        const float x = xz(rng), z = xz(rng);
        points.push_back(Vector3(x, ground.Height(x, z), z) + o * r);
    }
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const Vector3& p : points)
            found += mesh.SamplePosition(p, r, nav::kWalkableAreaMask).has_value();
    }
    state.counters["found_pct"] = found / 100.0;
    state.counters["calls"] =
        benchmark::Counter(10000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SamplePosition10k)
    ->Arg(2)
    ->Arg(30)
    ->Arg(250)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vz::bench::Repeat);

/// A device whose scene carries the match forest's nav world (`world` null, and the benchmark
/// skipped, when the mesh cannot be built).
struct ForestScene {
    Content content;
    std::unique_ptr<Device> device;
    nav::NavWorld* world = nullptr;
    explicit ForestScene(benchmark::State& state) {
        content.AddScene("Nav", [](Scene&) {});
        const auto prefs = std::filesystem::temp_directory_path() / "vz_bench_navigation";
        device = std::make_unique<Device>(
            content, DeviceConfig{.name = "bench", .seed = 1, .preferenceFolder = prefs});
        const bool loaded = device->LoadSceneNow("Nav");
        VZ_ASSERT(loaded);
        world = nav::AddForestNavWorld(*device->scene(), MatchForest());
        if (!world) state.SkipWithError("nav mesh build failed");
    }
};

// One crowd step (1/60 s) with ten agents walking across the forest.
void BM_CrowdStep10Agents(benchmark::State& state) {
    ForestScene forest(state);
    nav::NavWorld* world = forest.world;
    if (!world) return;
    Scene& scene = *forest.device->scene();
    const Vector3 spawn = MatchForest().spawnPoint;
    std::vector<nav::NavAgent*> agents;
    for (int i = 0; i < 10; ++i) {
        GameObject& o = scene.CreateObject("agent");
        o.transform().SetPosition(
            spawn + Vector3(static_cast<float>(i % 5) * 2.0f, 0, static_cast<float>(i / 5) * 2.0f));
        agents.push_back(&o.AddComponent<nav::NavAgent>());
    }
    for (int i = 0; i < 10; ++i) {
        const float a = static_cast<float>(i) * 0.628f;
        const auto dest =
            world->SamplePosition(spawn + Vector3(std::sin(a), 0, std::cos(a)) * 400.0f, 30.0f);
        if (dest) agents[static_cast<size_t>(i)]->SetDestination(*dest);
    }
    for (int i = 0; i < 30; ++i) world->Step(1.0f / 60.0f);  // routes found, everyone walking
    for (auto _ : state) world->Step(1.0f / 60.0f);
    state.counters["agents"] = world->agentCount();
    state.counters["moved_m"] = glm::distance(agents[0]->transform().position(), spawn);
}
BENCHMARK(BM_CrowdStep10Agents)
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(vz::bench::Repeat);

// One crowd step (1/30 s) of the crowded match: 96 animal-sized agents patrolling points 15 to
// 47 m around a player standing among the trees, each resting up to 8 s on arrival before it
// picks its next point. Arg: the agents' NavAvoidance level (0 high ... 3 low); the animals walk
// with good (1).
void BM_CrowdStep96Animals(benchmark::State& state) {
    ForestScene forest(state);
    nav::NavWorld* world = forest.world;
    if (!world) return;
    Scene& scene = *forest.device->scene();
    const auto stand = world->SamplePosition(MatchForest().spawnPoint + Vector3(150, 0, 150), 30);
    if (!stand) {
        state.SkipWithError("no ground for the player");
        return;
    }
    const Vector3 player = *stand;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), reach(15.0f, 47.0f), rest(0.0f, 8.0f);
    auto around = [&]() -> std::optional<Vector3> {
        Vector3 o;
        do o = {unit(rng), unit(rng), unit(rng)};
        while (glm::dot(o, o) > 1.0f);
        const float r = reach(rng);
        return world->SamplePosition(player + o * r, r);
    };
    std::vector<nav::NavAgent*> agents;
    for (int i = 0; agents.size() < 96 && i < 1000; ++i) {
        const auto at = around();
        if (!at) continue;
        GameObject& o = scene.CreateObject("animal");
        o.transform().SetPosition(*at);
        auto& a = o.AddComponent<nav::NavAgent>();
        a.radius = i % 3 == 0 ? 0.75f : 0.6f;  // deer, boar and wolf
        a.speed = 2.5f + static_cast<float>(i % 3) * 0.5f;
        a.height = 1.0f;
        a.avoidance = static_cast<nav::NavAvoidance>(state.range(0));
        agents.push_back(&a);
    }
    std::vector<float> resting(agents.size(), 0.0f);
    auto patrol = [&] {
        for (size_t i = 0; i < agents.size(); ++i) {
            if (agents[i]->hasPath()) continue;
            resting[i] -= 1.0f / 30.0f;
            if (resting[i] > 0) continue;
            if (const auto p = around()) agents[i]->SetDestination(*p);
            resting[i] = rest(rng);
        }
    };
    for (int i = 0; i < 300; ++i) {  // routes found, the herd spread out and walking
        patrol();
        world->Step(1.0f / 30.0f);
    }
    for (auto _ : state) {
        patrol();
        world->Step(1.0f / 30.0f);
    }
    state.counters["agents"] = world->agentCount();
}
BENCHMARK(BM_CrowdStep96Animals)
    ->DenseRange(0, 3)
    ->Iterations(1500)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(vz::bench::Repeat);

}  // namespace

BENCHMARK_MAIN();
