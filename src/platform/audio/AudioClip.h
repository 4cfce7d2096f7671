// A sound in memory: float PCM, mono or stereo, at its own sample rate. Our sounds are
// synthesised (Synth.h); WAV files load through SDL for anything recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vz::audio {

class AudioClip {
  public:
    /// `samples` interleaved by channel, each -1..1. `channels` is 1 or 2 and `sampleRate`
    /// above 0 (asserted: clips are built by our own code).
    AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples);

    const std::string& name() const { return name_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    /// Sample frames (one sample per channel each).
    size_t frames() const { return samples_.size() / static_cast<size_t>(channels_); }
    /// Seconds.
    double length() const { return static_cast<double>(frames()) / sampleRate_; }
    std::span<const float> samples() const { return samples_; }

  private:
    std::string name_;
    int sampleRate_;
    int channels_;
    std::vector<float> samples_;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

struct ClipLoad {
    AudioClipPtr clip;  ///< null on failure
    std::string error;  ///< why it failed, empty on success
};

/// Reads a WAV file (any format SDL reads), converted to float at its own rate; more than two
/// channels are folded to stereo. `name` defaults to the file's stem.
ClipLoad LoadWav(const std::filesystem::path& file, std::string name = {});

}  // namespace vz::audio
