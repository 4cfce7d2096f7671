// The kit on the player object: movement with its control switch, through a motor or not;
// camera look; footsteps.
#include <gtest/gtest.h>

#include <vector>

#include "TouchKitRig.h"
#include "platform/input/CharacterMotor.h"
#include "platform/input/FootstepSound.h"

namespace vz::input::test {
namespace {

// Stands in for the physics module's capsule: keeps what it was asked to move, with a floor
// at y = 0 when `floor` is set.
struct FloorMotor : Component, CharacterMotor {
    bool floor = true;
    bool grounded = true;
    std::vector<Vector3> moves;
    void Move(const Vector3& d) override {
        moves.push_back(d);
        Vector3 p = transform().position() + d;
        grounded = floor && p.y <= 0;
        if (grounded) p.y = 0;
        transform().SetPosition(p);
    }
    bool isGrounded() const override { return grounded; }
};

struct StepCounter : Component, FootstepSound {
    std::vector<int> heard;
    void PlayFootstep(int step) override { heard.push_back(step); }
};

TEST(MovementController, TakesNoMovementWhileControlIsOff) {
    TouchKitRig r;
    r.movement->canControl = false;
    r.input->FingerDown(0, TouchKitRig::kStickCentre + Vector2(0, 100));
    r.input->KeyDown(Key::A);
    r.input->SetBotMove({1, 0});
    r.t.Frames(25);
    EXPECT_EQ(r.player->transform().position(), Vector3(0, 0, 0));
    EXPECT_EQ(r.movement->velocity(), Vector3(0, 0, 0));

    r.input->KeyUp(Key::A);
    r.input->SetBotMove({0, 0});
    r.movement->canControl = true;
    r.t.Frames(50);  // one second at full stick
    const Vector3 p = r.player->transform().position();
    EXPECT_NEAR(p.x, 0, 1e-4f);
    // 4 m/s reached after 0.1 s of acceleration: 4 m less the 0.2 m lost while speeding up.
    EXPECT_NEAR(p.z, 3.8f + 0.02f * 0.8f * 0.5f * 5, 0.05f);

    r.movement->canControl = false;  // knocked down mid-walk: stops at once
    r.Frame();
    const Vector3 stopped = r.player->transform().position();
    r.t.Frames(10);
    EXPECT_EQ(r.player->transform().position(), stopped);
}

TEST(MovementController, WalksWhereTheBodyFaces) {
    TouchKitRig r;
    r.player->transform().SetEulerAngles({0, 90, 0});
    r.camera->transform().SetLocalEulerAngles({-60, 0, 0});  // looking up does not lift the walk
    r.input->SetBotMove({0, 1});
    r.t.Frames(50);
    const Vector3 p = r.player->transform().position();
    EXPECT_GT(p.x, 3.5f);
    EXPECT_NEAR(p.z, 0, 1e-3f);
    EXPECT_NEAR(p.y, 0, 1e-6f);
    r.input->SetBotMove({-1, 0});  // strafe left: toward +z when facing +x
    r.t.Frames(50);
    EXPECT_GT(r.player->transform().position().z, 3.5f);
}

TEST(MovementController, MovesThroughTheMotorWithGravityWhenThereIsOne) {
    TouchKitRig r;
    FloorMotor& motor = r.player->AddComponent<FloorMotor>();
    r.player->transform().SetPosition({0, 2, 0});
    motor.grounded = false;
    r.movement->canControl = false;
    r.t.Frames(50);
    EXPECT_NEAR(r.player->transform().position().y, 0, 1e-6f) << "fell onto the floor";
    EXPECT_TRUE(r.movement->isGrounded());
    ASSERT_FALSE(motor.moves.empty());
    for (const Vector3& d : motor.moves) {
        EXPECT_EQ(d.x, 0);
        EXPECT_EQ(d.z, 0);
    }
    EXPECT_LT(motor.moves[3].y, motor.moves[1].y) << "falling speeds up";

    r.movement->canControl = true;
    r.input->SetBotMove({0, 1});
    motor.moves.clear();
    r.t.Frames(50);
    EXPECT_EQ(motor.moves.size(), 50u);
    EXPECT_NEAR(r.player->transform().position().z, 3.8f + 0.02f * 0.8f * 0.5f * 5, 0.05f);

    motor.floor = false;  // walked off an edge
    r.t.Frames(10);
    EXPECT_FALSE(r.movement->isGrounded());
    EXPECT_LT(r.player->transform().position().y, -0.1f);
}

TEST(CameraLook, TurnsTheBodyAndTiltsTheCameraOnlyWhileEnabled) {
    TouchKitRig r;
    r.look->SetEnabled(false);
    r.input->AddBotLook({100, 0});
    r.Frame();
    EXPECT_NEAR(r.player->transform().eulerAngles().y, 0, 1e-4f);

    r.look->SetEnabled(true);
    r.input->AddBotLook({100, 50});  // right and up
    r.Frame();
    EXPECT_NEAR(r.player->transform().eulerAngles().y, 20, 1e-3f);
    EXPECT_NEAR(r.look->pitch(), -10, 1e-4f);
    EXPECT_GT(r.camera->transform().forward().y, 0.1f) << "looking up";

    r.input->AddBotLook({0, -5000});
    r.Frame();
    EXPECT_FLOAT_EQ(r.look->pitch(), r.look->maxPitch);

    // Knocked down: look off, the camera is moved elsewhere; back on, it carries on from there.
    r.look->SetEnabled(false);
    r.camera->transform().SetLocalEulerAngles({-30, 0, 0});
    r.look->SetEnabled(true);
    EXPECT_NEAR(r.look->pitch(), -30, 1e-3f);
    r.input->AddBotLook({0, -5});
    r.Frame();
    EXPECT_NEAR(r.look->pitch(), -29, 1e-3f);
}

TEST(Footsteps, OneStepPerStrideWalkedOnTheGround) {
    TouchKitRig r;
    StepCounter& ears = r.player->AddComponent<StepCounter>();
    r.t.Frames(20);
    EXPECT_TRUE(ears.heard.empty()) << "standing still";

    r.input->SetBotMove({0, 1});
    r.t.Frames(100);  // two seconds: 7.8 m, with half a stride in hand at the start
    const float walked = r.player->transform().position().z;
    const int want =
        static_cast<int>((walked + r.footsteps->stepDistance * 0.5f) / r.footsteps->stepDistance);
    EXPECT_EQ(want, 5);
    EXPECT_EQ(ears.heard, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.footsteps->steps(), 5);

    r.footsteps->SetEnabled(false);  // the partner's copy
    r.t.Frames(100);
    EXPECT_EQ(ears.heard.size(), 5u);
}

TEST(Footsteps, SilentInTheAirAndOverATeleport) {
    TouchKitRig r;
    FloorMotor& motor = r.player->AddComponent<FloorMotor>();
    StepCounter& ears = r.player->AddComponent<StepCounter>();
    motor.floor = false;
    motor.grounded = false;
    r.input->SetBotMove({0, 1});
    r.t.Frames(100);
    EXPECT_TRUE(ears.heard.empty()) << "falling the whole time";

    motor.floor = true;
    r.player->transform().SetPosition({0, 0, 0});
    r.input->SetBotMove({0, 0});
    r.t.Frames(5);
    r.player->transform().SetPosition({0, 0, 40});  // spawned elsewhere
    r.t.Frames(5);
    EXPECT_TRUE(ears.heard.empty());
}

}  // namespace
}  // namespace vz::input::test
