#include "scenes/ForestVisuals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Scene.h"
#include "platform/physics/ForestColliders.h"
#include "platform/render/Camera.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TerrainRenderer.h"
#include "platform/render/Texture.h"
#include "platform/terrain/Forest.h"
#include "scenes/Models.h"
#include "scenes/Shapes.h"

namespace vz::scenes {

namespace {

/// The grass batches take the hue of the terrain's waving-grass tint, which the sky sets to the
/// ambient light: bluish by night, golden at dawn. Only its hue, at full brightness: the blades
/// are lit by that same ambient (and the sun, the moon, a torch, a flare) already, and a second
/// darkening would leave them black in a torch's beam.
class GrassTint : public Component {
  public:
    std::vector<Ref<render::InstancedRenderer>> grass;
    void LateUpdate() override {
        const render::TerrainRenderer* terrain = render::TerrainRenderer::Active(scene());
        if (!terrain) return;
        const Vector3 c(terrain->GrassColor(colors::white));
        const float top = std::max({c.x, c.y, c.z, 1e-3f});
        const Color tint(glm::mix(Vector3(1), c / top, 0.5f), 1);
        for (auto& g : grass)
            if (render::InstancedRenderer* r = g.get(); r && r->sharedMaterial)
                if (r->sharedMaterial->color() != tint) r->sharedMaterial->SetMainColor(tint);
    }
};

uint32_t Hash(int32_t x, int32_t z, uint32_t salt) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(z) * 0xd8163841u ^
                 salt * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}
float Unit(uint32_t h) { return static_cast<float>(h & 0xffffffu) / static_cast<float>(0x1000000); }

/// Blades laid in the metres round the viewpoint: three rings of the same one-metre patches,
/// fewer blades a patch the farther the ring, laid again once the eye has moved two metres. Blades
/// thin out on paths (pressed down) and under the crowns (litter), and stay off rock.
class GrassField : public Component {
  public:
    std::shared_ptr<const GroundLook> ground;
    std::array<Ref<render::InstancedRenderer>, 3> rings;
    GrassOptions options;

    void LateUpdate() override {
        // The viewpoint is looked for among all the scene's objects only now and then (a herd
        // makes thousands of them), and at once when the one found is gone or switched off.
        render::Camera* eye = eye_.get();
        if (!eye || !eye->isActiveAndEnabled() || --untilSearch_ <= 0) {
            untilSearch_ = kSearchEvery;
            eye = nullptr;
            for (const auto& o : scene().objects()) {
                if (o->destroyPending() || !o->activeInHierarchy()) continue;
                if (auto* c = o->GetComponent<render::Camera>();
                    c && c->isActiveAndEnabled() && (!eye || c->depth < eye->depth))
                    eye = c;
            }
            eye_ = eye;
        }
        if (!eye || !ground) return;
        const Vector3 at = eye->transform().position();
        if (laid_ && glm::length(Vector2(at.x - centre_.x, at.z - centre_.z)) < kRelayMetres)
            return;
        Lay(at);
    }

