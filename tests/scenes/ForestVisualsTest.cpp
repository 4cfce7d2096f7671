// The drawn forest floor and the grass field round the eye: where litter and trails lie, how
// thick the blades stand near and far, and when the field is laid again.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/physics/ForestColliders.h"
#include "platform/render/Camera.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"
#include "platform/terrain/ForestGenerator.h"
#include "scenes/ForestVisuals.h"

namespace vz::scenes {
namespace {

const terrain::Forest& SmallForest() {
    static const terrain::Forest forest = [] {
        terrain::TerrainDesc d;
        d.size = 256;
        d.resolution = 129;
        d.treeCount = 300;
        d.rockCount = 20;
        d.bushCount = 100;
        d.grassCount = 100;
        return terrain::Generate(d);
    }();
    return forest;
}

const std::shared_ptr<const GroundLook>& Look() {
    static const auto look = BuildGroundLook(SmallForest(), 32);
    return look;
}

TEST(GroundLook, LitterLiesUnderTheCrownsAndTheChunksCoverTheGround) {
    const terrain::Forest& forest = SmallForest();
    const GroundLook& look = *Look();
    ASSERT_FALSE(forest.trees.empty());
    for (const terrain::Tree& t : forest.trees)
        EXPECT_GT(look.CoverAt(t.position.x, t.position.z).r, 0.75f);
    // The middle of the spawn clearing is far from every crown.
    EXPECT_NEAR(look.CoverAt(forest.spawnPoint.x, forest.spawnPoint.z).r, 0, 1e-4);
    EXPECT_EQ(look.CoverAt(1e4f, 0), colors::clear);  // outside the forest
    size_t vertices = 0;
    for (const auto& c : look.chunks) {
        ASSERT_TRUE(c->Valid());
        vertices += c->positions.size();
    }
    EXPECT_EQ(look.chunks.size(), 16u);  // 128 cells a side in chunks of 32
    EXPECT_GE(vertices, 129u * 129u);
    ASSERT_TRUE(look.detail && !look.detail->empty());
    EXPECT_EQ(look.detail->wrapMode, render::WrapMode::Repeat);
}

struct Field {
    test::TestDevice device;
    render::Camera* camera = nullptr;
    std::vector<render::InstancedRenderer*> rings;

    explicit Field(float density) {
        Scene& scene = device.scene();
        physics::ForestObjects objects;
        objects.root = &scene.CreateObject("Forest");
        objects.terrain = &scene.CreateObject("Terrain", &objects.root->transform());
        GrassOptions options;
        options.density = density;
        AddForestVisuals(scene, SmallForest(), objects, Look(), options);
        GameObject& eye = scene.CreateObject("Eye");
        eye.transform().SetPosition(SmallForest().spawnPoint + Vector3(0, 1.6f, 0));
        camera = &eye.AddComponent<render::Camera>();
        for (const char* name : {"GrassNear", "GrassMid", "GrassFar"})
            rings.push_back(scene.Find(name)->GetComponent<render::InstancedRenderer>());
        device.Frames(1);
    }
    size_t Blades() const {
        size_t n = 0;
        for (auto* r : rings) n += r->instances.size();
        return n;
    }
};

TEST(GrassField, PatchesThinWithDistanceStayInTheRadiusAndHalveAtLowQuality) {
    Field full(1);
    const Vector3 eye = full.camera->transform().position();
    // Patches a square metre in each ring: 0–11 m, 11–24 m, 24–40 m.
    const float areas[3] = {glm::pi<float>() * 121, glm::pi<float>() * (576 - 121),
                            glm::pi<float>() * (1600 - 576)};
    float previous = 2;
    for (size_t k = 0; k < 3; ++k) {
        const auto& instances = full.rings[k]->instances;
        ASSERT_FALSE(instances.empty()) << k;
        for (const glm::mat4& m : instances)
            EXPECT_LE(glm::length(Vector2(m[3].x - eye.x, m[3].z - eye.z)), 40.01f);
        const float perSquareMetre = static_cast<float>(instances.size()) / areas[k];
        EXPECT_LT(perSquareMetre, previous) << k;
        previous = perSquareMetre;
    }
    // Tens of thousands of blades round the eye: 22, 12 and 6 a patch in the three rings.
    const size_t blades = full.rings[0]->instances.size() * 22 +
                          full.rings[1]->instances.size() * 12 +
                          full.rings[2]->instances.size() * 6;
    EXPECT_GT(blades, 20000u);
    Field half(0.5f);
    const float share = static_cast<float>(half.Blades()) / static_cast<float>(full.Blades());
    EXPECT_NEAR(share, 0.5f, 0.08f);
}

TEST(GrassField, IsLaidAgainOnlyOnceTheEyeHasMovedTwoMetres) {
    Field field(1);
    Transform& eye = field.camera->transform();
    const glm::mat4 first = field.rings[0]->instances.front();
    eye.SetPosition(eye.position() + Vector3(1.5f, 0, 0));
    field.device.Frames(1);
    EXPECT_EQ(field.rings[0]->instances.front(), first);
    eye.SetPosition(eye.position() + Vector3(6, 0, 0));
    field.device.Frames(1);
    const Vector3 at = eye.position();
    for (const glm::mat4& m : field.rings[2]->instances)
        EXPECT_LE(glm::length(Vector2(m[3].x - at.x, m[3].z - at.z)), 40.01f);
    // The same ground gives the same patch at the same place, laid from wherever.
    EXPECT_NE(field.rings[0]->instances.front(), first);
}

}  // namespace
}  // namespace vz::scenes
