// What the forest looks like: the ground as square meshes in blended materials, the trees,
// rocks, bushes and grass tufts as instanced low-poly shapes on their render layers (so the
// cameras' per-layer cull distances thin out the small things first), and a field of grass
// blades laid round the viewpoint.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/terrain/HeightField.h"
#include "scenes/ForestTrails.h"

namespace vz {
class Scene;
}
namespace vz::terrain {
struct Forest;
}
namespace vz::render {
struct Mesh;
class Texture;
}  // namespace vz::render
namespace vz::physics {
struct ForestObjects;
}

namespace vz::scenes {

/// The drawn forest floor, made once per forest and shared by every device that shows it.
struct GroundLook {
    /// Square meshes of about `cellsPerChunk` cells a side, so a camera draws only the chunks
    /// in front of it (one mesh for the whole kilometre costs the renderer most of its frame).
    std::vector<std::shared_ptr<const render::Mesh>> chunks;
    /// The tiling detail picture of the ground material (a pattern per channel).
    std::shared_ptr<const render::Texture> detail;
    /// The heights, and per height sample the ground's blend weights: r needle and leaf
    /// litter under the crowns, g a trodden path, b moisture (hollows); what the grass reads.
    terrain::HeightField heights{2, 1, 0, 0};
    std::vector<Color> cover;

    /// The blend weights at a point, bilinear between samples (clear outside the forest).
    Color CoverAt(float x, float z) const;
};

/// `trails`: the worn ways (ForestTrails) pressed into the path weight; none, no paths.
std::shared_ptr<const GroundLook> BuildGroundLook(const terrain::Forest& forest,
                                                  std::span<const Trail> trails = {},
                                                  int cellsPerChunk = 64);

/// Blades in a one-metre patch of the grass field's near (to 11 m), middle (to 24 m) and far
/// rings.
inline constexpr int kBladesNear = 11, kBladesMid = 6, kBladesFar = 3;

/// How much grass the field lays: 1 is the full field, 0.5 the low quality setting's half.
struct GrassOptions {
    float density = 1;
    float radius = 40;  ///< metres round the viewpoint
};

/// Adds the ground chunks under the forest's "Terrain" object, one instanced batch per kind
/// and layer, and the grass field.
void AddForestVisuals(Scene& scene, const terrain::Forest& forest,
                      const physics::ForestObjects& objects,
                      const std::shared_ptr<const GroundLook>& ground, GrassOptions grass = {});

}  // namespace vz::scenes
