#include "scenes/Models.h"

#include <cmath>
#include <functional>

#include "platform/animation/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Texture.h"
#include "scenes/ModelAnimation.h"

namespace vz::scenes {

namespace {

using render::MeshBuilder;

// Runs make to the end before returning and keeps no copy of it, which is why the lambdas passed
// in can capture the caller's locals by reference.
std::shared_ptr<const render::Mesh> Built(const std::function<void(MeshBuilder&)>& make) {
    MeshBuilder b;
    make(b);
    return b.Build();
}

// Scales red, green and blue by f, clamps them to 0..1 and leaves alpha alone, so see-through
// colours keep their strength. Shade(kMetal, 1.6f) turns the red 0.22 into 0.352; a bright colour
// with a large f stops at 1.
Color Shade(const Color& c, float f) { return Color(glm::clamp(Vector3(c) * f, 0.0f, 1.0f), c.a); }

const Color kBark{0.33f, 0.23f, 0.15f, 1};
const Color kBirchBark{0.78f, 0.76f, 0.7f, 1};
const Color kSkin{0.78f, 0.58f, 0.46f, 1};
const Color kMetal{0.22f, 0.23f, 0.25f, 1};
const Color kWood{0.42f, 0.27f, 0.14f, 1};

/// Smoke puffs climb, swell and thin out, then start again at the flame.
class SmokePuffs : public Component {
  public:
    // Plain pointers, not owned: the objects have to live as long as this component. AddFlareModel
    // makes them children of the object that carries it.
    std::vector<GameObject*> puffs;
    void Update() override {
        age_ += time().deltaTime;
        Lay();
    }
    // Places the puffs from age_ alone and adds nothing to it, so it can also be called once
    // before the first Update to set the starting layout.
    void Lay() {
        for (size_t i = 0; i < puffs.size(); ++i) {
            // Each puff runs the same 0..1 cycle, about 2.9 seconds long (1 / 0.35), shifted by
            // its share of the whole. With six puffs at age 0, puff 3 is at phase 0.5: height 0.3
            // + 1.6 = 1.9 and scale 0.7. An empty list never gets here, so there is no division by
            // zero.
            const float phase = std::fmod(
                age_ * 0.35f + static_cast<float>(i) / static_cast<float>(puffs.size()), 1.0f);
            Transform& t = puffs[i]->transform();
            t.SetLocalPosition({0.25f * std::sin(phase * 5 + static_cast<float>(i)),
                                0.3f + phase * 3.2f, 0.15f * phase});
            t.SetLocalScale(Vector3(0.25f + phase * 0.9f));
        }
    }

  private:
    float age_ = 0;
};

/// Moths drawn to the flare's light: loops round the flame, each its own size and pace, with a
/// flutter up and down.
class Moths : public Component {
  public:
    struct Moth {
        Transform* t;
        float radius, speed, height, phase;
    };
    std::vector<Moth> moths;
    void Update() override {
        age_ += time().deltaTime;
        for (const Moth& m : moths) {
            const float a = m.phase + age_ * m.speed;
            const float wobble = 0.35f * std::sin(a * 2.3f + m.phase * 3);
            m.t->SetLocalPosition({(m.radius + 0.15f * wobble) * std::cos(a),
                                   m.height + 0.25f * std::sin(a * 1.7f + m.phase) +
                                       0.05f * std::sin(age_ * 31 + m.phase),
                                   (m.radius - 0.1f * wobble) * std::sin(a)});
        }
    }

