// Draws one shared mesh many times: the forest's trees, rocks, bushes and grass. The instances
// are world transforms, most set when the scene is built (the grass round the eye is laid again
// as the eye moves); the object's layer decides how far its cameras draw them (each instance is
// culled by its own distance).
#pragma once

#include <memory>
#include <vector>

#include "platform/render/Renderer.h"

namespace vz::render {

struct Mesh;

class InstancedRenderer final : public Renderer {
  public:
    std::shared_ptr<const Mesh> mesh;
    /// World matrices, one per instance (the object's own transform is not applied). The
    /// bottom row of an affine matrix, (0, 0, 0, 1), may carry a tint instead: the mesh's
    /// vertex colours are scaled by one plus (m[0][3], m[1][3], m[2][3]).
    std::vector<glm::mat4> instances;
    /// Metres around an instance's origin that hold all of it (for culling).
    float instanceRadius = 1;

    /// Files it with the scene's Drawables while enabled.
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace vz::render
