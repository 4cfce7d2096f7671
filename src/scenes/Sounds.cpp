/*
 * Builds the game's sounds from data instead of recordings. A Recipe lists layers, Make plays them
 * in order onto a SynthBuffer, and the buffer turns the result into a named clip. The fixed
 * recipes are constants, each synthesised on first request through Once; hurt cries and footsteps
 * come as small sets of numbered takes, also kept after the first call. AnimalVoice, DayAmbience
 * and NightAmbience take parameters and synthesise anew on every call, so a caller that needs them
 * often has to keep the result.
 */
#include "scenes/Sounds.h"

#include <algorithm>
#include <functional>
#include <variant>

#include "platform/audio/Synth.h"

namespace vz::scenes::sounds {

namespace {

using audio::Envelope;
using audio::SynthBuffer;

// A larger perSecond dies away sooner: the rifle's crack uses 120, its boom 12. The short default
// attack and release suit knocks and clicks; longer tails pass their own.
Envelope Decay(float perSecond, float attack = 0.002f, float release = 0.03f) {
    Envelope e;
    e.decay = perSecond;
    e.attack = attack;
    e.release = release;
    return e;
}

/// Level flat but for its ends: `attack` seconds in, `release` seconds out.
Envelope Fade(float attack, float release) {
    // Decay stays at Envelope's own default, which is what leaves the level flat between the two
    // ends.
    Envelope e;
    e.attack = attack;
    e.release = release;
    return e;
}

// The layers of a recipe, each laid over what the ones before it made (SynthBuffer's calls,
// with the same arguments).
struct Tone {
    // Recipes fill these structs by position, and nearly all fields are floats, so reordering or
    // inserting one would shift the numbers of every recipe without a compile error.
    float at, seconds, startHz, endHz, level;
    Envelope envelope{};
    // Trailing values may be left out for a plain tone. In kCreatureWakes the closing 5, 7, 0.04f
    // mean five overtones and a 7 Hz vibrato of depth 0.04.
    int overtones = 0;
    float vibratoHz = 0, vibratoDepth = 0;
};
struct Noise {
    float at, seconds;
    // Layers of noise within one recipe use different seeds, so they do not repeat the same random
    // run.
    uint32_t seed;
    float lowHz, highHz, level;
    Envelope envelope{};
};
struct Crackle {
    float at, seconds;
    uint32_t seed;
    float perSecond, level;
};
struct Swell {
    // A swell has no start, length or level of its own: it works on what the earlier layers made,
    // so its place in the list matters.
    float hz, floor, phase = 0;
};
using Layer = std::variant<Tone, Noise, Crackle, Swell>;

/// A sound as data: its name, length in seconds, loudest sample (0..1) and layers in order.
struct Recipe {
    // The take functions leave this empty, and Takes fills it in before the clip is made.
    std::string name;
    float seconds;
    float peak;
    std::vector<Layer> layers;
};

// Visitor that turns each layer into the matching SynthBuffer call. A new type in Layer needs an
// overload here, or the std::visit in Make will not compile.
struct LayOn {
    SynthBuffer& b;
    void operator()(const Tone& t) const {
        b.Tone(t.at, t.seconds, t.startHz, t.endHz, t.level, t.envelope, t.overtones, t.vibratoHz,
               t.vibratoDepth);
    }
    void operator()(const Noise& n) const {
        b.Noise(n.at, n.seconds, n.seed, n.lowHz, n.highHz, n.level, n.envelope);
    }
    void operator()(const Crackle& c) const {
        b.Crackle(c.at, c.seconds, c.seed, c.perSecond, c.level);
    }
    void operator()(const Swell& s) const { b.Swell(s.hz, s.floor, s.phase); }
};

// Synthesises a new clip on every call; sharing is left to Once and the function statics further
// down.
audio::AudioClipPtr Make(const Recipe& r) {
    SynthBuffer b(r.seconds);
    for (const Layer& layer : r.layers) std::visit(LayOn{b}, layer);
    return b.Build(r.name, r.peak);
}

/// `count` takes of one sound, "<name>0".. "<name><count - 1>", take i from `take(i)`.
Clips Takes(const std::string& name, int count, const std::function<Recipe(int)>& take) {
    Clips v;
    for (int i = 0; i < count; ++i) {
        Recipe r = take(i);
        // Has to come before Make, because the clip gets its name when it is built.
        r.name = name + std::to_string(i);
        v.push_back(Make(r));
    }
    return v;
}

// A non-constant int inside braces would be a narrowing error for the uint32_t seeds, hence the
// explicit cast.
uint32_t U(int i) { return static_cast<uint32_t>(i); }
float F(int i) { return static_cast<float>(i); }

// ---- the table: one recipe a sound ------------------------------------------------------------

const Recipe kRifleShot{
    "rifleShot",
    1.2f,
    0.95f,
    {
        Noise{0, 0.03f, 31, 1500, 9000, 1.0f, Decay(120)},                // the crack
        Noise{0, 0.35f, 32, 40, 900, 0.9f, Decay(12)},                    // the boom
        Tone{0, 0.25f, 90, 45, 0.5f, Decay(14)},                          // the thump in the chest
        Noise{0.18f, 1.0f, 33, 150, 1200, 0.18f, Decay(4, 0.05f, 0.3f)},  // the echo off the trees
    }};

const Recipe kFlareShot{
    "flareShot",
    0.6f,
    0.8f,
    {
        Tone{0, 0.12f, 220, 110, 0.7f, Decay(25), 2},
        Noise{0, 0.08f, 37, 300, 3000, 0.6f, Decay(40)},
        Noise{0.05f, 0.5f, 38, 2000, 8000, 0.25f, Decay(6, 0.02f, 0.2f)},  // the hiss as it climbs
    }};

// Four clicks, each a burst of noise with a short ring, built in a loop because only time, seed
// and pitch change.
const Recipe kReload = [] {
    Recipe r{"reload", 0.7f, 0.6f, {}};
    const float clicks[] = {0.0f, 0.18f, 0.42f, 0.55f};
    for (int i = 0; i < 4; ++i) {
        r.layers.push_back(Noise{clicks[i], 0.04f, 50 + U(i), 1500, 7000, 0.8f, Decay(90)});
        // The rings start at 1800, 1500, 1200 and 900 Hz and all end at 1200, so the first two
        // fall, the third holds and the last rises.
        r.layers.push_back(Tone{clicks[i], 0.05f, 1800.0f - 300 * F(i), 1200, 0.25f, Decay(70)});
    }
    // Runs from 0.2 to 0.4 s, filling the gap between the second click at 0.18 and the third at
    // 0.42.
    r.layers.push_back(Noise{0.2f, 0.2f, 55, 600, 2500, 0.15f, Decay(10)});  // the cartridge
    return r;
}();

// The crackle comes after the swell so that it keeps its own level, and stops at 9.3 s, inside the
// hiss's last second of fading.
const Recipe kFlareBurning{"flareBurning",
                           9.5f,
                           0.5f,
                           {
                               Noise{0, 9.5f, 41, 800, 6000, 0.35f, Fade(0.2f, 1.0f)},
                               Swell{3.1f, 0.6f},
                               Crackle{0, 9.3f, 42, 18, 0.5f},
                           }};

// The notes, 660 and 990 Hz, are a fifth apart (3:2), and the second starts 0.03 s before the
// first ends.
const Recipe kPickUp{"pickUp",
                     0.35f,
                     0.5f,
                     {
                         Noise{0, 0.12f, 61, 500, 4000, 0.3f, Decay(20)},  // a rustle
                         Tone{0.05f, 0.12f, 660, 660, 0.4f, Decay(18), 2},
                         Tone{0.14f, 0.2f, 990, 990, 0.4f, Decay(14), 2},
                     }};

const Recipe kFall{
    "fall",
    0.6f,
    0.8f,
    {
        Tone{0, 0.2f, 70, 40, 0.8f, Decay(15)}, Noise{0, 0.5f, 7, 60, 700, 0.7f, Decay(9)},
        Noise{0.03f, 0.35f, 8, 1500, 5000, 0.2f, Decay(12)},  // leaves
    }};

const Recipe kCreatureWakes{
    "creatureWakes",
    2.2f,
    0.95f,
    {
        Tone{0, 2.2f, 55, 80, 0.7f, Fade(0.4f, 0.8f), 5, 7, 0.04f},
        Noise{0, 2.2f, 71, 120, 900, 0.5f, Fade(0.4f, 0.8f)},  // breath through the roar
        Swell{1.3f, 0.55f},
    }};

// The two drones start 2.5 Hz apart (43.5 against 41) and end 2 Hz apart, close enough to beat
// slowly against each other.
const Recipe kCreatureNear = [] {
    const Envelope drone = Fade(0.8f, 1.2f);
    // A low drone and, a semitone off, its shadow; then heartbeats.
    Recipe r{"creatureNear",
             3.0f,
             0.7f,
             {
                 Tone{0, 3.0f, 41, 39, 0.5f, drone, 3},
                 Tone{0, 3.0f, 43.5f, 41, 0.35f, drone, 2},
             }};
    // Two pairs of beats, 0.35 s within a pair and 1.1 s from pair to pair. The last ends at 1.83
    // s and the drone carries on alone.
    for (float at : {0.2f, 0.55f, 1.3f, 1.65f})
        r.layers.push_back(Tone{at, 0.18f, 70, 45, 0.7f, Decay(18)});
    return r;
}();

const Recipe kUiClick{"uiClick",
                      0.05f,
                      0.4f,
                      {
                          Tone{0, 0.04f, 2200, 1600, 0.6f, Decay(120)},
                          Noise{0, 0.01f, 81, 3000, 9000, 0.4f, Decay(300)},
                      }};

const Recipe kHitMark{"hitMark",
                      0.12f,
                      0.6f,
                      {
                          Tone{0, 0.1f, 190, 90, 0.7f, Decay(40)},            // the knock
                          Noise{0, 0.03f, 83, 600, 3000, 0.35f, Decay(150)},  // its edge
                          Tone{0.005f, 0.05f, 1400, 1100, 0.15f, Decay(90)},  // a faint tick on top
                      }};

const Recipe kCreatureStep{
    "creatureStep",
    0.35f,
    0.9f,
    {
        Tone{0, 0.3f, 70, 38, 0.9f, Decay(11)},                 // the weight coming down
        Noise{0, 0.12f, 101, 80, 900, 0.6f, Decay(30)},         // the thud in the ground
        Noise{0.02f, 0.25f, 102, 900, 5000, 0.25f, Decay(16)},  // twigs and litter
    }};

// In (a hoarse rising draw), a pause, out (longer, lower, with a growl under it).
const Recipe kCreatureBreath{"creatureBreath",
                             3.2f,
                             0.7f,
                             {
                                 Noise{0.1f, 1.0f, 111, 150, 1500, 0.5f, Fade(0.5f, 0.4f)},
                                 Noise{1.5f, 1.4f, 112, 90, 900, 0.6f, Fade(0.5f, 0.4f)},
                                 Tone{1.5f, 1.4f, 62, 48, 0.35f, Fade(0.5f, 0.4f), 5, 11, 0.05f},
                             }};

// Looped, 0.8 s a beat makes 75 beats a minute. The second thump ends at 0.38 s, so the loop point
// falls in silence.
const Recipe kHeartbeat{"heartbeat",
                        0.8f,
                        0.8f,
                        {
                            Tone{0.02f, 0.16f, 62, 40, 0.9f, Decay(20)},   // lub
                            Tone{0.24f, 0.14f, 70, 44, 0.65f, Decay(24)},  // dub
                        }};

// The breath out ends at 1.35 s, which leaves a quarter second of silence before the loop starts
// over.
const Recipe kPanting{"panting",
                      1.6f,
                      0.5f,
                      {
                          Noise{0.05f, 0.45f, 131, 400, 3500, 0.5f, Fade(0.08f, 0.15f)},  // in
                          Noise{0.75f, 0.6f, 132, 250, 2500, 0.6f, Fade(0.08f, 0.15f)},   // out
                      }};

// Eight seconds with whole cycles of its swells, so the loop has no seam to hear.
const Recipe kMenuAmbience{
    "menuAmbience",
    8,
    0.25f,
    {
        Noise{0, 8, 121, 80, 700, 0.4f, Fade(0.02f, 0.02f)},
        Swell{1.0f / 8, 0.35f},
        Noise{0, 8, 122, 1200, 4000, 0.08f, Fade(0.02f, 0.02f)},  // leaves, far off
        Swell{2.0f / 8, 0.6f, 1.3f},
    }};

// Takes 0, 1 and 2 start at 210, 185 and 160 Hz, each sliding down to 0.7 of that. The pitch would
// drop below zero at take 9, which bounds the count Hurt may ask for.
Recipe HurtTake(int i) {
    const float f = 210.0f - 25.0f * F(i);
    const Envelope e = Decay(6, 0.02f, 0.08f);
    return {"",
            0.35f,
            0.6f,
            {
                Tone{0, 0.33f, f, f * 0.7f, 0.6f, e, 4, 9, 0.03f},  // the voice
                Noise{0, 0.3f, 90 + U(i), 300, 2500, 0.2f, e},      // the breath in it
            }};
}

// Takes use seeds 100 to 103 for the heel and 110 to 113 for the leaves. The offset of 10 keeps
// the two ranges apart for up to ten takes.
Recipe StepTake(int i) {
    const uint32_t seed = 100 + U(i);
    return {"",
            0.18f,
            0.35f,
            {
                Noise{0, 0.08f, seed, 50, 500, 0.7f, Decay(35)},  // the heel
                Noise{0.02f, 0.14f, seed + 10, 1200, 6000, 0.25f,
                      Decay(25)},  // leaves and twigs under it
            }};
}

// Lower noise bands and faster decays than StepTake's make this step duller and shorter.
Recipe EarthStepTake(int i) {
    const uint32_t seed = 120 + U(i);
    return {"",
            0.16f,
            0.35f,
            {
                Noise{0, 0.06f, seed, 40, 350, 0.8f, Decay(45)},             // a dull heel
                Noise{0.01f, 0.12f, seed + 10, 600, 3000, 0.2f, Decay(30)},  // grit sliding
            }};
}

// The ring starts 60 Hz higher with each take: 700, 760, 820, 880.
Recipe RockStepTake(int i) {
    const uint32_t seed = 140 + U(i);
    return {"",
            0.14f,
            0.35f,
            {
                Noise{0, 0.03f, seed, 1500, 9000, 0.7f, Decay(120)},  // the sole's click
                Tone{0, 0.06f, 700.0f + 60.0f * F(i), 500, 0.2f, Decay(60)},
                Noise{0, 0.08f, seed + 10, 80, 600, 0.4f, Decay(50)},
            }};
}

/// The clip of a fixed recipe, made on first use and shared after.
template <const Recipe& R>
audio::AudioClipPtr Once() {
    // Each recipe instantiates its own copy of this static, and C++ makes its first initialisation
    // thread-safe. The recipes themselves are built during static initialisation, so do not call
    // the accessors from another file's static initialisers: the recipe might not exist yet.
    static const auto clip = Make(R);
    return clip;
}

}  // namespace

audio::AudioClipPtr RifleShot() { return Once<kRifleShot>(); }
audio::AudioClipPtr FlareShot() { return Once<kFlareShot>(); }
audio::AudioClipPtr Reload() { return Once<kReload>(); }
audio::AudioClipPtr FlareBurning() { return Once<kFlareBurning>(); }
audio::AudioClipPtr PickUp() { return Once<kPickUp>(); }
audio::AudioClipPtr Fall() { return Once<kFall>(); }
audio::AudioClipPtr CreatureWakes() { return Once<kCreatureWakes>(); }
audio::AudioClipPtr CreatureNear() { return Once<kCreatureNear>(); }
audio::AudioClipPtr UiClick() { return Once<kUiClick>(); }
audio::AudioClipPtr HitMark() { return Once<kHitMark>(); }
audio::AudioClipPtr CreatureStep() { return Once<kCreatureStep>(); }
audio::AudioClipPtr CreatureBreath() { return Once<kCreatureBreath>(); }
audio::AudioClipPtr Heartbeat() { return Once<kHeartbeat>(); }
audio::AudioClipPtr Panting() { return Once<kPanting>(); }
audio::AudioClipPtr MenuAmbience() { return Once<kMenuAmbience>(); }

// The set lives until the program exits, so callers may hold on to the reference.
const Clips& Hurt() {
    static const Clips clips = Takes("hurt", 3, HurtTake);
    return clips;
}
const Clips& Steps() {
    static const Clips clips = Takes("step", 4, StepTake);
    return clips;
}
const Clips& EarthSteps() {
    static const Clips clips = Takes("earthStep", 4, EarthStepTake);
    return clips;
}
const Clips& RockSteps() {
    static const Clips clips = Takes("rockStep", 4, RockStepTake);
    return clips;
}

// Returns the growl first and the bite second. AnimalClips in Templates.cpp caches the pair per
// kind and height.
Clips AnimalVoice(const std::string& kind, float size) {
    // A size of 1.4 gives pitch 1 and 2.8 gives 0.5, so that growl slides from 60 to 40 Hz. The
    // floor of 0.4 caps pitch at 3.5 and keeps a zero or negative size from breaking the division.
    const float pitch = 1.4f / std::max(size, 0.4f);
    // Masking and adding one gives 1 to 65536, so the bite's seed + 1 and seed + 2 cannot wrap.
    const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>{}(kind)&0xffffu) + 1;
    const Envelope g = Fade(0.08f, 0.2f);
    const Recipe growl{kind + "Growl",
                       0.8f,
                       0.7f,
                       {
                           Tone{0, 0.8f, 120 * pitch, 80 * pitch, 0.6f, g, 4, 23, 0.06f},
                           Noise{0, 0.8f, seed, 80 * pitch, 800 * pitch, 0.4f, g},
                           Swell{11, 0.4f},  // the rattle in the throat
                       }};
    // Only the tone follows the animal's pitch; the two noises keep fixed bands, unlike the
    // growl's.
    const Recipe bite{
        kind + "Bite",
        0.25f,
        0.8f,
        {
            Noise{0, 0.05f, seed + 1, 1000, 7000, 0.9f, Decay(80)},  // the snap of the jaws
            Noise{0.03f, 0.2f, seed + 2, 100, 1500, 0.5f, Decay(20)},
            Tone{0, 0.1f, 180 * pitch, 90 * pitch, 0.4f, Decay(40)},
        }};
    return {Make(growl), Make(bite)};
}

