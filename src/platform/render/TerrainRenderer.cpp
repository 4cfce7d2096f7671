/*
 * Searches the scene's objects in order on each call, passing over a terrain whose object is
 * already waiting to be destroyed.
 */
#include "platform/render/TerrainRenderer.h"

#include "platform/engine/Scene.h"

namespace vz::render {

TerrainRenderer* TerrainRenderer::Active(const Scene& scene) {
    for (const auto& o : scene.objects())
        if (TerrainRenderer* t = o->GetComponent<TerrainRenderer>();
            t && t->isActiveAndEnabled() && !o->destroyPending())
            return t;
    return nullptr;
}

}  // namespace vz::render
