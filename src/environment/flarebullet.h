// The flare the flare gun fires. Created over the network by the shooter, so it burns on both
// devices; it tells the match it is the newest flare and its owner removes it after its time.
#pragma once

#include <memory>

#include "platform/engine/Component.h"

namespace vz::audio {
class AudioClip;
}

namespace vz {

class flarebullet : public Component {
  public:
    /// Seconds of burning; the flare goes flareTimer + 1 s after it was created.
    float flareTimer = 9;
    std::shared_ptr<const audio::AudioClip> flareBurningSound;

    void Start() override;

  private:
    Routine Burn();
};

}  // namespace vz
