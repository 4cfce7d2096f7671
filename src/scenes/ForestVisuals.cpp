#include "scenes/ForestVisuals.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/physics/ForestColliders.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TerrainRenderer.h"
#include "platform/terrain/Forest.h"
#include "platform/terrain/TerrainMesh.h"
#include "scenes/Shapes.h"

namespace vz::scenes {

namespace {

/// Appends a box (corners min..max) in one colour to `m`.
void AddBox(render::Mesh& m, const Vector3& min, const Vector3& max, const Color& color) {
    const Vector3 c = (min + max) * 0.5f;
    const Vector3 h = (max - min) * 0.5f;
    auto box = BoxMesh(h);
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    for (size_t i = 0; i < box->positions.size(); ++i) {
        m.positions.push_back(box->positions[i] + c);
        m.normals.push_back(box->normals[i]);
        m.colors.push_back(color);
    }
    for (uint32_t idx : box->indices) m.indices.push_back(base + idx);
}

/// A tree one unit tall with a trunk one unit in radius; instances scale it into shape.
std::shared_ptr<const render::Mesh> UnitTree(const Color& crown) {
    auto m = std::make_shared<render::Mesh>();
    AddBox(*m, {-1, 0, -1}, {1, 0.45f, 1}, Color(0.36f, 0.25f, 0.16f, 1));
    AddBox(*m, {-4.5f, 0.35f, -4.5f}, {4.5f, 0.8f, 4.5f}, crown);
    AddBox(*m, {-2.8f, 0.75f, -2.8f}, {2.8f, 1.0f, 2.8f}, Color(Vector3(crown) * 1.1f, 1));
    return m;
}

std::shared_ptr<const render::Mesh> UnitBox(const Color& color) {
    auto m = std::make_shared<render::Mesh>();
    AddBox(*m, {-1, -1, -1}, {1, 1, 1}, color);
    return m;
}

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

std::shared_ptr<const render::Mesh> GroundMesh(const terrain::Forest& forest) {
    const terrain::TerrainMesh t = terrain::BuildTerrainMesh(forest.ground);
    auto m = std::make_shared<render::Mesh>();
    m->positions = t.vertices;
    m->normals.assign(t.vertices.size(), Vector3(0, 0, 0));
    m->indices.reserve(t.indices.size());
    for (int32_t i : t.indices) m->indices.push_back(static_cast<uint32_t>(i));
    // Smooth normals from the faces around each sample.
    for (size_t k = 0; k + 2 < t.indices.size(); k += 3) {
        const int32_t a = t.indices[k], b = t.indices[k + 1], c = t.indices[k + 2];
        const Vector3 n = glm::cross(t.vertices[b] - t.vertices[a], t.vertices[c] - t.vertices[a]);
        m->normals[a] += n;
        m->normals[b] += n;
        m->normals[c] += n;
    }
    const float lo = forest.ground.MinHeight(), hi = forest.ground.MaxHeight();
    m->colors.reserve(t.vertices.size());
    for (size_t i = 0; i < t.vertices.size(); ++i) {
        m->normals[i] = glm::length(m->normals[i]) > 0 ? glm::normalize(m->normals[i]) : Vector3(0, 1, 0);
        // Moss in the hollows, drier grass on the tops, earth where it is steep.
        const float k = hi > lo ? (t.vertices[i].y - lo) / (hi - lo) : 0.5f;
        Color c = glm::mix(Color(0.16f, 0.27f, 0.12f, 1), Color(0.33f, 0.38f, 0.18f, 1), k);
        const float steep = 1 - m->normals[i].y;
        c = glm::mix(c, Color(0.3f, 0.24f, 0.16f, 1), glm::clamp(steep * 3, 0.0f, 1.0f));
        m->colors.push_back(c);
    }
    return m;
}

}  // namespace

void AddForestVisuals(Scene& scene, const terrain::Forest& forest, const physics::ForestObjects& objects) {
    if (objects.terrain) {
        auto& ground = objects.terrain->AddComponent<render::MeshRenderer>();
        ground.mesh = GroundMesh(forest);
        ground.sharedMaterial = ColorMaterial(colors::white);
        objects.terrain->AddComponent<render::TerrainRenderer>();
    }
    Transform* parent = objects.root ? &objects.root->transform() : nullptr;

    auto& smallTrees = Batch(scene, parent, "SmallTrees", terrain::layers::kSmallTree,
                             UnitTree(Color(0.14f, 0.3f, 0.14f, 1)), 1);
    auto& bigTrees = Batch(scene, parent, "BigTrees", terrain::layers::kBigTree,
                           UnitTree(Color(0.1f, 0.24f, 0.12f, 1)), 1);
    for (const terrain::Tree& t : forest.trees) {
        const glm::mat4 m = Placed(t.position, t.yawDegrees, {t.trunkRadius, t.height, t.trunkRadius});
        (t.layer == terrain::layers::kBigTree ? bigTrees : smallTrees).instances.push_back(m);
    }
    // Culling radius in world metres: the tallest tree's crown.
    float tallest = 1;
    for (const terrain::Tree& t : forest.trees) tallest = std::max(tallest, std::max(t.height, t.crownRadius));
    smallTrees.instanceRadius = bigTrees.instanceRadius = tallest;

    auto& smallRocks = Batch(scene, parent, "SmallRocks", terrain::layers::kSmallTree,
                             UnitBox(Color(0.42f, 0.42f, 0.4f, 1)), 1);
    auto& bigRocks = Batch(scene, parent, "BigRocks", terrain::layers::kBigTree,
                           UnitBox(Color(0.38f, 0.38f, 0.37f, 1)), 1);
    float biggestRock = 1;
    for (const terrain::Rock& r : forest.rocks) {
        (r.layer == terrain::layers::kBigTree ? bigRocks : smallRocks)
            .instances.push_back(Placed(r.centre, r.yawDegrees, r.halfExtents));
        biggestRock = std::max(biggestRock, glm::length(r.halfExtents));
    }
    smallRocks.instanceRadius = bigRocks.instanceRadius = biggestRock;

    auto& bushes = Batch(scene, parent, "Bushes", terrain::layers::kBush, UnitBox(Color(0.18f, 0.34f, 0.15f, 1)), 1);
    float biggestBush = 1;
    for (const terrain::Bush& b : forest.bushes) {
        bushes.instances.push_back(Placed(b.position + Vector3(0, b.height / 2, 0), b.yawDegrees,
                                          {b.radius, b.height / 2, b.radius}));
        biggestBush = std::max(biggestBush, std::max(b.radius, b.height));
    }
    bushes.instanceRadius = biggestBush;

    auto& grass = Batch(scene, parent, "Grass", terrain::layers::kGrass, UnitBox(Color(0.3f, 0.45f, 0.18f, 1)), 1);
    float widestGrass = 1;
    for (const terrain::GrassPatch& g : forest.grass) {
        grass.instances.push_back(Placed(g.position + Vector3(0, 0.15f, 0), g.yawDegrees, {g.radius, 0.15f, g.radius}));
        widestGrass = std::max(widestGrass, g.radius);
    }
    grass.instanceRadius = widestGrass;
}

}  // namespace vz::scenes
