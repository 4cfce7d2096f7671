// Forest to nav-mesh input, and the forest's nav world.
#include "platform/navigation/ForestNavGeometry.h"

#include <cstdio>

#include "platform/engine/Device.h"
#include "platform/navigation/NavWorld.h"
#include "platform/terrain/TerrainMesh.h"

namespace vz::nav {

NavGeometry ForestNavGeometry(const terrain::Forest& forest) {
    terrain::TerrainMesh mesh = terrain::BuildTerrainMesh(forest.ground);
    NavGeometry g;
    g.vertices = std::move(mesh.vertices);
    g.indices = std::move(mesh.indices);
    g.cylinders.reserve(forest.trees.size());
    for (const terrain::Tree& t : forest.trees) g.cylinders.push_back({t.position, t.trunkRadius, t.height});
    g.boxes.reserve(forest.rocks.size());
    for (const terrain::Rock& r : forest.rocks) g.boxes.push_back({r.centre, r.halfExtents, r.yawDegrees});
    return g;
}

std::unique_ptr<NavMesh> BuildForestNavMesh(const terrain::Forest& forest, const NavMeshDesc& desc,
                                            NavBuildReport* report) {
    std::unique_ptr<NavMesh> mesh = NavMesh::Build(ForestNavGeometry(forest), desc, report);
    if (mesh) {
        // The mesh keeps its own copy: the forest may go before the scene does.
        mesh->SetSurfaceHeight([ground = forest.ground](float x, float z) { return ground.Height(x, z); });
    }
    return mesh;
}

NavWorld* AddForestNavWorld(Scene& scene, const terrain::Forest& forest, const NavMeshDesc& desc) {
    NavBuildReport report;
    std::unique_ptr<NavMesh> mesh = BuildForestNavMesh(forest, desc, &report);
    Log& log = scene.device().log();
    if (!mesh) {
        log.Error("nav mesh build failed: " + report.error);
        return nullptr;
    }
    char line[160];
    std::snprintf(line, sizeof(line), "nav mesh: %d polygons in %d tiles, %.2f MiB, built in %.2f s on %d threads",
                  report.polygons, report.tiles, static_cast<double>(report.meshBytes) / (1024.0 * 1024.0),
                  report.seconds, report.threads);
    log.Info(line);
    return &scene.AddSystem<NavWorld>(scene, std::move(mesh));
}

}  // namespace vz::nav