  private:
    float age_ = 0;
};

/// The trap's jaws, open (a ring of teeth lying out round the plate) or sprung (the two halves
/// standing up, shut).
void TrapJaws(MeshBuilder& b, const Vector3& h, bool sprung) {
    // The plate in the middle is the same in both looks; the sprung flag changes the teeth round
    // it.
    b.Cylinder(0, h.x * 0.35f, h.y * 0.4f, h.x * 0.35f, 8, Shade(kMetal, 1.3f));
    for (int i = 0; i < 12; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / 12;
        const float side = std::cos(a) >= 0 ? 1.0f : -1.0f;
        Vector3 at(std::cos(a) * h.x * 0.85f, 0, std::sin(a) * h.z * 0.85f);
        // Shutting squeezes the ring along x and keeps its length along z, so the two halves meet
        // in a line. Tooth 0 moves from x = 0.85 h.x to 0.12 h.x and up to 0.4 h.y.
        if (sprung) at = Vector3(std::cos(a) * h.x * 0.12f, h.y * 0.4f, std::sin(a) * h.z * 0.85f);
        b.Place(at, {0, 0, sprung ? -side * 80.0f : 0.0f}, {1, 1, 1});
        b.Cylinder(0, h.x * 0.09f, h.y * 1.6f, 0, 4, Shade(kMetal, 1.6f));
        // The box below takes its position from at itself, so the tooth's placement has to be
        // cleared first or the offset and tilt would be applied twice.
        b.SetPlacement(glm::mat4(1));
        b.Box(at * 0.95f + Vector3(0, h.y * 0.1f, 0), {h.x * 0.13f, h.y * 0.1f, h.z * 0.13f},
              kMetal);
    }
}

/// Shows the open or the sprung jaws: sprung once its "Lock" trigger has been set (nothing
/// takes it back).
class TrapLook : public Component {
  public:
    Ref<GameObject> open, sprung;
    // The look is worked out afresh from the animator each frame, so no state is kept here. An
    // object without an animator, or whose animator has no "Lock" parameter, shows the open jaws.
    void LateUpdate() override {
        auto* a = gameObject().GetComponent<anim::Animator>();
        const bool shut = a && a->HasParameter("Lock") && a->GetBool("Lock");
        // SetActive is called just on the frame where the look differs from what is wanted. Either
        // object may be gone, hence the null tests.
        if (GameObject* o = open.get(); o && o->activeSelf() == shut) o->SetActive(!shut);
        if (GameObject* s = sprung.get(); s && s->activeSelf() != shut) s->SetActive(shut);
    }
};

}  // namespace

// One material for all parts, created on the first call. Changing the returned object changes
// everything that still draws with it; a part that needs another look gets another material
// assigned, as the camera's glass does.
std::shared_ptr<render::Material> ModelMaterial() {
    static const auto m = std::make_shared<render::Material>();
    return m;
}

// Also shared: the camera's glass and the flare's smoke both draw with it, and how far each can be
// seen through comes from the alpha in its vertices.
std::shared_ptr<render::Material> SeeThroughMaterial() {
    static const auto m =
        std::make_shared<render::Material>(std::string(render::shaders::kTransparent));
    return m;
}

std::shared_ptr<render::Material> GlowMaterial() {
    static const auto m = std::make_shared<render::Material>("Unlit");
    return m;
}

// Hangs a mesh under parent at a local offset. That offset is the joint the part turns about when
// animated, so meshes for limbs and heads are modelled round their own origin. The name matters
// too: ModelAnimation looks for the prefixes "Leg" and "Arm" and for exactly "Head", "Tail" and
// "Torso".
GameObject& AddPart(GameObject& parent, const char* name, const Vector3& at,
                    std::shared_ptr<const render::Mesh> mesh) {
    GameObject& o = parent.scene().CreateObject(name, &parent.transform());
    o.transform().SetLocalPosition(at);
    auto& r = o.AddComponent<render::MeshRenderer>();
    r.mesh = std::move(mesh);
    r.sharedMaterial = ModelMaterial();
    return o;
}

// ---- the sky
// ----------------------------------------------------------------------------------------

void AddSkyDisc(GameObject& billboard, float radius, const Color& color) {
    auto& r = billboard.AddComponent<render::MeshRenderer>();
    r.mesh = Built([&](MeshBuilder& b) {
        // The disc and a faint halo round it, in the plane across the view.
        b.Place({0, 0, 0}, {90, 0, 0}, {1, 1, 1});
        // The halo is 2.2 times the disc's radius at an alpha of 0.12. The disc starts at 0.02,
        // beyond the halo's 0.01, so the two faces do not share a plane.
        b.Cylinder(0, radius * 2.2f, 0.01f, radius * 2.2f, 24, Color(Vector3(color), 0.12f));
        b.Cylinder(0.02f, radius, 0.03f, radius, 24, color);
    });
    // Made anew for each disc, unlike the shared materials above, so changing one disc's material
    // leaves another's alone.
    auto material = std::make_shared<render::Material>(std::string(render::shaders::kSkyDisc));
    r.sharedMaterial = std::move(material);
    r.castShadows = false;
}

// Scatters 28 clumps of three flattened balls in a ring round the origin. All distances are
// fractions of the object's own unit size, so the real extent comes from the scale of the clouds
// object.
void AddCloudLayer(GameObject& clouds, uint32_t seed) {
    auto& r = clouds.AddComponent<render::MeshRenderer>();
    r.mesh = Built([&](MeshBuilder& b) {
        uint32_t s = seed;
        auto next = [&s] {
            s = s * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly. Dividing by 2^24
            // therefore gives a value from 0 up to but not including 1, with no rounding up to 1.
            return static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
        };
        for (int i = 0; i < 28; ++i) {
            const float a = glm::two_pi<float>() * next();
            // Distances run from 0.25 to just under 0.8, which leaves the middle of the layer free
            // of clump centres.
            const float d = 0.25f + 0.55f * next();
            const Vector3 at(std::cos(a) * d, 0.02f * next(), std::sin(a) * d);
            for (int k = 0; k < 3; ++k) {
                b.Place(at + Vector3(0.05f * (next() - 0.5f), 0.01f * k, 0.05f * (next() - 0.5f)),
                        {0, 360 * next(), 0},
                        {0.06f + 0.05f * next(), 0.012f + 0.008f * next(), 0.04f + 0.03f * next()});
                // i * 3 + k numbers the balls 0 to 83 without repeats, so no two balls in a layer
                // are given the same seed.
                b.Ball({0, 0, 0}, 1, 1, {0.95f, 0.95f, 0.97f, 1}, 0.2f,
                       seed + static_cast<uint32_t>(i * 3 + k));
            }
        }
    });
    auto material = std::make_shared<render::Material>(std::string(render::shaders::kSkyClouds));
    material->SetMainColor(Color(1, 1, 1, 0.85f));
    r.sharedMaterial = std::move(material);
    r.castShadows = false;
}

// ---- the forest
// ----------------------------------------------------------------------------------

int TreeShapeOf(uint32_t variant) { return static_cast<int>((variant >> 3) % kTreeShapes); }

namespace {

// The foliage picture: a strip of bark on the left (its top corner plain white, for the crown
// cores and bushes), then a needle branch, then a cluster of leaves; the cards cut out by its
// alpha.
constexpr float kNeedleU0 = 0.14f, kNeedleU1 = 0.55f;
constexpr float kLeafU0 = 0.59f, kLeafU1 = 1.0f;

std::shared_ptr<const render::Texture> FoliageTexture() {
    static const std::shared_ptr<const render::Texture> texture = [] {
        constexpr int kW = 256, kH = 128;
        std::vector<Color> px(static_cast<size_t>(kW * kH), Color(1, 1, 1, 0));
        // Bark: furrows running up the trunk, uneven in depth and width; the crown cores and
        // bushes read its plain top corner.
        std::vector<float> furrow(static_cast<size_t>(0.125f * kW));
        Random bark(43);
        for (float& f : furrow) f = bark.Range(0.65f, 1.0f);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < static_cast<int>(0.125f * kW); ++x) {
                const float across = furrow[static_cast<size_t>(x)];
                const float along =
                    0.9f + 0.1f * std::sin(static_cast<float>(y) * 0.7f + across * 9);
                const float b = y >= kH - 8 && x < 8 ? 1.0f : std::min(1.0f, across * along + 0.1f);
                px[static_cast<size_t>(y * kW + x)] = Color(b, b, b, 1);
            }
        Random rng(41);
        auto dot = [&](float x, float y, float r, float shade) {
            for (int j = static_cast<int>(y - r); j <= static_cast<int>(y + r + 1); ++j)
                for (int i = static_cast<int>(x - r); i <= static_cast<int>(x + r + 1); ++i) {
                    if (i < 0 || j < 0 || i >= kW || j >= kH) continue;
                    const float d = std::hypot(static_cast<float>(i) + 0.5f - x,
                                               static_cast<float>(j) + 0.5f - y);
                    if (d <= r) px[static_cast<size_t>(j * kW + i)] = Color(shade, shade, shade, 1);
                }
        };
        // Needles: a twig up the middle (v along the branch), needles off both sides, shorter
        // toward the tip; dense enough that the coarser mip levels stay mostly opaque.
        const float n0 = kNeedleU0 * kW, n1 = kNeedleU1 * kW, mid = (n0 + n1) / 2,
                    half = (n1 - n0) / 2;
        for (int k = 0; k < 900; ++k) {
            const float t = rng.Range(0.0f, 1.0f);
            const float side = rng.Value() < 0.5f ? -1.0f : 1.0f;
            const float length = half * (0.95f - 0.55f * t) * rng.Range(0.6f, 1.0f);
            const float shade = rng.Range(0.7f, 1.0f);
            const float y0 = t * (kH - 4) + 2;
            for (float s = 0; s < length; s += 0.8f)
                dot(mid + side * s, y0 + s * 0.55f, 1.1f, shade);
        }
        for (int y = 0; y < kH; ++y) dot(mid, static_cast<float>(y), 1.6f, 0.55f);
        // Leaves: small rounded blades in a loose ball.
        const float l0 = kLeafU0 * kW, l1 = kLeafU1 * kW, lmid = (l0 + l1) / 2,
                    lhalf = (l1 - l0) / 2;
        for (int k = 0; k < 260; ++k) {
            const Vector2 p = rng.InsideUnitCircle() * 0.92f;
            dot(lmid + p.x * lhalf, kH / 2.0f + p.y * (kH / 2.0f - 2), rng.Range(3.5f, 6.5f),
                rng.Range(0.65f, 1.0f));
        }
        auto t = std::make_shared<render::Texture>(kW, kH, std::move(px));
        t->name = "foliage";
        return std::shared_ptr<const render::Texture>(std::move(t));
    }();
    return texture;
}

/// Appends one card (a, b, c, d round it; uvs u0..u1 across, 0..1 along a→d) to `m`.
void Card(render::Mesh& m, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
          const Vector3& normal, const Color& color, float u0, float u1) {
    const auto first = static_cast<uint32_t>(m.positions.size());
    m.positions.insert(m.positions.end(), {a, b, c, d});
    m.normals.insert(m.normals.end(), 4, glm::normalize(normal));
    m.colors.insert(m.colors.end(), {color, color, Shade(color, 1.15f), Shade(color, 1.15f)});
    m.uvs.insert(m.uvs.end(), {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}});
    m.indices.insert(m.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

/// Cards round a crown ball: the ball's unit sphere mapped by `placement`, two layers deep,
/// each card facing out.
void LeafCards(render::Mesh& m, const glm::mat4& placement, int count, const Color& color, float u0,
               float u1, uint32_t seed) {
    Random rng(seed);
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(placement)));
    for (int k = 0; k < count; ++k) {
        Vector3 dir = rng.InsideUnitSphere();
        if (glm::length(dir) < 0.2f) dir = {0, 1, 0};
        dir = glm::normalize(dir + Vector3(0, 0.35f, 0));
        const Vector3 side = glm::normalize(
            glm::cross(std::abs(dir.y) > 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0), dir));
        const Vector3 up = glm::cross(dir, side);
        const float depth = k % 2 ? 0.72f : 1.02f, size = rng.Range(0.45f, 0.65f);
        const Vector3 centre = dir * depth;
        auto at = [&](float s, float t) {
            return Vector3(placement * glm::vec4(centre + side * s + up * t, 1));
        };
        Card(m, at(-size, -size), at(size, -size), at(size, size), at(-size, size),
             normalMatrix * dir, Shade(color, rng.Range(0.85f, 1.15f)), u0, u1);
    }
}

}  // namespace

std::shared_ptr<render::Material> FoliageMaterial() {
    auto m = std::make_shared<render::Material>(std::string(render::shaders::kFoliage));
    m->name = "foliage";
    m->SetTexture("_MainTex", FoliageTexture());
    m->SetFloat("_Sway", 0.25f);  // metres at a tree's top in the wind
    return m;
}

std::shared_ptr<render::Material> GrassMaterial() {
    auto m = std::make_shared<render::Material>(std::string(render::shaders::kGrass));
    m->name = "grass";
    m->SetFloat("_Sway", 0.35f);  // metres at a unit's height; a knee-high blade moves a hand
    return m;
}

