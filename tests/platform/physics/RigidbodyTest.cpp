// Bodies: gravity, resting on colliders, impulses and torque impulses, added and removed at run
// time.
#include <gtest/gtest.h>

#include "PhysicsTestSupport.h"
#include "platform/engine/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace vz::physics {
namespace {

using test::PhysicsScene;

TEST(RigidbodyTest, FallsUnderGravityAndRestsOnTheFloor) {
    PhysicsScene s;
    s.Object("floor", {0, -0.5f, 0}).AddComponent<BoxCollider>(Vector3(20, 1, 20));  // top at y = 0
    GameObject& ball = s.Object("ball", {0, 10, 0});
    ball.AddComponent<SphereCollider>(0.5f);
    auto& body = ball.AddComponent<Rigidbody>();

    s.Frames(50);  // one second: 10 - g t² / 2 ≈ 5.1
    // The tolerance leaves room for stepping: speeding up first and then moving, 50 steps of 0.02
    // s fall 5.00 m, not the exact 4.905.
    EXPECT_NEAR(ball.transform().position().y, 10 - 0.5f * 9.81f, 0.15f);
    EXPECT_NEAR(body.velocity().y, -9.81f, 0.2f);

    s.Frames(150);
    // At rest the centre is one radius above the floor's top.
    EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(body.velocity().y, 0, 0.05f);
}

TEST(RigidbodyTest, ImpulseChangesVelocityByOverMass) {
    PhysicsScene s;
    s.world().SetGravity({0, 0, 0});
    GameObject& flare = s.Object("flare", {0, 0, 0});
    flare.AddComponent<SphereCollider>(0.1f);
    auto& body = flare.AddComponent<Rigidbody>(2.0f);
    body.AddForce(Vector3(0, 0, 1) * 35.0f, ForceMode::Impulse);
    // Read before any frame has run: an impulse changes the velocity at the call itself, here by
    // 35 / 2 = 17.5.
    EXPECT_NEAR(body.velocity().z, 17.5f, 1e-4);
    s.Frames(50);
    EXPECT_NEAR(flare.transform().position().z, 17.5f, 0.05f);

    // A force acts for one step only: 100 N on 2 kg for 0.02 s adds 1 m/s.
    body.AddForce({100, 0, 0});
    s.Frames(1);
    EXPECT_NEAR(body.velocity().x, 1, 1e-3);
    // If the force were kept from step to step, the speed would have grown to 6 by now.
    s.Frames(5);
    EXPECT_NEAR(body.velocity().x, 1, 1e-3);
}

TEST(RigidbodyTest, TorqueImpulseSpinsTheObject) {
    PhysicsScene s;
    s.world().SetGravity({0, 0, 0});
    GameObject& cam = s.Object("camera", {0, 5, 0});
    cam.AddComponent<BoxCollider>(Vector3(0.3f, 0.3f, 0.3f));
    auto& body = cam.AddComponent<Rigidbody>();
    // Without drag the spin stays constant, which the angle check below relies on when it
    // multiplies speed by time.
    body.SetDrag(0, 0);
    body.AddTorque({0, 0.05f, 0}, ForceMode::Impulse);
    const Vector3 w = body.angularVelocity();
    // The exact spin depends on the body's inertia, so only its axis and a lower bound are
    // checked, and the value read here serves as the reference for the turn.
    EXPECT_GT(w.y, 0.1f);
    EXPECT_NEAR(w.x, 0, 1e-5);
    EXPECT_NEAR(w.z, 0, 1e-5);
    s.Frames(10);
    const float yawTurned = math::Angle(cam.transform().rotation(), math::Identity());
    // Ten frames are 0.2 s. Angular velocity is in radians per second and the angle in degrees,
    // hence the conversion.
    EXPECT_NEAR(yawTurned, w.y * 0.2f * math::kRad2Deg, 1.0f);
    EXPECT_NEAR(cam.transform().position().y, 5, 1e-4) << "a torque does not move the centre";
}

TEST(RigidbodyTest, FallenCameraGetsABodyAndLosesItOnStandingUp) {
    PhysicsScene s;
    s.Object("floor", {0, -0.5f, 0}).AddComponent<BoxCollider>(Vector3(20, 1, 20));
    GameObject& player = s.Object("player", {0, 0, 0});
    GameObject& cam = s.scene().CreateObject("camera", &player.transform());
    cam.transform().SetLocalPosition({0, 1.7f, 0});
    auto& box = cam.AddComponent<BoxCollider>(Vector3(0.2f, 0.2f, 0.2f));
    box.SetEnabled(false);
    s.Frames(2);
    EXPECT_NEAR(cam.transform().position().y, 1.7f, 1e-5) << "no body, no fall";

    // Knocked down: detach, collider on, body added, pushed up and tumbled.
    cam.transform().SetParent(nullptr, true);
    // The collider is enabled before the body is added, so the body has a shape when the impulses
    // arrive, with no frame in between.
    box.SetEnabled(true);
    auto& body = cam.AddComponent<Rigidbody>();
    body.AddForce({0, 1, 0}, ForceMode::Impulse);
    body.AddTorque(player.transform().forward(), ForceMode::Impulse);
    EXPECT_GT(body.angularVelocity().z, 1.0f) << "tumbling about the player's forward axis";
    EXPECT_NEAR(body.angularVelocity().x, 0, 1e-4);
    s.Frames(5);
    EXPECT_GT(cam.transform().position().y, 1.7f) << "the impulse lifts it first";
    s.Frames(150);
    // The box is 0.2 m wide, so its centre ends about 0.1 m above the floor.
    EXPECT_NEAR(cam.transform().position().y, 0.1f, 0.08f) << "then it lies on the floor";
    // A tap jolts it again even after it has settled.
    s.Frames(200);
    body.AddTorque({0.5f, 0, 0}, ForceMode::Impulse);
    EXPECT_GT(glm::length(body.angularVelocity()), 0.1f);

    // Standing up: back under the head, collider off, body removed.
    cam.transform().SetParent(&player.transform(), true);
    box.SetEnabled(false);
    // One frame is run after the destroy before the body count is checked.
    s.scene().Destroy(body);
    s.Frames(1);
    EXPECT_EQ(s.world().bodyCount(), 0u);
    // With the body gone nothing else writes the transform, so the local position set here must
    // survive the next 20 frames.
    cam.transform().SetLocalPosition({0, 1.7f, 0});
    s.Frames(20);
    EXPECT_NEAR(cam.transform().position().y, 1.7f, 1e-5) << "the camera stays where it is put";
}

TEST(RigidbodyTest, RemovedBodyLeavesItsColliderBehindAsAStillCollider) {
    PhysicsScene s;
    s.world().SetGravity({0, 0, 0});
    GameObject& o = s.Object("crate", {0, 0, 0});
    auto& box = o.AddComponent<BoxCollider>();
    auto& body = o.AddComponent<Rigidbody>();
    body.SetVelocity({0, 0, 5});
    s.Frames(50);
    body.SetEnabled(false);
    EXPECT_EQ(box.attachedRigidbody(), nullptr);
    const float z = o.transform().position().z;
    EXPECT_NEAR(z, 5, 0.05f);
    s.Frames(20);
    // Compared exactly, because without a body nothing may move the object by even a rounding
    // error.
    EXPECT_EQ(o.transform().position().z, z);
    const auto hit = s.world().Raycast({0, 0, -10}, {0, 0, 1}, 100);
    ASSERT_TRUE(hit);
    // The near face of the 1 m box is half a metre before z, so about 14.5 from the start. This
    // shows the collider was left where the body stopped and not where it began.
    EXPECT_NEAR(hit->distance, 10 + z - 0.5f, 1e-2);
    body.SetEnabled(true);
    EXPECT_EQ(box.attachedRigidbody(), &body);
}

TEST(RigidbodyTest, SleepingBodyWakesForAnImpulseAndWhenItsSupportGoes) {
    PhysicsScene s;
    auto& floor = s.Object("floor", {0, -0.5f, 0}).AddComponent<BoxCollider>(Vector3(20, 1, 20));
    GameObject& crate = s.Object("crate", {0, 0.5f, 0});
    crate.AddComponent<BoxCollider>();
    auto& body = crate.AddComponent<Rigidbody>();
    s.Frames(300);
    // Stops the test if the crate is still awake, since the checks after it would then prove
    // nothing about waking.
    ASSERT_TRUE(body.IsSleeping());
    body.AddForce({0, 5, 0}, ForceMode::Impulse);
    s.Frames(3);
    EXPECT_GT(crate.transform().position().y, 0.6f);

    s.Frames(300);
    ASSERT_TRUE(body.IsSleeping());
    // Losing the contact does not touch the crate itself, so the world has to wake it or it would
    // hang in the air.
    floor.SetEnabled(false);
    // Half a second of free fall is about 1.23 m, which takes the crate from 0.5 to about -0.73.
    s.Frames(25);
    EXPECT_LT(crate.transform().position().y, -0.5f);
}

TEST(RigidbodyTest, ImpulseGivenDuringATemplateBuildIsApplied) {
    PhysicsScene s;
    s.world().SetGravity({0, 0, 0});
    s.content.AddTemplate("flarebullet", [](GameObject& root) {
        root.AddComponent<SphereCollider>(0.1f);
        // The impulse is given while the template is still being built, before Instantiate has
        // returned the object. It must be kept and not lost when the body enters the world.
        root.AddComponent<Rigidbody>().AddForce({0, 0, 35}, ForceMode::Impulse);
    });
    GameObject* flare = s.scene().Instantiate("flarebullet", {0, 0, 0}, math::Identity());
    ASSERT_NE(flare, nullptr);
    s.Frames(10);
    EXPECT_NEAR(flare->transform().position().z, 35 * 0.2f, 0.05f);
}

TEST(RigidbodyTest, FastFlareDoesNotTunnelThroughAThinTrunk) {
    PhysicsScene s;
    s.world().SetGravity({0, 0, 0});
    s.Object("trunk", {0, 0, 10}).AddComponent<BoxCollider>(Vector3(2, 2, 0.1f));
    GameObject& flare = s.Object("flare", {0, 0, 0});
    flare.AddComponent<SphereCollider>(0.05f);
    // Checked only at step ends, the flare would go from z = 9.6 to 11.2 and skip the trunk, which
    // fills just 9.95 to 10.05. The path between steps has to be tested too.
    flare.AddComponent<Rigidbody>().AddForce({0, 0, 80}, ForceMode::Impulse);  // 1.6 m a step
    // Unhindered, 30 frames would carry the flare 48 m, so staying below z = 10 means it was
    // stopped.
    s.Frames(30);
    EXPECT_LT(flare.transform().position().z, 10);
}

}  // namespace
}  // namespace vz::physics
