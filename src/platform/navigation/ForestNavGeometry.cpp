// Forest to nav-mesh input, and the forest's nav world.
#include "platform/navigation/ForestNavGeometry.h"

#include <chrono>
#include <cstdio>

#include "platform/engine/Device.h"
#include "platform/navigation/NavTileCache.h"
#include "platform/navigation/NavWorld.h"
#include "platform/terrain/TerrainMesh.h"

namespace vz::nav {

// Collects the solid shapes the nav mesh is built from: the ground as triangles, each tree as a
// cylinder of its trunk radius, and each rock as a box turned by its yaw. Bushes and grass add
// nothing, so they do not block paths.
NavGeometry ForestNavGeometry(const terrain::Forest& forest) {
    terrain::TerrainMesh mesh = terrain::BuildTerrainMesh(forest.ground);
    NavGeometry g;
    g.vertices = std::move(mesh.vertices);
    g.indices = std::move(mesh.indices);
    g.cylinders.reserve(forest.trees.size());
    for (const terrain::Tree& t : forest.trees)
        g.cylinders.push_back({t.position, t.trunkRadius, t.height});
    g.boxes.reserve(forest.rocks.size());
    for (const terrain::Rock& r : forest.rocks)
        g.boxes.push_back({r.centre, r.halfExtents, r.yawDegrees});
    return g;
}

namespace {

// Gives the mesh the terrain's own height function to answer height queries with. It has to run
// while the caller still owns the mesh, before it is moved into the NavWorld.
void UseGroundAsSurface(NavMesh& mesh, const terrain::Forest& forest) {
    // The mesh keeps its own copy: the forest may go before the scene does.
    mesh.SetSurfaceHeight(
        [ground = forest.ground](float x, float z) { return ground.Height(x, z); });
}

}  // namespace

// The key is made from the settings that describe the forest and the mesh, not from the geometry,
// so it is cheap to compute. A new setting that changes the ground, trees or rocks has to be added
// here, or tiles stored for the old forest would still match. Bush and grass counts are part of
// the key too, so changing them gives a new one.
uint64_t ForestNavKey(const terrain::TerrainDesc& f, const NavMeshDesc& desc) {
    NavCacheKey k;
    k.Add(f.seed)
        .Add(f.size)
        .Add(f.resolution)
        .Add(f.hillHeight)
        .Add(f.hillWavelength)
        .Add(f.octaves)
        .Add(f.clearingCentre.x)
        .Add(f.clearingCentre.y)
        .Add(f.clearingRadius)
        .Add(f.clearingBlend)
        .Add(f.treeCount)
        .Add(f.treeSpacing)
        .Add(f.maxTreeSlope)
        .Add(f.bigTreeFraction)
        .Add(f.rockCount)
        .Add(f.bushCount)
        .Add(f.grassCount)
        .Add(f.edgeMargin);
    k.Add(desc);
    return k.value();
}

std::shared_ptr<const NavTiles> ForestNavTiles(const terrain::Forest& forest,
                                               const NavMeshDesc& desc,
                                               const std::filesystem::path& cacheFolder,
                                               NavBuildReport* report) {
    const uint64_t key = ForestNavKey(forest.desc, desc);
    char name[64];
    // Seed 7 with key 0x1f gives forest-7-000000000000001f.navtiles. The longest name is 53
    // characters, which fits the buffer. The casts match the %llu format whatever type uint64_t is
    // on the platform.
    std::snprintf(name, sizeof(name), "forest-%llu-%016llx.navtiles",
                  static_cast<unsigned long long>(forest.desc.seed),
                  static_cast<unsigned long long>(key));
    // The geometry is passed as a function, so it is made only if CachedTiles calls it. The
    // function holds the forest by reference, so the forest must outlive its use.
    return CachedTiles(
        cacheFolder, name, key, [&forest] { return ForestNavGeometry(forest); }, desc, report);
}

// Sets up the scene's nav world from finished tiles. `made` may be null when the caller has no
// build report; it affects only the messages. On failure an error is logged, nullptr is returned
// and no system is added.
NavWorld* AddForestNavWorld(Scene& scene, const terrain::Forest& forest,
                            std::shared_ptr<const NavTiles> tiles, const NavBuildReport* made,
                            const NavCrowdDesc& crowd) {
    Log& log = scene.device().log();
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<NavMesh> mesh = NavMesh::FromTiles(std::move(tiles));
    if (!mesh) {
        log.Error(std::string("nav mesh failed: ") +
                  (made && !made->error.empty() ? made->error : "no usable tiles"));
        return nullptr;
    }
    UseGroundAsSurface(*mesh, forest);
    // Covers only making the mesh from the tiles and attaching the height function; the time to
    // build or read the tiles is in made->seconds.
    const double setUp =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    char line[256];
    if (!made) {
        std::snprintf(line, sizeof(line),
                      "nav mesh: %d polygons on the tiles already loaded, set up in %.3f s",
                      mesh->polygonCount(), setUp);
    } else if (made->fromCache) {
        std::snprintf(line, sizeof(line),
                      "nav mesh: %d polygons in %d tiles, %.2f MiB, read from the cache in %.3f s, "
                      "set up in %.3f s",
                      made->polygons, made->tiles,
                      static_cast<double>(made->meshBytes) / (1024.0 * 1024.0), made->seconds,
                      setUp);
    } else {
        // The cache note can be of any length; snprintf cuts the line at the buffer's size rather
        // than writing past it.
        std::snprintf(line, sizeof(line),
                      "nav mesh: %d polygons in %d tiles, %.2f MiB, built in %.2f s on %d threads "
                      "(cache: %s)",
                      made->polygons, made->tiles,
                      static_cast<double>(made->meshBytes) / (1024.0 * 1024.0), made->seconds,
                      made->threads, made->cacheNote.c_str());
    }
    // Logged before the mesh is handed over, because the move on the next line leaves `mesh`
    // empty.
    log.Info(line);
    return &scene.AddSystem<NavWorld>(scene, std::move(mesh), crowd);
}

// Builds directly from the forest without looking in the cache. A failed build returns nullptr,
// with the height function attached only to a mesh that exists.
std::unique_ptr<NavMesh> BuildForestNavMesh(const terrain::Forest& forest, const NavMeshDesc& desc,
                                            NavBuildReport* report) {
    std::unique_ptr<NavMesh> mesh = NavMesh::Build(ForestNavGeometry(forest), desc, report);
    if (mesh) UseGroundAsSurface(*mesh, forest);
    return mesh;
}

// Builds and adds the nav world in one call, without the tile cache, so the full build time is
// spent here each time. No crowd settings are passed, so NavWorld uses its defaults. On failure
// the report's error is logged and the scene gets no nav world.
NavWorld* AddForestNavWorld(Scene& scene, const terrain::Forest& forest, const NavMeshDesc& desc) {
    NavBuildReport report;
    std::unique_ptr<NavMesh> mesh = BuildForestNavMesh(forest, desc, &report);
    Log& log = scene.device().log();
    if (!mesh) {
        log.Error("nav mesh build failed: " + report.error);
        return nullptr;
    }
    char line[160];
    std::snprintf(line, sizeof(line),
                  "nav mesh: %d polygons in %d tiles, %.2f MiB, built in %.2f s on %d threads",
                  report.polygons, report.tiles,
                  static_cast<double>(report.meshBytes) / (1024.0 * 1024.0), report.seconds,
                  report.threads);
    log.Info(line);
    return &scene.AddSystem<NavWorld>(scene, std::move(mesh));
}

}  // namespace vz::nav
