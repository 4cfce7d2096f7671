/*
 * Swaps sharedMaterial for a private copy on first request; a pointer taken from it earlier still
 * names the shared original.
 */
#include "platform/render/Renderer.h"

namespace vz::render {

Material& Renderer::material() {
    if (!ownMaterial_) {
        sharedMaterial = sharedMaterial ? std::make_shared<Material>(*sharedMaterial)
                                        : std::make_shared<Material>();
        ownMaterial_ = true;
    }
    return *sharedMaterial;
}

}  // namespace vz::render