std::shared_ptr<const render::Mesh> TreeMesh(int shape, bool big) {
    MeshBuilder b;
    const float tint = big ? 0.85f : 1.0f;  // old trees are darker
    // Crown balls of the leafy shapes, for their cards: placement, colour, seed.
    struct Crown {
        glm::mat4 placement;
        Color color;
        uint32_t seed;
    };
    std::vector<Crown> crowns;
    struct Tier {
        float base, radius, top;
        Color color;
    };
    std::vector<Tier> tiers;
    auto ball = [&](const Vector3& at, const Vector3& scale, const Color& c, uint32_t seed) {
        b.Place(at, {0, 0, 0}, scale);
        b.Ball({0, 0, 0}, 1, 1, Shade(c, 0.7f), 0.3f, seed);  // the dark core under the cards
        crowns.push_back({b.placement(), c, seed});
    };
    switch (shape) {
        case 0: {  // spruce: a short trunk under four stacked cones, branches drooping off them
            b.Cylinder(0, 1, 0.3f, 0.7f, 6, kBark);
            const Color needles = Shade({0.12f, 0.27f, 0.13f, 1}, tint);
            const float base[4] = {0.15f, 0.36f, 0.56f, 0.74f},
                        radius[4] = {4.6f, 3.7f, 2.7f, 1.7f};
            for (int i = 0; i < 4; ++i) {
                const float top = base[i] + 0.34f - 0.04f * i;
                b.Cylinder(base[i], radius[i] * 0.8f, top, 0, 8, Shade(needles, 0.8f + 0.06f * i));
                tiers.push_back({base[i], radius[i], top, Shade(needles, 1 + 0.06f * i)});
            }
            break;
        }
        case 1: {  // pine: a tall bare trunk, a flat crown high up
            b.Cylinder(0, 1, 0.78f, 0.55f, 6, Shade(kBark, 1.15f));
            const Color needles = Shade({0.16f, 0.3f, 0.14f, 1}, tint);
            ball({0, 0.8f, 0}, {3.8f, 0.11f, 3.8f}, needles, 11);
            ball({0.8f, 0.9f, 0.4f}, {2.6f, 0.09f, 2.6f}, Shade(needles, 1.1f), 12);
            ball({0, 0.62f, 0}, {2.4f, 0.08f, 2.4f}, Shade(needles, 0.9f), 13);
            break;
        }
        default: {  // birch: a pale trunk, a round leafy crown
            b.Cylinder(0, 1, 0.7f, 0.6f, 6, kBirchBark);
            const Color leaves = Shade({0.25f, 0.42f, 0.16f, 1}, tint);
            ball({0, 0.72f, 0}, {4.2f, 0.22f, 4.2f}, leaves, 21);
            ball({1.2f, 0.62f, -0.8f}, {3.0f, 0.16f, 3.0f}, Shade(leaves, 0.9f), 22);
            ball({-0.9f, 0.84f, 0.6f}, {2.6f, 0.14f, 2.6f}, Shade(leaves, 1.12f), 23);
            break;
        }
    }
    auto m = b.Build();
    // The trunk reads the bark strip round and up it; the crown cores its plain corner.
    m->uvs.resize(m->positions.size());
    for (size_t i = 0; i < m->positions.size(); ++i) {
        const Vector3& p = m->positions[i];
        const bool trunk = std::hypot(p.x, p.z) <= 1.01f && m->colors[i] == m->colors[0];
        m->uvs[i] = trunk ? Vector2((std::atan2(p.z, p.x) / glm::two_pi<float>() + 0.5f) * 0.12f,
                                    std::clamp(p.y * 1.3f, 0.0f, 0.93f))
                          : Vector2(0.01f, 0.99f);
    }
    const bool needles = shape != 2;
    const float u0 = needles ? kNeedleU0 : kLeafU0, u1 = needles ? kNeedleU1 : kLeafU1;
    for (const Crown& c : crowns) LeafCards(*m, c.placement, 22, c.color, u0, u1, c.seed * 7);
    // Spruce branches: a crossed pair of cards from near the trunk out past each cone's rim,
    // drooping as the cone does.
    Random rng(5 + static_cast<uint64_t>(big));
    for (size_t i = 0; i < tiers.size(); ++i) {
        const Tier& t = tiers[i];
        constexpr int kBranches = 9;
        for (int k = 0; k < kBranches; ++k) {
            const float a = glm::two_pi<float>() * static_cast<float>(k) / kBranches +
                            0.5f * static_cast<float>(i) + rng.Range(-0.2f, 0.2f);
            const Vector3 dir(std::sin(a), 0, std::cos(a));
            const Vector3 side(-dir.z, 0, dir.x);
            const Vector3 inner =
                dir * (t.radius * 0.1f) + Vector3(0, t.base + 0.5f * (t.top - t.base), 0);
            const Vector3 outer = dir * (t.radius * 1.1f) + Vector3(0, t.base - 0.015f, 0);
            const float w = t.radius * 0.42f;
            const Vector3 up(0, 0.04f, 0);
            const Vector3 out = glm::normalize(dir + Vector3(0, 0.6f, 0));
            const Color c = Shade(t.color, rng.Range(0.85f, 1.15f));
            Card(*m, inner - side * (w * 0.3f), inner + side * (w * 0.3f), outer + side * w,
                 outer - side * w, out, c, u0, u1);
            Card(*m, inner - up, inner + up, outer + up * 2.5f, outer - up * 2.5f, out, c, u0, u1);
        }
    }
    return m;
}

std::shared_ptr<const render::Mesh> GrassBladesMesh(int blades, uint32_t seed) {
    auto m = std::make_shared<render::Mesh>();
    Random rng(seed);
    // Fewer blades a patch are drawn wider, so a far ring covers as much ground as a near one.
    const float width = 0.045f * std::sqrt(11.0f / static_cast<float>(std::max(blades, 1)));
    for (int i = 0; i < blades; ++i) {
        const Vector3 root(rng.Range(-0.5f, 0.5f), 0, rng.Range(-0.5f, 0.5f));
        const float yaw = rng.Range(0.0f, glm::two_pi<float>());
        const Vector3 side(std::cos(yaw), 0, std::sin(yaw));
        const Vector3 lean = Vector3(-side.z, 0, side.x) * rng.Range(0.03f, 0.15f);
        const float h = rng.Range(0.12f, 0.36f);
        const float shade = rng.Range(0.8f, 1.15f);
        const Color base = Shade({0.13f, 0.22f, 0.07f, 1}, shade);
        const Color tip = Shade({0.45f, 0.52f, 0.22f, 1}, shade * rng.Range(0.9f, 1.2f));
        // One triangle a blade: two corners at the root, the tip leaning off. (Blades are the
        // most numerous thing drawn; a bent blade of three triangles cost a frame too much on
        // a software rasteriser for what it showed.)
        const auto first = static_cast<uint32_t>(m->positions.size());
        m->positions.insert(m->positions.end(), {root - side * width, root + side * width,
                                                 root + lean + Vector3(0, h, 0)});
        const Vector3 n = glm::normalize(glm::cross(side, Vector3(0, 1, 0)) + Vector3(0, 0.3f, 0));
        m->normals.insert(m->normals.end(), 3, n);
        m->colors.insert(m->colors.end(), {base, base, tip});
        m->uvs.insert(m->uvs.end(), {{0, 0}, {1, 0}, {0.5f, 1}});
        m->indices.insert(m->indices.end(), {first, first + 1, first + 2});
    }
    return m;
}

std::shared_ptr<const render::Mesh> RockMesh(uint32_t seed) {
    MeshBuilder b;
    // The seed also picks one of three greys: its remainder by 3 gives a factor of 0.9, 1.0 or
    // 1.1. Seed 5 leaves 2, so that stone is 1.1 times as bright.
    const Color stone = Shade({0.42f, 0.42f, 0.4f, 1}, 0.9f + 0.1f * static_cast<float>(seed % 3));
    b.Ball({0, 0, 0}, 1, 1, stone, 0.28f, seed);
    // The moss is a smaller flattened ball off centre near the top of the stone, partly sunk into
    // it, so that just a cap of it shows.
    b.Place({0.35f, 0.55f, 0.1f}, {0, 40, 0}, {0.55f, 0.4f, 0.5f});
    b.Ball({0, 0, 0}, 1, 0, {0.3f, 0.4f, 0.22f, 1}, 0.2f, seed + 7);  // moss on top
    return b.Build();
}

std::shared_ptr<const render::Mesh> BushMesh() {
    MeshBuilder b;
    const Color leaf{0.17f, 0.33f, 0.14f, 1};
    // The balls are centred below the origin, so the bush has no flat underside at ground level.
    // This one spans about -0.9 to 0.7 before its surface is roughened.
    b.Place({0, -0.1f, 0}, {0, 0, 0}, {0.85f, 0.8f, 0.85f});
    b.Ball({0, 0, 0}, 1, 1, leaf, 0.3f, 31);
    b.Place({0.45f, -0.3f, 0.3f}, {0, 0, 0}, {0.6f, 0.6f, 0.6f});
    b.Ball({0, 0, 0}, 1, 1, Shade(leaf, 1.15f), 0.3f, 32);
    b.Place({-0.4f, -0.35f, -0.35f}, {0, 0, 0}, {0.55f, 0.55f, 0.55f});
    b.Ball({0, 0, 0}, 1, 1, Shade(leaf, 0.85f), 0.3f, 33);
    return b.Build();
}