  private:
    void Lay(const Vector3& at) {
        laid_ = true;
        centre_ = at;
        std::array<std::vector<glm::mat4>*, 3> out{};
        for (size_t k = 0; k < rings.size(); ++k) {
            render::InstancedRenderer* r = rings[k].get();
            if (!r) return;
            r->instances.clear();
            out[k] = &r->instances;
        }
        const terrain::HeightField& h = ground->heights;
        const float radius = options.radius;
        // Ring edges in metres, and the share of patches each keeps.
        constexpr float kEdge[3] = {11, 24, 1e9f};
        constexpr float kKeep[3] = {1.0f, 0.85f, 0.7f};
        const int x0 = static_cast<int>(std::floor(at.x - radius)),
                  x1 = static_cast<int>(std::ceil(at.x + radius));
        const int z0 = static_cast<int>(std::floor(at.z - radius)),
                  z1 = static_cast<int>(std::ceil(at.z + radius));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                const uint32_t a = Hash(x, z, 1), b = Hash(x, z, 2), c = Hash(x, z, 3);
                const float px = static_cast<float>(x) + Unit(a),
                            pz = static_cast<float>(z) + Unit(b);
                const float d = glm::length(Vector2(px - at.x, pz - at.z));
                if (d > radius || !h.Contains(px, pz)) continue;
                const size_t ring = d < kEdge[0] ? 0 : d < kEdge[1] ? 1 : 2;
                const Color cover = ground->CoverAt(px, pz);
                const float onPath = math::Clamp01(cover.g * 1.6f - 0.3f);
                float keep =
                    options.density * kKeep[ring] * (1 - 0.85f * cover.r) * (1 - 0.5f * onPath);
                if (h.Normal(px, pz).y < 0.8f) keep = 0;  // rock
                if (Unit(c) >= keep) continue;
                const float yaw = Unit(c * 7u + 3u) * glm::two_pi<float>();
                // Pressed down on a path, knee-high in the open, lush in the hollows.
                const float tall =
                    (0.7f + 0.6f * Unit(a ^ b)) * (1 - 0.65f * onPath) * (0.85f + 0.35f * cover.b);
                glm::mat4 m = glm::translate(glm::mat4(1), {px, h.Height(px, pz) - 0.02f, pz});
                m = glm::rotate(m, yaw, Vector3(0, 1, 0));
                m = glm::scale(m, {1, tall, 1});
                // The bottom row is the instance's tint: drier and paler here, greener there.
                const float dry = Unit(Hash(x / 5, z / 5, 4)) - 0.5f;
                m[0][3] = 0.25f * dry;
                m[1][3] = 0.08f * dry;
                m[2][3] = -0.2f * dry;
                out[ring]->push_back(m);
            }
    }

    static constexpr int kSearchEvery = 60;  // frames
    // Laying the field goes through some 6,000 one-metre cells; every 2 m of walking is once a
    // second and a half or so, and the patches stay put between (only the ring edges move).
    static constexpr float kRelayMetres = 2;
    Ref<render::Camera> eye_;
    int untilSearch_ = 0;
    bool laid_ = false;
    Vector3 centre_{0, 0, 0};
};

glm::mat4 Placed(const Vector3& at, float yawDegrees, const Vector3& scale) {
    // Positive yaw turns clockwise seen from above (+z toward +x).
    glm::mat4 m = glm::translate(glm::mat4(1), at);
    m = glm::rotate(m, glm::radians(yawDegrees), Vector3(0, 1, 0));
    return glm::scale(m, scale);
}

render::InstancedRenderer& Batch(Scene& scene, Transform* parent, const char* name, int layer,
                                 std::shared_ptr<const render::Mesh> mesh, float radius,
                                 std::shared_ptr<render::Material> material = nullptr) {
    GameObject& o = scene.CreateObject(name, parent);
    o.SetLayer(layer);
    auto& r = o.AddComponent<render::InstancedRenderer>();
    r.mesh = std::move(mesh);
    r.sharedMaterial = material ? std::move(material) : ColorMaterial(colors::white);
    r.instanceRadius = radius;
    return r;
}

/// Value noise that tiles every `period` lattice cells over a `size`-pixel picture.
float TileNoise(float x, float y, int period, uint32_t salt) {
    const float fx = x * static_cast<float>(period), fy = y * static_cast<float>(period);
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    auto at = [&](int i, int j) {
        return Unit(Hash(((i % period) + period) % period, ((j % period) + period) % period, salt));
    };
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    return glm::mix(glm::mix(at(ix, iy), at(ix + 1, iy), sx),
                    glm::mix(at(ix, iy + 1), at(ix + 1, iy + 1), sx), sy);
}

