/*
 * Connects components to the device's mixer: sources ask it for voices, and listeners sign on and
 * off as they are enabled and disabled. A source remembers only the voice of its main clip, so
 * Play can replace that one while one-shots run on; Stop clears everything by owner. Starting goes
 * through the Mixer check, which refuses inactive sources, while stopping and querying look the
 * mixer up directly and quietly do nothing without one.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioListener.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"

namespace vz::audio {

// Being inactive is reported on every attempt, a missing mixer only once per source.
AudioMixer* AudioSource::Mixer(const char* what) {
    if (!isActiveAndEnabled()) {
        log().Warning("AudioSource on '" + gameObject().name + "' cannot " + what +
                      " while inactive");
        return nullptr;
    }
    AudioMixer* mixer = AudioMixer::Of(device());
    if (!mixer && !warnedNoMixer_) {
        warnedNoMixer_ = true;
        log().Warning("AudioSource on '" + gameObject().name + "': this device has no audio mixer");
    }
    return mixer;
}

void AudioSource::Play() {
    AudioMixer* mixer = Mixer("play");
    if (!mixer) return;
    if (!clip) {
        log().Warning("AudioSource on '" + gameObject().name + "' has no clip to play");
        return;
    }
    // Only the main voice is cut. Its id may belong to a voice that has already ended, in which
    // case nothing matches.
    if (main_) mixer->StopVoice(main_);
    // If the mixer refuses, main_ becomes 0 and the old clip stays stopped.
    main_ = mixer->Play(*this, clip, loop, 1, false);
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
    AudioMixer* mixer = Mixer("play a one-shot");
    if (!mixer) return;
    if (!oneShot) {
        log().Warning("AudioSource on '" + gameObject().name +
                      "' was given no clip for a one-shot");
        return;
    }
    mixer->Play(*this, oneShot, false, volumeScale, true);
}

void AudioSource::Stop() {
    main_ = 0;
    if (AudioMixer* mixer = AudioMixer::Of(device())) mixer->StopSource(*this);
}

bool AudioSource::isPlaying() const {
    const AudioMixer* mixer = AudioMixer::Of(device());
    return mixer && mixer->IsSourcePlaying(*this);
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioListener::OnEnable() {
    if (AudioMixer* mixer = AudioMixer::Of(device())) mixer->AddListener(*this);
}

void AudioListener::OnDisable() {
    if (AudioMixer* mixer = AudioMixer::Of(device())) mixer->RemoveListener(*this);
}

}  // namespace vz::audio
