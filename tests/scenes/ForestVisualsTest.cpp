// The drawn forest floor and the grass field round the eye: where litter and trails lie, how
// thick the blades stand near and far, and when the field is laid again.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/ForestNavGeometry.h"
#include "platform/navigation/NavMesh.h"
#include "platform/physics/ForestColliders.h"
#include "platform/render/Camera.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"
#include "platform/terrain/ForestGenerator.h"
#include "scenes/ForestTrails.h"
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

// The small forest's nav mesh, pickups on three rings of four kinds, and the ways between.
struct Ways {
    std::unique_ptr<nav::NavMesh> mesh;
    std::vector<PickupSpot> spots;
    std::vector<Trail> trails;
};
const Ways& SmallWays() {
    static const Ways ways = [] {
        Ways w;
        w.mesh = nav::BuildForestNavMesh(SmallForest());
        if (!w.mesh) return w;
        const float rings[] = {12, 60, 100};
        w.spots = PickupSpots(SmallForest(), rings, 4);
        w.trails = ForestTrails(*w.mesh, SmallForest(), w.spots);
        return w;
    }();
    return ways;
}

const std::shared_ptr<const GroundLook>& Look() {
    static const auto look = BuildGroundLook(SmallForest(), SmallWays().trails, 32);
    return look;
}

float FlatDistance(const Vector3& a, const Vector3& b) {
    return glm::length(Vector2(a.x - b.x, a.z - b.z));
}
// How far `p` lies from the nearest leg of any way, across the ground.
float FromWays(const Vector3& p) {
    float best = 1e9f;
    for (const Trail& t : SmallWays().trails)
        for (size_t i = 1; i < t.size(); ++i) {
            const Vector2 a(t[i - 1].x, t[i - 1].z), b(t[i].x, t[i].z), q(p.x, p.z);
            const float u = glm::clamp(
                glm::dot(q - a, b - a) / std::max(glm::dot(b - a, b - a), 1e-6f), 0.0f, 1.0f);
            best = std::min(best, glm::length(q - (a + (b - a) * u)));
        }
    return best;
}

TEST(ForestTrails, WaysRunOnTheNavMeshFromTheCampToEveryPickupAndOutToTheGlades) {
    const Ways& w = SmallWays();
    ASSERT_TRUE(w.mesh);
    ASSERT_EQ(w.spots.size(), 12u);
    // Spokes to every spot, the two outer rings round (4 legs each), and some glades.
    EXPECT_GT(w.trails.size(), w.spots.size() + 8);
    for (const PickupSpot& spot : w.spots) {
        bool reached = false;
        for (const Trail& t : w.trails)
            reached = reached || FlatDistance(t.back(), spot.position) < 1.5f;
        EXPECT_TRUE(reached) << "ring " << spot.ring << " kind " << spot.kind;
    }
    bool fromCamp = false;
    for (const Trail& t : w.trails)
        fromCamp = fromCamp || FlatDistance(t.front(), SmallForest().spawnPoint) < 1.5f;
    EXPECT_TRUE(fromCamp);
    // Walkable all along: every half metre of every leg lies on the mesh (so round the trunks).
    int offMesh = 0, checked = 0;
    for (const Trail& t : w.trails)
        for (size_t i = 1; i < t.size(); ++i)
            for (float u = 0; u < 1; u += 0.5f / std::max(FlatDistance(t[i - 1], t[i]), 0.5f)) {
                // On the ground under the leg: between corners the straight leg may run above
                // or below a slope, where the nearest point of the mesh lies off to one side.
                Vector3 p = glm::mix(t[i - 1], t[i], u);
                p.y = SmallForest().ground.Height(p.x, p.z);
                const auto on = w.mesh->SamplePosition(p, 2);
                ++checked;
                if (!on || FlatDistance(*on, p) > 0.3f) ++offMesh;
            }
    EXPECT_GT(checked, 500);
    EXPECT_EQ(offMesh, 0);
    // Seeded: the same forest and spots lay the same ways.
    EXPECT_EQ(ForestTrails(*w.mesh, SmallForest(), w.spots), w.trails);
}

TEST(GroundLook, TheTroddenWeightFollowsTheWaysAndNothingElse) {
    const GroundLook& look = *Look();
    int onWays = 0, away = 0;
    for (const Trail& t : SmallWays().trails)
        for (const Vector3& p : t) {
            EXPECT_GT(look.CoverAt(p.x, p.z).g, 0.75f);
            ++onWays;
        }
    const terrain::HeightField& g = SmallForest().ground;
    for (float z = g.minZ() + 3; z < g.maxZ() - 3; z += 7.3f)
        for (float x = g.minX() + 3; x < g.maxX() - 3; x += 7.3f)
            if (FromWays({x, 0, z}) > 6) {
                EXPECT_EQ(look.CoverAt(x, z).g, 0) << x << ", " << z;
                ++away;
            }
    EXPECT_GT(onWays, 30);
    EXPECT_GT(away, 400);
    // Without ways the floor has no paths at all.
    const auto plain = BuildGroundLook(SmallForest(), {}, 32);
    for (const Color& c : plain->cover) ASSERT_EQ(c.g, 0);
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

TEST(GrassField, BladesStandLowAndThinAlongTheWays) {
    Field field(1);
    const Vector3 eye = field.camera->transform().position();
    // Patches of the whole field within a metre of a way's middle, and those well off any.
    float onHeight = 0, offHeight = 0;
    int on = 0, off = 0;
    for (auto* ring : field.rings)
        for (const glm::mat4& m : ring->instances) {
            const float d = FromWays(Vector3(m[3]));
            if (d < 1) onHeight += m[1][1], ++on;
            if (d > 5) offHeight += m[1][1], ++off;
        }
    ASSERT_GT(on, 10);
    ASSERT_GT(off, 100);
    EXPECT_LT(onHeight / on, 0.6f * offHeight / off);
    // Thinner too: fewer patches a square metre of way than off them, counted round the eye.
    int onCells = 0, offCells = 0;
    for (float z = eye.z - 39; z <= eye.z + 39; z += 1)
        for (float x = eye.x - 39; x <= eye.x + 39; x += 1) {
            if (glm::length(Vector2(x - eye.x, z - eye.z)) > 39) continue;
            const float d = FromWays({x, 0, z});
            onCells += d < 1;
            offCells += d > 5;
        }
    ASSERT_GT(onCells, 10);
    EXPECT_LT(static_cast<float>(on) / onCells, 0.8f * static_cast<float>(off) / offCells);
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
