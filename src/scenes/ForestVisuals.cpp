#include "scenes/ForestVisuals.h"

#include <array>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Scene.h"
#include "platform/physics/ForestColliders.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TerrainRenderer.h"
#include "platform/terrain/Forest.h"
#include "scenes/Models.h"
#include "scenes/Shapes.h"

namespace vz::scenes {

namespace {

/// The grass batch takes the terrain's waving-grass tint, which the sky sets to the ambient
/// light so the grass darkens with the night.
class GrassTint : public Component {
  public:
    Ref<render::InstancedRenderer> grass;
    void LateUpdate() override {
        const render::TerrainRenderer* terrain = render::TerrainRenderer::Active(scene());
        render::InstancedRenderer* r = grass.get();
        if (!terrain || !r || !r->sharedMaterial) return;
        const Color tint = terrain->GrassColor(colors::white);
        if (r->sharedMaterial->color() != Color(Vector3(tint), 1))
            r->sharedMaterial->SetMainColor(Color(Vector3(tint), 1));
    }
};

glm::mat4 Placed(const Vector3& at, float yawDegrees, const Vector3& scale) {
    // Positive yaw turns clockwise seen from above (+z toward +x).
    glm::mat4 m = glm::translate(glm::mat4(1), at);
    m = glm::rotate(m, glm::radians(yawDegrees), Vector3(0, 1, 0));
    return glm::scale(m, scale);
}

render::InstancedRenderer& Batch(Scene& scene, Transform* parent, const char* name, int layer,
                                 std::shared_ptr<const render::Mesh> mesh, float radius) {
    GameObject& o = scene.CreateObject(name, parent);
    o.SetLayer(layer);
    auto& r = o.AddComponent<render::InstancedRenderer>();
    r.mesh = std::move(mesh);
    r.sharedMaterial = ColorMaterial(colors::white);
    r.instanceRadius = radius;
    return r;
}

}  // namespace

std::vector<std::shared_ptr<const render::Mesh>> BuildGroundChunks(const terrain::Forest& forest,
                                                                   int cellsPerChunk) {
    const terrain::HeightField& g = forest.ground;
    const int n = g.resolution();
    const float lo = g.MinHeight(), hi = g.MaxHeight();
    // Smooth normals and colours per sample, shared by the chunks so their edges match.
    std::vector<Vector3> positions(static_cast<size_t>(n) * n), normals(positions.size());
    std::vector<Color> colours(positions.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(j) * n + i;
            positions[k] = {g.minX() + i * g.spacing(), g.Sample(i, j), g.minZ() + j * g.spacing()};
            const float hx = g.Sample(std::min(i + 1, n - 1), j) - g.Sample(std::max(i - 1, 0), j);
            const float hz = g.Sample(i, std::min(j + 1, n - 1)) - g.Sample(i, std::max(j - 1, 0));
            normals[k] = glm::normalize(Vector3(-hx, 2 * g.spacing(), -hz));
            // Moss in the hollows, drier grass on the tops, earth where it is steep.
            const float h = hi > lo ? (positions[k].y - lo) / (hi - lo) : 0.5f;
            Color c = glm::mix(Color(0.16f, 0.27f, 0.12f, 1), Color(0.33f, 0.38f, 0.18f, 1), h);
            c = glm::mix(c, Color(0.3f, 0.24f, 0.16f, 1),
                         glm::clamp((1 - normals[k].y) * 3, 0.0f, 1.0f));
            colours[k] = c;
        }
    std::vector<std::shared_ptr<const render::Mesh>> chunks;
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
                    m->colors.push_back(colours[k]);
                }
            // Split along the same diagonal as the colliders and the nav mesh.
            for (int j = 0; j < j1 - j0; ++j)
                for (int i = 0; i < i1 - i0; ++i) {
                    const uint32_t a = static_cast<uint32_t>(j * w + i), b = a + 1, c = a + w,
                                   d = c + 1;
                    m->indices.insert(m->indices.end(), {a, d, b, a, c, d});
                }
            chunks.push_back(std::move(m));
        }
    return chunks;
}

void AddForestVisuals(Scene& scene, const terrain::Forest& forest,
                      const physics::ForestObjects& objects,
                      const std::vector<std::shared_ptr<const render::Mesh>>& ground) {
    if (objects.terrain) {
        const auto material = ColorMaterial(colors::white);
        for (const auto& chunk : ground) {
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

    // One batch per shape and layer, so each layer keeps its own cull distance.
    static const char* names[kTreeShapes][2] = {
        {"SmallSpruces", "BigSpruces"}, {"SmallPines", "BigPines"}, {"SmallBirches", "BigBirches"}};
    render::InstancedRenderer* trees[kTreeShapes][2];
    for (int k = 0; k < kTreeShapes; ++k)
        for (int big = 0; big < 2; ++big)
            trees[k][big] = &Batch(scene, parent, names[k][big],
                                   big ? terrain::layers::kBigTree : terrain::layers::kSmallTree,
                                   shapes[k][big], 1);
    // Culling radius in world metres: the tallest tree's crown.
    float tallest = 1;
    for (const terrain::Tree& t : forest.trees) {
        const glm::mat4 m =
            Placed(t.position, t.yawDegrees, {t.trunkRadius, t.height, t.trunkRadius});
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

    auto& bushes = Batch(scene, parent, "Bushes", terrain::layers::kBush, bush, 1);
    float biggestBush = 1;
    for (const terrain::Bush& b : forest.bushes) {
        bushes.instances.push_back(Placed(b.position + Vector3(0, b.height / 2, 0), b.yawDegrees,
                                          {b.radius, b.height / 2, b.radius}));
        biggestBush = std::max(biggestBush, std::max(b.radius, b.height));
    }
    bushes.instanceRadius = biggestBush;

    auto& grass = Batch(scene, parent, "Grass", terrain::layers::kGrass, grassPatch, 1);
    float widestGrass = 1;
    for (const terrain::GrassPatch& g : forest.grass) {
        grass.instances.push_back(
            Placed(g.position - Vector3(0, 0.03f, 0), g.yawDegrees, {g.radius, 0.45f, g.radius}));
        widestGrass = std::max(widestGrass, g.radius);
    }
    grass.instanceRadius = widestGrass;
    grass.castShadows = false;
    grass.gameObject().AddComponent<GrassTint>().grass = &grass;
}

}  // namespace vz::scenes
