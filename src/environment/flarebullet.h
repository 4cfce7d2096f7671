// The flare the flare gun fires. Created over the network by the shooter, so it burns on both
// devices; it says when it starts burning (the match keeps the newest) and its owner removes it
// after its time.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

namespace vz::audio {
class AudioClip;
}

namespace vz {

class flarebullet final : public Component {
  public:
    /// Seconds of burning; the flare goes flareTimer + 1 s after it was created.
    float flareTimer = 9;
    std::shared_ptr<const audio::AudioClip> flareBurningSound;
    /// It starts burning on this device (owner's flare or partner's copy alike).
    Event<> lit;

    void Start() override;

  private:
    Routine Burn();
};

}  // namespace vz
