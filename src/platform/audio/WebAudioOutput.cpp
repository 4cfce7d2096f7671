// The browser side of the mixer: a small Web Audio bridge. A script processor node asks for
// 1024 frames at a time (~21 ms at 48 kHz) and the mix is pulled on the page's own thread.
// Browsers start audio only after a tap, so the context is resumed on the first touch or key.
#include <emscripten.h>

#include "platform/audio/AudioMixer.h"

namespace vz::audio {
namespace {

constexpr int kBlockFrames = 1024;

// Starts the page's audio context; returns its sample rate, 0 when the page has no Web Audio.
// clang-format off
EM_JS(int, vz_web_audio_start, (void* mixer, int sampleRate, int blockFrames), {
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return 0;
    let ctx;
    try {
        ctx = new AC({sampleRate : sampleRate});
    } catch (e) {
        ctx = new AC();
    }
    const node = ctx.createScriptProcessor(blockFrames, 0, 2);
    const bytes = blockFrames * 2 * 4;
    node.onaudioprocess = (ev) => {
        const buf = _malloc(bytes);
        _vz_web_audio_mix(mixer, buf, blockFrames);
        const mix = HEAPF32.subarray(buf >> 2, (buf >> 2) + blockFrames * 2);
        const l = ev.outputBuffer.getChannelData(0), r = ev.outputBuffer.getChannelData(1);
        for (let i = 0; i < blockFrames; ++i) {
            l[i] = mix[2 * i];
            r[i] = mix[2 * i + 1];
        }
        _free(buf);
    };
    node.connect(ctx.destination);
    const resume = () => {
        if (ctx.state !== 'running') ctx.resume();
    };
    for (const t of ['pointerdown', 'touchend', 'keydown']) window.addEventListener(t, resume);
    Module.vzAudio = {ctx : ctx, node : node, resume : resume};
    return ctx.sampleRate | 0;
});
// clang-format on

// clang-format off
EM_JS(void, vz_web_audio_stop, (), {
    const a = Module.vzAudio;
    if (!a) return;
    for (const t of ['pointerdown', 'touchend', 'keydown']) window.removeEventListener(t, a.resume);
    a.node.onaudioprocess = null;
    a.node.disconnect();
    a.ctx.close();
    Module.vzAudio = null;
});
// clang-format on

class WebAudioOutput final : public AudioOutput {
  public:
    ~WebAudioOutput() override { Stop(); }

    int Start(AudioMixer& mixer, int sampleRate, std::string& error) override {
        const int rate = vz_web_audio_start(&mixer, sampleRate, kBlockFrames);
        if (rate <= 0) {
            error = "the page has no Web Audio";
            return 0;
        }
        started_ = true;
        return rate;
    }

    void Stop() override {
        if (started_) vz_web_audio_stop();
        started_ = false;
    }

    const char* name() const override { return "Web Audio"; }

  private:
    bool started_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeWebOutput() { return std::make_unique<WebAudioOutput>(); }

}  // namespace vz::audio

extern "C" EMSCRIPTEN_KEEPALIVE void vz_web_audio_mix(void* mixer, float* out, int frames) {
    static_cast<vz::audio::AudioMixer*>(mixer)->Mix(out, frames);
}