audio::AudioClipPtr DayAmbience(uint32_t seed, float seconds) {
    Recipe r{"dayAmbience",
             seconds,
             0.3f,
             {
                 Noise{0, seconds, seed ^ 0x5u, 200, 1800, 0.25f, Fade(0.5f, 0.5f)},  // wind
                 Swell{0.23f, 0.5f},
             }};
    // Birds: short chirps rising and falling, here and there.
    uint32_t x = seed * 747796405u + 1;
    // Steps a generator whose unsigned arithmetic wraps at 32 bits. Each call changes x, so the
    // order of the calls below decides which song a seed gives.
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        // Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and
        // never rounds up to 1.
        return static_cast<float>(x >> 8) / static_cast<float>(1u << 24);
    };
    // Songs start 0.5 to 1.7 s apart. Stopping 0.6 s before the end leaves room for the longest
    // one, four notes lasting 0.34 s; a clip of one second or less gets no birds.
    for (float t = 0.4f; t < seconds - 0.6f; t += 0.5f + 1.2f * next()) {
        const float f = 2600 + 1600 * next();
        // Gives 2, 3 or 4 notes: a draw of 0.5 becomes 1.5, cut to 1, so 3. Even notes then rise
        // to 1.2 f and odd ones fall to 0.8 f.
        const int notes = 2 + static_cast<int>(next() * 3);
        for (int k = 0; k < notes; ++k)
            r.layers.push_back(Tone{t + 0.09f * F(k), 0.07f, f, f * (k % 2 ? 0.8f : 1.2f), 0.1f,
                                    Decay(30, 0.01f, 0.02f)});
    }
    return Make(r);
}

