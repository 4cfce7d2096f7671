/*
 * Computes mono clips sample by sample from sines and seeded xorshift noise. The free functions
 * make a whole clip from one generator; SynthBuffer adds several layers into one buffer, each over
 * its own span, and Build scales the result into a clip. All shaped layers share Gain, which needs
 * the time of the last sample as its total so the release ends in silence. Call order matters for
 * Swell, which affects only the layers already added.
 */
#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vz::audio {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Attack, release and decay multiply, so they may overlap in a short sound. With an attack of
// 0.005 s the gain at 0.0025 s is 0.5; a decay of 6 leaves about 0.05 after half a second.
float Gain(const Envelope& e, double t, double total) {
    float g = 1;
    if (e.attack > 0 && t < e.attack) g *= static_cast<float>(t / e.attack);
    const double left = total - t;
    if (e.release > 0 && left < e.release) g *= static_cast<float>(std::max(0.0, left / e.release));
    if (e.decay > 0) g *= static_cast<float>(std::exp(-e.decay * t));
    return g;
}

// At least one frame, even for zero or negative seconds, because LastMoment subtracts one from an
// unsigned count.
size_t FrameCount(float seconds, int rate) {
    return static_cast<size_t>(
        std::max(1.0, std::round(static_cast<double>(std::max(0.0f, seconds)) * rate)));
}

// Seconds at the last sample, where the release reaches silence.
double LastMoment(size_t frames, int rate) { return static_cast<double>(frames - 1) / rate; }

}  // namespace

AudioClipPtr Tone(std::string name, float startHz, float endHz, float seconds, float level,
                  Envelope envelope, int sampleRate) {
    const size_t n = FrameCount(seconds, sampleRate);
    const double total = LastMoment(n, sampleRate);
    std::vector<float> s(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Halfway through a slide from 400 to 200 Hz this gives 300. A single-sample sound has a
        // total of 0 and keeps startHz.
        const double hz = startHz + (endHz - startHz) * (total > 0 ? t / total : 0.0);
        s[i] = level * Gain(envelope, t, total) * static_cast<float>(std::sin(phase));
        // The phase is summed step by step so that the wave stays continuous while the pitch
        // moves; sin(2π·hz·t) with a changing hz would sweep too far.
        phase += kTwoPi * hz / sampleRate;
    }
    return std::make_shared<AudioClip>(std::move(name), sampleRate, 1, std::move(s));
}

AudioClipPtr Noise(std::string name, float seconds, uint32_t seed, float cutoffHz, float level,
                   Envelope envelope, int sampleRate) {
    const size_t n = FrameCount(seconds, sampleRate);
    const double total = LastMoment(n, sampleRate);
    // One-pole low-pass coefficient for the cut-off.
    const float a = 1.0f - static_cast<float>(std::exp(-kTwoPi * cutoffHz / sampleRate));
    std::vector<float> s(n);
    // Xorshift never leaves zero, so a zero seed is replaced by a fixed one.
    uint32_t x = seed ? seed : 0x9e3779b9u;
    float y = 0;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;  // xorshift32: the same bytes on every device
        x ^= x >> 17;
        x ^= x << 5;
        // Maps the 32-bit range onto -1..1; an x of 2147483648 gives 0.
        const float white = static_cast<float>(x) / 2147483648.0f - 1.0f;
        // Moves y part of the way to each new value. At 4000 Hz and a rate of 22050, a is about
        // 0.68; a lower cut-off makes it smaller and the noise duller.
        y += a * (white - y);
        s[i] = std::clamp(level * Gain(envelope, static_cast<double>(i) / sampleRate, total) * y,
                          -1.0f, 1.0f);
    }
    return std::make_shared<AudioClip>(std::move(name), sampleRate, 1, std::move(s));
}

// rate_ is declared before samples_ and so is set first; the frame count depends on that.
SynthBuffer::SynthBuffer(float seconds, int sampleRate)
    : rate_(sampleRate > 0 ? sampleRate : kSynthRate), samples_(FrameCount(seconds, rate_), 0.0f) {}