// Seven single triangles make the tuft. The recolouring at the end relies on each blade having its
// own three vertices, in the order base, base, tip.
std::shared_ptr<const render::Mesh> GrassTuftMesh() {
    MeshBuilder b;
    const Color root{0.2f, 0.33f, 0.12f, 1};
    for (int i = 0; i < 7; ++i) {
        // A step of 2.4 radians is about 137.5 degrees, so neighbouring numbers point well apart
        // and no two of the seven blades share a direction.
        const float a = static_cast<float>(i) * 2.4f;
        const Vector3 dir(std::cos(a), 0, std::sin(a));
        const Vector3 side(-dir.z, 0, dir.x);
        const Vector3 base = dir * (0.12f * static_cast<float>(i % 3));
        // Heights cycle through four steps: blade 0 is 0.6 tall, blade 1 about 0.73, blade 2 about
        // 0.87 and blade 3 the full 1.0. The tint below cycles in the same rhythm, so taller
        // blades are also lighter.
        const float h = 0.6f + 0.4f * static_cast<float>((i * 5) % 4) / 3.0f;
        b.Triangle(base - side * 0.06f, base + side * 0.06f, base + dir * 0.3f + Vector3(0, h, 0),
                   Shade({0.34f, 0.5f, 0.2f, 1}, 0.85f + 0.05f * static_cast<float>(i % 4)));
    }
    auto m = b.Build();
    // Blades face every way; light them as the ground under them so they do not flicker.
    for (auto& n : m->normals) n = {0, 1, 0};
    // Darkens the two base vertices and leaves the tip, so each blade shades from root to tip. The
    // step of 3 holds as long as nothing but triangles with unshared vertices goes into this mesh.
    for (size_t i = 0; i < m->colors.size(); i += 3) m->colors[i] = m->colors[i + 1] = root;
    return m;
}

// ---- animals and the creature
// ----------------------------------------------------------------------

