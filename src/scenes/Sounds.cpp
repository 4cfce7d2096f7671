#include "scenes/Sounds.h"

#include <algorithm>
#include <functional>

#include "platform/audio/Synth.h"

namespace vz::scenes::sounds {

namespace {

using audio::Envelope;
using audio::SynthBuffer;

Envelope Decay(float perSecond, float attack = 0.002f, float release = 0.03f) {
    Envelope e;
    e.decay = perSecond;
    e.attack = attack;
    e.release = release;
    return e;
}

template <class Make>
audio::AudioClipPtr Once(Make make) {
    return make();
}

}  // namespace

audio::AudioClipPtr RifleShot() {
    static const auto clip = Once([] {
        SynthBuffer b(1.2f);
        b.Noise(0, 0.03f, 31, 1500, 9000, 1.0f, Decay(120));  // the crack
        b.Noise(0, 0.35f, 32, 40, 900, 0.9f, Decay(12));      // the boom
        b.Tone(0, 0.25f, 90, 45, 0.5f, Decay(14));            // the thump in the chest
        b.Noise(0.18f, 1.0f, 33, 150, 1200, 0.18f,
                Decay(4, 0.05f, 0.3f));  // the echo off the trees
        return b.Build("rifleShot", 0.95f);
    });
    return clip;
}

audio::AudioClipPtr FlareShot() {
    static const auto clip = Once([] {
        SynthBuffer b(0.6f);
        b.Tone(0, 0.12f, 220, 110, 0.7f, Decay(25), 2);
        b.Noise(0, 0.08f, 37, 300, 3000, 0.6f, Decay(40));
        b.Noise(0.05f, 0.5f, 38, 2000, 8000, 0.25f,
                Decay(6, 0.02f, 0.2f));  // the hiss as it climbs
        return b.Build("flareShot", 0.8f);
    });
    return clip;
}

audio::AudioClipPtr Reload() {
    static const auto clip = Once([] {
        SynthBuffer b(0.7f);
        const float clicks[] = {0.0f, 0.18f, 0.42f, 0.55f};
        for (int i = 0; i < 4; ++i) {
            b.Noise(clicks[i], 0.04f, 50 + static_cast<uint32_t>(i), 1500, 7000, 0.8f, Decay(90));
            b.Tone(clicks[i], 0.05f, 1800.0f - 300 * static_cast<float>(i), 1200, 0.25f, Decay(70));
        }
        b.Noise(0.2f, 0.2f, 55, 600, 2500, 0.15f, Decay(10));  // the cartridge sliding in
        return b.Build("reload", 0.6f);
    });
    return clip;
}

audio::AudioClipPtr FlareBurning() {
    static const auto clip = Once([] {
        SynthBuffer b(9.5f);
        Envelope e;
        e.attack = 0.2f;
        e.release = 1.0f;
        b.Noise(0, 9.5f, 41, 800, 6000, 0.35f, e);
        b.Swell(3.1f, 0.6f);
        b.Crackle(0, 9.3f, 42, 18, 0.5f);
        return b.Build("flareBurning", 0.5f);
    });
    return clip;
}

audio::AudioClipPtr PickUp() {
    static const auto clip = Once([] {
        SynthBuffer b(0.35f);
        b.Noise(0, 0.12f, 61, 500, 4000, 0.3f, Decay(20));  // a rustle
        b.Tone(0.05f, 0.12f, 660, 660, 0.4f, Decay(18), 2);
        b.Tone(0.14f, 0.2f, 990, 990, 0.4f, Decay(14), 2);
        return b.Build("pickUp", 0.5f);
    });
    return clip;
}

audio::AudioClipPtr Fall() {
    static const auto clip = Once([] {
        SynthBuffer b(0.6f);
        b.Tone(0, 0.2f, 70, 40, 0.8f, Decay(15));
        b.Noise(0, 0.5f, 7, 60, 700, 0.7f, Decay(9));
        b.Noise(0.03f, 0.35f, 8, 1500, 5000, 0.2f, Decay(12));  // leaves
        return b.Build("fall", 0.8f);
    });
    return clip;
}

audio::AudioClipPtr CreatureWakes() {
    static const auto clip = Once([] {
        SynthBuffer b(2.2f);
        Envelope roar;
        roar.attack = 0.4f;
        roar.release = 0.8f;
        b.Tone(0, 2.2f, 55, 80, 0.7f, roar, 5, 7, 0.04f);
        b.Noise(0, 2.2f, 71, 120, 900, 0.5f, roar);  // breath through the roar
        b.Swell(1.3f, 0.55f);
        return b.Build("creatureWakes", 0.95f);
    });
    return clip;
}

audio::AudioClipPtr CreatureNear() {
    static const auto clip = Once([] {
        SynthBuffer b(3.0f);
        Envelope drone;
        drone.attack = 0.8f;
        drone.release = 1.2f;
        b.Tone(0, 3.0f, 41, 39, 0.5f, drone, 3);  // a low drone and, a semitone off, its shadow
        b.Tone(0, 3.0f, 43.5f, 41, 0.35f, drone, 2);
        for (float at : {0.2f, 0.55f, 1.3f, 1.65f})
            b.Tone(at, 0.18f, 70, 45, 0.7f, Decay(18));  // heartbeats
        return b.Build("creatureNear", 0.7f);
    });
    return clip;
}

audio::AudioClipPtr UiClick() {
    static const auto clip = Once([] {
        SynthBuffer b(0.05f);
        b.Tone(0, 0.04f, 2200, 1600, 0.6f, Decay(120));
        b.Noise(0, 0.01f, 81, 3000, 9000, 0.4f, Decay(300));
        return b.Build("uiClick", 0.4f);
    });
    return clip;
}

audio::AudioClipPtr HitMark() {
    static const auto clip = Once([] {
        SynthBuffer b(0.12f);
        b.Tone(0, 0.1f, 190, 90, 0.7f, Decay(40));            // the knock
        b.Noise(0, 0.03f, 83, 600, 3000, 0.35f, Decay(150));  // its edge
        b.Tone(0.005f, 0.05f, 1400, 1100, 0.15f, Decay(90));  // a faint tick on top
        return b.Build("hitMark", 0.6f);
    });
    return clip;
}

const Clips& Hurt() {
    static const Clips clips = [] {
        Clips v;
        for (int i = 0; i < 3; ++i) {
            SynthBuffer b(0.35f);
            const float f = 210.0f - 25.0f * static_cast<float>(i);
            Envelope e = Decay(6, 0.02f, 0.08f);
            b.Tone(0, 0.33f, f, f * 0.7f, 0.6f, e, 4, 9, 0.03f);  // the voice
            b.Noise(0, 0.3f, 90 + static_cast<uint32_t>(i), 300, 2500, 0.2f,
                    e);  // the breath in it
            v.push_back(b.Build("hurt" + std::to_string(i), 0.6f));
        }
        return v;
    }();
    return clips;
}

const Clips& Steps() {
    static const Clips clips = [] {
        Clips v;
        for (int i = 0; i < 4; ++i) {
            SynthBuffer b(0.18f);
            const uint32_t seed = 100 + static_cast<uint32_t>(i);
            b.Noise(0, 0.08f, seed, 50, 500, 0.7f, Decay(35));  // the heel
            b.Noise(0.02f, 0.14f, seed + 10, 1200, 6000, 0.25f,
                    Decay(25));  // leaves and twigs under it
            v.push_back(b.Build("step" + std::to_string(i), 0.35f));
        }
        return v;
    }();
    return clips;
}

const Clips& EarthSteps() {
    static const Clips clips = [] {
        Clips v;
        for (int i = 0; i < 4; ++i) {
            SynthBuffer b(0.16f);
            const uint32_t seed = 120 + static_cast<uint32_t>(i);
            b.Noise(0, 0.06f, seed, 40, 350, 0.8f, Decay(45));             // a dull heel
            b.Noise(0.01f, 0.12f, seed + 10, 600, 3000, 0.2f, Decay(30));  // grit sliding
            v.push_back(b.Build("earthStep" + std::to_string(i), 0.35f));
        }
        return v;
    }();
    return clips;
}

const Clips& RockSteps() {
    static const Clips clips = [] {
        Clips v;
        for (int i = 0; i < 4; ++i) {
            SynthBuffer b(0.14f);
            const uint32_t seed = 140 + static_cast<uint32_t>(i);
            b.Noise(0, 0.03f, seed, 1500, 9000, 0.7f, Decay(120));  // the sole's click
            b.Tone(0, 0.06f, 700.0f + 60.0f * static_cast<float>(i), 500, 0.2f, Decay(60));
            b.Noise(0, 0.08f, seed + 10, 80, 600, 0.4f, Decay(50));
            v.push_back(b.Build("rockStep" + std::to_string(i), 0.35f));
        }
        return v;
    }();
    return clips;
}

Clips AnimalVoice(const std::string& kind, float size) {
    const float pitch = 1.4f / std::max(size, 0.4f);
    const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(kind)&0xffffu) + 1;
    SynthBuffer growl(0.8f);
    Envelope g;
    g.attack = 0.08f;
    g.release = 0.2f;
    growl.Tone(0, 0.8f, 120 * pitch, 80 * pitch, 0.6f, g, 4, 23, 0.06f);
    growl.Noise(0, 0.8f, seed, 80 * pitch, 800 * pitch, 0.4f, g);
    growl.Swell(11, 0.4f);  // the rattle in the throat
    SynthBuffer bite(0.25f);
    bite.Noise(0, 0.05f, seed + 1, 1000, 7000, 0.9f, Decay(80));  // the snap of the jaws
    bite.Noise(0.03f, 0.2f, seed + 2, 100, 1500, 0.5f, Decay(20));
    bite.Tone(0, 0.1f, 180 * pitch, 90 * pitch, 0.4f, Decay(40));
    return {growl.Build(kind + "Growl", 0.7f), bite.Build(kind + "Bite", 0.8f)};
}

