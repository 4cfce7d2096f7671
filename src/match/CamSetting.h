// Limits how far the bushes, grass and small trees (layers 11–14) are drawn by the camera on
// this object.
#pragma once

#include <array>

#include "platform/engine/Component.h"

namespace vz {

/// 0 means the camera's far plane.
std::array<float, 32> ForestLayerCullDistances();

class CamSetting final : public Component {
  public:
    void Start() override;
};

}  // namespace vz