namespace {

/// A leg hanging from its hip: the joint is the part's origin.
std::shared_ptr<const render::Mesh> LegMesh(float length, float thick, const Color& fur,
                                            const Color& hoof) {
    // The boxes overlap slightly so that no gap opens: the upper runs from 0 to -0.6 of the
    // length, the lower from -0.58 to -0.98, and the hoof from -0.93 to -1.01. The foot thus meets
    // the ground when the joint is set at a height equal to the length.
    return Built([&](MeshBuilder& b) {
        b.Box({0, -length * 0.3f, 0}, {thick, length * 0.3f, thick * 1.1f}, fur);
        b.Box({0, -length * 0.78f, 0}, {thick * 0.7f, length * 0.2f, thick * 0.7f},
              Shade(fur, 0.85f));
        b.Box({0, -length * 0.97f, thick * 0.1f}, {thick * 0.8f, length * 0.04f, thick}, hoof);
    });
}

struct Quadruped {
    float legLength, legThick, bodyHeight;
    Color fur, belly, hoof;
};

// Builds a four-legged animal with its feet at y = 0 and its head toward +z, all proportions taken
// from size. A kind other than deer, boar or wolf is not an error: it gets the last value of each
// choice below.
void AddQuadruped(GameObject& body, const std::string& kind, const Vector3& size,
                  const Color& color) {
    const float w = size.x, h = size.y, l = size.z;
    const bool deer = kind == "deer", boar = kind == "boar", wolf = kind == "wolf";
    const float legLength = h * (deer ? 0.55f : boar ? 0.38f : 0.45f);
    const float torsoH = h * (boar ? 0.45f : 0.3f);
    // For a boar of height 1 the legs are 0.38, the torso measure 0.45 and its centre 0.38 +
    // 0.2025 = 0.5825. The torso's half height is 0.55 of that measure but its centre lies 0.45
    // above the hips, so it dips below them and covers the leg joints.
    const float torsoY = legLength + torsoH * 0.45f;
    const Color fur = color, belly = Shade(color, deer ? 1.5f : 1.2f), hoof{0.12f, 0.1f, 0.08f, 1};
    AddPart(
        body, "Torso", {0, torsoY, 0}, Built([&](MeshBuilder& b) {
            b.Place({0, 0, 0}, {0, 0, 0}, {w * 0.5f, torsoH * 0.55f, l * 0.42f});
            b.Ball({0, 0, 0}, 1, 1, fur, 0.08f, 41);
            b.Place({0, -torsoH * 0.2f, 0}, {0, 0, 0}, {w * 0.4f, torsoH * 0.4f, l * 0.34f});
            b.Ball({0, 0, 0}, 1, 1, belly, 0.05f, 42);
            if (boar) {  // the bristly ridge
                b.Place({0, torsoH * 0.45f, 0}, {0, 0, 0}, {w * 0.12f, torsoH * 0.2f, l * 0.35f});
                b.Ball({0, 0, 0}, 1, 0, Shade(fur, 0.7f), 0.3f, 43);
            }
        }));
    const float legThick = w * (deer ? 0.09f : 0.12f);
    for (int i = 0; i < 4; ++i) {
        static const char* names[4] = {"LegFL", "LegFR", "LegBL", "LegBR"};
        // ModelAnimation takes left or right from the sign of x and front or hind from the sign of
        // z, not from the names. Front left and hind right both come out as -1 when the two are
        // multiplied, which makes them swing together.
        const float x = (i % 2 == 0 ? -1.0f : 1.0f) * w * 0.28f;
        const float z = (i < 2 ? 1.0f : -1.0f) * l * 0.3f;
        AddPart(body, names[i], {x, legLength, z}, LegMesh(legLength, legThick, fur, hoof));
    }
    // The head on its neck, turning at the shoulders.
    const float headSize = w * (boar ? 0.45f : 0.32f);
    // The origin is the base of the neck, and the skull is offset from it inside the mesh. Tipping
    // the part for a bite therefore swings the whole neck and head.
    AddPart(
        body, "Head", {0, torsoY + torsoH * 0.2f, l * 0.38f}, Built([&](MeshBuilder& b) {
            const float neck = deer ? h * 0.3f : h * 0.12f;
            b.Place({0, neck * 0.5f, neck * 0.3f}, {-(deer ? 60.0f : 30.0f), 0, 0}, {1, 1, 1});
            b.Box({0, 0, 0}, {headSize * 0.45f, neck * 0.6f + 0.01f, headSize * 0.45f}, fur);
            b.SetPlacement(glm::mat4(1));
            const Vector3 skull(0, neck, neck * 0.5f + headSize * 0.4f);
            b.Box(skull, {headSize * 0.5f, headSize * 0.45f, headSize * 0.6f}, fur);
            const Color nose = boar ? Color(0.45f, 0.32f, 0.3f, 1) : Color(0.1f, 0.08f, 0.07f, 1);
            // The snout's length in head sizes. It starts at the skull's front, 0.6, and the nose
            // plate sits at its end: for a boar 0.6 + 0.9 = 1.5.
            const float snout = boar ? 0.9f : wolf ? 0.8f : 0.55f;
            b.Box(skull + Vector3(0, -headSize * 0.12f, headSize * (0.6f + snout * 0.5f)),
                  {headSize * 0.28f, headSize * 0.25f, headSize * snout * 0.5f}, Shade(fur, 1.1f));
            b.Box(skull + Vector3(0, -headSize * 0.1f, headSize * (0.6f + snout)),
                  {headSize * 0.2f, headSize * 0.16f, 0.02f}, nose);
            const Color eye{0.05f, 0.04f, 0.03f, 1};
            for (float s : {-1.0f, 1.0f}) {
                b.Box(skull + Vector3(s * headSize * 0.5f, headSize * 0.15f, headSize * 0.35f),
                      Vector3(headSize * 0.06f), eye);
                // Ears, and the deer's antlers or the boar's tusks.
                b.Place(skull + Vector3(s * headSize * 0.35f, headSize * 0.5f, -headSize * 0.2f),
                        {0, 0, s * 25}, {1, 1, 1});
                b.Cylinder(0, headSize * 0.16f, headSize * (wolf ? 0.5f : 0.35f), 0, 4,
                           Shade(fur, 0.8f));
                if (deer) {
                    b.Place(skull + Vector3(s * headSize * 0.2f, headSize * 0.45f, 0),
                            {-15, 0, s * 30}, {1, 1, 1});
                    b.Cylinder(0, 0.025f, 0.55f, 0.012f, 4, {0.62f, 0.55f, 0.42f, 1});
                    b.Place(skull + Vector3(s * headSize * 0.4f, headSize * 0.85f, 0.05f),
                            {-50, 0, s * 55}, {1, 1, 1});
                    b.Cylinder(0, 0.02f, 0.3f, 0.008f, 4, {0.62f, 0.55f, 0.42f, 1});
                }
                if (boar) {
                    b.Place(skull + Vector3(s * headSize * 0.25f, -headSize * 0.25f,
                                            headSize * (0.6f + snout * 0.8f)),
                            {-70, 0, s * 20}, {1, 1, 1});
                    b.Cylinder(0, 0.03f, 0.14f, 0, 4, {0.9f, 0.86f, 0.75f, 1});
                }
                // Clears the last placement, whether ear, antler or tusk, so that the eye box in
                // the second pass is again laid out from the head's own origin.
                b.SetPlacement(glm::mat4(1));
            }
        }));
    AddPart(body, "Tail", {0, torsoY + torsoH * 0.2f, -l * 0.42f}, Built([&](MeshBuilder& b) {
                // Turning the cylinder by more than 90 degrees makes it hang down and back from
                // the joint. The wolf's turns less far, so it trails more, and it is also longer
                // and thicker.
                b.Place({0, 0, 0}, {wolf ? -130.0f : -160.0f, 0, 0}, {1, 1, 1});
                const float tail = wolf ? l * 0.35f : l * 0.1f;
                b.Cylinder(0, w * (wolf ? 0.09f : 0.05f), tail, w * 0.02f, 5,
                           deer ? belly : Shade(fur, 0.9f));
            }));
}

// Builds the two-legged creature with its feet at y = 0. It has arms but no tail, and
// ModelAnimation skips a part it did not find.
void AddCreature(GameObject& body, const Vector3& size, const Color& color) {
    const float h = size.y, w = size.x;
    const Color fur = color, dark = Shade(color, 0.7f);
    const float hip = h * 0.42f;
    // The sign s gives both the side and the name. The x offset must keep that sign, since the
    // animation reads the side from it to swing the two legs in opposite directions.
    for (float s : {-1.0f, 1.0f})
        AddPart(body, s < 0 ? "LegL" : "LegR", {s * w * 0.2f, hip, 0}, Built([&](MeshBuilder& b) {
                    b.Place({0, -hip * 0.27f, 0}, {0, 0, 0}, {w * 0.14f, hip * 0.3f, w * 0.15f});
                    b.Ball({0, 0, 0}, 1, 1, fur, 0.15f, 51);
                    b.Place({0, -hip * 0.72f, -w * 0.03f}, {0, 0, 0},
                            {w * 0.1f, hip * 0.28f, w * 0.11f});
                    b.Ball({0, 0, 0}, 1, 1, dark, 0.15f, 52);
                    b.SetPlacement(glm::mat4(1));
                    b.Box({0, -hip * 0.97f, w * 0.08f}, {w * 0.11f, hip * 0.04f, w * 0.2f},
                          Shade(dark, 0.6f));
                }));
    // A hunched torso, shoulders far wider than the hips.
    AddPart(body, "Torso", {0, hip, 0}, Built([&](MeshBuilder& b) {
                // ModelAnimation watches the renderer of the part named "Torso" to notice when the
                // creature is shown again and start its rise from a crouch. Renaming this part or
                // moving its mesh elsewhere would lose that.
                b.Place({0, h * 0.16f, 0.05f}, {12, 0, 0}, {w * 0.32f, h * 0.2f, w * 0.24f});
                b.Ball({0, 0, 0}, 1, 1, fur, 0.18f, 53);
                b.Place({0, h * 0.34f, 0.12f}, {20, 0, 0}, {w * 0.46f, h * 0.12f, w * 0.3f});
                b.Ball({0, 0, 0}, 1, 1, Shade(fur, 1.1f), 0.2f, 54);
            }));
    // The arms join at 0.82 of the height, inside the upper torso ball, which spans 0.34 ± 0.12
    // above the hips. With claws ending 0.62 below the joint, the tips hang at about 0.2 of the
    // height.
    const float shoulder = hip + h * 0.4f;
    for (float s : {-1.0f, 1.0f})
        AddPart(
            body, s < 0 ? "ArmL" : "ArmR", {s * w * 0.42f, shoulder, 0.15f},
            Built([&](MeshBuilder& b) {
                // Arms that hang past the knees, ending in long claws.
                b.Place({s * 0.04f, -h * 0.15f, 0}, {0, 0, s * 6}, {w * 0.1f, h * 0.17f, w * 0.1f});
                b.Ball({0, 0, 0}, 1, 1, fur, 0.15f, 55);
                b.Place({s * 0.08f, -h * 0.42f, 0.05f}, {0, 0, s * 3},
                        {w * 0.08f, h * 0.15f, w * 0.08f});
                b.Ball({0, 0, 0}, 1, 1, dark, 0.15f, 56);
                for (int c = -1; c <= 1; ++c) {
                    // Turned by 180 degrees so that the cone's point faces down. The three claws
                    // are spread by c = -1, 0 and 1 round the end of the forearm.
                    b.Place({s * 0.08f + c * w * 0.04f, -h * 0.56f, 0.08f}, {180, 0, 0}, {1, 1, 1});
                    b.Cylinder(0, w * 0.02f, h * 0.06f, 0, 4, {0.75f, 0.72f, 0.65f, 1});
                }
            }));
    GameObject& head =
        AddPart(body, "Head", {0, shoulder + h * 0.02f, 0.35f}, Built([&](MeshBuilder& b) {
                    b.Place({0, h * 0.06f, 0.05f}, {0, 0, 0}, {w * 0.16f, h * 0.075f, w * 0.17f});
                    b.Ball({0, 0, 0}, 1, 1, dark, 0.12f, 57);
                    b.SetPlacement(glm::mat4(1));
                    b.Box({0, h * 0.085f, w * 0.15f}, {w * 0.13f, h * 0.018f, w * 0.04f},
                          Shade(dark, 0.6f));  // brow
                    b.Box({0, h * 0.02f, w * 0.16f}, {w * 0.08f, h * 0.025f, w * 0.05f},
                          Shade(dark, 0.8f));  // jaw
                }));
    // Eyes that catch the light: they glow in the dark.
    GameObject& eyes = head.scene().CreateObject("Eyes", &head.transform());
    auto& r = eyes.AddComponent<render::MeshRenderer>();
    r.mesh = Built([&](MeshBuilder& b) {
        for (float s : {-1.0f, 1.0f})
            b.Box({s * w * 0.06f, h * 0.07f, w * 0.19f}, {w * 0.025f, h * 0.008f, 0.01f},
                  {1.0f, 0.75f, 0.2f, 1});
    });
    r.sharedMaterial = GlowMaterial();
}

/// A soft dark patch on the ground under a body, in place of a cast shadow.
void AddBlobShadow(GameObject& parent, float radiusX, float radiusZ) {
    // Material and mesh are made once and shared by all bodies. The mesh is a circle of radius 1,
    // and each shadow gets its own size from the scale of its object.
    static const auto material =
        std::make_shared<render::Material>(std::string(render::shaders::kTransparentUnlit));
    static const auto mesh = Built([](MeshBuilder& b) {
        // A dark core fading to clear at the rim.
        const int sides = 16;
        for (int i = 0; i < sides; ++i) {
            const float a0 = glm::two_pi<float>() * static_cast<float>(i) / sides;
            const float a1 = glm::two_pi<float>() * static_cast<float>(i + 1) / sides;
            const Vector3 p0(std::cos(a0), 0, std::sin(a0)), p1(std::cos(a1), 0, std::sin(a1));
            // Alpha is 0.4 out to 0.6 of the radius and 0.2 from there to the rim. Here p1 comes
            // before p0 so that the triangle faces up, as the quad below does with its own order.
            b.Triangle({0, 0, 0}, p1 * 0.6f, p0 * 0.6f, {0, 0, 0, 0.4f});
            b.Quad(p0 * 0.6f, p1 * 0.6f, p1, p0, {0, 0, 0, 0.2f});
        }
    });
    GameObject& o = parent.scene().CreateObject("Shadow", &parent.transform());
    // Raised a little above the ground so that the two surfaces do not lie in the same plane and
    // flicker.
    o.transform().SetLocalPosition({0, 0.04f, 0});
    o.transform().SetLocalScale({radiusX, 1, radiusZ});
    auto& r = o.AddComponent<render::MeshRenderer>();
    r.mesh = mesh;
    r.sharedMaterial = material;
    r.castShadows = false;
}

}  // namespace

