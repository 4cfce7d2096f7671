// Audio: what the silent mixer tracks, how voices mix, placed sounds, the SDL output on the
// dummy driver, and WAV loading.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "EngineTestSupport.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Synth.h"

namespace vz::audio {
namespace {

using test::TestDevice;

// A right value of -2, outside the -1..1 range of samples, stands for "no right channel": the clip
// is then mono. Otherwise left and right alternate in the sample list.
AudioClipPtr Constant(std::string name, float seconds, float left, float right = -2,
                      int rate = 48000) {
    const size_t frames = static_cast<size_t>(seconds * rate);
    const bool stereo = right > -2;
    std::vector<float> s;
    for (size_t i = 0; i < frames; ++i) {
        s.push_back(left);
        if (stereo) s.push_back(right);
    }
    return std::make_shared<AudioClip>(std::move(name), rate, stereo ? 2 : 1, std::move(s));
}

struct Rig {
    TestDevice t;
    AudioMixer& mixer;
    // Without an output the mixer is silent, and voices move on with the device's frames or with a
    // direct Mix, both under the test's control.
    explicit Rig(MixerConfig config = {})
        : mixer(t.device->AddService(std::make_unique<AudioMixer>(*t.device, config))) {}

    AudioSource& Source(const std::string& name, AudioClipPtr clip = nullptr,
                        Vector3 at = Vector3(0)) {
        GameObject& o = t.scene().CreateObject(name);
        o.transform().SetPosition(at);
        return o.AddComponent<AudioSource>(std::move(clip));
    }
    std::vector<float> Mix(int frames) {
        // Two samples per frame, left then right. The buffer starts at 99 so that a Mix that added
        // to it, or left part of it unwritten, would show up in the checks.
        std::vector<float> out(static_cast<size_t>(frames) * 2, 99.0f);
        mixer.Mix(out.data(), frames);
        return out;
    }
};

TEST(AudioMixer, OneShotIsCountedOnceAndSoundsForItsLength) {
    Rig r;
    AudioSource& body = r.Source("Player");
    const auto hurt = Noise("hurt1", 0.3f, 7);
    body.PlayOneShot(hurt);
    EXPECT_EQ(r.mixer.PlayCount("hurt1"), 1);
    r.t.Frames(10);  // 0.2 s
    EXPECT_TRUE(body.isPlaying());
    EXPECT_TRUE(r.mixer.IsPlaying("hurt1"));
    r.t.Frames(10);  // 0.4 s
    EXPECT_FALSE(body.isPlaying());
    EXPECT_EQ(r.mixer.voiceCount(), 0u);
    EXPECT_EQ(r.mixer.PlayCount("hurt1"), 1);
    ASSERT_EQ(r.mixer.history().size(), 1u);
    EXPECT_EQ(r.mixer.history()[0].object, "Player");
    EXPECT_TRUE(r.mixer.history()[0].oneShot);
    EXPECT_EQ(r.mixer.history()[0].frame, 0) << "played before the first frame";
}

TEST(AudioMixer, LoopPlaysUntilStoppedAndPlayRestartsTheClip) {
    Rig r;
    AudioSource& night = r.Source("moon", Constant("night", 0.1f, 0.1f));
    night.loop = true;
    night.Play();
    r.t.Frames(50);  // ten passes of the clip
    EXPECT_TRUE(night.isPlaying());
    // PlayCount counts starts, so ten passes of the loop are still one.
    EXPECT_EQ(r.mixer.PlayCount("night"), 1);
    night.Play();
    EXPECT_EQ(r.mixer.voiceCount(), 1u) << "Play restarts, it does not stack";
    night.Stop();
    EXPECT_FALSE(night.isPlaying());

    night.loop = false;
    night.Play();
    r.t.Frames(6);
    EXPECT_FALSE(night.isPlaying());
}

TEST(AudioMixer, MixSumsSourcesWithTheirVolumesAndLimitsThePeaks) {
    Rig r;
    AudioSource& a = r.Source("a", Constant("mono", 1, 0.25f));
    AudioSource& b = r.Source("b", Constant("stereo", 1, 0.5f, -0.5f));
    b.volume = 0.5f;
    a.Play();
    b.Play();
    auto out = r.Mix(64);
    // The mono clip goes to both ears at 0.25; the stereo one at half volume adds 0.25 on the left
    // and -0.25 on the right. That makes 0.5 and 0.
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[126], 0.5f);