/// The ground's detail: r grass (fine streaks), g earth (clods), b rock (ridges and cracks),
/// a litter (fallen needles); each channel about 0.5 on average, so it shades around the
/// material's own colour.
std::shared_ptr<render::Texture> GroundDetail(uint32_t seed) {
    constexpr int kSize = 256;
    std::vector<Color> pixels(static_cast<size_t>(kSize * kSize));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / kSize,
                        v = (static_cast<float>(y) + 0.5f) / kSize;
            const float grass = 0.45f * TileNoise(u, v, 64, seed + 1) +
                                0.35f * TileNoise(u, v, 128, seed + 2) +
                                0.2f * TileNoise(u, v, 16, seed + 3);
            const float earth =
                0.6f * TileNoise(u, v, 8, seed + 4) + 0.4f * TileNoise(u, v, 32, seed + 5);
            const float ridge = 1 - std::abs(2 * TileNoise(u, v, 16, seed + 6) - 1);
            const float rock = 0.55f * ridge + 0.45f * TileNoise(u, v, 64, seed + 7);
            const float litter = 0.35f + 0.3f * TileNoise(u, v, 32, seed + 8);
            pixels[static_cast<size_t>(y * kSize + x)] = Color(grass, earth, rock, litter);
        }
    // Fallen needles: short strokes, dark and light, every way.
    Random rng(seed);
    for (int i = 0; i < 2600; ++i) {
        const float x = rng.Range(0.0f, float(kSize)), y = rng.Range(0.0f, float(kSize));
        const float angle = rng.Range(0.0f, glm::pi<float>());
        const float length = rng.Range(3.0f, 9.0f), shade = rng.Range(0.1f, 1.0f);
        for (float s = 0; s < length; s += 0.5f) {
            const int px = (static_cast<int>(x + std::cos(angle) * s) % kSize + kSize) % kSize;
            const int py = (static_cast<int>(y + std::sin(angle) * s) % kSize + kSize) % kSize;
            pixels[static_cast<size_t>(py * kSize + px)].a = shade;
        }
    }
    auto t = std::make_shared<render::Texture>(kSize, kSize, std::move(pixels));
    t->name = "groundDetail";
    t->wrapMode = render::WrapMode::Repeat;
    return t;
}

/// Presses the worn ways into the trodden-path weight: fully to 1.2 m either side of a way's
/// middle, fading out by 2.8 m (the height samples lie 2 m apart), each way a little wider and
/// narrower along its length so its straight legs do not read as ruled.
void PressTrails(const terrain::HeightField& g, std::span<const Trail> trails,
                 std::vector<Color>& cover) {
    constexpr float kCore = 1.2f, kEdge = 2.8f;
    const int n = g.resolution();
    for (const Trail& trail : trails)
        for (size_t s = 1; s < trail.size(); ++s) {
            const Vector2 a(trail[s - 1].x, trail[s - 1].z), b(trail[s].x, trail[s].z);
            const Vector2 ab = b - a;
            const float length2 = std::max(glm::dot(ab, ab), 1e-6f);
            const float reach = kEdge + 1;
            const int i0 = std::max(0, static_cast<int>((std::min(a.x, b.x) - reach - g.minX()) /
                                                        g.spacing())),
                      i1 = std::min(
                          n - 1,
                          static_cast<int>((std::max(a.x, b.x) + reach - g.minX()) / g.spacing()) +
                              1);
            const int j0 = std::max(0, static_cast<int>((std::min(a.y, b.y) - reach - g.minZ()) /
                                                        g.spacing())),
                      j1 = std::min(
                          n - 1,
                          static_cast<int>((std::max(a.y, b.y) + reach - g.minZ()) / g.spacing()) +
                              1);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    const Vector2 p(g.minX() + i * g.spacing(), g.minZ() + j * g.spacing());
                    const float t = math::Clamp01(glm::dot(p - a, ab) / length2);
                    // Up to 0.4 m wider or narrower, smoothly along the ground.
                    const Vector2 q = a + ab * t;
                    const float swell = 0.4f *
                                        std::sin(q.x * 0.13f + 1.7f * std::sin(q.y * 0.07f)) *
                                        std::cos(q.y * 0.11f);
                    const float d = glm::length(p - q) + swell;
                    const float press = 1 - math::Clamp01((d - kCore) / (kEdge - kCore));
                    Color& c = cover[static_cast<size_t>(j) * n + i];
                    c.g = std::max(c.g, press * press * (3 - 2 * press));
                }
        }
}