// Puts a "Body" object between the root and the parts. Lying down and crouching move and turn that
// body, while the root stays where the game put it, so the pose never disturbs the movement that
// ModelAnimation measures.
void AddAnimalModel(GameObject& root, const std::string& kind, const Vector3& size,
                    const Color& color) {
    GameObject& body = root.scene().CreateObject("Body", &root.transform());
    AddBlobShadow(body, size.x * 0.9f, size.z * 0.75f);
    // The name has to match exactly, capital included; any other kind is built on four legs. The
    // same test picks the rig and the stride below, so all three have to change together.
    if (kind == "Vedivoz")
        AddCreature(body, size, color);
    else
        AddQuadruped(body, kind, size, color);
    auto& motion = root.AddComponent<ModelAnimation>();
    motion.rig = kind == "Vedivoz" ? ModelAnimation::Rig::Creature : ModelAnimation::Rig::Quadruped;
    // Parts are searched for among the direct children of this object for these rigs. A part
    // nested deeper would be drawn but not animated.
    motion.model = &body;
    motion.height = size.y;
    motion.width = size.x;
    // About one body length a cycle; the creature's long legs stride further.
    motion.stride = kind == "Vedivoz" ? 1.9f : std::max(0.6f, size.z * 1.1f);
}

// ---- people
// --------------------------------------------------------------------------------------

namespace {

struct Clothes {
    Color jacket, trousers, hat, boots;
};

// Model 1 gets the second outfit and any other number the first, so the index can't leave the
// table. The reference stays valid, as the table is static.
const Clothes& ClothesOf(int model) {
    static const Clothes c[2] = {{{0.3f, 0.38f, 0.22f, 1},
                                  {0.22f, 0.2f, 0.18f, 1},
                                  {0.55f, 0.4f, 0.2f, 1},
                                  {0.15f, 0.11f, 0.08f, 1}},
                                 {{0.55f, 0.18f, 0.14f, 1},
                                  {0.2f, 0.22f, 0.3f, 1},
                                  {0.15f, 0.15f, 0.16f, 1},
                                  {0.12f, 0.1f, 0.09f, 1}}};
    return c[model == 1 ? 1 : 0];
}

}  // namespace

// Builds a person 1.8 tall with the feet at y = 0. The parts hang directly on the character, so
// motion.model stays unset and ModelAnimation poses the character object itself.
void AddCharacterModel(GameObject& character, int model) {
    const Clothes& c = ClothesOf(model);
    AddBlobShadow(character, 0.45f, 0.35f);
    auto& motion = character.AddComponent<ModelAnimation>();
    motion.rig = ModelAnimation::Rig::Character;
    motion.height = 1.8f;
    motion.width = 0.45f;
    motion.stride = 1.4f;
    for (float s : {-1.0f, 1.0f})
        AddPart(character, s < 0 ? "LegL" : "LegR", {s * 0.1f, 0.9f, 0}, Built([&](MeshBuilder& b) {
                    b.Box({0, -0.42f, 0}, {0.08f, 0.42f, 0.09f}, c.trousers);
                    b.Box({0, -0.86f, 0.04f}, {0.085f, 0.05f, 0.13f}, c.boots);
                }));
    AddPart(character, "Torso", {0, 0.9f, 0}, Built([&](MeshBuilder& b) {
                b.Box({0, 0.28f, 0}, {0.21f, 0.3f, 0.12f}, c.jacket);
                b.Box({0, 0.02f, 0}, {0.2f, 0.05f, 0.125f}, Shade(c.trousers, 0.7f));    // belt
                b.Box({0, 0.32f, -0.15f}, {0.15f, 0.2f, 0.05f}, Shade(c.jacket, 0.6f));  // backpack
            }));
    // The joint is the shoulder at 1.45, just under the jacket's top at 0.9 + 0.58 = 1.48.
    // ModelAnimation swings each arm against the leg on its own side.
    for (float s : {-1.0f, 1.0f})
        AddPart(character, s < 0 ? "ArmL" : "ArmR", {s * 0.27f, 1.45f, 0},
                Built([&](MeshBuilder& b) {
                    b.Box({0, -0.28f, 0}, {0.06f, 0.28f, 0.065f}, c.jacket);
                    b.Box({0, -0.6f, 0}, {0.05f, 0.05f, 0.05f}, kSkin);
                }));
    AddPart(character, "Head", {0, 1.5f, 0}, Built([&](MeshBuilder& b) {
                b.Box({0, 0.05f, 0}, {0.05f, 0.05f, 0.05f}, kSkin);  // neck
                b.Place({0, 0.17f, 0}, {0, 0, 0}, {0.11f, 0.13f, 0.115f});
                b.Ball({0, 0, 0}, 1, 1, kSkin, 0.03f, 61);
                // Without this the eyes and hat below would be squeezed by the scale of the
                // skull's ball.
                b.SetPlacement(glm::mat4(1));
                b.Box({0, 0.19f, 0.11f}, {0.07f, 0.012f, 0.005f}, {0.1f, 0.08f, 0.07f, 1});  // eyes
                b.Cylinder(0.25f, 0.13f, 0.36f, 0.1f, 8, c.hat);
                b.Cylinder(0.25f, 0.18f, 0.27f, 0.18f, 8, Shade(c.hat, 0.85f));  // brim
            }));
}

// Makes just the two arms; no ModelAnimation is added here. With the Hands rig the search goes
// down through all levels, so the arms are found even when this object is not the model itself.
void AddArmsModel(GameObject& hands, int model) {
    const Clothes& c = ClothesOf(model);
    // Forearms from below the view toward the middle, as if holding something in front.
    for (float s : {-1.0f, 1.0f}) {
        GameObject& arm = AddPart(
            hands, s < 0 ? "ArmL" : "ArmR", {s * 0.17f, -0.33f, 0.38f}, Built([&](MeshBuilder& b) {
                b.Box({0, 0, 0.1f}, {0.035f, 0.035f, 0.12f}, c.jacket);
                b.Box({0, 0, 0.23f}, {0.032f, 0.03f, 0.01f}, Shade(c.jacket, 0.8f));  // cuff
                b.Box({0, 0.004f, 0.28f}, {0.028f, 0.024f, 0.04f}, kSkin);
            }));
        // Turns each forearm inward and tilts it. ModelAnimation records this rotation in Start
        // and multiplies its own turns onto it, so it has to be set before then.
        arm.transform().SetLocalEulerAngles({-8, -s * 12, 0});
    }
}

