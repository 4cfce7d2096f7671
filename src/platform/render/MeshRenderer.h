// A renderer that draws a shared mesh at its object's pose.
#pragma once

#include <memory>

#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"

namespace vz::render {

class MeshRenderer final : public Renderer {
  public:
    std::shared_ptr<const Mesh> mesh;

    /// Files it with the scene's Drawables while enabled.
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace vz::render
