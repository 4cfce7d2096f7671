/*
 * Paints the game's flat pictures on the CPU: the vignette, the item icons, the portraits and the
 * map of a forest. All but the vignette are built on a Canvas, which lays soft or hard shapes over
 * its pixels and hands them over as a texture at the end. Shapes painted later cover earlier ones,
 * so the order of the calls is part of each drawing. The vignette, icons and portraits are painted
 * on first request and then shared from function statics, while the map is painted anew on each
 * call because it depends on the forest and size given.
 */
#include "scenes/Pictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/Texture.h"
#include "platform/terrain/Forest.h"

namespace vz::scenes {

namespace {

// A picture in the making, stored row by row with row 0 at the bottom. Coordinates are in pixels,
// and the soft shapes and triangles test pixel centres, hence the added 0.5.
struct Canvas {
    int w, h;
    std::vector<Color> px;
    Canvas(int width, int height, const Color& fill)
        : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
    // The shape methods paint through here, so they may run past the border: pixels outside the
    // picture are dropped. Colours are kept unmultiplied by alpha. Half-clear paint on a
    // half-clear pixel gives alpha 0.5 + 0.5 * 0.5 = 0.75, and the new colour weighs 0.5 / 0.75,
    // two thirds of the mix.
    void Blend(int x, int y, const Color& c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        Color& d = px[static_cast<size_t>(y) * w + x];
        // Paint over what is there; on an opaque picture this is a plain mix.
        const float a = c.a + d.a * (1 - c.a);
        // Clear paint on a clear pixel leaves nothing to mix, and the division below would be by
        // zero.
        if (a <= 0) return;
        d = Color((Vector3(c) * c.a + Vector3(d) * d.a * (1 - c.a)) / a, a);
    }
    /// An ellipse round (cx, cy) with soft edges; y counts up from the bottom row.
    void Ellipse(float cx, float cy, float rx, float ry, const Color& c) {
        for (int y = static_cast<int>(cy - ry - 1); y <= static_cast<int>(cy + ry + 1); ++y)
            for (int x = static_cast<int>(cx - rx - 1); x <= static_cast<int>(cx + rx + 1); ++x) {
                // Distance in units of the radii, so d is 1 on the outline. Both radii must be
                // above zero.
                const float dx = (static_cast<float>(x) + 0.5f - cx) / rx,
                            dy = (static_cast<float>(y) + 0.5f - cy) / ry;
                const float d = std::sqrt(dx * dx + dy * dy);
                // The fade lies inside the outline and is one pixel deep along the shorter radius,
                // but longer along the other: with radii 20 and 5 it starts at d = 0.8, four
                // pixels in from the tip. A radius below one pixel never reaches full cover; 0.6
                // gives at most 0.6.
                const float edge = std::clamp((1 - d) * std::min(rx, ry), 0.0f, 1.0f);
                if (edge > 0) Blend(x, y, Color(Vector3(c), c.a * edge));
            }
    }
    // Hard-edged, with bounds cut to whole pixels and the upper ones left out: 41 to 55 paints
    // columns 41 to 54. Boxes that share a bound therefore meet without overlapping.
    void Box(float x0, float y0, float x1, float y1, const Color& c) {
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) Blend(x, y, c);
    }
    /// A stroke from (x0, y0) to (x1, y1), `width` across, with round ends and soft edges.
    void Segment(float x0, float y0, float x1, float y1, float width, const Color& c) {
        const Vector2 a(x0, y0), ab = Vector2(x1, y1) - a;
        // The floor on the squared length keeps a stroke whose ends coincide from dividing by
        // zero; it comes out as a round dot.
        const float r = width * 0.5f, len2 = std::max(glm::dot(ab, ab), 1e-6f);
        for (int y = static_cast<int>(std::min(y0, y1) - r - 1);
             y <= static_cast<int>(std::max(y0, y1) + r + 1); ++y)
            for (int x = static_cast<int>(std::min(x0, x1) - r - 1);
                 x <= static_cast<int>(std::max(x0, x1) + r + 1); ++x) {
                const Vector2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                // The place along the stroke nearest to the pixel, held to 0..1. Past either end
                // the distance is measured to the end point, which makes the ends round.
                const float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
                // The fade straddles the outline: a stroke 4 wide is solid to 1.5 pixels from its
                // middle line, half covered at 2 and gone at 2.5. The scan's margin of one pixel
                // beyond the radius takes this in.
                const float edge = std::clamp(r - glm::length(p - (a + ab * t)) + 0.5f, 0.0f, 1.0f);
                if (edge > 0) Blend(x, y, Color(Vector3(c), c.a * edge));
            }
    }
    /// A filled triangle, corners in any order.
    void Triangle(Vector2 a, Vector2 b, Vector2 d, const Color& c) {
        // Twice the signed area of p, q, r; the sign tells on which side of the line p to q the
        // point r lies.
        const auto side = [](Vector2 p, Vector2 q, Vector2 r) {
            return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        };
        const float area = side(a, b, d);
        // Corners on one line enclose nothing, and the weights below divide by this area.
        if (std::fabs(area) < 1e-6f) return;
        for (int y = static_cast<int>(std::min({a.y, b.y, d.y}));
             y <= static_cast<int>(std::max({a.y, b.y, d.y})); ++y)
            for (int x = static_cast<int>(std::min({a.x, b.x, d.x}));
                 x <= static_cast<int>(std::max({a.x, b.x, d.x})); ++x) {
                const Vector2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                // Each weight is the share of the area opposite one corner. Dividing by the signed
                // area cancels the winding, so inside points get three weights of zero or more
                // whichever way the corners run. Edges are hard, and a pixel centre exactly on one
                // counts as inside.
                const float u = side(b, d, p) / area, v = side(d, a, p) / area,
                            t = side(a, b, p) / area;
                if (u >= 0 && v >= 0 && t >= 0) Blend(x, y, c);
            }
    }
    // Gives the pixels away, so this must be the last call on a canvas.
    std::shared_ptr<const render::Texture> Done() {
        return std::make_shared<render::Texture>(w, h, std::move(px));
    }
};

// Declared ahead because the functions below use them before their bodies appear in the second
// unnamed namespace.
std::shared_ptr<const render::Texture> PaintPortrait(int model);
std::shared_ptr<const render::Texture> PaintIcon(ItemIcon icon);

}  // namespace

