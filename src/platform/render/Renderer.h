// Draws something of its object with a material. Renderers of one template share its material
// by pointer; the first call to material() gives this renderer a copy of its own, so tinting a
// build preview green or red never repaints every other copy.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/render/Material.h"

namespace vz::render {

class Renderer : public Component {
  public:
    /// The material drawn with, possibly shared with other renderers.
    std::shared_ptr<Material> sharedMaterial;
    bool castShadows = true;

    /// This renderer's own material: the first call copies the shared one (a default material
    /// when there is none) and draws with the copy from then on; later calls return the same
    /// copy.
    Material& material();
    /// material() has made this renderer's own copy.
    bool hasOwnMaterial() const { return ownMaterial_; }

  private:
    bool ownMaterial_ = false;
};

}  // namespace vz::render