audio::AudioClipPtr DayAmbience(uint32_t seed, float seconds) {
    SynthBuffer b(seconds);
    Envelope wind;
    wind.attack = 0.5f;
    wind.release = 0.5f;
    b.Noise(0, seconds, seed ^ 0x5u, 200, 1800, 0.25f, wind);
    b.Swell(0.23f, 0.5f);
    // Birds: short chirps rising and falling, here and there.
    uint32_t x = seed * 747796405u + 1;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return static_cast<float>(x >> 8) / static_cast<float>(1u << 24);
    };
    for (float t = 0.4f; t < seconds - 0.6f; t += 0.5f + 1.2f * next()) {
        const float f = 2600 + 1600 * next();
        const int notes = 2 + static_cast<int>(next() * 3);
        for (int k = 0; k < notes; ++k)
            b.Tone(t + 0.09f * static_cast<float>(k), 0.07f, f, f * (k % 2 ? 0.8f : 1.2f), 0.1f,
                   Decay(30, 0.01f, 0.02f));
    }
    return b.Build("dayAmbience", 0.3f);
}

audio::AudioClipPtr CreatureStep() {
    static const auto clip = Once([] {
        SynthBuffer b(0.35f);
        b.Tone(0, 0.3f, 70, 38, 0.9f, Decay(11));                 // the weight coming down
        b.Noise(0, 0.12f, 101, 80, 900, 0.6f, Decay(30));         // the thud in the ground
        b.Noise(0.02f, 0.25f, 102, 900, 5000, 0.25f, Decay(16));  // twigs and litter
        return b.Build("creatureStep", 0.9f);
    });
    return clip;
}

