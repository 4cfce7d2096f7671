/*
 * Mixes the playing voices into interleaved stereo. Game code starts and stops voices, and the
 * output pulls blocks through Mix; mutex_ guards the voice list between the two. Gains are worked
 * out from the scene in Play, SetMasterVolume and the Render phase, then stored in each voice, so
 * Mix reads only stored gains and clip data. Mix merely marks voices finished, and the next Render
 * phase removes them. Without an output, that phase also moves the voices forward by frame time,
 * so sounds still end.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"

namespace vz::audio {

AudioMixer::AudioMixer(Device& device, MixerConfig config, std::unique_ptr<AudioOutput> output)
    : device_(device),
      config_(config),
      sampleRate_(config.sampleRate > 0 ? config.sampleRate : 48000),
      masterVolume_(std::clamp(config.masterVolume, 0.0f, 1.0f)) {
    if (output) {
        std::string error;
        const int rate = output->Start(*this, sampleRate_, error);
        if (rate > 0) {
            // The rate the output reports replaces the requested one, because Mix derives each
            // clip's step from it.
            sampleRate_ = rate;
            output_ = std::move(output);
            device_.log().Info(std::string("audio: ") + output_->name() + " output at " +
                               std::to_string(rate) + " Hz");
        } else {
            // output_ stays null here, which is what makes OnPhase advance the voices itself.
            device_.log().Warning("audio: no sound output (" + error + "); playing silently");
        }
    }
}

AudioMixer::~AudioMixer() {
    // The output's thread must be done with the voices before they go.
    if (output_) output_->Stop();
}

AudioMixer* AudioMixer::Of(Device& device) { return device.GetService<AudioMixer>(); }

const char* AudioMixer::outputName() const { return output_ ? output_->name() : "silent"; }

void AudioMixer::SetMasterVolume(float volume) {
    std::lock_guard lock(mutex_);
    masterVolume_ = std::clamp(volume, 0.0f, 1.0f);
    for (Voice& v : voices_) UpdateGains(v);
}

// Returns the new voice's id, or 0 when there is no clip or no free voice. The play is recorded in
// the history only once a voice was added, so dropped sounds are not counted by PlayCount.
VoiceId AudioMixer::Play(AudioSource& source, const AudioClipPtr& clip, bool loop,
                         float volumeScale, bool oneShot) {
    if (!clip) return 0;
    std::lock_guard lock(mutex_);
    // Finished voices stay in the list until the next Render phase, so they are left out of the
    // count and do not use up the limit.
    const size_t sounding =
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.finished; });
    if (sounding >= static_cast<size_t>(std::max(0, config_.maxVoices))) {
        if (!warnedFull_) {
            warnedFull_ = true;
            device_.log().Warning("audio: " + std::to_string(config_.maxVoices) +
                                  " voices already sound; \"" + clip->name() + "\" dropped");
        }
        return 0;
    }
    Voice v;
    v.id = nextVoice_++;
    // Skips 0 when the counter wraps, since 0 is the id that means nothing was played.
    if (nextVoice_ == 0) nextVoice_ = 1;
    v.clip = clip;
    // The raw pointer is only compared, to find a source's voices; the Ref beside it is what tells
    // whether the source still exists.
    v.owner = &source;
    v.source = Ref<AudioSource>(source);
    v.oneShot = oneShot;
    v.loop = loop && !oneShot;
    v.volumeScale = std::max(0.0f, volumeScale);
    // Sets the gains before the voice becomes visible to Mix, so its first block already has the
    // right level.
    UpdateGains(v);
    voices_.push_back(std::move(v));

    history_.push_back(
        PlayRecord{clip->name(), source.gameObject().name, oneShot, device_.time().frameCount});
    // Drops the oldest records: with a limit of 100, the 101st play removes one. A limit of 0
    // keeps them all.
    if (config_.historyLimit > 0 && history_.size() > config_.historyLimit)
        history_.erase(
            history_.begin(),
            history_.begin() + static_cast<long>(history_.size() - config_.historyLimit));
    return voices_.back().id;
}

void AudioMixer::StopVoice(VoiceId voice) {
    std::lock_guard lock(mutex_);
    // Removal cuts the sound off at once, without a fade. An id that is no longer in the list
    // matches nothing.
    std::erase_if(voices_, [&](const Voice& v) { return v.id == voice; });
}

void AudioMixer::StopSource(const AudioSource& source) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& v) { return v.owner == &source; });
}

bool AudioMixer::IsVoicePlaying(VoiceId voice) const {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& v) { return v.id == voice && !v.finished; });
}

bool AudioMixer::IsSourcePlaying(const AudioSource& source) const {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& v) { return v.owner == &source && !v.finished; });
}

size_t AudioMixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.finished; }));
}

bool AudioMixer::IsPlaying(std::string_view clipName) const {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& v) { return !v.finished && v.clip->name() == clipName; });
}

int AudioMixer::PlayCount(std::string_view clipName) const {
    return static_cast<int>(std::count_if(history_.begin(), history_.end(),
                                          [&](const PlayRecord& r) { return r.clip == clipName; }));
}

void AudioMixer::AddListener(AudioListener& listener) {
    // Removing first keeps the entry unique and moves a listener that is enabled again to the end,
    // where listener() looks first.
    RemoveListener(listener);
    listeners_.emplace_back(listener);
}

void AudioMixer::RemoveListener(AudioListener& listener) {
    // Also clears out references whose listener has gone.
    std::erase_if(listeners_,
                  [&](const Ref<AudioListener>& r) { return !r || r.get() == &listener; });
}

AudioListener* AudioMixer::listener() const {
    // Walks from the newest entry back, so when the latest listener is inactive the one enabled
    // before it is heard again.
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
        if (AudioListener* l = it->get(); l && l->isActiveAndEnabled()) return l;
    return nullptr;
}

// Recomputes a voice's stored left and right gains from its source's current settings and the
// listener's position. Each caller that passes a voice from the list already holds mutex_.
void AudioMixer::UpdateGains(Voice& v) const {
    const AudioSource* s = v.source.get();
    if (!s) {
        v.gainLeft = v.gainRight = 0;
        return;
    }
    // volumeScale has no upper bound, so this product can exceed 1; the limiter in Mix holds the
    // resulting peaks down.
    const float g =
        (s->mute ? 0.0f : std::clamp(s->volume, 0.0f, 1.0f)) * v.volumeScale * masterVolume_;
    float left = 1, right = 1;
    const float blend = std::clamp(s->spatialBlend, 0.0f, 1.0f);
    if (blend > 0) {
        // Placed sound: linear fall from minDistance to maxDistance, balance toward the side
        // of the listener it lies on. No listener: nothing in the world is heard.
        float placedLeft = 0, placedRight = 0;
        if (const AudioListener* l = listener()) {
            const Vector3 offset = s->transform().position() - l->transform().position();
            const float d = glm::length(offset);
            // Keeps hi above lo even when the two distances are equal or reversed, so the division
            // in the fall-off never has a zero divisor.
            const float lo = std::max(0.0f, s->minDistance),
                        hi = std::max(lo + 1e-3f, s->maxDistance);
            // With distances 2 and 10, a source 4 away gets 1 - 2/8 = 0.75.
            const float fall = d <= lo ? 1.0f : d >= hi ? 0.0f : 1.0f - (d - lo) / (hi - lo);
            // The pan runs from -1 at the listener's left to 1 at its right. A source at the
            // listener's own position has no direction to normalise, so it stays centred.
            const float pan =
                d > 1e-4f ? std::clamp(glm::dot(offset / d, l->transform().right()), -1.0f, 1.0f)
                          : 0.0f;
            // Only the far side is lowered: a pan of 0.5 leaves the right at full level and halves
            // the left.
            placedLeft = fall * std::min(1.0f, 1.0f - pan);
            placedRight = fall * std::min(1.0f, 1.0f + pan);
        }
        // Moves from unplaced (1) to placed by the blend: a placed gain of 0.2 at blend 0.5 gives
        // 0.6.
        left = 1 + (placedLeft - 1) * blend;
        right = 1 + (placedRight - 1) * blend;
    }
    v.gainLeft = g * left;
    v.gainRight = g * right;
    // Voices other than one-shots follow the source's loop flag while they sound, so clearing it
    // lets the current pass play out and then end.
    if (!v.oneShot) v.loop = s->loop;
}

void AudioMixer::OnPhase(Phase phase) {
    if (phase != Phase::Render) return;
    std::lock_guard lock(mutex_);
    // A source that went away takes its sounds with it.
    std::erase_if(voices_, [](const Voice& v) { return v.finished || !v.source; });
    for (Voice& v : voices_) UpdateGains(v);
    // Rearms the warning once there is room again, giving one line per full spell rather than one
    // per dropped sound.
    if (voices_.size() < static_cast<size_t>(std::max(0, config_.maxVoices))) warnedFull_ = false;
    if (!output_) AdvanceSilently(device_.time().unscaledDeltaTime);
}

// Positions count clip frames, so 0.5 s of a 44100 Hz clip moves on by 22050. A looping voice
// wraps and keeps the remainder; others finish. Runs with mutex_ held by OnPhase.
void AudioMixer::AdvanceSilently(double seconds) {
    for (Voice& v : voices_) {
        const double frames = static_cast<double>(v.clip->frames());
        v.position += seconds * v.clip->sampleRate();
        if (v.position >= frames) {
            if (v.loop && frames > 0)
                v.position = std::fmod(v.position, frames);
            else
                v.finished = true;
        }
    }
}

// Fills `out` with `frames` stereo frames, that is twice as many floats. Voices are summed onto
// silence, each from its own fractional position, and the limiter then runs over the sum.
void AudioMixer::Mix(float* out, int frames) {
    if (frames <= 0) return;
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.finished) continue;
        const AudioClip& clip = *v.clip;
        const size_t n = clip.frames();
        const float* s = clip.samples().data();
        const bool stereo = clip.channels() == 2;
        // Clip frames per output frame: a 24000 Hz clip at 48000 Hz output steps by 0.5, so its
        // pitch is kept.
        const double step = static_cast<double>(clip.sampleRate()) / sampleRate_;
        // An empty clip must leave before the loop, which would otherwise wrap by zero and read
        // samples that do not exist.
        if (n == 0) {
            v.finished = true;
            continue;
        }
        for (int i = 0; i < frames; ++i) {
            if (v.position >= static_cast<double>(n)) {
                if (!v.loop) {
                    v.finished = true;
                    break;
                }
                v.position = std::fmod(v.position, static_cast<double>(n));
            }
            // Linear interpolation between neighbouring frames covers clips at other rates.
            const size_t a = static_cast<size_t>(v.position);
            // The frame after the last is the first one for a looping voice, which joins the ends
            // smoothly; otherwise the last frame is held.
            const size_t b = a + 1 < n ? a + 1 : (v.loop ? 0 : a);
            const float w = static_cast<float>(v.position - static_cast<double>(a));
            float left, right;
            if (stereo) {
                left = s[2 * a] + (s[2 * b] - s[2 * a]) * w;
                right = s[2 * a + 1] + (s[2 * b + 1] - s[2 * a + 1]) * w;
            } else {
                left = right = s[a] + (s[b] - s[a]) * w;
            }
            out[2 * i] += left * v.gainLeft;
            out[2 * i + 1] += right * v.gainRight;
            v.position += step;
        }
        // Catches a clip that ends exactly with the block, so it counts as finished now rather
        // than after another call.
        if (!v.loop && v.position >= static_cast<double>(n)) v.finished = true;
    }
    // The limiter: a peak above the ceiling sets the gain that brings it down to the ceiling
    // in the same frame (no look-ahead, so no delay); the gain then eases back toward 1.
    const float ceiling = std::clamp(config_.limiterCeiling, 0.05f, 1.0f);
    // The share of the remaining distance to 1 regained per frame. With a release of 0.1 s at
    // 48000 Hz, about 37% of the gap is left after 4800 frames.
    const float release = 1.0f - std::exp(-1.0f / (std::max(config_.limiterRelease, 1e-3f) *
                                                   static_cast<float>(std::max(sampleRate_, 1))));
    float gain = limiterGain_;
    for (size_t i = 0; i < static_cast<size_t>(frames); ++i) {
        float& left = out[2 * i];
        float& right = out[2 * i + 1];
        gain += (1.0f - gain) * release;
        const float peak = std::max(std::abs(left), std::abs(right));
        // With a ceiling of 0.8, a peak of 2 sets the gain to 0.4. Both channels share one gain,
        // so the stereo balance holds. The test can only pass for a peak above zero, which keeps
        // the division valid.
        if (peak * gain > ceiling) gain = ceiling / peak;
        left = std::clamp(left * gain, -ceiling, ceiling);
        right = std::clamp(right * gain, -ceiling, ceiling);
    }
    // Carried into the next block, so the easing continues across the boundary without a jump in
    // level.
    limiterGain_ = gain;
}

}  // namespace vz::audio
