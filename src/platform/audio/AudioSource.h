// A sound emitter on an object: its clip, volume and loop flag, Play/Stop of that clip and
// fire-and-forget one-shots. Deactivating the object or disabling the source stops its sounds.
#pragma once

#include <set>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/engine/Component.h"

namespace vz::audio {

class AudioSource final : public Component {
  public:
    AudioSource() = default;
    explicit AudioSource(AudioClipPtr c, float v = 1, bool looping = false)
        : clip(std::move(c)), volume(v), loop(looping) {}

    AudioClipPtr clip;  ///< what Play plays
    float volume = 1;   ///< 0..1; changes reach sounds already playing by the next frame
    bool loop = false;  ///< Play repeats the clip until Stop
    bool mute = false;
    bool playOnAwake = false;  ///< Play whenever the source becomes active
    /// 0: heard the same everywhere (HUD, ambience); 1: placed in the world, quieter with
    /// distance from the listener and panned to its side.
    float spatialBlend = 0;
    float minDistance = 2;   ///< metres of full volume around a placed source
    float maxDistance = 60;  ///< metres beyond which a placed source is silent (linear between)

    /// Starts `clip` from its beginning (restarting it if it plays).
    void Play();
    /// Plays `oneShot` once beside whatever plays, at volume × `volumeScale`.
    void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1);
    /// Stops the clip and every one-shot of this source.
    void Stop();
    /// The clip or a one-shot of this source is sounding.
    bool isPlaying() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    AudioMixer* Mixer(const char* what);

    VoiceId main_ = 0;
    bool warnedNoMixer_ = false;
};

}  // namespace vz::audio
