// Static scenery gathered per square of ground: a step walks a few objects however many trunks
// stand in the forest, and every static stays itself to rays, overlaps and bodies as others come
// and go.
#include <gtest/gtest.h>

#include <vector>

#include "PhysicsTestSupport.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace vz::physics {
namespace {

using test::PhysicsScene;

BoxCollider& StaticBox(PhysicsScene& s, const char* name, const Vector3& at, int layer = 0) {
    auto& box = s.Object(name, at, layer).AddComponent<BoxCollider>(Vector3(1, 2, 1));
    box.isStatic = true;
    return box;
}

/// What a ray straight down onto (x, z) meets first.
Collider* Below(PhysicsScene& s, float x, float z, LayerMask mask = kAllLayers) {
    const auto hit = s.world().Raycast({x, 20, z}, {0, -1, 0}, 40, mask);
    return hit ? hit->collider.get() : nullptr;
}

TEST(StaticGroupTest, ThousandsOfStaticsAreAFewObjectsToTheStepAndEachStaysHittable) {
    PhysicsScene s;
    std::vector<BoxCollider*> boxes;
    {
        Scene::BuildScope build(s.scene());  // as the forest is added: all at once
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j)
                boxes.push_back(&StaticBox(s, "trunk", {-150.0f + 7.5f * i, 1, -150.0f + 7.5f * j},
                                           (i + j) % 2 ? 13 : 0));
    }
    auto& ball = s.Object("ball", {1, 5, 1}).AddComponent<SphereCollider>(0.3f);
    ball.gameObject().AddComponent<Rigidbody>();
    // 300 m of ground is at most 4 x 4 squares of 128 m; the ball is one more object.
    EXPECT_LE(s.world().simulatedObjectCount(), 17u);
    EXPECT_EQ(s.world().colliderCount(), 1601u);

    for (size_t k : {0u, 1u, 41u, 777u, 1599u}) {
        const Vector3 p = boxes[k]->transform().position();
        const bool onThirteen = boxes[k]->gameObject().layer() == 13;
        EXPECT_EQ(Below(s, p.x, p.z), boxes[k]) << k;
        EXPECT_EQ(Below(s, p.x, p.z, LayerBit(13)), onThirteen ? boxes[k] : nullptr) << k;
        const auto near = s.world().OverlapSphere(p + Vector3(0, 0, 0.8f), 0.5f, LayerBit(0));
        EXPECT_EQ(near.size(), onThirteen ? 0u : 1u) << k;
        if (!near.empty()) {
            EXPECT_EQ(near[0], boxes[k]);
        }
    }
    // A ray from inside a trunk does not stop at that trunk.
    EXPECT_FALSE(s.world().Raycast(boxes[0]->transform().position(), {0, 1, 0}, 10));
}

TEST(StaticGroupTest, StaticsLeavingAGroupKeepTheOthersAsThemselves) {
    PhysicsScene s;
    BoxCollider& a = StaticBox(s, "a", {1, 1, 1});
    BoxCollider& b = StaticBox(s, "b", {5, 1, 1});
    BoxCollider& c = StaticBox(s, "c", {9, 1, 1});
    a.SetEnabled(false);  // c takes a's place inside the group
    EXPECT_EQ(Below(s, 1, 1), nullptr);
    EXPECT_EQ(Below(s, 5, 1), &b);
    EXPECT_EQ(Below(s, 9, 1), &c);
    a.SetEnabled(true);
    EXPECT_EQ(Below(s, 1, 1), &a);
    s.scene().Destroy(b.gameObject());
    s.Frames(1);
    EXPECT_EQ(Below(s, 5, 1), nullptr);
    EXPECT_EQ(Below(s, 9, 1), &c);
    EXPECT_EQ(Below(s, 1, 1), &a);
    c.SetEnabled(false);
    a.SetEnabled(false);
    EXPECT_EQ(Below(s, 1, 1), nullptr);
    EXPECT_EQ(Below(s, 9, 1), nullptr);
    EXPECT_EQ(s.world().simulatedObjectCount(), 0u) << "an empty group leaves the world";
    c.SetEnabled(true);
    EXPECT_EQ(Below(s, 9, 1), &c);
}

TEST(StaticGroupTest, ABodyRestsOnAStaticAndFallsOnceItGoes) {
    PhysicsScene s;
    BoxCollider& block = StaticBox(s, "block", {0, 1, 0});  // top at y = 2
    GameObject& ball = s.Object("ball", {0, 4, 0});
    ball.AddComponent<SphereCollider>(0.25f);
    ball.AddComponent<Rigidbody>();
    s.Frames(150);
    EXPECT_NEAR(ball.transform().position().y, 2.25f, 0.05f);
    block.SetEnabled(false);
    s.Frames(25);
    EXPECT_LT(ball.transform().position().y, 1.5f) << "woken when its support left";
}

}  // namespace
}  // namespace vz::physics
