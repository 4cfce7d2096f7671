// What the forest looks like: the ground as one mesh, and the trees, rocks, bushes and grass as
// instanced low-poly shapes on their render layers, so the cameras' per-layer cull distances
// thin out the small things first.
#pragma once

namespace vz {
class Scene;
}
namespace vz::terrain {
struct Forest;
}
namespace vz::physics {
struct ForestObjects;
}

namespace vz::scenes {

/// Adds renderers to the forest's objects (the ground) and one instanced batch per kind and layer.
void AddForestVisuals(Scene& scene, const terrain::Forest& forest, const physics::ForestObjects& objects);

}  // namespace vz::scenes