std::shared_ptr<const render::Texture> VignetteTexture() {
    static const std::shared_ptr<const render::Texture> texture = [] {
        constexpr int kW = 128, kH = 72;
        std::vector<Color> px(static_cast<size_t>(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Pixel centres mapped to -1..1 on both axes, whatever the picture's proportions.
                const float u = (static_cast<float>(x) + 0.5f) / kW * 2 - 1,
                            v = (static_cast<float>(y) + 0.5f) / kH * 2 - 1;
                // An ellipse the shape of the screen: clear to 0.45 of the way out, full at the
                // corners, eased at both ends.
                const float r = std::sqrt(u * u + v * v) / std::sqrt(2.0f);
                // r is 1 at the exact corner, and the ramp runs from 0.32 to 0.94, so corner
                // pixels are fully opaque. The middle of a side has r = 0.71, t = 0.62 and, after
                // easing, an alpha of about 0.68. The colour stays white; only alpha varies.
                const float t = std::clamp((r - 0.32f) / 0.62f, 0.0f, 1.0f);
                px[static_cast<size_t>(y * kW + x)] = Color(1, 1, 1, t * t * (3 - 2 * t));
            }
        auto t = std::make_shared<render::Texture>(kW, kH, std::move(px));
        t->name = "vignette";
        return std::shared_ptr<const render::Texture>(std::move(t));
    }();
    return texture;
}

// The first call paints every icon, later ones only look up. SignalRocket has to stay the last
// enumerator: an icon added after it would not be painted here and would get the fallback.
std::shared_ptr<const render::Texture> ItemIconTexture(ItemIcon icon) {
    static const auto painted = [] {
        std::vector<std::shared_ptr<const render::Texture>> all;
        for (int i = 0; i <= static_cast<int>(ItemIcon::SignalRocket); ++i)
            all.push_back(PaintIcon(static_cast<ItemIcon>(i)));
        return all;
    }();
    const auto i = static_cast<size_t>(icon);
    // A value outside the painted range gets the first icon; a negative one turns into a huge
    // index and ends up there too.
    return i < painted.size() ? painted[i] : painted.front();
}

// Models 0 and 1 have their own portrait; any other number shares the third picture, the
// silhouette.
std::shared_ptr<const render::Texture> PortraitTexture(int model) {
    static const std::shared_ptr<const render::Texture> painted[3] = {
        PaintPortrait(0), PaintPortrait(1), PaintPortrait(2)};
    return painted[model == 0 || model == 1 ? model : 2];
}

namespace {

std::shared_ptr<const render::Texture> PaintPortrait(int model) {
    constexpr int kSize = 96;
    Canvas c(kSize, kSize, Color(0.12f, 0.18f, 0.14f, 1));
    // A dusk-green backdrop, lighter toward the top.
    for (int y = 0; y < kSize; ++y)
        c.Box(0, static_cast<float>(y), kSize, static_cast<float>(y + 1),
              Color(0.25f, 0.35f, 0.28f, 0.6f * static_cast<float>(y) / kSize));
    // Head and shoulders overlap between rows 28 and 34, so the two ellipses read as one figure.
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
    // Painted from back to front: the face covers the top of the neck, and the hat comes last to
    // hide the top of the face, which reaches row 71.
    c.Ellipse(48, 6, 40, 28, jacket);                                                 // shoulders
    c.Box(42, 20, 54, 34, Color(skin.r * 0.85f, skin.g * 0.85f, skin.b * 0.85f, 1));  // neck
    c.Ellipse(48, 48, 19, 23, skin);                                                  // face
    c.Ellipse(40, 50, 3, 2.5f, dark);                                                 // eyes
    c.Ellipse(56, 50, 3, 2.5f, dark);
    c.Box(41, 36, 55, 38, Color(0.55f, 0.3f, 0.27f, 1));                         // mouth
    // Spans rows 25 to 43, over the mouth but below the eyes; at 0.9 alpha the mouth still shows
    // faintly.
    if (model == 1) c.Ellipse(48, 34, 16, 9, Color(0.35f, 0.24f, 0.16f, 0.9f));  // beard
    c.Box(22, 64, 74, 68, hat);                                                  // brim
    c.Ellipse(48, 72, 17, 11, hat);                                              // crown of the hat
    return c.Done();
}

// Starts from a fully clear canvas, so whatever no shape touches stays see-through. A value
// without a case would give an empty picture.
std::shared_ptr<const render::Texture> PaintIcon(ItemIcon icon) {
    Canvas c(64, 64, Color(0, 0, 0, 0));
    const Color steel(0.55f, 0.58f, 0.62f, 1), dark(0.16f, 0.17f, 0.19f, 1),
        wood(0.55f, 0.33f, 0.16f, 1);
    const Color brass(0.85f, 0.66f, 0.25f, 1), copper(0.78f, 0.42f, 0.22f, 1),
        white(0.93f, 0.93f, 0.9f, 1);
    const Color red(0.85f, 0.12f, 0.1f, 1), orange(0.95f, 0.45f, 0.1f, 1), glow(1, 0.9f, 0.45f, 1);
    switch (icon) {
        case ItemIcon::Rifle:
            // Lying slightly uphill: wooden stock and fore-end, steel barrel, the scope on top.
            c.Triangle({2, 12}, {6, 30}, {24, 28}, wood);
            c.Segment(6, 22, 42, 32, 10, wood);
            c.Segment(32, 31, 62, 39, 5, steel);
            c.Segment(20, 38, 40, 43, 8, dark);
            c.Segment(27, 33, 29, 39, 3, dark);
            c.Segment(24, 24, 22, 16, 3, dark);  // the trigger
            break;
        case ItemIcon::Ammunition:
            // Three cartridges standing side by side.
            for (float x : {16.f, 32.f, 48.f}) {
                // Cartridges stand 16 pixels apart and are 12 wide at the rim, which leaves gaps
                // of 4.
                c.Box(x - 5, 8, x + 5, 38, brass);
                c.Box(x - 6, 8, x + 6, 11, Color(0.7f, 0.52f, 0.18f, 1));
                c.Ellipse(x, 40, 5, 12, copper);
                c.Box(x - 5, 36, x + 5, 38, brass);
                c.Box(x - 3, 12, x - 1, 36, Color(1, 0.85f, 0.5f, 0.5f));  // shine
            }
            break;
        case ItemIcon::FlareGun:
            // A stubby orange pistol with a wide barrel and the flare's red cap in the muzzle.
            c.Segment(22, 30, 32, 10, 11, orange);
            c.Box(10, 30, 56, 46, orange);
            c.Ellipse(56, 38, 4, 8, Color(0.75f, 0.3f, 0.05f, 1));
            c.Ellipse(56, 38, 2.5f, 5, red);
            c.Segment(34, 30, 38, 22, 2, dark);  // trigger guard
            c.Segment(38, 22, 28, 20, 2, dark);
            c.Box(12, 44, 20, 49, dark);  // hammer
            break;
        case ItemIcon::Camera:
            // A dark box on a short post: the lens's glass and a red light that says it records.
            c.Box(28, 4, 36, 20, dark);
            c.Box(10, 18, 50, 44, Color(0.3f, 0.32f, 0.35f, 1));
            c.Box(50, 22, 58, 40, dark);
            c.Ellipse(34, 31, 10, 10, dark);
            c.Ellipse(34, 31, 7, 7, Color(0.3f, 0.55f, 0.9f, 1));
            c.Ellipse(31, 34, 2.5f, 2.5f, Color(0.85f, 0.95f, 1, 0.9f));
            c.Ellipse(16, 38, 3, 3, red);
            break;
        // The braces are needed: without them the later case labels would jump over the
        // initialisation of kPi, which does not compile.
        case ItemIcon::Trap: {
            // Open jaws from above: two toothed half rings on the plate, the hinge across.
            c.Ellipse(32, 32, 8, 8, dark);
            constexpr float kPi = 3.14159265f;
            for (int jaw = 0; jaw < 2; ++jaw)
                for (int i = 0; i < 12; ++i) {
                    // Each jaw is a half turn in 12 strokes of 15 degrees: jaw 0 runs from 0 to
                    // 180, jaw 1 from 180 to 360. For jaw 0 and i = 3 the stroke goes from 45 to
                    // 60 degrees.
                    const float a0 =
                        kPi * (static_cast<float>(jaw) + static_cast<float>(i) / 12.0f);
                    const float a1 = a0 + kPi / 12.0f;
                    c.Segment(32 + 24 * std::cos(a0), 32 + 24 * std::sin(a0),
                              32 + 24 * std::cos(a1), 32 + 24 * std::sin(a1), 4, steel);
                    // Every second stroke carries a tooth, six to a jaw. Its base sits at radius
                    // 22, the inner edge of the ring, and its point at 15, toward the middle.
                    if (i % 2 == 0)
                        c.Triangle(
                            {32 + 22 * std::cos(a0), 32 + 22 * std::sin(a0)},
                            {32 + 22 * std::cos(a1), 32 + 22 * std::sin(a1)},
                            {32 + 15 * std::cos((a0 + a1) / 2), 32 + 15 * std::sin((a0 + a1) / 2)},
                            white);
                }
            c.Segment(8, 32, 56, 32, 3, dark);  // the hinge bar
            break;
        }
        case ItemIcon::Meat:
            // A joint on the bone: the fat rim, the red flesh, the bone's knobbed end.
            c.Segment(36, 28, 56, 10, 6, white);
            c.Ellipse(57, 12, 4, 4, white);
            c.Ellipse(53, 7, 4, 4, white);
            c.Ellipse(28, 36, 22, 18, Color(0.95f, 0.75f, 0.7f, 1));
            // Smaller than the fat and shifted up and left, so the rim is 2 pixels thick at the
            // top and left and 4 at the bottom and right.
            c.Ellipse(27, 37, 19, 15, Color(0.72f, 0.14f, 0.14f, 1));
            c.Ellipse(22, 41, 6, 4, Color(0.9f, 0.45f, 0.4f, 0.8f));
            break;
        case ItemIcon::Medkit:
            // A white case with a handle and the red cross.
            c.Segment(24, 48, 40, 48, 4, dark);
            c.Segment(24, 48, 24, 44, 4, dark);
            c.Segment(40, 48, 40, 44, 4, dark);
            // Painted after the handle, so the case hides the round lower ends of its strokes.
            c.Box(8, 10, 56, 44, white);
            c.Box(8, 10, 56, 13, Color(0.7f, 0.7f, 0.68f, 1));
            c.Box(28, 15, 36, 39, red);
            c.Box(20, 23, 44, 31, red);
            break;
        case ItemIcon::Flashlight:
            // The torch lying across, its beam spreading to the right.
            c.Triangle({40, 32}, {62, 16}, {62, 48}, Color(1, 0.95f, 0.6f, 0.45f));
            c.Segment(6, 32, 30, 32, 10, dark);
            c.Box(28, 24, 40, 40, Color(0.35f, 0.37f, 0.4f, 1));
            c.Ellipse(40, 32, 2, 7, glow);
            c.Box(14, 36, 20, 38, steel);  // the switch
            break;
        case ItemIcon::SignalRocket:
            // Standing on its fins, nose up, a spark at the tail.
            c.Ellipse(32, 6, 5, 5, glow);
            c.Triangle({20, 8}, {32, 24}, {32, 8}, dark);
            c.Triangle({44, 8}, {32, 24}, {32, 8}, dark);
            // The body covers the inner part of both fins, leaving 5 pixels of each to stick out.
            c.Box(25, 11, 39, 46, red);
            c.Box(25, 30, 39, 35, white);
            c.Triangle({24, 46}, {40, 46}, {32, 61}, white);
            break;
    }
    return c.Done();
}

}  // namespace

// The whole ground is stretched over a square picture, with the lowest x at the left and the
// lowest z in the bottom row. The ground needs some extent on both axes and at least one height
// sample, since both are relied on below.
std::shared_ptr<const render::Texture> MinimapTexture(const terrain::Forest& forest, int size) {
    const terrain::HeightField& g = forest.ground;
    size = std::max(size, 8);
    Canvas c(size, size, Color(0.2f, 0.35f, 0.18f, 1));
    const float lo = g.MinHeight(), hi = g.MaxHeight();
    const float width = g.maxX() - g.minX(), depth = g.maxZ() - g.minZ();
    const int n = g.resolution();
    auto heightAt = [&](float fx, float fz) {  // fractions 0..1 of the ground
        // Takes the nearest sample without interpolating: with 5 samples a side, 0.6 gives 2.9,
        // cut to 2. The clamp matters at the picture's border, where the slope lookups ask for
        // fractions below 0 or above 1.
        const int i = std::clamp(static_cast<int>(fx * static_cast<float>(n - 1) + 0.5f), 0, n - 1);
        const int j = std::clamp(static_cast<int>(fz * static_cast<float>(n - 1) + 0.5f), 0, n - 1);
        return g.Sample(i, j);
    };
    // The ground: greener in the hollows, paler on the tops, shaded as if lit from the north-west.
    const float step = 1.0f / static_cast<float>(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) * step,
                        fz = (static_cast<float>(y) + 0.5f) * step;
            const float h = heightAt(fx, fz);
            // Level ground has no range to divide by and takes the middle colour.
            const float t = hi > lo ? (h - lo) / (hi - lo) : 0.5f;
            const float slope = heightAt(fx - step, fz + step) - heightAt(fx + step, fz - step);
            // A height difference of 2 changes the brightness by 16 percent, and from 3.75 on it
            // is capped.
            const float shade = std::clamp(1.0f + slope * 0.08f, 0.7f, 1.3f);
            const Vector3 ground =
                glm::mix(Vector3(0.2f, 0.34f, 0.16f), Vector3(0.42f, 0.45f, 0.26f), t) * shade;
            // Written straight into the pixels rather than blended, so the ground replaces the
            // fill and is opaque.
            c.px[static_cast<size_t>(y) * size + x] = Color(glm::clamp(ground, 0.0f, 1.0f), 1);
        }
    auto toPixel = [&](const Vector3& p) {
        return Vector2((p.x - g.minX()) / width * static_cast<float>(size),
                       (p.z - g.minZ()) / depth * static_cast<float>(size));
    };
    // Pixels per metre of the longer side, used for both radii so that plants and rocks stay
    // round. On ground 200 by 100 in a 100-pixel picture it is 0.5, although positions along the
    // short side are spread at 1 pixel per metre.
    const float perMetre = static_cast<float>(size) / std::max(width, depth);
    // Bushes, then rocks, then trees, so that crowns lie over what stands beneath them and, being
    // partly clear, let it show through. The lower limits on the radii also keep Ellipse from
    // dividing by zero.
    for (const terrain::Bush& b : forest.bushes) {
        const Vector2 p = toPixel(b.position);
        c.Ellipse(p.x, p.y, std::max(0.6f, b.radius * perMetre),
                  std::max(0.6f, b.radius * perMetre), Color(0.14f, 0.27f, 0.12f, 0.6f));
    }
    for (const terrain::Rock& r : forest.rocks) {
        const Vector2 p = toPixel(r.centre);
        // Only the x half extent counts; a rock is drawn as a circle even if it is longer along z.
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
