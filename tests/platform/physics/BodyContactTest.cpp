// Bodies meeting solid colliders that game code moves (an animal's collider walked by the crowd)
// and one another: pushed, landed on, left behind, however long either kept still before.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PhysicsTestSupport.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/HeightFieldCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace vz::physics {
namespace {

using test::PhysicsScene;

enum class Shape { Box, Capsule, Sphere };

/// A solid collider with no body, about a metre across and two high, standing on y = 0 when its
/// object is at y = 1.
Collider& Mover(GameObject& o, Shape shape) {
    switch (shape) {
        case Shape::Box:
            return o.AddComponent<BoxCollider>(Vector3(1, 2, 1));
        case Shape::Capsule:
            return o.AddComponent<CapsuleCollider>(0.5f, 2.0f);
        case Shape::Sphere:
            return o.AddComponent<SphereCollider>(1.0f);
    }
    return o.AddComponent<BoxCollider>();
}

void Floor(PhysicsScene& s) {
    s.Object("floor", {0, -0.5f, 0}).AddComponent<BoxCollider>(Vector3(60, 1, 60));  // top y = 0
}

TEST(BodyContactTest, AMovedColliderPushesABodyItWalksIntoHoweverLongBothKeptStill) {
    const struct {
        Shape shape;
        int quietFrames;  // before the collider sets off; 300 puts the crate to sleep
    } cases[] = {
        {Shape::Box, 0},       {Shape::Box, 300},  {Shape::Capsule, 0},
        {Shape::Capsule, 300}, {Shape::Sphere, 0}, {Shape::Sphere, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("shape " + std::to_string(static_cast<int>(c.shape)) + ", " +
                     std::to_string(c.quietFrames) + " quiet frames");
        PhysicsScene s;
        Floor(s);
        GameObject& crate = s.Object("crate", {0, 0.5f, 0});
        crate.AddComponent<BoxCollider>();
        auto& body = crate.AddComponent<Rigidbody>();
        GameObject& animal = s.Object("animal", {-4, 1, 0});
        Mover(animal, c.shape);
        s.Frames(c.quietFrames);
        if (c.quietFrames >= 300) {
            EXPECT_TRUE(body.IsSleeping());
        }
        // Walks 5 cm a step (2.5 m/s) through where the crate stands, to x = 2.
        for (int i = 1; i <= 120; ++i) {
            animal.transform().SetPosition({-4 + 0.05f * static_cast<float>(i), 1, 0});
            s.Frames(1);
        }
        const Vector3 p = crate.transform().position();
        EXPECT_GT(p.x, 2.5f) << "pushed along ahead of the collider";
        EXPECT_NEAR(p.y, 0.5f, 0.2f) << "and along the floor, not through it";
        EXPECT_NEAR(p.z, 0, 0.2f);
    }
}

TEST(BodyContactTest, ABodyLandsOnAPacingColliderAndFallsWhenItWalksOff) {
    // A broad collider paces back and forth a few centimetres a step under a falling crate;
    // the crate is made before the pacing, while it goes on, or after it has stopped for long.
    enum class Made { Before, WhilePacing, AfterAQuietSpell };
    for (Made made : {Made::Before, Made::WhilePacing, Made::AfterAQuietSpell}) {
        SCOPED_TRACE(static_cast<int>(made));
        PhysicsScene s;
        Floor(s);
        GameObject& animal = s.Object("animal", {0, 1, 0});
        animal.AddComponent<BoxCollider>(Vector3(3, 2, 3));  // top at y = 2
        GameObject* crate = nullptr;
        auto drop = [&] {
            crate = &s.Object("crate", {0, 5, 0});
            crate->AddComponent<BoxCollider>();
            crate->AddComponent<Rigidbody>();
        };
        if (made == Made::Before) drop();
        int step = 0;
        auto pace = [&](int frames) {
            for (int i = 0; i < frames; ++i, ++step) {
                const float x = 0.3f * std::sin(static_cast<float>(step) * 0.1f);
                animal.transform().SetPosition({x, 1, 0});
                s.Frames(1);
            }
        };
        pace(50);
        if (made == Made::WhilePacing) drop();
        if (made == Made::AfterAQuietSpell) {
            s.Frames(300);
            drop();
        }
        pace(200);
        ASSERT_NE(crate, nullptr);
        EXPECT_NEAR(crate->transform().position().y, 2.5f, 0.1f) << "resting on the collider";

        // Walks off sideways, 5 cm a step: the crate is left in the air and falls to the floor.
        const float x0 = animal.transform().position().x;
        for (int i = 1; i <= 100; ++i) {
            animal.transform().SetPosition({x0, 1, -0.05f * static_cast<float>(i)});
            s.Frames(1);
        }
        s.Frames(100);
        EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.1f) << "on the floor";
    }
}

TEST(BodyContactTest, ABodyPressedIntoTheGroundByAMovedColliderComesBackOnTop) {
    // A fallen camera lies on hilly ground and a pack walks over it: each animal's collider is
    // moved into the small box, and the push may drive it under the surface. The ground is
    // solid below its surface; the box must never end up under it and fall out of the world.
    PhysicsScene s;
    terrain::HeightField hills(21, 20, -10, -10);
    for (int j = 0; j < 21; ++j)
        for (int i = 0; i < 21; ++i)
            hills.SetSample(i, j,
                            0.3f * std::sin(0.7f * static_cast<float>(i)) +
                                0.2f * std::cos(0.5f * static_cast<float>(j)));
    s.Object("Terrain", {0, 0, 0}).AddComponent<HeightFieldCollider>(hills);
    GameObject& camera = s.Object("camera", {0.2f, 2, 0.1f});
    camera.AddComponent<BoxCollider>(Vector3(0.3f));
    camera.AddComponent<Rigidbody>();
    s.Frames(100);
    auto surface = [&](const Vector3& p) { return hills.Height(p.x, p.z); };
    const Vector3 rest = camera.transform().position();
    ASSERT_GT(rest.y, surface(rest)) << "it landed on the ground";
    for (int pass = 0; pass < 6; ++pass) {
        // Each animal walks through where the camera lies, its capsule low on the ground.
        GameObject& wolf = s.Object("wolf", {-3, 0, 0});
        wolf.AddComponent<CapsuleCollider>(0.4f, 0.8f, Vector3(0, 0.4f, 0));
        const float z = camera.transform().position().z + 0.15f * static_cast<float>(pass - 3);
        for (int f = 0; f <= 60; ++f) {
            const float x = -3 + 0.1f * static_cast<float>(f);
            wolf.transform().SetPosition(
                {x, hills.Height(x, z) - 0.05f * static_cast<float>(pass), z});
            s.Frames(1);
            const Vector3 p = camera.transform().position();
            ASSERT_GT(p.y, surface(p) - 0.15f) << "pass " << pass << " frame " << f;
        }
        s.scene().Destroy(wolf);
        s.Frames(1);
    }
    s.Frames(100);
    const Vector3 p = camera.transform().position();
    EXPECT_GT(p.y, surface(p)) << "back on top";
    EXPECT_LT(p.y, surface(p) + 0.5f);
}

TEST(BodyContactTest, ABodyLandsOnASleepingBody) {
    PhysicsScene s;
    Floor(s);
    GameObject& crate = s.Object("crate", {0, 0.5f, 0});
    crate.AddComponent<BoxCollider>();
    auto& lower = crate.AddComponent<Rigidbody>();
    s.Frames(300);
    ASSERT_TRUE(lower.IsSleeping());
    GameObject& ball = s.Object("ball", {0, 4, 0});
    ball.AddComponent<SphereCollider>(0.25f);
    ball.AddComponent<Rigidbody>(0.2f);
    s.Frames(150);
    EXPECT_NEAR(ball.transform().position().y, 1.25f, 0.05f) << "on the crate, not through it";
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
}

}  // namespace
}  // namespace vz::physics
