// The forest in the physics world: ground, trunks and rocks where the generator put them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PhysicsTestSupport.h"
#include "platform/engine/Scene.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ForestColliders.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SceneryCollider.h"
#include "platform/physics/SphereCollider.h"
#include "platform/terrain/ForestGenerator.h"

namespace vz::physics {
namespace {

using test::PhysicsScene;

// What the game tags its ground with; the physics only carries it.
constexpr std::string_view kTerrainTag = "Terrain";

// Both tests build their world from this description. The fixed seed makes every run generate from
// the same input, and bushes and grass are asked for so that the collider count can show they add
// nothing.
terrain::TerrainDesc SmallForest() {
    terrain::TerrainDesc d;
    d.seed = 5;
    d.size = 128;
    d.resolution = 65;
    d.treeCount = 300;
    d.rockCount = 20;
    d.bushCount = 50;
    d.grassCount = 50;
    return d;
}

TEST(ForestCollidersTest, GroundTrunksAndRocksAreWhereTheForestSaysOnTheirLayers) {
    const terrain::Forest forest = terrain::Generate(SmallForest());
    ASSERT_GT(forest.trees.size(), 100u);
    ASSERT_FALSE(forest.rocks.empty());
    PhysicsScene s;
    const ForestObjects objs = AddForestColliders(s.scene(), forest, kTerrainTag);
    ASSERT_EQ(objs.trees->shapes().size(), forest.trees.size());
    ASSERT_EQ(objs.rocks->shapes().size(), forest.rocks.size());
    EXPECT_LE(s.scene().componentCount(), 3u) << "trunks and rocks are data, not components";
    EXPECT_EQ(s.world().colliderCount(), 1 + forest.trees.size() + forest.rocks.size())
        << "bushes and grass have none";
    EXPECT_EQ(objs.terrain->tag, "Terrain");
    EXPECT_EQ(s.scene().FindWithTag("Terrain"), objs.terrain);

    // Straight down at the spawn point: the ground, tagged, at the forest's height.
    const Vector3 spawn = forest.spawnPoint;
    const auto ground = s.world().Raycast(spawn + Vector3(0, 30, 0), {0, -1, 0}, 100);
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->collider->gameObject().tag, "Terrain");
    EXPECT_NEAR(ground->point.y, forest.ground.Height(spawn.x, spawn.z), 0.02f);

    // A level ray at chest height toward a trunk stops at its bark.
    for (size_t i = 0; i < 10; ++i) {
        const terrain::Tree& t = forest.trees[i];
        const Vector3 chest = t.position + Vector3(0, 1.2f, 0);
        const Vector3 from = chest - Vector3(0, 0, t.trunkRadius + 0.5f);
        const auto hit = s.world().Raycast(from, {0, 0, 1}, 2);
        ASSERT_TRUE(hit) << i;
        EXPECT_EQ(hit->collider.get(), objs.trees) << i;
        EXPECT_EQ(hit->shape, static_cast<int>(i));
        EXPECT_EQ(objs.trees->shapes()[i].layer, t.layer);
        EXPECT_NEAR(hit->distance, 0.5f, 0.01f) << i;
        // Masking out the trunk's layer lets the ray through to whatever is behind.
        const auto masked = s.world().Raycast(from, {0, 0, 1}, 2, kAllLayers & ~LayerBit(t.layer));
        EXPECT_TRUE(!masked || masked->collider.get() != objs.trees ||
                    masked->shape != static_cast<int>(i));
    }
    for (size_t i = 0; i < forest.rocks.size(); ++i) {
        const terrain::Rock& r = forest.rocks[i];
        const auto hit =
            s.world().Raycast(r.centre + Vector3(0, r.halfExtents.y + 5, 0), {0, -1, 0}, 10);
        ASSERT_TRUE(hit) << i;
        EXPECT_EQ(hit->collider.get(), objs.rocks);
        EXPECT_EQ(hit->shape, static_cast<int>(i));
        EXPECT_NEAR(hit->point.y, r.centre.y + r.halfExtents.y, 0.01f);
        EXPECT_EQ(objs.rocks->shapes()[i].layer, r.layer);
        EXPECT_TRUE(objs.rocks->ContainsPoint(r.centre));
    }
    for (const SceneryShape& t : objs.trees->shapes())
        EXPECT_TRUE(t.layer == terrain::layers::kSmallTree || t.layer == terrain::layers::kBigTree);
    // Off and on again: every shape leaves the world and comes back.
    objs.trees->SetEnabled(false);
    EXPECT_EQ(s.world().colliderCount(), 1 + forest.rocks.size());
    const Vector3 bark =
        forest.trees[0].position + Vector3(0, 1.2f, -forest.trees[0].trunkRadius - 0.5f);
    const auto gone = s.world().Raycast(bark, {0, 0, 1}, 1.0f);
    EXPECT_TRUE(!gone || gone->collider.get() != objs.trees);
    objs.trees->SetEnabled(true);
    const auto back = s.world().Raycast(bark, {0, 0, 1}, 1.0f);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->collider.get(), objs.trees);
    EXPECT_EQ(back->shape, 0);
}

