// The walking capsule: ground, slopes, steps, trunks, and the switch to a stand-in collider.
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestSupport.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/HeightFieldCollider.h"

namespace vz::physics {
namespace {

using test::PhysicsScene;

constexpr float kDt = 0.02f;
constexpr float kSpeed = 4;  // metres per second, walking

/// A ramp rising along +x with `rise` metres per metre, flat before x = 0.
terrain::HeightField Ramp(float rise) {
    terrain::HeightField g(81, 80, -20, -40);
    for (int j = 0; j < g.resolution(); ++j)
        for (int i = 0; i < g.resolution(); ++i) {
            const float x = g.minX() + static_cast<float>(i) * g.spacing();
            g.SetSample(i, j, x > 0 ? x * rise : 0);
        }
    return g;
}

struct Walker : PhysicsScene {
    GameObject* player = nullptr;
    CharacterController* cc = nullptr;

    explicit Walker(const terrain::HeightField& ground, Vector3 start = {-5, 0, 0}) {
        Object("Terrain", {0, 0, 0}).AddComponent<HeightFieldCollider>(ground);
        player = &Object("player", start);
        player->tag = "Player";
        cc = &player->AddComponent<CharacterController>(0.4f, 1.8f, Vector3(0, 0.9f, 0));
    }
    Vector3 position() const { return player->transform().position(); }
    /// Walks along `dir` for `seconds` with gravity, one Move per 20 ms frame.
    void Walk(const Vector3& dir, float seconds) {
        const int frames = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            cc->Move(dir * (kSpeed * kDt) + Vector3(0, -9.81f * 0.1f * kDt, 0));
        }
    }
};

TEST(CharacterControllerTest, StandsOnTheGroundAndWalksAcrossIt) {
    Walker w(Ramp(0), {0, 2, 0});
    w.Walk({0, 0, 0}, 3);
    EXPECT_TRUE(w.cc->isGrounded());
    EXPECT_NEAR(w.position().y, 0, 0.05f) << "dropped onto the ground and stays there";
    w.Walk({0, 0, 1}, 2);
    EXPECT_NEAR(w.position().z, 8, 0.05f);
    EXPECT_NEAR(w.position().y, 0, 0.05f);
    EXPECT_TRUE(w.cc->isGrounded());
    EXPECT_NEAR(w.cc->velocity().z, kSpeed, 0.1f);
}

TEST(CharacterControllerTest, ClimbsGentleSlopesAndNotSteepOnes) {
    struct Case {
        float rise;  // metres per metre
        bool climbs;
    } cases[] = {{0.27f, true} /* 15 degrees */,
                 {0.7f, true} /* 35 */,
                 {1.73f, false} /* 60 */,
                 {3.0f, false}};
    for (const Case& c : cases) {
        Walker w(Ramp(c.rise));
        w.Walk({0, 0, 0}, 0.5f);
        w.Walk({1, 0, 0}, 4);  // 16 m: 5 on the flat, 11 up the ramp if it can
        const Vector3 p = w.position();
        if (c.climbs) {
            EXPECT_GT(p.x, 9.5f) << c.rise;
            // A capsule on a slope touches it uphill of its axis: its foot rides r (1/cos - 1)
            // high.
            const float lift = (0.4f + 0.02f) / std::cos(std::atan(c.rise)) - 0.4f;
            EXPECT_NEAR(p.y, p.x * c.rise + lift, 0.03f)
                << c.rise << ": on the slope, not floating";
            EXPECT_TRUE(w.cc->isGrounded()) << c.rise;
        } else {
            EXPECT_LT(p.x, 0.5f) << c.rise << ": held at the foot of the slope";
            EXPECT_LT(p.y, 0.6f) << c.rise;
        }
        EXPECT_NEAR(p.z, 0, 0.05f) << c.rise;
    }
}

TEST(CharacterControllerTest, StopsAtATrunkAndSlidesAlongIt) {
    Walker w(Ramp(0), {0, 0, 0});
    GameObject& tree = w.Object("Tree", {0, 0, 5}, 13);
    tree.AddComponent<CapsuleCollider>(0.3f, 12.0f, Vector3(0, 6, 0));
    w.Walk({0, 0, 1}, 3);  // 12 m straight at it
    EXPECT_NEAR(w.position().z, 5 - 0.3f - 0.4f, 0.05f);
    EXPECT_NEAR(w.position().x, 0, 0.02f);
    EXPECT_TRUE(w.cc->collisionFlags() & kCollidedSides);
    EXPECT_TRUE(w.cc->isGrounded());

    // A glancing walk slides round the trunk and carries on.
    Walker g(Ramp(0), {0.3f, 0, 0});
    g.Object("Tree", {0, 0, 5}, 13).AddComponent<CapsuleCollider>(0.3f, 12.0f, Vector3(0, 6, 0));
    g.Walk({0, 0, 1}, 3);
    EXPECT_GT(g.position().z, 10);
    const Vector3 p = g.position();
    EXPECT_GT(std::hypot(p.x, p.z - 5), 0.69f);
}

TEST(CharacterControllerTest, StepsOntoLowLedgesOnly) {
    struct Case {
        float height;
        bool stepsUp;
    } cases[] = {{0.15f, true}, {0.28f, true}, {0.5f, false}, {1.0f, false}};
    for (const Case& c : cases) {
        Walker w(Ramp(0), {0, 0, 0});
        w.Object("ledge", {0, c.height / 2, 8})
            .AddComponent<BoxCollider>(Vector3(4, c.height, 10));  // from z = 3
        w.Walk({0, 0, 0}, 0.2f);
        w.Walk({0, 0, 1}, 2);
        if (c.stepsUp) {
            EXPECT_NEAR(w.position().y, c.height, 0.05f) << c.height;
            EXPECT_GT(w.position().z, 7) << c.height;
        } else {
            EXPECT_NEAR(w.position().y, 0, 0.05f) << c.height;
            EXPECT_NEAR(w.position().z, 3 - 0.4f, 0.05f) << c.height;
        }
    }
}

TEST(CharacterControllerTest, SwitchesToAStandInCollider) {
    Walker w(Ramp(0), {0, 0, 0});
    w.Walk({0, 0, 0}, 0.2f);
    auto& standIn =
        w.player->AddComponent<BoxCollider>(Vector3(0.6f, 0.4f, 1.6f), Vector3(0, 0.2f, 0));
    standIn.SetEnabled(false);

    auto hitFromAbove = [&] {
        const auto hit = w.world().Raycast({0, 5, 0}, {0, -1, 0}, 10);
        return hit ? hit->collider.get() : nullptr;
    };
    auto bitten = [&] { return w.world().OverlapSphere({0, 1, 1}, 0.8f); };
    EXPECT_EQ(hitFromAbove(), w.cc);
    EXPECT_EQ(bitten(), (std::vector<Collider*>{w.cc}));

    // Knocked down: the capsule goes, the stand-in lies on the ground.
    w.cc->SetEnabled(false);
    standIn.SetEnabled(true);
    EXPECT_EQ(hitFromAbove(), &standIn);
    EXPECT_NEAR(w.world().Raycast({0, 5, 0}, {0, -1, 0}, 10)->point.y, 0.4f, 1e-3);
    EXPECT_EQ(bitten(), (std::vector<Collider*>{&standIn}));
    const Vector3 lying = w.position();
    EXPECT_EQ(w.cc->Move({0, 0, 1}), kCollidedNone);
    EXPECT_EQ(w.position(), lying) << "a disabled controller does not move";

    // Standing up again; the stand-in left on does not block its own capsule.
    w.cc->SetEnabled(true);
    EXPECT_EQ(hitFromAbove(), w.cc);
    w.Walk({0, 0, 1}, 1);
    EXPECT_NEAR(w.position().z, 4, 0.05f);
}

TEST(CharacterControllerTest, SizeChangesTakeEffectAndPlacementIsFollowed) {
    Walker w(Ramp(0), {0, 0, 0});
    GameObject& wall = w.Object("wall", {0, 1, 3});
    wall.AddComponent<BoxCollider>(Vector3(4, 2, 0.2f));  // face at z = 2.9
    w.cc->SetRadius(0.2f);
    w.Walk({0, 0, 1}, 1);
    EXPECT_NEAR(w.position().z, 2.9f - 0.2f, 0.05f);

    // Put back by game code, then walking goes on from there.
    w.player->transform().SetPosition({10, 0, 0});
    w.Walk({0, 0, 1}, 0.5f);
    EXPECT_NEAR(w.position().x, 10, 1e-3);
    EXPECT_NEAR(w.position().z, 2, 0.05f);
}

}  // namespace
}  // namespace vz::physics