    a.PlayOneShot(Constant("loud", 1, 0.9f), 1.0f);
    out = r.Mix(4);
    // 0.25 + 0.25 + 0.9 = 1.4 on the left is brought down to the ceiling, and the right
    // (0.25 - 0.25 + 0.9) by the same gain, so the sound keeps its place between the ears.
    const float ceiling = MixerConfig{}.limiterCeiling;
    EXPECT_FLOAT_EQ(out[0], ceiling);
    EXPECT_NEAR(out[1], 0.9f * ceiling / 1.4f, 1e-5);

    // A volume change reaches the playing voice at the next frame's sync.
    a.Stop();
    b.volume = 0;
    r.t.Frames(1);
    out = r.Mix(4);
    // Silence on both sides also shows that Stop ended the source's one-shot, whose 0.9 would
    // otherwise still be in the mix.
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
}

TEST(AudioMixer, ClipsAtOtherRatesAreInterpolatedAndEndOnTime) {
    Rig r;
    // 24 kHz ramp 0, 0.1, 0.2, 0.3 played at 48 kHz: every output frame moves half a clip frame.
    auto ramp =
        std::make_shared<AudioClip>("ramp", 24000, 1, std::vector<float>{0, 0.1f, 0.2f, 0.3f});
    AudioSource& s = r.Source("s", ramp);
    s.Play();
    const auto out = r.Mix(10);
    // Four clip frames at half speed fill eight output frames. The eighth lies past the last
    // sample, with no neighbour to blend towards, so it repeats 0.3; after that the voice is over
    // and adds nothing.
    const float expected[] = {0, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.3f, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(out[2 * i], expected[i], 1e-6) << "frame " << i;
    EXPECT_FALSE(s.isPlaying());
}

TEST(AudioMixer, PlacedSoundFallsWithDistanceAndPansToItsSide) {
    Rig r;
    GameObject& cam = r.t.scene().CreateObject("camera");
    cam.AddComponent<AudioListener>();  // at the origin, facing +z: +x is to the right
    AudioSource& wolf = r.Source("wolf", Constant("growl", 2, 0.8f), Vector3(10, 0, 0));
    wolf.spatialBlend = 1;
    // With these limits the volume falls in a straight line from full at 0 to silent at 20. At
    // distance 10, 0.8 becomes 0.4; at 5 it becomes 0.6.
    wolf.minDistance = 0;
    wolf.maxDistance = 20;
    wolf.loop = true;
    wolf.Play();
    auto out = r.Mix(2);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.4f) << "half-way to the silent distance, fully right";

    wolf.transform().SetPosition(Vector3(0, 0, 5));
    // The mixer takes over positions at the frame's sync, so without this frame the next mix would
    // still use the old place.
    r.t.Frames(1);
    out = r.Mix(2);
    EXPECT_FLOAT_EQ(out[0], 0.6f);
    EXPECT_FLOAT_EQ(out[1], 0.6f) << "ahead: both ears";

    // The camera viewer's listener takes over while enabled; with none, placed sounds go quiet.
    GameObject& viewer = r.t.scene().CreateObject("cam0");
    viewer.transform().SetPosition(Vector3(0, 0, 25));
    auto& second = viewer.AddComponent<AudioListener>();
    r.t.Frames(1);
    EXPECT_EQ(r.mixer.listener(), &second);
    // The new listener stands at z = 25, exactly 20 from the sound at z = 5, where the volume
    // reaches zero.
    EXPECT_FLOAT_EQ(r.Mix(1)[0], 0.0f);
    second.SetEnabled(false);
    cam.SetActive(false);
    r.t.Frames(1);
    EXPECT_EQ(r.mixer.listener(), nullptr);
    EXPECT_FLOAT_EQ(r.Mix(1)[1], 0.0f);
    cam.SetActive(true);
    r.t.Frames(1);
    EXPECT_FLOAT_EQ(r.Mix(1)[1], 0.6f);
}

TEST(AudioSource, DeactivationStopsItsSoundsAndAnInactiveSourceRefusesToPlay) {
    Rig r;
    AudioSource& s = r.Source("flare", Constant("burn", 5, 0.1f));
    s.Play();
    s.PlayOneShot(Constant("pop", 5, 0.1f));
    EXPECT_EQ(r.mixer.voiceCount(), 2u);
    s.gameObject().SetActive(false);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(r.mixer.voiceCount(), 0u);

    s.PlayOneShot(Constant("pop", 1, 0.1f));
    // The count is still the one from the first "pop": a refused start is not counted.
    EXPECT_EQ(r.mixer.PlayCount("pop"), 1);
    EXPECT_EQ(
        r.t.device->log().Count(LogLevel::Warning,
                                "AudioSource on 'flare' cannot play a one-shot while inactive"),
        1);

    s.gameObject().SetActive(true);
    s.Play();
    r.t.scene().Destroy(s.gameObject());
    r.t.Frames(1);
    EXPECT_EQ(r.mixer.voiceCount(), 0u);
}

TEST(AudioSource, PlayOnAwakeStartsWhenActiveAndAMissingClipIsAWarning) {
    Rig r;
    GameObject& sun = r.t.scene().CreateObject("sun");
    // The object is inactive while the source is added, so the flag below is set before
    // activation, the moment at which it takes effect.
    sun.SetActive(false);
    auto& day = sun.AddComponent<AudioSource>(Constant("day", 1, 0.1f), 0.5f, true);
    day.playOnAwake = true;
    EXPECT_EQ(r.mixer.PlayCount("day"), 0);
    sun.SetActive(true);
    EXPECT_TRUE(day.isPlaying());

    AudioSource& empty = r.Source("match");
    empty.Play();
    EXPECT_EQ(
        r.t.device->log().Count(LogLevel::Warning, "AudioSource on 'match' has no clip to play"),
        1);
    EXPECT_FALSE(empty.isPlaying());
}

TEST(AudioMixer, VoiceLimitDropsExtraStartsWithOneWarning) {
    Rig r(MixerConfig{.maxVoices = 2});
    AudioSource& s = r.Source("crowd");
    const auto step = Constant("step", 0.1f, 0.1f);
    // Two starts fill the limit and two are dropped. Dropped starts are neither counted nor queued
    // for later, and the two drops share one warning.
    for (int i = 0; i < 4; ++i) s.PlayOneShot(step);
    EXPECT_EQ(r.mixer.PlayCount("step"), 2);
    EXPECT_EQ(r.t.device->log().Count(LogLevel::Warning,
                                      "audio: 2 voices already sound; \"step\" dropped"),
              1);
    r.t.Frames(10);
    s.PlayOneShot(step);
    EXPECT_EQ(r.mixer.PlayCount("step"), 3);
}

TEST(AudioMixer, SdlOutputPullsTheMixOnTheDummyDriver) {
    // The last argument 0 keeps a driver already set in the environment. The variable must be in
    // place before the output opens the device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    TestDevice t;
    auto& mixer = t.device->AddService(
        std::make_unique<AudioMixer>(*t.device, MixerConfig{}, MakeSdlOutput()));
    ASSERT_FALSE(mixer.silent()) << "the dummy driver always opens";
    EXPECT_STREQ(mixer.outputName(), "SDL");
    EXPECT_GT(mixer.sampleRate(), 0);
    GameObject& o = t.scene().CreateObject("gun");
    auto& s = o.AddComponent<AudioSource>(Constant("shot", 0.05f, 0.5f));
    s.Play();
    // Only the device's thread moves the voice on here; wait (bounded) for it to finish.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.isPlaying() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(mixer.PlayCount("shot"), 1);
}

void WriteWav16(const std::filesystem::path& file, int rate, const std::vector<int16_t>& samples) {
    std::ofstream f(file, std::ios::binary);
    // Values go out in the machine's own byte order, while WAV expects little-endian, so the
    // helper relies on a little-endian host.
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out the file's first 8 bytes: 44 header bytes less 8 is 36. Four
    // samples make 8 data bytes, so 44 is written.
    u32(36 + data);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<uint32_t>(rate));
    // Bytes per second: one channel of 2 bytes for each frame. The 2 below is the size of one
    // frame, and 16 the bits in a sample.
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(data);
    f.write(reinterpret_cast<const char*>(samples.data()), data);
}