TEST(ForestCollidersTest, PlayerWalksFromTheClearingUntilATrunkStopsIt) {
    const terrain::Forest forest = terrain::Generate(SmallForest());
    PhysicsScene s;
    AddForestColliders(s.scene(), forest, kTerrainTag);
    // Aim at the first tree beyond the clearing, seen level from the spawn point.
    const terrain::Tree& tree = forest.trees.front();
    Vector3 to = tree.position - forest.spawnPoint;
    to.y = 0;
    const float distance = glm::length(to);
    const Vector3 dir = to / distance;
    GameObject& player = s.Object("player", forest.spawnPoint + Vector3(0, 0.05f, 0));
    auto& cc = player.AddComponent<CharacterController>();
    bool stopped = false;
    Vector3 last = player.transform().position();
    for (int i = 0; i < 2000 && !stopped; ++i) {
        s.Frames(1);
        cc.Move(dir * 0.08f + Vector3(0, -0.05f, 0));
        const Vector3 p = player.transform().position();
        EXPECT_NEAR(p.y, forest.ground.Height(p.x, p.z), 0.15f)
            << "keeps to the ground at frame " << i;
        stopped = glm::length(Vector3(p.x - last.x, 0, p.z - last.z)) < 0.005f;
        last = p;
    }
    ASSERT_TRUE(stopped);
    // Something solid is right in front: the aimed trunk or one on the way to it.
    const auto ahead = s.world().Raycast(last + Vector3(0, 1.2f, 0), dir, 1.0f, kAllLayers);
    ASSERT_TRUE(ahead);
    EXPECT_NE(ahead->collider->gameObject().tag, "Terrain");
    EXPECT_LT(glm::length(Vector3(last.x, 0, last.z) -
                          Vector3(forest.spawnPoint.x, 0, forest.spawnPoint.z)),
              distance);
}

TEST(ForestCollidersTest, AFlareFiredIntoTheHillsNeverEndsUpUnderTheGround) {
    // The flare gun's round: a ball of 5-6 cm and 0.2 kg launched with a 35 N s impulse
    // (175 m/s, 3.5 m a step), fired from the eyes at the ground at every angle a player can aim.
    const terrain::Forest forest = terrain::Generate(SmallForest());
    PhysicsScene s;
    AddForestColliders(s.scene(), forest, kTerrainTag);
    const terrain::HeightField& ground = forest.ground;
    for (const float radius : {0.05f, 0.06f}) {
        for (const float pitch : {-2.0f, -10.0f, -35.0f, -70.0f, -90.0f}) {
            for (int k = 0; k < 8; ++k) {
                const float yaw = 45.0f * static_cast<float>(k) * math::kDeg2Rad;
                const float p = pitch * math::kDeg2Rad;
                const Vector3 aim(std::sin(yaw) * std::cos(p), std::sin(p),
                                  std::cos(yaw) * std::cos(p));
                SCOPED_TRACE("radius " + std::to_string(radius) + ", pitch " +
                             std::to_string(pitch) + ", heading " + std::to_string(45 * k));
                GameObject& flare =
                    s.Object("flare", forest.spawnPoint + Vector3(0, 1.6f, 0) + aim * 0.5f);
                flare.AddComponent<SphereCollider>(radius);
                auto& body = flare.AddComponent<Rigidbody>(0.2f);
                body.SetDrag(0.1f, 0.5f);
                body.AddForce(aim * 35.0f, ForceMode::Impulse);
                for (int f = 0; f < 100; ++f) {
                    s.Frames(1);
                    const Vector3 at = flare.transform().position();
                    if (!ground.Contains(at.x, at.z)) break;  // over the edge: not this test's
                    ASSERT_GT(at.y, ground.Height(at.x, at.z) - radius) << "frame " << f;
                }
                s.scene().Destroy(flare);
                s.Frames(1);
            }
        }
    }
}

TEST(ForestCollidersTest, AFlareStartedInsideAHillsideComesOutOnTopOfIt) {
    // A player facing a steep slope fires: the muzzle, half a metre before the eyes, can lie
    // inside the hill. The round is put back on top of the ground, resting on it rather than
    // half buried, and it stays on top however it was aimed.
    const terrain::Forest forest = terrain::Generate(SmallForest());
    PhysicsScene s;
    AddForestColliders(s.scene(), forest, kTerrainTag);
    const terrain::HeightField& ground = forest.ground;
    const float radius = 0.06f;
    for (const float pitch : {-60.0f, -10.0f, 0.0f, 20.0f}) {
        for (int k = 0; k < 8; ++k) {
            const float yaw = 45.0f * static_cast<float>(k) * math::kDeg2Rad;
            const float p = pitch * math::kDeg2Rad;
            const Vector3 aim(std::sin(yaw) * std::cos(p), std::sin(p),
                              std::cos(yaw) * std::cos(p));
            SCOPED_TRACE("pitch " + std::to_string(pitch) + ", heading " + std::to_string(45 * k));
            const float x = forest.spawnPoint.x + 20, z = forest.spawnPoint.z - 10;
            GameObject& flare = s.Object("flare", {x, ground.Height(x, z) - 0.3f, z});
            flare.AddComponent<SphereCollider>(radius);
            auto& body = flare.AddComponent<Rigidbody>(0.2f);
            body.SetDrag(0.1f, 0.5f);
            body.AddForce(aim * 35.0f, ForceMode::Impulse);
            for (int f = 0; f < 50; ++f) {
                s.Frames(1);
                const Vector3 at = flare.transform().position();
                if (!ground.Contains(at.x, at.z)) break;  // over the edge: not this test's
                ASSERT_GT(at.y, ground.Height(at.x, at.z) + 0.5f * radius) << "frame " << f;
            }
            s.scene().Destroy(flare);
            s.Frames(1);
        }
    }
}

}  // namespace
}  // namespace vz::physics