audio::AudioClipPtr CreatureBreath() {
    static const auto clip = Once([] {
        constexpr float kLength = 3.2f;
        SynthBuffer b(kLength);
        Envelope in;
        in.attack = 0.5f;
        in.release = 0.4f;
        // In (a hoarse rising draw), a pause, out (longer, lower, with a growl under it).
        b.Noise(0.1f, 1.0f, 111, 150, 1500, 0.5f, in);
        b.Noise(1.5f, 1.4f, 112, 90, 900, 0.6f, in);
        b.Tone(1.5f, 1.4f, 62, 48, 0.35f, in, 5, 11, 0.05f);
        return b.Build("creatureBreath", 0.7f);
    });
    return clip;
}

audio::AudioClipPtr Heartbeat() {
    static const auto clip = Once([] {
        SynthBuffer b(0.8f);
        b.Tone(0.02f, 0.16f, 62, 40, 0.9f, Decay(20));   // lub
        b.Tone(0.24f, 0.14f, 70, 44, 0.65f, Decay(24));  // dub
        return b.Build("heartbeat", 0.8f);
    });
    return clip;
}

audio::AudioClipPtr Panting() {
    static const auto clip = Once([] {
        SynthBuffer b(1.6f);
        Envelope breath;
        breath.attack = 0.08f;
        breath.release = 0.15f;
        b.Noise(0.05f, 0.45f, 131, 400, 3500, 0.5f, breath);  // in
        b.Noise(0.75f, 0.6f, 132, 250, 2500, 0.6f, breath);   // out
        return b.Build("panting", 0.5f);
    });
    return clip;
}

audio::AudioClipPtr MenuAmbience() {
    static const auto clip = Once([] {
        // Eight seconds with whole cycles of its swells, so the loop has no seam to hear.
        constexpr float kLength = 8;
        SynthBuffer b(kLength);
        Envelope wind;
        wind.attack = 0.02f;
        wind.release = 0.02f;
        b.Noise(0, kLength, 121, 80, 700, 0.4f, wind);
        b.Swell(1 / kLength, 0.35f);
        b.Noise(0, kLength, 122, 1200, 4000, 0.08f, wind);  // leaves, far off
        b.Swell(2 / kLength, 0.6f, 1.3f);
        return b.Build("menuAmbience", 0.25f);
    });
    return clip;
}

audio::AudioClipPtr NightAmbience(uint32_t seed, float seconds) {
    SynthBuffer b(seconds);
    Envelope wind;
    wind.attack = 0.5f;
    wind.release = 0.5f;
    b.Noise(0, seconds, seed ^ 0x9u, 60, 400, 0.3f, wind);
    b.Swell(0.11f, 0.4f);
    // Crickets: a high tone pulsed in bursts.
    SynthBuffer crickets(seconds);
    crickets.Tone(0, seconds, 4300, 4300, 0.08f, wind);
    crickets.Swell(28, 0.0f);
    crickets.Swell(0.7f, 0.1f);
    auto clip = crickets.Build("crickets", 0.06f);
    const auto cricket = clip->samples();
    auto base = b.Build("wind", 0.3f);
    std::vector<float> mixed(base->samples().begin(), base->samples().end());
    for (size_t i = 0; i < mixed.size() && i < cricket.size(); ++i) mixed[i] += cricket[i];
    return std::make_shared<audio::AudioClip>("nightAmbience", base->sampleRate(), 1,
                                              std::move(mixed));
}

}  // namespace vz::scenes::sounds