// Builds an item standing on y = 0 within roughly the given size. Since h is half of size, a box
// centred at h.y with half extents h, such as the medic case, fills the height from 0 to size.y.
void AddItemModel(GameObject& parent, ItemType type, const Vector3& size) {
    const Vector3 h = size * 0.5f;
    auto mesh = Built([&](MeshBuilder& b) {
        switch (type) {
            case ItemType::Weapon:  // the rifle, lying along x
                b.Box({-h.x * 0.7f, h.y, 0}, {h.x * 0.3f, h.y * 0.8f, h.z * 0.5f}, kWood);  // stock
                b.Box({-h.x * 0.1f, h.y * 1.1f, 0}, {h.x * 0.32f, h.y * 0.45f, h.z * 0.45f},
                      kWood);  // grip
                // Turned by -90 degrees about z, the barrel runs along +x from 0.2 h.x for 0.8
                // h.x, ending at h.x. The stock starts at -h.x, so the rifle takes up the full
                // length.
                b.Place({h.x * 0.2f, h.y * 1.3f, 0}, {0, 0, -90}, {1, 1, 1});
                b.Cylinder(0, h.y * 0.18f, h.x * 0.8f, h.y * 0.16f, 6, kMetal);  // barrel
                b.Place({-h.x * 0.05f, h.y * 1.85f, 0}, {0, 0, -90}, {1, 1, 1});
                b.Cylinder(0, h.y * 0.25f, h.x * 0.4f, h.y * 0.25f, 6,
                           Shade(kMetal, 0.7f));  // scope
                break;
            case ItemType::Amo:
            case ItemType::Flare: {  // a box of cartridges
                // Both boxes have the same shape, and the colour alone tells them apart. The
                // cartridges stand on the lid at 1.2 h.y.
                const Color box = type == ItemType::Amo ? Color(0.55f, 0.45f, 0.2f, 1)
                                                        : Color(0.75f, 0.2f, 0.15f, 1);
                b.Box({0, h.y * 0.6f, 0}, {h.x, h.y * 0.6f, h.z}, box);
                for (int i = -1; i <= 1; ++i) {
                    b.Place({i * h.x * 0.55f, h.y * 1.2f, 0}, {0, 0, 0}, {1, 1, 1});
                    b.Cylinder(0, h.z * 0.25f, h.y * 0.7f, h.z * 0.2f, 6, {0.8f, 0.65f, 0.25f, 1});
                }
                break;
            }
            case ItemType::Medic:  // white case, red cross
                b.Box({0, h.y, 0}, h, {0.92f, 0.92f, 0.9f, 1});
                // Two thin bars cross on top of the lid. They are lifted by 0.003 so that they
                // stand clear of its surface instead of sharing its plane.
                b.Box({0, h.y * 2 + 0.003f, 0}, {h.x * 0.5f, 0.004f, h.z * 0.15f},
                      {0.8f, 0.1f, 0.1f, 1});
                b.Box({0, h.y * 2 + 0.003f, 0}, {h.x * 0.15f, 0.004f, h.z * 0.5f},
                      {0.8f, 0.1f, 0.1f, 1});
                b.Box({0, h.y * 2.1f, 0}, {h.x * 0.3f, h.y * 0.08f, h.z * 0.08f},
                      {0.3f, 0.3f, 0.3f, 1});  // handle
                break;
            case ItemType::Camera: {  // a trail camera on a short post, glass in front
                b.Box({0, h.y * 0.35f, 0}, {h.x * 0.12f, h.y * 0.35f, h.z * 0.12f}, kMetal);
                b.Box({0, h.y * 1.3f, 0}, {h.x * 0.9f, h.y * 0.6f, h.z * 0.55f},
                      {0.28f, 0.32f, 0.22f, 1});
                b.Place({0, h.y * 1.35f, h.z * 0.5f}, {90, 0, 0}, {1, 1, 1});
                b.Cylinder(0, h.x * 0.35f, h.z * 0.2f, h.x * 0.3f, 8, {0.08f, 0.08f, 0.1f, 1});
                b.SetPlacement(glm::mat4(1));
                b.Box({h.x * 0.5f, h.y * 1.7f, h.z * 0.56f}, Vector3(h.x * 0.08f),
                      {0.9f, 0.1f, 0.1f, 1});  // lamp
                break;
            }
            case ItemType::Trap:  // open jaws: a ring of teeth round a plate (the sprung look is
                                  // apart)
                TrapJaws(b, h, false);
                break;
            case ItemType::Meat:  // a red joint with a bone through it
                b.Place({0, h.y * 0.9f, 0}, {0, 0, 0}, {h.x, h.y * 0.9f, h.z * 0.8f});
                b.Ball({0, 0, 0}, 1, 1, {0.62f, 0.12f, 0.12f, 1}, 0.2f, 71);
                b.Place({0, h.y, 0}, {0, 0, 90}, {1, 1, 1});
                // The bone is centred and reaches 1.5 h.x to each side, so it sticks out of the
                // meat by 0.5 h.x at both ends.
                b.Cylinder(-h.x * 1.5f, h.y * 0.2f, h.x * 1.5f, h.y * 0.2f, 5,
                           {0.92f, 0.88f, 0.78f, 1});
                break;
            case ItemType::SignalRocket:  // a red tube with a cap
                b.Place({0, 0, 0}, {0, 0, 0}, {1, 1, 1});
                b.Cylinder(0, h.x, size.y * 0.85f, h.x, 8, {0.85f, 0.2f, 0.1f, 1});
                b.Cylinder(size.y * 0.85f, h.x, size.y, 0, 8, {0.9f, 0.85f, 0.8f, 1});
                break;
            case ItemType::Flashlight:  // along z, lens at the front
                // Starting at -h.z and turned to run along z, the tube of length size.z ends at
                // h.z, where the lens plate sits. Raised by h.x, the widest radius, the torch
                // rests on the ground.
                b.Place({0, h.x, -h.z}, {90, 0, 0}, {1, 1, 1});
                b.Cylinder(0, h.x * 0.6f, size.z * 0.7f, h.x * 0.6f, 8, {0.15f, 0.15f, 0.17f, 1});
                b.Cylinder(size.z * 0.7f, h.x * 0.8f, size.z, h.x, 8, {0.3f, 0.3f, 0.32f, 1});
                b.SetPlacement(glm::mat4(1));
                b.Box({0, h.x, h.z}, {h.x * 0.8f, h.x * 0.8f, 0.004f}, {1.0f, 0.95f, 0.75f, 1});
                break;
        }
    });
    GameObject& model = AddPart(parent, "Model", {0, 0, 0}, std::move(mesh));
    if (type == ItemType::Camera) {
        // Glass over the lens: the one see-through part of a camera.
        // Its tint and see-through amount are in the vertices, so a tint set back to white on
        // placing keeps it glass.
        GameObject& pane = AddPart(
            parent, "Glass", {0, h.y * 1.35f, h.z * 0.72f}, Built([&](MeshBuilder& b) {
                b.Box({0, 0, 0}, {h.x * 0.4f, h.x * 0.4f, 0.003f}, {0.7f, 0.85f, 1.0f, 0.35f});
            }));
        // Replaces the shared solid material that AddPart assigned. The lens ends at 0.7 h.z and
        // the pane sits at 0.72 h.z, just in front of it.
        pane.GetComponent<render::MeshRenderer>()->sharedMaterial = SeeThroughMaterial();
    }
    if (type == ItemType::Trap) {
        GameObject& sprung = AddPart(parent, "Sprung", {0, 0, 0},
                                     Built([&](MeshBuilder& b) { TrapJaws(b, h, true); }));
        // Both looks are built up front and this one starts hidden, so that the open jaws alone
        // show until TrapLook switches them over.
        sprung.SetActive(false);
        // TrapLook reads the animator on its own object, so parent has to be the object whose
        // animator gets the "Lock" trigger.
        auto& look = parent.AddComponent<TrapLook>();
        look.open = &model;
        look.sprung = &sprung;
    }
}

namespace {

/// The rifle (slot 0) or the flare gun (slot 1) pointing ahead along +z, gripped at `grip`.
std::shared_ptr<const render::Mesh> FirearmMesh(int slot, const Vector3& grip = {0, 0, 0}) {
    return Built([slot, grip](MeshBuilder& b) {
        b.Place(grip);
        if (slot == 0) {
            b.Box({0, -0.02f, -0.22f}, {0.025f, 0.05f, 0.14f}, kWood);  // stock
            b.Box({0, 0, 0.05f}, {0.022f, 0.03f, 0.16f}, kWood);        // fore-end
            b.Place(grip + Vector3(0, 0.025f, 0.0f), {90, 0, 0}, {1, 1, 1});
            b.Cylinder(0, 0.011f, 0.5f, 0.009f, 6, kMetal);  // barrel
            b.Place(grip + Vector3(0, 0.06f, -0.08f), {90, 0, 0}, {1, 1, 1});
            b.Cylinder(0, 0.018f, 0.2f, 0.018f, 6, Shade(kMetal, 0.6f));  // scope
        } else {
            const Color orange{0.9f, 0.42f, 0.1f, 1};
            b.Box({0, -0.06f, -0.02f}, {0.018f, 0.05f, 0.025f}, Shade(orange, 0.7f));  // grip
            b.Place(grip + Vector3(0, 0, -0.05f), {90, 0, 0}, {1, 1, 1});
            b.Cylinder(0, 0.025f, 0.2f, 0.025f, 8, orange);  // wide barrel
        }
    });
}

}  // namespace

GameObject& AddHeldItemModel(GameObject& hands, const char* name, int slot, ItemType type) {
    GameObject& held = hands.scene().CreateObject(name, &hands.transform());
    // In the hands that hold it (AddArmsModel's forearms end at about (±0.11, -0.29, 0.65) in
    // the eye's space): the flare gun's grip in the right hand, the rifle between both (its grip
    // at the right, the fore-end over the left), anything else low between the two.
    held.transform().SetLocalPosition(slot == 1   ? Vector3(0.11f, -0.24f, 0.64f)
                                      : slot == 0 ? Vector3(0.07f, -0.25f, 0.6f)
                                                  : Vector3(0.0f, -0.36f, 0.62f));
    if (slot == 0 || slot == 1) {
        // Pointing ahead along the view, gripped by the right hand.
        AddPart(held, "Model", {0, 0, 0}, FirearmMesh(slot));
        return held;
    }
    AddItemModel(held, type, Vector3(0.14f));
    return held;
}

