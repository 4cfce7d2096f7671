// Ray casts: reach, layer masks, what is invisible, and the hit record.
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestSupport.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/HeightFieldCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/terrain/TerrainMesh.h"

namespace vz::physics {
namespace {

using test::PhysicsScene;

// Casts rays into small scenes built by hand and compares each hit with geometry worked out on
// paper or by a brute-force search over triangles. Every test makes its own PhysicsScene, so
// nothing carries over between tests, but inside a test the steps build on each other and their
// order matters. No test here runs a frame: a change of transform, layer, size or enabled state
// has to show in the very next query.
constexpr Vector3 kOrigin{0, 1, 0};
constexpr Vector3 kForward{0, 0, 1};
// A layer the game keeps out of its own rays (its players' bodies), as a caller of the physics
// would name it.
constexpr int kGameplayIgnoredLayer = 8;
// Only bit 8 is cleared. The bit of kIgnoreRaycastLayer stays set, so rays with this mask still
// see objects on that layer.
constexpr LayerMask kGameplayRayLayers = kAllLayers & ~LayerBit(kGameplayIgnoredLayer);

TEST(RaycastTest, HitReportsColliderPointNormalAndDistance) {
    PhysicsScene s;
    GameObject& wall = s.Object("wall", {0, 1, 10});
    wall.tag = "Vedivoz";
    auto& box = wall.AddComponent<BoxCollider>(Vector3(4, 4, 2));  // front face at z = 9

    const auto hit =
        s.world().Raycast(kOrigin, kForward * 3.0f, 110);  // direction need not be unit
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider.get(), &box);
    EXPECT_EQ(hit->collider->gameObject().tag, "Vedivoz");
    // The box is 2 deep around z = 10, so its face is at 9. The direction passed in is 3 long; a
    // distance counted in multiples of it would come out as 3.
    EXPECT_NEAR(hit->distance, 9, 1e-3);
    EXPECT_NEAR(hit->point.z, 9, 1e-3);
    EXPECT_NEAR(hit->point.y, 1, 1e-3);
    EXPECT_NEAR(hit->normal.z, -1, 1e-3);
}

TEST(RaycastTest, RayEndsAtItsLength) {
    PhysicsScene s;
    s.Object("wall", {0, 1, 10}).AddComponent<BoxCollider>(Vector3(4, 4, 2));
    // The wall's face is 9 from the origin, so 8.9 falls short and 9.1 reaches it. An infinite
    // length is valid input, while a zero or negative one finds nothing.
    struct Case {
        float length;
        bool hits;
    } cases[] = {{8.9f, false}, {9.1f, true},
                 {110, true},   {std::numeric_limits<float>::infinity(), true},
                 {0, false},    {-5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(s.world().Raycast(kOrigin, kForward, c.length).has_value(), c.hits) << c.length;
    EXPECT_FALSE(s.world().Raycast(kOrigin, Vector3(0), 110)) << "a zero direction finds nothing";
}

TEST(RaycastTest, LayerMaskChoosesWhatTheRaySees) {
    PhysicsScene s;
    // A screen on layer 8 in front of a wall on layer 0, and something on the ignore layer.
    auto& screen = s.Object("screen", {0, 1, 5}, kGameplayIgnoredLayer)
                       .AddComponent<BoxCollider>(Vector3(4, 4, 0.2f));
    auto& wall = s.Object("wall", {0, 1, 10}).AddComponent<BoxCollider>(Vector3(4, 4, 2));
    // The nearest surfaces lie at 2.5 (ghost), 4.9 (screen) and 9 (wall), all on one line, so the
    // mask alone decides which comes first.
    auto& ghost =
        s.Object("ghost", {0, 1, 3}, kIgnoreRaycastLayer).AddComponent<SphereCollider>(0.5f);

    // Each row pairs a mask with the nearest collider it lets through; null means the ray must
    // find nothing.
    struct Case {
        LayerMask mask;
        Collider* first;
    } cases[] = {
        {kGameplayRayLayers, &ghost},  // layer 2 is only left out of the default mask
        {kDefaultRaycastLayers, &screen},
        {kGameplayRayLayers & ~LayerBit(kIgnoreRaycastLayer), &wall},
        {LayerBit(8), &screen},
        {LayerBit(5), nullptr},
        {kAllLayers, &ghost},
    };
    for (const Case& c : cases) {
        const auto hit = s.world().Raycast(kOrigin, kForward, 110, c.mask);
        EXPECT_EQ(hit ? hit->collider.get() : nullptr, c.first) << std::hex << c.mask;
    }
    // The mask follows the object's layer as it changes.
    wall.gameObject().SetLayer(8);
    screen.gameObject().SetLayer(0);
    ghost.gameObject().SetLayer(8);
    // Ghost and wall are now both on layer 8, which this mask leaves out, so only the screen on
    // layer 0 remains. The same mask returned the ghost in the first row above.
    const auto hit = s.world().Raycast(kOrigin, kForward, 110, kGameplayRayLayers);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider.get(), &screen);
}

TEST(RaycastTest, DisabledCollidersAndInactiveObjectsAreNotHit) {
    PhysicsScene s;
    GameObject& near = s.Object("near", {0, 1, 5});
    auto& nearBox = near.AddComponent<BoxCollider>(Vector3(2, 2, 2));
    auto& far = s.Object("far", {0, 1, 10}).AddComponent<BoxCollider>(Vector3(2, 2, 2));
    // Casts afresh on every call, so it shows the state left by the line before. A miss becomes
    // null, which lets hits and misses be compared the same way.
    auto first = [&] {
        const auto hit = s.world().Raycast(kOrigin, kForward, 110);
        return hit ? hit->collider.get() : nullptr;
    };
    ASSERT_EQ(first(), &nearBox);

    nearBox.SetEnabled(false);
    EXPECT_EQ(first(), &far);
    nearBox.SetEnabled(true);
    EXPECT_EQ(first(), &nearBox);

    // This switches the whole object and not the collider. The box's own enabled flag stays on, so
    // reactivating the object is enough to bring it back.
    near.SetActive(false);
    EXPECT_EQ(first(), &far);
    near.SetActive(true);
    EXPECT_EQ(first(), &nearBox);

    // A child collider goes when its parent object is deactivated.
    GameObject& parent = s.Object("parent", {0, 0, 0});
    // The parent sits at the origin without rotation, so the box stays at z = 5. The object's own
    // active flag is still on here; only its parent hides it.
    near.transform().SetParent(&parent.transform());
    parent.SetActive(false);
    EXPECT_EQ(first(), &far);

    far.SetEnabled(false);
    EXPECT_EQ(first(), nullptr);
    // One collider is gone through its parent and the other through its own flag. Both components
    // still exist, so the count covers only what is currently in the world.
    EXPECT_EQ(s.world().colliderCount(), 0u);
}

TEST(RaycastTest, TriggersAreHitUnlessAskedNotTo) {
    PhysicsScene s;
    auto& trigger = s.Object("zone", {0, 1, 4}).AddComponent<SphereCollider>(1.0f);
    trigger.SetTrigger(true);
    auto& wall = s.Object("wall", {0, 1, 10}).AddComponent<BoxCollider>(Vector3(2, 2, 2));
    EXPECT_EQ(s.world().Raycast(kOrigin, kForward, 110)->collider.get(), &trigger);
    // Both objects are on layer 0, so the wider mask changes nothing; it is spelled out only to
    // reach the trigger argument after it.
    EXPECT_EQ(s.world()
                  .Raycast(kOrigin, kForward, 110, kAllLayers, QueryTriggers::Ignore)
                  ->collider.get(),
              &wall);
}

TEST(RaycastTest, RayFromInsideACapsulePassesThroughIt) {
    // The eyes of a player sit inside the player's own capsule.
    PhysicsScene s;
    auto& body = s.Object("player", {0, 0, 0})
                     .AddComponent<CapsuleCollider>(0.4f, 1.8f, Vector3(0, 0.9f, 0));
    auto& wall = s.Object("wall", {0, 1, 10}).AddComponent<BoxCollider>(Vector3(2, 2, 2));
    // The capsule spans y = 0 to 1.8, so this start point is inside its upper cap. The wall
    // reaches up to y = 2 and is still in the ray's way.
    const auto fromEyes = s.world().Raycast({0, 1.6f, 0}, kForward, 110);
    ASSERT_TRUE(fromEyes);
    EXPECT_EQ(fromEyes->collider.get(), &wall);
    const auto fromBehind = s.world().Raycast({0, 1.6f, -3}, kForward, 110);
    ASSERT_TRUE(fromBehind);
    EXPECT_EQ(fromBehind->collider.get(), &body);
    // The cap's centre is at y = 1.8 - 0.4 = 1.4, so the ray passes 0.2 above it. Half the chord
    // there is sqrt(0.16 - 0.04), about 0.346, which puts the hit about 2.654 from the start.
    EXPECT_NEAR(fromBehind->distance, 3 - std::sqrt(0.4f * 0.4f - 0.2f * 0.2f),
                1e-2);  // on the upper cap
}

TEST(RaycastTest, CollidersFollowTheirObjects) {
    PhysicsScene s;
    GameObject& o = s.Object("mover", {0, 1, 10});
    auto& box = o.AddComponent<BoxCollider>(Vector3(1, 1, 1),
                                            Vector3(0, 0, 2));  // centre offset in object space
    // Object at 10, centre offset 2, half depth 0.5: 10 + 2 - 0.5 = 11.5.
    EXPECT_NEAR(s.world().Raycast(kOrigin, kForward, 110)->distance, 11.5f, 1e-3);
    o.transform().SetPosition({0, 1, 20});
    EXPECT_NEAR(s.world().Raycast(kOrigin, kForward, 110)->distance, 21.5f, 1e-3);
    // Turned half round, the offset points back toward the origin.
    o.transform().SetEulerAngles({0, 180, 0});
    // The offset now counts backwards: 20 - 2 - 0.5 = 17.5.
    EXPECT_NEAR(s.world().Raycast(kOrigin, kForward, 110)->distance, 17.5f, 1e-3);
    o.transform().SetLocalScale({2, 2, 2});  // a 2 m box, 4 m from the origin
    // Scale applies to the offset as well as the size: 20 - 4 - 1 = 15.
    EXPECT_NEAR(s.world().Raycast(kOrigin, kForward, 110)->distance, 15, 1e-3);
    box.SetSize({1, 1, 4});  // 4 m deep, scaled to 8
    // Half of the scaled depth is 4, so the face moves to 20 - 4 - 4 = 12.
    EXPECT_NEAR(s.world().Raycast(kOrigin, kForward, 110)->distance, 12, 1e-3);
    // The scaled box spans y = 0 to 2, so a ray at y = 5 passes over it.
    EXPECT_FALSE(s.world().Raycast({0, 5, 0}, kForward, 110));
}

TEST(RaycastTest, HeightFieldMatchesTheTerrainTriangles) {
    // A bumpy grid: the ray must land on the same triangles the nav mesh is built from.
    terrain::HeightField ground(9, 16, -8, -8);
    // Heights run from 0 to 2 in half-metre steps and jump between neighbours: sample (1, 0) is 7
    // % 5 * 0.5 = 1, sample (1, 1) is 10 % 5 * 0.5 = 0. With cells this uneven, splitting one
    // along the other diagonal would give different heights.
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i)
            ground.SetSample(i, j, static_cast<float>((i * 7 + j * 3) % 5) * 0.5f);
    PhysicsScene s;
    s.Object("Terrain", {0, 0, 0}).AddComponent<HeightFieldCollider>(ground);
    const terrain::TerrainMesh mesh = terrain::BuildTerrainMesh(ground);

    // Height of the triangle under (x, z), from the mesh itself.
    auto meshHeight = [&](float x, float z) {
        // Tries every triangle, seen from above. u, v and 1 - u - v are the weights of a, b and c;
        // the point is inside when none is negative, and the same weights blend the corner
        // heights. Dividing by the signed d makes this work for either winding.
        for (size_t t = 0; t < mesh.triangleCount(); ++t) {
            const Vector3 a = mesh.vertices[mesh.indices[3 * t]],
                          b = mesh.vertices[mesh.indices[3 * t + 1]],
                          c = mesh.vertices[mesh.indices[3 * t + 2]];
            const float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
            const float u = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
            const float v = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
            if (u >= 0 && v >= 0 && u + v <= 1) return u * a.y + v * b.y + (1 - u - v) * c.y;
        }
        // Far below any height in the grid, so a point that no triangle covers fails the
        // comparison instead of passing by chance.
        return -100.0f;
    };
    for (float x = -7.7f; x < 8; x += 1.3f)
        for (float z = -7.9f; z < 8; z += 0.9f) {
            const auto hit = s.world().Raycast({x, 20, z}, {0, -1, 0}, 50);
            ASSERT_TRUE(hit) << x << "," << z;
            EXPECT_NEAR(hit->point.y, meshHeight(x, z), 1e-3) << x << "," << z;
            EXPECT_GT(hit->normal.y, 0);
        }
    // Moving the terrain object moves the ground.
    s.scene().Find("Terrain")->transform().SetPosition({100, 0, 0});
    // The ground now spans x = 92 to 108, so the old place is empty.
    EXPECT_FALSE(s.world().Raycast({0, 20, 0}, {0, -1, 0}, 50));
    EXPECT_TRUE(s.world().Raycast({100, 20, 0}, {0, -1, 0}, 50));
}

TEST(RaycastTest, SlantedRaysMeetAMovedTurnedHeightFieldWhereTheTrianglesAre) {
    terrain::HeightField ground(17, 32, -16, -16);
    for (int j = 0; j < 17; ++j)
        for (int i = 0; i < 17; ++i)
            ground.SetSample(i, j,
                             3.0f * std::sin(0.7f * static_cast<float>(i)) *
                                 std::cos(0.4f * static_cast<float>(j)));
    PhysicsScene s;
    GameObject& t = s.Object("Terrain", {40, -2, 7});
    t.transform().SetEulerAngles({0, 30, 0});
    t.AddComponent<HeightFieldCollider>(ground);
    const terrain::TerrainMesh mesh = terrain::BuildTerrainMesh(ground);

    // The nearest crossing with any world-space triangle, both faces.
    auto bruteForce = [&](const Vector3& o, const Vector3& d, float maxT) {
        // Starting at the ray's length rejects crossings beyond it, and each closer one then
        // lowers the limit, so the order of the triangles does not matter.
        float best = maxT;
        bool found = false;
        for (size_t k = 0; k < mesh.triangleCount(); ++k) {
            // Mesh vertices are in the terrain's own space. They are moved to world space here
            // because the ray is given there.
            const Vector3 a = t.transform().TransformPoint(mesh.vertices[mesh.indices[3 * k]]);
            const Vector3 b = t.transform().TransformPoint(mesh.vertices[mesh.indices[3 * k + 1]]);
            const Vector3 c = t.transform().TransformPoint(mesh.vertices[mesh.indices[3 * k + 2]]);
            const Vector3 e1 = b - a, e2 = c - a, p = glm::cross(d, e2);
            const float det = glm::dot(e1, p);
            // A determinant near zero means the ray runs parallel to the triangle, and the
            // divisions below would blow up. Its sign is not checked, so both faces count.
            if (std::fabs(det) < 1e-9f) continue;
            const Vector3 q = o - a;
            const float u = glm::dot(q, p) / det, v = glm::dot(d, glm::cross(q, e1)) / det;
            const float tt = glm::dot(e2, glm::cross(q, e1)) / det;
            if (u >= 0 && v >= 0 && u + v <= 1 && tt >= 0 && tt < best) {
                best = tt;
                found = true;
            }
        }
        // Real crossings have tt >= 0, so -1 can only mean a miss.
        return found ? best : -1.0f;
    };
    uint32_t seed = 12345;
    auto rnd = [&](float lo, float hi) {
        // Unsigned arithmetic wraps by definition, and the fixed seed gives repeatable numbers.
        // The shift keeps the top 24 bits, which a float holds exactly; dividing by 2^24 gives a
        // fraction below 1.
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    int hits = 0;
    for (int k = 0; k < 300; ++k) {
        const Vector3 o(40 + rnd(-20, 20), rnd(-8, 8),
                        7 + rnd(-20, 20));  // some start below the ground
        // Unit length makes the tt of the brute-force search a distance in metres, comparable with
        // hit->distance.
        const Vector3 d = glm::normalize(Vector3(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1)));
        const float expected = bruteForce(o, d, 60);
        const auto hit = s.world().Raycast(o, d, 60);
        // Hit or miss must agree before any distance is compared.
        ASSERT_EQ(hit.has_value(), expected >= 0) << k;
        if (!hit) continue;
        ++hits;
        EXPECT_NEAR(hit->distance, expected, 2e-3) << k;
        // The normal faces against the ray even when it comes up from below the ground.
        EXPECT_LT(glm::dot(hit->normal, d), 0) << k;
    }
    // Agreed misses pass too, so without this floor the loop could succeed while comparing hardly
    // any distances.
    EXPECT_GT(hits, 50);
}

TEST(RaycastTest, MeshColliderIsHitFromBothSides) {
    PhysicsScene s;
    // One upright quad at z = 5.
    auto& quad = s.Object("quad", {0, 0, 5})
                     .AddComponent<MeshCollider>(
                         std::vector<Vector3>{{-1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {-1, 2, 0}},
                         std::vector<int32_t>{0, 1, 2, 0, 2, 3});
    // The ray crosses the quad at its middle, exactly on the diagonal its two triangles share. If
    // both treated that edge as outside, the ray would slip through.
    const auto front = s.world().Raycast(kOrigin, kForward, 110);
    const auto back = s.world().Raycast({0, 1, 10}, -kForward, 110);
    ASSERT_TRUE(front && back);
    EXPECT_EQ(front->collider.get(), &quad);
    EXPECT_NEAR(front->distance, 5, 1e-3);
    EXPECT_NEAR(front->normal.z, -1, 1e-3);
    EXPECT_NEAR(back->distance, 5, 1e-3);
    EXPECT_NEAR(back->normal.z, 1, 1e-3);

    // Bad indices leave an empty mesh rather than reading past the vertices.
    s.Object("broken", {0, 0, 3})
        .AddComponent<MeshCollider>(std::vector<Vector3>{{0, 0, 0}}, std::vector<int32_t>{0, 1, 2});
    // The broken mesh stands nearer, at z = 3, so anything left of it to hit could come back in
    // place of the quad.
    EXPECT_EQ(s.world().Raycast(kOrigin, kForward, 110)->collider.get(), &quad);
}

TEST(RaycastTest, RayHitsTheRightColliderOfABody) {
    PhysicsScene s;
    s.world().SetGravity({0, 0, 0});
    GameObject& o = s.Object("crate", {0, 1, 10});
    auto& front = o.AddComponent<BoxCollider>(Vector3(1, 1, 1), Vector3(0, 0, -2));
    auto& back = o.AddComponent<SphereCollider>(0.5f, Vector3(3, 0, 2));
    // The body is added after the two colliders, so it has to take over ones that already exist.
    auto& body = o.AddComponent<Rigidbody>();
    EXPECT_EQ(front.attachedRigidbody(), &body);
    EXPECT_EQ(back.attachedRigidbody(), &body);
    // The hit names the collider and not the body. The box has its face at z = 7.5 around x = 0,
    // and the sphere lies off to the side at x = 3.
    EXPECT_EQ(s.world().Raycast(kOrigin, kForward, 110)->collider.get(), &front);
    EXPECT_EQ(s.world().Raycast({3, 1, 0}, kForward, 110)->collider.get(), &back);
    // The sphere's centre is at 10 + 2 = 12, and its radius brings the surface to 11.5.
    EXPECT_NEAR(s.world().Raycast({3, 1, 0}, kForward, 110)->distance, 11.5f, 1e-2);
}

}  // namespace
}  // namespace vz::physics
