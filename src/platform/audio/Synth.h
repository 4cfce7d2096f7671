// Small generators for the game's synthesised sounds: tones, noise bursts and sweeps with an
// attack/decay envelope, all seeded so every device builds the same samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace vz::audio {

struct Envelope {
    float attack = 0.005f;  ///< seconds from silence to full level
    float release = 0.05f;  ///< seconds from full level to silence at the end
    /// Exponential fall over the whole sound, per second (0: flat). 6 ≈ a drum-like fall.
    float decay = 0;
};

inline constexpr int kSynthRate = 22050;  ///< Hz; plenty for effects, half the memory of 44.1k

/// A sine tone sliding from `startHz` to `endHz` over the sound (equal: a steady tone).
AudioClipPtr Tone(std::string name, float startHz, float endHz, float seconds, float level = 0.5f,
                  Envelope envelope = {}, int sampleRate = kSynthRate);
/// White noise through a one-pole low-pass (`cutoffHz`), for shots, bites, wind and steps.
AudioClipPtr Noise(std::string name, float seconds, uint32_t seed, float cutoffHz = 4000,
                   float level = 0.5f, Envelope envelope = {}, int sampleRate = kSynthRate);

/// A sound built from layers laid over one another in time: tones with overtones and vibrato,
/// band-limited noise, crackle. Every layer is seeded, so two devices build the same samples.
class SynthBuffer {
  public:
    explicit SynthBuffer(float seconds, int sampleRate = kSynthRate);

    /// A tone from `startHz` to `endHz` between `at` and `at + seconds`; `overtones` adds
    /// that many harmonics at falling levels; `vibratoHz` / `vibratoDepth` (a fraction of the
    /// pitch) wobble it.
    SynthBuffer& Tone(float at, float seconds, float startHz, float endHz, float level,
                      Envelope envelope = {}, int overtones = 0, float vibratoHz = 0,
                      float vibratoDepth = 0);
    /// Noise between `lowHz` and `highHz` (a high-pass and a low-pass of one pole each).
    SynthBuffer& Noise(float at, float seconds, uint32_t seed, float lowHz, float highHz,
                       float level, Envelope envelope = {});
    /// Short clicks scattered at about `perSecond` a second (a fire's crackle, a ratchet).
    SynthBuffer& Crackle(float at, float seconds, uint32_t seed, float perSecond, float level);
    /// Multiplies what is there so far by a slow swell (0..1 between `floor` and 1 at `hz`).
    SynthBuffer& Swell(float hz, float floor, float phase = 0);

    int sampleRate() const { return rate_; }
    /// The clip, its loudest sample scaled to `peak` (silence stays silence).
    AudioClipPtr Build(std::string name, float peak = 0.8f) const;

  private:
    int rate_;
    std::vector<float> samples_;
};

}  // namespace vz::audio