namespace {

/// The sample range [first, last) a layer from `at` lasting `seconds` covers in `n` samples.
std::pair<size_t, size_t> Span(float at, float seconds, int rate, size_t n) {
    // A negative start is moved to 0 without shortening the layer. At 22050 Hz, 0.1 s from 0.5 s
    // covers samples 11025 to 13230; whatever lies past the buffer is cut off.
    const double a = std::max(0.0, static_cast<double>(at)) * rate;
    const double b = a + std::max(0.0, static_cast<double>(seconds)) * rate;
    return {std::min(n, static_cast<size_t>(a)), std::min(n, static_cast<size_t>(b))};
}

uint32_t XorShift(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace

SynthBuffer& SynthBuffer::Tone(float at, float seconds, float startHz, float endHz, float level,
                               Envelope envelope, int overtones, float vibratoHz,
                               float vibratoDepth) {
    const auto [first, last] = Span(at, seconds, rate_, samples_.size());
    if (last <= first) return *this;
    const double total = static_cast<double>(last - first - 1) / rate_;
    double phase = 0;
    float norm = 0;
    // Harmonic h + 1 has level 1/(h + 1). Dividing by the sum, 1.83 for two overtones, keeps the
    // layer within `level`.
    for (int h = 0; h <= overtones; ++h) norm += 1.0f / static_cast<float>(h + 1);
    for (size_t i = first; i < last; ++i) {
        const double t = static_cast<double>(i - first) / rate_;
        double hz = startHz + (endHz - startHz) * (total > 0 ? t / total : 0.0);
        // A depth of 0.02 swings 440 Hz between 431.2 and 448.8.
        if (vibratoHz > 0) hz *= 1.0 + vibratoDepth * std::sin(kTwoPi * vibratoHz * t);
        float v = 0;
        for (int h = 0; h <= overtones; ++h)
            v += static_cast<float>(std::sin(phase * (h + 1))) / static_cast<float>(h + 1);
        samples_[i] += level * Gain(envelope, t, total) * v / norm;
        phase += kTwoPi * hz / rate_;
    }
    return *this;
}

SynthBuffer& SynthBuffer::Noise(float at, float seconds, uint32_t seed, float lowHz, float highHz,
                                float level, Envelope envelope) {
    const auto [first, last] = Span(at, seconds, rate_, samples_.size());
    if (last <= first) return *this;
    const double total = static_cast<double>(last - first - 1) / rate_;
    // Larger coefficients follow faster. The first filter keeps what is below highHz, and
    // subtracting the second removes what is below lowHz.
    const float lp = 1.0f - static_cast<float>(std::exp(-kTwoPi * std::max(1.0f, highHz) / rate_));
    const float hp = 1.0f - static_cast<float>(std::exp(-kTwoPi * std::max(1.0f, lowHz) / rate_));
    uint32_t x = seed ? seed : 0x9e3779b9u;
    float low = 0, slow = 0;
    for (size_t i = first; i < last; ++i) {
        const float white = static_cast<float>(XorShift(x)) / 2147483648.0f - 1.0f;
        low += lp * (white - low);  // under highHz
        slow += hp * (low - slow);  // what lies under lowHz, taken away
        const double t = static_cast<double>(i - first) / rate_;
        // The band filters lose level as they narrow; this keeps `level` roughly the loudness.
        samples_[i] += 2.0f * level * Gain(envelope, t, total) * (low - slow);
    }
    return *this;
}

SynthBuffer& SynthBuffer::Crackle(float at, float seconds, uint32_t seed, float perSecond,
                                  float level) {
    const auto [first, last] = Span(at, seconds, rate_, samples_.size());
    uint32_t x = seed ? seed : 0x2545f491u;
    // The chance of a click per sample: 20 a second at 22050 Hz is about 0.0009.
    const double chance = std::max(0.0f, perSecond) / rate_;
    for (size_t i = first; i < last; ++i) {
        // One draw decides each sample and a second sets the strength of a click, so adding or
        // dropping a draw changes every later click for the same seed.
        if (static_cast<double>(XorShift(x)) / 4294967296.0 >= chance) continue;
        // A click: a few samples of decaying, alternating pulse.
        const float strength =
            level * (0.4f + 0.6f * static_cast<float>(XorShift(x) % 1000) / 999.0f);
        // After 40 samples the pulse is down to about 0.3 percent. Clicks closer together than
        // that add up.
        for (size_t k = 0; k < 40 && i + k < last; ++k)
            samples_[i + k] += strength *
                               static_cast<float>(std::exp(-0.15 * static_cast<double>(k))) *
                               ((k % 2) ? -1.0f : 1.0f);
    }
    return *this;
}

SynthBuffer& SynthBuffer::Swell(float hz, float floor, float phase) {
    for (size_t i = 0; i < samples_.size(); ++i) {
        const double t = static_cast<double>(i) / rate_;
        const float w = 0.5f + 0.5f * static_cast<float>(std::sin(kTwoPi * hz * t + phase));
        // Moves between floor and 1: with a floor of 0.3 and w at 0.5 the factor is 0.65.
        samples_[i] *= floor + (1 - floor) * w;
    }
    return *this;
}

AudioClipPtr SynthBuffer::Build(std::string name, float peak) const {
    float loudest = 0;
    for (float v : samples_) loudest = std::max(loudest, std::fabs(v));
    std::vector<float> out = samples_;
    // Near silence is left alone, since dividing by it would blow up the gain. Otherwise quiet
    // buffers are raised as loud ones are lowered: a loudest sample of 2 with peak 0.8 gives a
    // factor of 0.4, so layer levels matter only relative to each other.
    if (loudest > 1e-6f) {
        const float k = std::clamp(peak, 0.0f, 1.0f) / loudest;
        for (float& v : out) v *= k;
    }
    return std::make_shared<AudioClip>(std::move(name), rate_, 1, std::move(out));
}

}  // namespace vz::audio