/// Blend weights per height sample: litter under the crowns, the worn ways, the moist hollows.
std::vector<Color> GroundCover(const terrain::Forest& forest, std::span<const Trail> trails) {
    const terrain::HeightField& g = forest.ground;
    const int n = g.resolution();
    const float lo = g.MinHeight(), hi = g.MaxHeight();
    std::vector<Color> cover(static_cast<size_t>(n) * n, Color(0, 0, 0, 1));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float h = hi > lo ? (g.Sample(i, j) - lo) / (hi - lo) : 0.5f;
            cover[static_cast<size_t>(j) * n + i] = Color(0, 0, 1 - h, 1);
        }
    PressTrails(g, trails, cover);
    // Needles and leaves lie under each crown, thickest by the trunk.
    for (const terrain::Tree& t : forest.trees) {
        const float reach = std::max(3.0f, t.crownRadius * 1.2f);
        const int i0 = std::max(0,
                                static_cast<int>((t.position.x - reach - g.minX()) / g.spacing())),
                  i1 = std::min(
                      n - 1, static_cast<int>((t.position.x + reach - g.minX()) / g.spacing()) + 1);
        const int j0 = std::max(0,
                                static_cast<int>((t.position.z - reach - g.minZ()) / g.spacing())),
                  j1 = std::min(
                      n - 1, static_cast<int>((t.position.z + reach - g.minZ()) / g.spacing()) + 1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const float dx = g.minX() + i * g.spacing() - t.position.x,
                            dz = g.minZ() + j * g.spacing() - t.position.z;
                const float f = 1 - (dx * dx + dz * dz) / (reach * reach);
                Color& c = cover[static_cast<size_t>(j) * n + i];
                c.r = std::max(c.r, math::Clamp01(f * 1.6f));
            }
    }
    return cover;
}

}  // namespace

Color GroundLook::CoverAt(float x, float z) const {
    if (!heights.Contains(x, z) || cover.empty()) return colors::clear;
    const int n = heights.resolution();
    const float fx = (x - heights.minX()) / heights.spacing(),
                fz = (z - heights.minZ()) / heights.spacing();
    const int i = std::clamp(static_cast<int>(fx), 0, n - 2),
              j = std::clamp(static_cast<int>(fz), 0, n - 2);
    const float tx = math::Clamp01(fx - i), tz = math::Clamp01(fz - j);
    auto at = [&](int a, int b) { return cover[static_cast<size_t>(b) * n + a]; };
    return glm::mix(glm::mix(at(i, j), at(i + 1, j), tx),
                    glm::mix(at(i, j + 1), at(i + 1, j + 1), tx), tz);
}