TEST(AudioClip, LoadWavReadsPcmAsFloatAndRefusesBrokenFiles) {
    test::TempDir dir;
    WriteWav16(dir.path() / "click.wav", 8000, {0, 16384, -16384, 32767});
    const ClipLoad ok = LoadWav(dir.path() / "click.wav");
    ASSERT_TRUE(ok.clip) << ok.error;
    EXPECT_EQ(ok.clip->name(), "click");
    EXPECT_EQ(ok.clip->sampleRate(), 8000);
    EXPECT_EQ(ok.clip->channels(), 1);
    ASSERT_EQ(ok.clip->frames(), 4u);
    EXPECT_NEAR(ok.clip->samples()[1], 0.5f, 1e-4);
    EXPECT_NEAR(ok.clip->samples()[2], -0.5f, 1e-4);

    {
        std::ofstream junk(dir.path() / "junk.wav", std::ios::binary);
        junk << "RIFF\x10\0\0\0WAVEnot really";
    }
    for (const char* name : {"junk.wav", "missing.wav"}) {
        const ClipLoad bad = LoadWav(dir.path() / name);
        EXPECT_FALSE(bad.clip) << name;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // error begins with the file's path, whatever detail follows.
        EXPECT_EQ(
            bad.error.rfind("cannot load sound \"" + (dir.path() / name).string() + "\": ", 0), 0u)
            << bad.error;
    }
}

