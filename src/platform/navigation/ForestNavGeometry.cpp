// Forest to nav-mesh input.
#include "platform/navigation/ForestNavGeometry.h"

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

}  // namespace vz::nav
