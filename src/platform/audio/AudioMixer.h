// The device's audio: voices started by audio sources, gains from the sources' volumes and
// the listener's place, and the mix. With the SDL output the device's audio thread pulls the
// mix; headless (no output, or a device that would not open) nothing is heard but voices
// still start, run for their clip's length in real time and end, and every start is recorded
// so tests can ask what played.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneSystem.h"

namespace vz {
class Device;
}

namespace vz::audio {

class AudioMixer;
class AudioSource;
class AudioListener;

/// 0 is no voice.
using VoiceId = uint32_t;

struct MixerConfig {
    int sampleRate = 48000;       ///< Hz asked of the output; it may grant another
    int maxVoices = 48;           ///< a start beyond this is dropped (with one warning)
    float masterVolume = 1;       ///< 0..1 over everything
    size_t historyLimit = 10000;  ///< play records kept; the oldest go first
    /// The mix never goes past this (0..1 of full scale): louder moments are turned down at
    /// once, both channels alike, and the gain comes back over `limiterRelease` seconds, so a
    /// fight's shots, bites and roars do not clip.
    float limiterCeiling = 0.95f;
    float limiterRelease = 0.25f;  ///< seconds for the gain to come most of the way back
};

/// One sound started, as recorded for tests and diagnostics.
struct PlayRecord {
    std::string clip;
    std::string object;  ///< name of the source's object
    bool oneShot = false;
    int64_t frame = 0;
};

/// Where the mix goes. An output pulls AudioMixer::Mix from its own thread.
class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    /// Starts pulling; returns the sample rate granted, or 0 with `error` set.
    virtual int Start(AudioMixer& mixer, int sampleRate, std::string& error) = 0;
    /// Stops pulling; Mix is not called again once this returns.
    virtual void Stop() = 0;
    virtual const char* name() const = 0;
};

/// The default audio device through SDL (SDL_AUDIODRIVER chooses the driver; "dummy" in tests).
std::unique_ptr<AudioOutput> MakeSdlOutput();

class AudioMixer : public DeviceService {
  public:
    /// Silent when `output` is null; an output that fails to start gives a warning and a
    /// silent mixer.
    AudioMixer(Device& device, MixerConfig config = {},
               std::unique_ptr<AudioOutput> output = nullptr);
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    static AudioMixer* Of(Device& device);

    bool silent() const { return output_ == nullptr; }
    const char* outputName() const;
    int sampleRate() const { return sampleRate_; }
    float masterVolume() const { return masterVolume_; }
    void SetMasterVolume(float volume);

    // ---- used by sources and listeners --------------------------------------------------------
    /// Starts `clip` for `source`; 0 when refused (voice limit).
    VoiceId Play(AudioSource& source, const AudioClipPtr& clip, bool loop, float volumeScale,
                 bool oneShot);
    void StopVoice(VoiceId voice);
    void StopSource(const AudioSource& source);
    bool IsVoicePlaying(VoiceId voice) const;
    bool IsSourcePlaying(const AudioSource& source) const;
    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    /// The listener that hears the world: the most recently enabled one still enabled.
    AudioListener* listener() const;

    /// Writes `frames` stereo frames (interleaved left, right; overwritten, each within the
    /// limiter's ceiling) and moves every voice on by that much. The output's thread calls it;
    /// so can a test.
    void Mix(float* out, int frames);
    /// The limiter's gain at the end of the last Mix: 1 untouched, below 1 turned down.
    float limiterGain() const { return limiterGain_; }

    // ---- what played (main thread) ------------------------------------------------------------
    const std::vector<PlayRecord>& history() const { return history_; }
    /// Starts of the clip so far (Play and PlayOneShot alike).
    int PlayCount(std::string_view clipName) const;
    void ClearHistory() { history_.clear(); }
    /// Voices sounding now.
    size_t voiceCount() const;
    bool IsPlaying(std::string_view clipName) const;

    /// Render phase: new gains from the sources and the listener; ended voices removed;
    /// headless, playback moves on by the frame's real time.
    void OnPhase(Phase phase) override;

  private:
    struct Voice {
        VoiceId id = 0;
        AudioClipPtr clip;
        const AudioSource* owner = nullptr;  // identity only; `source` says whether it lives
        Ref<AudioSource> source;             // main thread only
        bool oneShot = false;
        bool loop = false;
        float volumeScale = 1;
        double position = 0;  // clip frames
        float gainLeft = 0;
        float gainRight = 0;
        bool finished = false;
    };

    void UpdateGains(Voice& v) const;  // needs the lock
    void AdvanceSilently(double seconds);

    Device& device_;
    MixerConfig config_;
    std::unique_ptr<AudioOutput> output_;
    int sampleRate_;
    float masterVolume_;
    float limiterGain_ = 1;     // the output's thread only
    mutable std::mutex mutex_;  // guards voices_ against the output's thread
    std::vector<Voice> voices_;
    VoiceId nextVoice_ = 1;
    bool warnedFull_ = false;
    std::vector<Ref<AudioListener>> listeners_;
    std::vector<PlayRecord> history_;
};

}  // namespace vz::audio
