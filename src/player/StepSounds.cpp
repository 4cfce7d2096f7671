#include "player/StepSounds.h"

#include "platform/audio/AudioSource.h"

namespace vz {

void StepSounds::PlayFootstep(int step) {
    if (clips.empty() || !source) return;
    source->PlayOneShot(clips[static_cast<size_t>(step) % clips.size()], volume);
}

}  // namespace vz
