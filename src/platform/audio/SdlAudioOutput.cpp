// The SDL side of the mixer: one output device whose callback pulls the mix.
#include <SDL.h>

#include "platform/audio/AudioMixer.h"

namespace vz::audio {
namespace {

// The mixer must outlive the running device, since the callback uses a plain pointer to it. Start
// and Stop are a pair, and Stop may be repeated because it resets what it releases.
class SdlAudioOutput final : public AudioOutput {
  public:
    ~SdlAudioOutput() override { Stop(); }

    int Start(AudioMixer& mixer, int sampleRate, std::string& error) override {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("SDL audio: ") + SDL_GetError();
            return 0;
        }
        // Set before the device is opened, so that Stop on the failure path below also gives back
        // the audio subsystem.
        initialised_ = true;
        mixer_ = &mixer;
        SDL_AudioSpec want{};
        want.freq = sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;  // ~21 ms at 48 kHz: short enough for a shot to feel instant
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // Only the frequency may differ from the request. Format and channel count stay as asked,
        // which Mix depends on as it writes stereo floats.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ == 0) {
            error = std::string("SDL audio device: ") + SDL_GetError();
            Stop();
            return 0;
        }
        // SDL opens devices paused; the callback begins to run from here, after mixer_ has been
        // set.
        SDL_PauseAudioDevice(device_, 0);
        return have.freq;
    }

    void Stop() override {
        // The device is closed before the subsystem shuts down, and each step runs only if its
        // part of Start succeeded.
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);  // waits for a callback in progress
            device_ = 0;
        }
        if (initialised_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            initialised_ = false;
        }
    }

    const char* name() const override { return "SDL"; }

  private:
    static void Callback(void* self, Uint8* stream, int bytes) {
        auto* out = static_cast<SdlAudioOutput*>(self);
        // SDL counts bytes, Mix counts stereo frames of two 4-byte floats: 8192 bytes are 1024
        // frames.
        out->mixer_->Mix(reinterpret_cast<float*>(stream),
                         bytes / static_cast<int>(2 * sizeof(float)));
    }

    AudioMixer* mixer_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeSdlOutput() { return std::make_unique<SdlAudioOutput>(); }

}  // namespace vz::audio
