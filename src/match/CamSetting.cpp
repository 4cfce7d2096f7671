/*
 * At start, replaces the whole per-layer distance table of this object's camera, if it has one.
 */
#include "match/CamSetting.h"

#include "platform/engine/GameObject.h"
#include "platform/render/Camera.h"

namespace vz {

std::array<float, 32> ForestLayerCullDistances() {
    // Zero-filled, so layers not set below keep the far plane.
    std::array<float, 32> d{};
    d[11] = 25;
    d[12] = 45;
    d[13] = 65;
    d[14] = 85;
    return d;
}

void CamSetting::Start() {
    if (auto* camera = gameObject().GetComponent<render::Camera>())
        camera->layerCullDistances = ForestLayerCullDistances();
}

}  // namespace vz
