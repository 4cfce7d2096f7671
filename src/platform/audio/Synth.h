// Small generators for the game's synthesised sounds: tones, noise bursts and sweeps with an
// attack/decay envelope, all seeded so every device builds the same samples.
#pragma once

#include <cstdint>
#include <string>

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
AudioClipPtr Noise(std::string name, float seconds, uint32_t seed, float cutoffHz = 4000, float level = 0.5f,
                   Envelope envelope = {}, int sampleRate = kSynthRate);

}  // namespace vz::audio