std::shared_ptr<const GroundLook> BuildGroundLook(const terrain::Forest& forest,
                                                  std::span<const Trail> trails,
                                                  int cellsPerChunk) {
    auto look = std::make_shared<GroundLook>();
    const terrain::HeightField& g = forest.ground;
    // The detail picture needs nothing else: painted on another thread meanwhile (the load
    // overlay waits for all of it). A build without threads (the browser's) paints it here
    // when it is asked for: there a thread cannot start, and the task's state would wait for
    // its result for ever on a wait that returns at once.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    constexpr std::launch kDetailLaunch = std::launch::deferred;
#else
    constexpr std::launch kDetailLaunch = std::launch::async;
#endif
    auto detail = std::async(kDetailLaunch, GroundDetail, static_cast<uint32_t>(forest.desc.seed));
    look->heights = g;
    look->cover = GroundCover(forest, trails);
    const int n = g.resolution();
    // Smooth normals per sample, shared by the chunks so their edges match.
    std::vector<Vector3> positions(static_cast<size_t>(n) * n), normals(positions.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(j) * n + i;
            positions[k] = {g.minX() + i * g.spacing(), g.Sample(i, j), g.minZ() + j * g.spacing()};
            const float hx = g.Sample(std::min(i + 1, n - 1), j) - g.Sample(std::max(i - 1, 0), j);
            const float hz = g.Sample(i, std::min(j + 1, n - 1)) - g.Sample(i, std::max(j - 1, 0));
            normals[k] = glm::normalize(Vector3(-hx, 2 * g.spacing(), -hz));
        }
    for (int j0 = 0; j0 < n - 1; j0 += cellsPerChunk)
        for (int i0 = 0; i0 < n - 1; i0 += cellsPerChunk) {
            const int i1 = std::min(i0 + cellsPerChunk, n - 1),
                      j1 = std::min(j0 + cellsPerChunk, n - 1);
            auto m = std::make_shared<render::Mesh>();
            const int w = i1 - i0 + 1;
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    const size_t k = static_cast<size_t>(j) * n + i;
                    m->positions.push_back(positions[k]);
                    m->normals.push_back(normals[k]);
                    m->colors.push_back(look->cover[k]);
                }
            // Split along the same diagonal as the colliders and the nav mesh.
            for (int j = 0; j < j1 - j0; ++j)
                for (int i = 0; i < i1 - i0; ++i) {
                    const uint32_t a = static_cast<uint32_t>(j * w + i), b = a + 1, c = a + w,
                                   d = c + 1;
                    m->indices.insert(m->indices.end(), {a, d, b, a, c, d});
                }
            look->chunks.push_back(std::move(m));
        }
    look->detail = detail.get();
    return look;
}