TEST(Synth, SameSeedGivesTheSameSamplesOnEveryDevice) {
    const auto a = Noise("bite", 0.2f, 42), b = Noise("bite", 0.2f, 42),
               c = Noise("bite", 0.2f, 43);
    ASSERT_EQ(a->frames(), static_cast<size_t>(0.2f * kSynthRate));
    // This form of equal takes the length from the first range alone, so the other must be at
    // least as long; the same duration gives the same number of frames.
    EXPECT_TRUE(std::equal(a->samples().begin(), a->samples().end(), b->samples().begin()));
    EXPECT_FALSE(std::equal(a->samples().begin(), a->samples().end(), c->samples().begin()));
    const auto tone = Tone("beep", 440, 440, 0.5f, 0.5f);
    float peak = 0;
    for (float v : tone->samples()) peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(tone->samples().back(), 0.0f) << "released to silence at the end";
}

}  // namespace
}  // namespace vz::audio

namespace vz::audio {
namespace {

TEST(AudioMixer, TheLimiterHoldsEveryFrameUnderItsCeilingAndLetsGoAfterTheBurst) {
    Rig r;
    // The quiet clip lasts 4 s, 192000 frames at 48 kHz, and the mixes below use 120481 of them,
    // so it does not end during the test.
    AudioSource& quiet = r.Source("quiet", Constant("quiet", 4, 0.3f));
    AudioSource& loud = r.Source("loud", Constant("burst", 0.5f, 0.9f, -0.9f));
    quiet.Play();
    loud.Play();
    const float ceiling = MixerConfig{}.limiterCeiling;
    // Half a second of 1.2 / -0.6: never past the ceiling, never clipped flat at full scale.
    const auto burst = r.Mix(24000);
    for (float v : burst) EXPECT_LE(std::abs(v), ceiling + 1e-6f);
    // Bringing 1.2 down to a ceiling of 1 would take a gain of 1 / 1.2, about 0.83, so a value
    // under 0.85 shows the limiter at work.
    EXPECT_LT(r.mixer.limiterGain(), 0.85f);
    // The burst is over: the quiet source comes back to its own level within a second or so,
    // not at once (a jump in loudness) and not never.
    const auto after = r.Mix(480);
    // The burst's 24000 frames ended with the previous mix. The quiet source alone needs no
    // limiting, yet it still comes out below 0.3 because the gain climbs back gradually.
    EXPECT_LT(after[0], 0.3f);
    (void)r.Mix(96000);
    EXPECT_NEAR(r.Mix(1)[0], 0.3f, 1e-3);
    EXPECT_NEAR(r.mixer.limiterGain(), 1.0f, 1e-3);
}

}  // namespace
}  // namespace vz::audio
