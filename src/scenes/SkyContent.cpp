#include "scenes/SkyContent.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Random.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

namespace vz::scenes {

namespace {

constexpr int kSkyWidth = 128;
constexpr int kSkyHeight = 64;
// A starry sky is drawn finer, so a star is a small point and not a tile of the sky.
constexpr int kStarrySkyScale = 4;

struct SkyColours {
    Color ground;   ///< v = 0, under the horizon
    Color horizon;  ///< v = 0.5
    Color zenith;   ///< v = 1
};

Color Mix(const Color& a, const Color& b, float t) { return glm::mix(a, b, math::Clamp01(t)); }

/// Ground to horizon to zenith; the glow hugs the horizon. `stars` sprinkles the upper sky
/// and `haze` shades it a little across the azimuth so it does not look flat.
std::shared_ptr<render::Texture> SkyImage(const char* name, const SkyColours& c, Random& rng,
                                          int stars, float haze) {
    const int scale = stars > 0 ? kStarrySkyScale : 1;
    const int width = scale * kSkyWidth, height = scale * kSkyHeight;
    std::vector<Color> pixels(static_cast<size_t>(width * height));
    // The haze keeps its breadth across the azimuth at either size.
    std::vector<float> haze0(static_cast<size_t>(kSkyWidth));
    for (float& s : haze0) s = 1 - haze * rng.Value();
    std::vector<float> shade(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        shade[static_cast<size_t>(x)] = haze0[static_cast<size_t>(x / scale)];
    for (int y = 0; y < height; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / height;
        Color row = v < 0.5f ? Mix(c.ground, c.horizon, std::pow(v / 0.5f, 3.0f))
                             : Mix(c.horizon, c.zenith, std::pow((v - 0.5f) / 0.5f, 0.6f));
        // The shading across the azimuth is strongest half way up and gone at the zenith,
        // where every column of the picture meets: there it would draw a star of wedges.
        const float band = v > 0.5f ? std::sin((v - 0.5f) * 2 * glm::pi<float>()) : 0.0f;
        for (int x = 0; x < width; ++x) {
            const float s = glm::mix(1.0f, shade[static_cast<size_t>(x)], band);
            Color p = row * s;
            p.a = 1;
            pixels[static_cast<size_t>(y * width + x)] = p;
        }
    }
    // Stars keep to the upper sky, well above the heights the fog and ambient colours are read at.
    // The image wraps round the sky with v even in the angle above the horizon, so a row high up
    // is a small ring: a star there is as many texels wide as it takes to be as wide as it is
    // tall, and the last rows round the zenith, where a star would be a wedge of the cap, stay
    // dark. Heights are drawn evenly over the sky's area, so stars do not crowd toward the zenith.
    // From 24 degrees up, so the first stars of the dusk are in view of someone looking ahead
    // (the ambient row, v = 0.6, is 18 degrees up).
    const float lowest = std::sin(glm::radians(24.0f)), highest = std::sin(glm::radians(86.0f));
    for (int i = 0; i < stars; ++i) {
        const int x = rng.Range(0, width);
        const float up = std::asin(rng.Range(lowest, highest));
        const int y =
            std::min(height - 1, static_cast<int>((0.5f + up / glm::pi<float>()) * height));
        const float b = rng.Range(0.45f, 0.95f);
        const float elevation = ((static_cast<float>(y) + 0.5f) / height - 0.5f) * glm::pi<float>();
        // A texel is 2π / width round and π / height tall; its ring shrinks with cos(elevation).
        const float ringScale = std::cos(elevation) * 2.0f * height / width;
        const int span = std::max(1, static_cast<int>(std::lround(1.0f / ringScale)));
        for (int k = 0; k < span; ++k) {
            const int column = ((x - span / 2 + k) % width + width) % width;
            pixels[static_cast<size_t>(y * width + column)] = Color(b, b, b * 1.05f, 1);
        }
    }
    auto t = std::make_shared<render::Texture>(width, height, std::move(pixels));
    t->name = name;
    t->wrapMode = render::WrapMode::Repeat;  // the azimuth wraps around
    return t;
}

/// A strip over the day: keys at times 0 … 1, linear between.
std::shared_ptr<render::Texture> DayGradient(const char* name,
                                             const std::vector<std::pair<float, Color>>& keys) {
    constexpr int kWidth = 64;
    std::vector<Color> pixels(kWidth);
    for (int x = 0; x < kWidth; ++x) {
        const float t = (static_cast<float>(x) + 0.5f) / kWidth;
        size_t k = 0;
        while (k + 2 < keys.size() && keys[k + 1].first < t) ++k;
        const auto& [t0, c0] = keys[k];
        const auto& [t1, c1] = keys[k + 1];
        pixels[static_cast<size_t>(x)] = Mix(c0, c1, (t - t0) / (t1 - t0));
    }
    auto tex = std::make_shared<render::Texture>(kWidth, 1, std::move(pixels));
    tex->name = name;
    return tex;
}

SkyImages Make(uint64_t seed) {
    Random rng(seed);
    SkyImages s;
    // The fog and the ambient light are read from these at the horizon (v = 0.5) and a little
    // above it: by day that row is a bright, faintly warm mist, not a grey wall; after sunset a
    // deep blue dusk with its first stars, not an orange murk; at night nearly black, so a
    // flare's light opens the fog visibly.
    s.night = SkyImage(
        "nightSky",
        {{0.01f, 0.01f, 0.015f, 1}, {0.03f, 0.037f, 0.062f, 1}, {0.012f, 0.018f, 0.06f, 1}}, rng,
        420, 0.15f);
    s.morning = SkyImage(
        "morningSky", {{0.36f, 0.34f, 0.3f, 1}, {0.94f, 0.84f, 0.70f, 1}, {0.45f, 0.62f, 0.86f, 1}},
        rng, 0, 0.08f);
    s.afternoon =
        SkyImage("afternoonSky",
                 {{0.4f, 0.42f, 0.38f, 1}, {0.86f, 0.87f, 0.80f, 1}, {0.27f, 0.50f, 0.88f, 1}}, rng,
                 0, 0.06f);
    s.evening = SkyImage(
        "eveningSky", {{0.06f, 0.05f, 0.07f, 1}, {0.30f, 0.22f, 0.30f, 1}, {0.04f, 0.06f, 0.2f, 1}},
        rng, 260, 0.1f);
    const Color moonlit(0.25f, 0.28f, 0.4f, 1), dawn(1.0f, 0.6f, 0.35f, 1),
        noon(1.0f, 0.96f, 0.88f, 1);
    s.sunColor = DayGradient("sunColorGradient", {{0, moonlit},
                                                  {0.22f, moonlit},
                                                  {0.27f, dawn},
                                                  {0.4f, noon},
                                                  {0.6f, noon},
                                                  {0.73f, dawn},
                                                  {0.78f, moonlit},
                                                  {1, moonlit}});
    const Color nightAmbient(0.05f, 0.06f, 0.1f, 1), dayAmbient(0.55f, 0.6f, 0.65f, 1);
    s.ambient = DayGradient("customAmbientLight", {{0, nightAmbient},
                                                   {0.25f, Color(0.5f, 0.42f, 0.38f, 1)},
                                                   {0.5f, dayAmbient},
                                                   {0.75f, Color(0.45f, 0.3f, 0.28f, 1)},
                                                   {1, nightAmbient}});
    s.fog = DayGradient("customFogColor", {{0, Color(0.04f, 0.05f, 0.08f, 1)},
                                           {0.25f, Color(0.85f, 0.65f, 0.5f, 1)},
                                           {0.5f, Color(0.7f, 0.78f, 0.85f, 1)},
                                           {0.75f, Color(0.8f, 0.45f, 0.3f, 1)},
                                           {1, Color(0.04f, 0.05f, 0.08f, 1)}});
    return s;
}

}  // namespace

const SkyImages& MakeSkyImages(uint64_t seed) {
    // Pictures are read only once made: every device of the process shares one set per seed.
    static std::mutex mutex;
    static std::map<uint64_t, SkyImages> made;
    const std::lock_guard lock(mutex);
    auto it = made.find(seed);
    if (it == made.end()) it = made.emplace(seed, Make(seed)).first;
    return it->second;
}

std::shared_ptr<const render::Mesh> SkyDomeMesh() {
    static const std::shared_ptr<const render::Mesh> mesh = [] {
        auto m = std::make_shared<render::Mesh>();
        constexpr int kRings = 8, kSegments = 16;
        for (int r = 0; r <= kRings; ++r) {
            const float phi = glm::pi<float>() * static_cast<float>(r) / kRings;
            for (int s = 0; s <= kSegments; ++s) {
                const float theta = glm::two_pi<float>() * static_cast<float>(s) / kSegments;
                const Vector3 p(std::sin(phi) * std::sin(theta), std::cos(phi),
                                std::sin(phi) * std::cos(theta));
                m->positions.push_back(p);
                m->uvs.emplace_back(static_cast<float>(s) / kSegments,
                                    1 - static_cast<float>(r) / kRings);
            }
        }
        for (int r = 0; r < kRings; ++r)
            for (int s = 0; s < kSegments; ++s) {
                const auto a = static_cast<uint32_t>(r * (kSegments + 1) + s);
                const auto b = a + kSegments + 1;
                m->indices.insert(m->indices.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
        return std::shared_ptr<const render::Mesh>(std::move(m));
    }();
    return mesh;
}

}  // namespace vz::scenes