void AddForestVisuals(Scene& scene, const terrain::Forest& forest,
                      const physics::ForestObjects& objects,
                      const std::shared_ptr<const GroundLook>& ground, GrassOptions grassOptions) {
    if (objects.terrain && ground) {
        auto material = std::make_shared<render::Material>(std::string(render::shaders::kGround));
        material->name = "ground";
        material->SetTexture("_MainTex", ground->detail);
        for (const auto& chunk : ground->chunks) {
            GameObject& piece = scene.CreateObject("GroundChunk", &objects.terrain->transform());
            auto& r = piece.AddComponent<render::MeshRenderer>();
            r.mesh = chunk;
            r.sharedMaterial = material;
            r.castShadows = false;  // the floor only receives
        }
        objects.terrain->AddComponent<render::TerrainRenderer>();
    }
    Transform* parent = objects.root ? &objects.root->transform() : nullptr;

    // The shapes are the same for every scene and device: built once.
    static const auto shapes = [] {
        std::array<std::array<std::shared_ptr<const render::Mesh>, 2>, kTreeShapes> t;
        for (int k = 0; k < kTreeShapes; ++k) t[k] = {TreeMesh(k, false), TreeMesh(k, true)};
        return t;
    }();
    static const auto smallRock = RockMesh(3);
    static const auto bigRock = RockMesh(8);
    static const auto bush = BushMesh();
    static const auto grassPatch = GrassTuftMesh();
    static const std::array<std::shared_ptr<const render::Mesh>, 3> blades = {
        GrassBladesMesh(kBladesNear, 1), GrassBladesMesh(kBladesMid, 2),
        GrassBladesMesh(kBladesFar, 3)};

    // One batch per shape and layer, so each layer keeps its own cull distance. Every tree
    // shares the foliage material: bark and crowns opaque, the needle and leaf cards cut out.
    const auto foliage = FoliageMaterial();
    static const char* names[kTreeShapes][2] = {
        {"SmallSpruces", "BigSpruces"}, {"SmallPines", "BigPines"}, {"SmallBirches", "BigBirches"}};
    render::InstancedRenderer* trees[kTreeShapes][2];
    for (int k = 0; k < kTreeShapes; ++k)
        for (int big = 0; big < 2; ++big)
            trees[k][big] = &Batch(scene, parent, names[k][big],
                                   big ? terrain::layers::kBigTree : terrain::layers::kSmallTree,
                                   shapes[k][big], 1, foliage);
    // Culling radius in world metres: the tallest tree's crown.
    float tallest = 1;
    for (const terrain::Tree& t : forest.trees) {
        glm::mat4 m = Placed(t.position, t.yawDegrees, {t.trunkRadius, t.height, t.trunkRadius});
        // The bottom row tints the instance: each tree a little lighter or darker, warmer or
        // colder, from bits of its variant the shape choice does not use.
        const float light = static_cast<float>((t.variant >> 8) & 0xff) / 255.0f - 0.5f;
        const float warm = static_cast<float>((t.variant >> 16) & 0xff) / 255.0f - 0.5f;
        m[0][3] = 0.3f * light + 0.25f * warm;
        m[1][3] = 0.3f * light + 0.05f * warm;
        m[2][3] = 0.3f * light - 0.2f * warm;
        trees[TreeShapeOf(t.variant)][t.layer == terrain::layers::kBigTree ? 1 : 0]
            ->instances.push_back(m);
        tallest = std::max(tallest, std::max(t.height, t.crownRadius));
    }
    for (auto& kind : trees)
        for (auto* batch : kind) batch->instanceRadius = tallest;

    auto& smallRocks =
        Batch(scene, parent, "SmallRocks", terrain::layers::kSmallTree, smallRock, 1);
    auto& bigRocks = Batch(scene, parent, "BigRocks", terrain::layers::kBigTree, bigRock, 1);
    float biggestRock = 1;
    for (const terrain::Rock& r : forest.rocks) {
        (r.layer == terrain::layers::kBigTree ? bigRocks : smallRocks)
            .instances.push_back(Placed(r.centre, r.yawDegrees, r.halfExtents));
        biggestRock = std::max(biggestRock, glm::length(r.halfExtents));
    }
    smallRocks.instanceRadius = bigRocks.instanceRadius = biggestRock;

    auto& bushes = Batch(scene, parent, "Bushes", terrain::layers::kBush, bush, 1, foliage);
    float biggestBush = 1;
    for (const terrain::Bush& b : forest.bushes) {
        bushes.instances.push_back(Placed(b.position + Vector3(0, b.height / 2, 0), b.yawDegrees,
                                          {b.radius, b.height / 2, b.radius}));
        biggestBush = std::max(biggestBush, std::max(b.radius, b.height));
    }
    bushes.instanceRadius = biggestBush;

    auto& tufts =
        Batch(scene, parent, "Grass", terrain::layers::kGrass, grassPatch, 1, GrassMaterial());
    float widestGrass = 1;
    for (const terrain::GrassPatch& g : forest.grass) {
        tufts.instances.push_back(
            Placed(g.position - Vector3(0, 0.03f, 0), g.yawDegrees, {g.radius, 0.45f, g.radius}));
        widestGrass = std::max(widestGrass, g.radius);
    }
    tufts.instanceRadius = widestGrass;
    tufts.castShadows = false;
    auto& tint = tufts.gameObject().AddComponent<GrassTint>();
    tint.grass.emplace_back(&tufts);

    // The blades round the eye: on the default layer, since the field itself stops at its
    // radius; one material for the three rings, which the tint darkens with the night.
    if (!ground || grassOptions.density <= 0) return;
    GameObject& fieldObject = scene.CreateObject("GrassField", parent);
    auto& field = fieldObject.AddComponent<GrassField>();
    field.ground = ground;
    field.options = grassOptions;
    const auto bladeMaterial = GrassMaterial();
    static const char* ringNames[3] = {"GrassNear", "GrassMid", "GrassFar"};
    for (size_t k = 0; k < blades.size(); ++k) {
        auto& ring =
            Batch(scene, &fieldObject.transform(), ringNames[k], 0, blades[k], 1.2f, bladeMaterial);
        ring.castShadows = false;
        field.rings[k] = &ring;
    }
    tint.grass.emplace_back(field.rings[0]);
}

}  // namespace vz::scenes
