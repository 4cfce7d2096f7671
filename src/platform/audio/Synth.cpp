#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vz::audio {
namespace {

constexpr double kTwoPi = 6.283185307179586;

float Gain(const Envelope& e, double t, double total) {
    float g = 1;
    if (e.attack > 0 && t < e.attack) g *= static_cast<float>(t / e.attack);
    const double left = total - t;
    if (e.release > 0 && left < e.release) g *= static_cast<float>(std::max(0.0, left / e.release));
    if (e.decay > 0) g *= static_cast<float>(std::exp(-e.decay * t));
    return g;
}

size_t FrameCount(float seconds, int rate) {
    return static_cast<size_t>(std::max(1.0, std::round(static_cast<double>(std::max(0.0f, seconds)) * rate)));
}

// Seconds at the last sample, where the release reaches silence.
double LastMoment(size_t frames, int rate) { return static_cast<double>(frames - 1) / rate; }

}  // namespace

AudioClipPtr Tone(std::string name, float startHz, float endHz, float seconds, float level, Envelope envelope,
                  int sampleRate) {
    const size_t n = FrameCount(seconds, sampleRate);
    const double total = LastMoment(n, sampleRate);
    std::vector<float> s(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double hz = startHz + (endHz - startHz) * (total > 0 ? t / total : 0.0);
        s[i] = level * Gain(envelope, t, total) * static_cast<float>(std::sin(phase));
        phase += kTwoPi * hz / sampleRate;
    }
    return std::make_shared<AudioClip>(std::move(name), sampleRate, 1, std::move(s));
}

AudioClipPtr Noise(std::string name, float seconds, uint32_t seed, float cutoffHz, float level, Envelope envelope,
                   int sampleRate) {
    const size_t n = FrameCount(seconds, sampleRate);
    const double total = LastMoment(n, sampleRate);
    // One-pole low-pass coefficient for the cut-off.
    const float a = 1.0f - static_cast<float>(std::exp(-kTwoPi * cutoffHz / sampleRate));
    std::vector<float> s(n);
    uint32_t x = seed ? seed : 0x9e3779b9u;
    float y = 0;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;  // xorshift32: the same bytes on every device
        x ^= x >> 17;
        x ^= x << 5;
        const float white = static_cast<float>(x) / 2147483648.0f - 1.0f;
        y += a * (white - y);
        s[i] = std::clamp(level * Gain(envelope, static_cast<double>(i) / sampleRate, total) * y, -1.0f, 1.0f);
    }
    return std::make_shared<AudioClip>(std::move(name), sampleRate, 1, std::move(s));
}

}  // namespace vz::audio