GameObject& AddCarriedItemModel(GameObject& character, const char* name, int slot, ItemType type) {
    if (slot == 0) {
        // The rifle shouldered: the butt at the right shoulder, the barrel ahead, a little down.
        // Its mesh sits on the object itself, grip 0.45 m ahead of the origin, so the muzzle
        // flash the partner's copy puts a metre along the rifle's forward lands at the muzzle.
        GameObject& rifle = character.scene().CreateObject(name, &character.transform());
        rifle.transform().SetLocalPosition({0.14f, 1.3f, -0.04f});
        rifle.transform().SetLocalEulerAngles({4, 0, 0});
        auto& r = rifle.AddComponent<render::MeshRenderer>();
        r.mesh = FirearmMesh(0, {0, 0, 0.45f});
        r.sharedMaterial = ModelMaterial();
        return rifle;
    }
    // Anything else in the right hand, which the pose raises ahead: the item is turned back by
    // the arm's raise (kHoldRaise), so it faces ahead while held.
    GameObject* arm = nullptr;
    for (Transform* c : character.transform().children())
        if (c->gameObject().name == "ArmR") arm = &c->gameObject();
    GameObject& held =
        character.scene().CreateObject(name, arm ? &arm->transform() : &character.transform());
    held.transform().SetLocalPosition(arm ? Vector3(0, -0.6f, 0.04f) : Vector3(0.25f, 1.0f, 0.3f));
    if (arm) held.transform().SetLocalEulerAngles({-kHoldRaise, 0, 0});
    if (slot == 1) {
        AddPart(held, "Model", {0, 0, 0}, FirearmMesh(1));
    } else {
        GameObject& item = character.scene().CreateObject("Model", &held.transform());
        item.transform().SetLocalPosition({0, -0.07f, 0.02f});
        AddItemModel(item, type, Vector3(0.16f));
    }
    return held;
}

namespace {

/// A flame seen from the side (v along it, brightest at the muzzle end) and a star seen from the
/// front, side by side: white-hot core, orange edge, soft alpha.
std::shared_ptr<const render::Texture> MuzzleFlashTexture() {
    static const std::shared_ptr<const render::Texture> texture = [] {
        constexpr int kW = 128, kH = 64;
        std::vector<Color> px(static_cast<size_t>(kW * kH));
        Random rng(77);
        float spikes[8];
        for (float& sp : spikes) sp = rng.Range(0.55f, 1.0f);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const float v = (static_cast<float>(y) + 0.5f) / kH;
                float heat = 0;
                if (x < kW / 2) {
                    // Side: a tongue narrowing away from the muzzle (v = 0).
                    const float u = (static_cast<float>(x) + 0.5f) / (kW / 2.0f) * 2 - 1;
                    const float width = 0.9f * (1 - v) * (1 - v) + 0.05f;
                    heat = math::Clamp01(1 - std::abs(u) / width) * (1 - v);
                } else {
                    // Front: a star of uneven spikes round a hot middle.
                    const float u = (static_cast<float>(x - kW / 2) + 0.5f) / (kW / 2.0f) * 2 - 1;
                    const float w = v * 2 - 1;
                    const float r = std::hypot(u, w), a = std::atan2(w, u);
                    const float spike =
                        spikes[static_cast<int>((a + glm::pi<float>()) / glm::two_pi<float>() * 8) %
                               8];
                    const float arms = std::pow(std::abs(std::cos(a * 4)), 6.0f) * spike;
                    heat = math::Clamp01(1 - r / (0.35f + 0.65f * arms));
                }
                const Color hot(1, 0.95f, 0.8f, 1), edge(1, 0.5f, 0.15f, 1);
                Color c = glm::mix(edge, hot, heat * heat);
                c.a = math::Clamp01(heat * 1.6f);
                px[static_cast<size_t>(y * kW + x)] = c;
            }
        auto t = std::make_shared<render::Texture>(kW, kH, std::move(px));
        t->name = "muzzleFlash";
        return std::shared_ptr<const render::Texture>(std::move(t));
    }();
    return texture;
}

}  // namespace

void AddMuzzleFlashModel(GameObject& root, float size) {
    auto mesh = std::make_shared<render::Mesh>();
    const float length = size * 3, half = size * 0.9f;
    const Color white = colors::white;
    // Two tongues crossing along the barrel's axis (+z), and a star facing ahead.
    Card(*mesh, {-half, 0, 0}, {half, 0, 0}, {half, 0, length}, {-half, 0, length}, {0, 1, 0},
         white, 0, 0.5f);
    Card(*mesh, {0, -half, 0}, {0, half, 0}, {0, half, length}, {0, -half, length}, {1, 0, 0},
         white, 0, 0.5f);
    const auto first = static_cast<uint32_t>(mesh->positions.size());
    const float star = size * 1.3f;
    mesh->positions.insert(
        mesh->positions.end(),
        {{-star, -star, 0}, {star, -star, 0}, {star, star, 0}, {-star, star, 0}});
    mesh->normals.insert(mesh->normals.end(), 4, Vector3(0, 0, 1));
    mesh->colors.insert(mesh->colors.end(), 4, white);
    mesh->uvs.insert(mesh->uvs.end(), {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}});
    mesh->indices.insert(mesh->indices.end(),
                         {first, first + 1, first + 2, first, first + 2, first + 3});
    // Card() lightens the far end for foliage; a flash is its picture's own colour.
    std::fill(mesh->colors.begin(), mesh->colors.end(), white);
    GameObject& flash = root.scene().CreateObject("Flash", &root.transform());
    auto& r = flash.AddComponent<render::MeshRenderer>();
    r.mesh = std::move(mesh);
    r.castShadows = false;
    static const auto material = [] {
        auto m =
            std::make_shared<render::Material>(std::string(render::shaders::kTransparentUnlit));
        m->name = "muzzleFlash";
        m->SetTexture("_MainTex", MuzzleFlashTexture());
        return m;
    }();
    r.sharedMaterial = material;
    // Turned about the barrel by a different step from one shot to the next, so flashes vary.
    flash.transform().SetLocalEulerAngles(
        {0, 0, static_cast<float>(root.scene().objects().size() % 12) * 30});
}

void AddFlareModel(GameObject& flare) {
    AddPart(flare, "Cartridge", {0, 0, 0}, Built([](MeshBuilder& b) {
                b.Cylinder(-0.08f, 0.025f, 0.08f, 0.025f, 6, {0.8f, 0.18f, 0.12f, 1});
            }));
    GameObject& flame = flare.scene().CreateObject("Flame", &flare.transform());
    flame.transform().SetLocalPosition({0, 0.12f, 0});
    auto& r = flame.AddComponent<render::MeshRenderer>();
    r.mesh = Built([](MeshBuilder& b) {
        b.Ball({0, 0, 0}, 0.09f, 1, {1.0f, 0.85f, 0.6f, 1});
        b.Ball({0, 0.04f, 0}, 0.16f, 1, {1.0f, 0.35f, 0.25f, 1}, 0.3f, 81);
    });
    r.sharedMaterial = GlowMaterial();

    // Smoke: soft grey puffs drawn see-through over the scene.
    static const auto smokeMaterial = [] { return SeeThroughMaterial(); }();
    static const auto puff = Built([](MeshBuilder& b) {
        b.Ball({0, 0, 0}, 1, 1, {0.55f, 0.52f, 0.55f, 0.3f}, 0.25f, 91);
    });
    GameObject& smoke = flare.scene().CreateObject("Smoke", &flare.transform());
    auto& puffs = smoke.AddComponent<SmokePuffs>();
    for (int i = 0; i < 6; ++i) {
        GameObject& p = flare.scene().CreateObject("Puff", &smoke.transform());
        auto& pr = p.AddComponent<render::MeshRenderer>();
        pr.mesh = puff;
        pr.sharedMaterial = smokeMaterial;
        puffs.puffs.push_back(&p);
    }
    puffs.Lay();

    // A few moths, pale specks the flame lights, circling it.
    static const auto moth = Built([](MeshBuilder& b) {
        b.Box({0, 0, 0}, {0.018f, 0.006f, 0.012f}, {1.0f, 0.93f, 0.78f, 1});
    });
    GameObject& swarm = flare.scene().CreateObject("Moths", &flare.transform());
    auto& moths = swarm.AddComponent<Moths>();
    Random rng(61);
    for (int i = 0; i < 7; ++i) {
        GameObject& m = flare.scene().CreateObject("Moth", &swarm.transform());
        auto& mr = m.AddComponent<render::MeshRenderer>();
        mr.mesh = moth;
        mr.sharedMaterial = GlowMaterial();
        mr.castShadows = false;
        moths.moths.push_back({&m.transform(), rng.Range(0.3f, 0.9f),
                               rng.Range(2.5f, 5.0f) * (i % 2 ? 1.0f : -1.0f),
                               rng.Range(0.25f, 0.9f), rng.Range(0.0f, 6.28f)});
    }
}

}  // namespace vz::scenes
