// The sky's pictures, made at load from a seed: four sky images (night, morning, afternoon,
// evening; v = 0.5 is the horizon, 1 the zenith), the sun's colour over the day and the two
// fallback gradients, and the dome's mesh.
#pragma once

#include <cstdint>
#include <memory>

namespace vz::render {
class Texture;
struct Mesh;
}  // namespace vz::render

namespace vz::scenes {

struct SkyImages {
    std::shared_ptr<const render::Texture> morning, afternoon, evening, night;
    /// Over the day (u = time), for the sun light.
    std::shared_ptr<const render::Texture> sunColor;
    /// Over the day, when the sky images are not used for fog and ambient.
    std::shared_ptr<const render::Texture> ambient, fog;
};

/// The same seed gives the same pictures on every device.
const SkyImages& MakeSkyImages(uint64_t seed);

/// A unit sphere, inside faces included (both faces are drawn).
std::shared_ptr<const render::Mesh> SkyDomeMesh();

}  // namespace vz::scenes