// Wind and crickets are synthesised apart and then summed, because in a single recipe the
// crickets' fast 28 Hz swell would chop up the wind as well.
audio::AudioClipPtr NightAmbience(uint32_t seed, float seconds) {
    const Envelope wind = Fade(0.5f, 0.5f);
    const auto base = Make({"wind",
                            seconds,
                            0.3f,
                            {
                                Noise{0, seconds, seed ^ 0x9u, 60, 400, 0.3f, wind},
                                Swell{0.11f, 0.4f},
                            }});
    // Crickets: a high tone pulsed in bursts.
    const auto crickets = Make({"crickets",
                                seconds,
                                0.06f,
                                {
                                    Tone{0, seconds, 4300, 4300, 0.08f, wind},
                                    Swell{28, 0.0f},
                                    Swell{0.7f, 0.1f},
                                }});
    const auto cricket = crickets->samples();
    std::vector<float> mixed(base->samples().begin(), base->samples().end());
    // With peaks of 0.3 and 0.06 the sum stays within 0.36, so it needs no clamping.
    for (size_t i = 0; i < mixed.size() && i < cricket.size(); ++i) mixed[i] += cricket[i];
    // Wraps the mixed samples directly instead of going through Make, so the balance just set is
    // not scaled to a new peak.
    return std::make_shared<audio::AudioClip>("nightAmbience", base->sampleRate(), 1,
                                              std::move(mixed));
}

}  // namespace vz::scenes::sounds
