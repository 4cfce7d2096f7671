#include "scenes/Pictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/Texture.h"
#include "platform/terrain/Forest.h"

namespace vz::scenes {

namespace {

struct Canvas {
    int w, h;
    std::vector<Color> px;
    Canvas(int width, int height, const Color& fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
    void Blend(int x, int y, const Color& c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        Color& d = px[static_cast<size_t>(y) * w + x];
        d = Color(glm::mix(Vector3(d), Vector3(c), c.a), 1);
    }
    /// An ellipse round (cx, cy) with soft edges; y counts up from the bottom row.
    void Ellipse(float cx, float cy, float rx, float ry, const Color& c) {
        for (int y = static_cast<int>(cy - ry - 1); y <= static_cast<int>(cy + ry + 1); ++y)
            for (int x = static_cast<int>(cx - rx - 1); x <= static_cast<int>(cx + rx + 1); ++x) {
                const float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float edge = std::clamp((1 - d) * std::min(rx, ry), 0.0f, 1.0f);
                if (edge > 0) Blend(x, y, Color(Vector3(c), c.a * edge));
            }
    }
    void Box(float x0, float y0, float x1, float y1, const Color& c) {
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) Blend(x, y, c);
    }
    std::shared_ptr<const render::Texture> Done() { return std::make_shared<render::Texture>(w, h, std::move(px)); }
};

std::shared_ptr<const render::Texture> PaintPortrait(int model);

}  // namespace

std::shared_ptr<const render::Texture> PortraitTexture(int model) {
    static const std::shared_ptr<const render::Texture> painted[3] = {PaintPortrait(0), PaintPortrait(1), PaintPortrait(2)};
    return painted[model == 0 || model == 1 ? model : 2];
}

namespace {

std::shared_ptr<const render::Texture> PaintPortrait(int model) {
    constexpr int kSize = 96;
    Canvas c(kSize, kSize, Color(0.12f, 0.18f, 0.14f, 1));
    // A dusk-green backdrop, lighter toward the top.
    for (int y = 0; y < kSize; ++y) c.Box(0, static_cast<float>(y), kSize, static_cast<float>(y + 1),
                                          Color(0.25f, 0.35f, 0.28f, 0.6f * static_cast<float>(y) / kSize));
    if (model != 0 && model != 1) {
        // Nobody there: a grey silhouette.
        const Color shade(0.3f, 0.32f, 0.33f, 1);
        c.Ellipse(48, 8, 38, 26, shade);
        c.Ellipse(48, 52, 20, 24, shade);
        return c.Done();
    }
    const Color jacket = model == 0 ? Color(0.3f, 0.38f, 0.22f, 1) : Color(0.55f, 0.18f, 0.14f, 1);
    const Color hat = model == 0 ? Color(0.55f, 0.4f, 0.2f, 1) : Color(0.15f, 0.15f, 0.16f, 1);
    const Color skin(0.8f, 0.6f, 0.47f, 1), dark(0.1f, 0.08f, 0.07f, 1);
    c.Ellipse(48, 6, 40, 28, jacket);                                 // shoulders
    c.Box(42, 20, 54, 34, Color(skin.r * 0.85f, skin.g * 0.85f, skin.b * 0.85f, 1));  // neck
    c.Ellipse(48, 48, 19, 23, skin);                                  // face
    c.Ellipse(40, 50, 3, 2.5f, dark);                                 // eyes
    c.Ellipse(56, 50, 3, 2.5f, dark);
    c.Box(41, 36, 55, 38, Color(0.55f, 0.3f, 0.27f, 1));              // mouth
    if (model == 1) c.Ellipse(48, 34, 16, 9, Color(0.35f, 0.24f, 0.16f, 0.9f));  // beard
    c.Box(22, 64, 74, 68, hat);                                       // brim
    c.Ellipse(48, 72, 17, 11, hat);                                   // crown of the hat
    return c.Done();
}

}  // namespace

std::shared_ptr<const render::Texture> MinimapTexture(const terrain::Forest& forest, int size) {
    const terrain::HeightField& g = forest.ground;
    size = std::max(size, 8);
    Canvas c(size, size, Color(0.2f, 0.35f, 0.18f, 1));
    const float lo = g.MinHeight(), hi = g.MaxHeight();
    const float width = g.maxX() - g.minX(), depth = g.maxZ() - g.minZ();
    const int n = g.resolution();
    auto heightAt = [&](float fx, float fz) {  // fractions 0..1 of the ground
        const int i = std::clamp(static_cast<int>(fx * static_cast<float>(n - 1) + 0.5f), 0, n - 1);
        const int j = std::clamp(static_cast<int>(fz * static_cast<float>(n - 1) + 0.5f), 0, n - 1);
        return g.Sample(i, j);
    };
    // The ground: greener in the hollows, paler on the tops, shaded as if lit from the north-west.
    const float step = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) * step, fz = (static_cast<float>(y) + 0.5f) * step;
            const float h = heightAt(fx, fz);
            const float t = hi > lo ? (h - lo) / (hi - lo) : 0.5f;
            const float slope = heightAt(fx - step, fz + step) - heightAt(fx + step, fz - step);
            const float shade = std::clamp(1.0f + slope * 0.08f, 0.7f, 1.3f);
            const Vector3 ground = glm::mix(Vector3(0.2f, 0.34f, 0.16f), Vector3(0.42f, 0.45f, 0.26f), t) * shade;
            c.px[static_cast<size_t>(y) * size + x] = Color(glm::clamp(ground, 0.0f, 1.0f), 1);
        }
    auto toPixel = [&](const Vector3& p) {
        return Vector2((p.x - g.minX()) / width * static_cast<float>(size), (p.z - g.minZ()) / depth * static_cast<float>(size));
    };
    const float perMetre = static_cast<float>(size) / std::max(width, depth);
    for (const terrain::Bush& b : forest.bushes) {
        const Vector2 p = toPixel(b.position);
        c.Ellipse(p.x, p.y, std::max(0.6f, b.radius * perMetre), std::max(0.6f, b.radius * perMetre), Color(0.14f, 0.27f, 0.12f, 0.6f));
    }
    for (const terrain::Rock& r : forest.rocks) {
        const Vector2 p = toPixel(r.centre);
        const float rad = std::max(0.7f, r.halfExtents.x * perMetre);
        c.Ellipse(p.x, p.y, rad, rad, Color(0.55f, 0.55f, 0.52f, 0.9f));
    }
    for (const terrain::Tree& t : forest.trees) {
        const Vector2 p = toPixel(t.position);
        const float rad = std::max(0.8f, t.crownRadius * perMetre);
        c.Ellipse(p.x, p.y, rad, rad, Color(0.06f, 0.16f, 0.07f, 0.75f));
    }
    return c.Done();
}

}  // namespace vz::scenes
