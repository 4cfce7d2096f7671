// What the forest looks like: the ground as one mesh, and the trees, rocks, bushes and grass as
// instanced low-poly shapes on their render layers, so the cameras' per-layer cull distances
// thin out the small things first.
#pragma once

#include <memory>
#include <vector>

namespace vz {
class Scene;
}
namespace vz::terrain {
struct Forest;
}
namespace vz::render {
struct Mesh;
}
namespace vz::physics {
struct ForestObjects;
}

namespace vz::scenes {

/// The ground as square meshes of about `cellsPerChunk` cells a side, so a camera draws only the
/// chunks in front of it (one mesh for the whole kilometre costs the renderer most of its frame).
/// Shared by every device that shows the same forest.
std::vector<std::shared_ptr<const render::Mesh>> BuildGroundChunks(const terrain::Forest& forest,
                                                                   int cellsPerChunk = 64);

/// Adds the ground chunks under the forest's "Terrain" object and one instanced batch per kind
/// and layer.
void AddForestVisuals(Scene& scene, const terrain::Forest& forest,
                      const physics::ForestObjects& objects,
                      const std::vector<std::shared_ptr<const render::Mesh>>& ground);

}  // namespace vz::scenes
