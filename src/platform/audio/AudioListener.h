// The ears of the scene, on the camera that is watched. One is heard at a time: the most
// recently enabled (the camera viewer swaps them as it switches cameras).
#pragma once

#include "platform/engine/Component.h"

namespace vz::audio {

class AudioListener final : public Component {
  protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace vz::audio
