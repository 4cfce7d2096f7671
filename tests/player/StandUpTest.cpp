// Standing up after a knock-down on the partner's device of a two-device match: a full bar
// brings the view back to the head and control back within a second, however far the fallen
// camera rolled, and a player who dies on the way up stays down.
#include "PlayerRig.h"
#include "platform/animation/Animator.h"
#include "platform/input/CameraLook.h"
#include "platform/input/MovementController.h"
#include "platform/physics/Layers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

namespace vz::test {
namespace {

class StandUp : public PlayerMatch {
  protected:
    /// B's player (not the master's) knocked down by a bite the master sends.
    void KnockDownB() {
        Bite(1, 4, true, 0);
        ASSERT_TRUE(rig_.StepUntil([&] { return Me(1).knocked; }, 50));
    }
    GameObject& Eye() { return Me(1).playerCamera->gameObject(); }
    /// Taps once a frame until the bar is full; false when it never fills.
    bool TapUntilFull() {
        for (int i = 0; i < 40 && Hud(1).standUpBar->fillAmount() < 1; ++i) {
            Hud(1).OnStandUp();
            rig_.Step();
        }
        return Hud(1).standUpBar->fillAmount() >= 1;
    }
    bool Standing() {
        PlayerController& me = Me(1);
        return !me.knocked && Eye().transform().parent() == &me.playerHead->transform() &&
               me.gameObject().GetComponent<input::MovementController>()->canControl &&
               Hud(1).interfaceCanvas->enabled();
    }
};

TEST_F(StandUp, AFullBarStandsThePlayerUpWithinASecondHoweverFarTheCameraRolled) {
    for (const float rolled : {3.0f, 30.0f, 80.0f}) {
        SCOPED_TRACE(rolled);
        KnockDownB();
        rig_.Step(50);  // the view has come to rest on the ground
        // Where a slope would have let it roll on to: along the ground, that far from the head.
        auto& world = physics::PhysicsWorld::Of(SceneOf(1));
        const Vector3 head = Me(1).playerHead->transform().position();
        const auto ground = world.Raycast(head + Vector3(rolled, 100, 0), {0, -1, 0}, 400,
                                          physics::kGameplayRayLayers);
        ASSERT_TRUE(ground);
        Eye().transform().SetPosition(ground->point + Vector3(0, 0.3f, 0));
        rig_.Step(10);
        ASSERT_GT(glm::distance(Eye().transform().position(), head), rolled - 1);

        ASSERT_TRUE(TapUntilFull());
        EXPECT_TRUE(rig_.StepUntil([&] { return Standing(); }, 50))
            << "still down a second after the bar filled";
        EXPECT_EQ(Eye().transform().localPosition(), Vector3(0, 0, 0));
        EXPECT_EQ(Eye().GetComponent<physics::Rigidbody>(), nullptr);
        EXPECT_FALSE(Me(1).anim->GetBool("Knock"));
        rig_.Step(10);
    }
}

TEST_F(StandUp, APlayerKilledWhileGettingUpStaysDown) {
    KnockDownB();
    rig_.Step(50);
    ASSERT_TRUE(TapUntilFull());
    Bite(1, 400, false, 0);  // on the way up
    rig_.Step(100);
    PlayerController& me = Me(1);
    EXPECT_LE(me.currHp, 0);
    EXPECT_TRUE(me.knocked);
    EXPECT_TRUE(me.anim->GetBool("Die"));
    EXPECT_FALSE(me.gameObject().GetComponent<input::MovementController>()->canControl);
    EXPECT_FALSE(me.gameObject().GetComponent<input::CameraLook>()->enabled());
    EXPECT_FALSE(Hud(1).interfaceCanvas->enabled());
    EXPECT_FALSE(Hud(1).controllerCanvas->enabled());

    // Nor does tapping on bring a dead player back.
    Hud(1).standUpBar->SetFillAmount(0.95f);
    Hud(1).OnStandUp();
    rig_.Step(100);
    EXPECT_TRUE(me.knocked);
    EXPECT_FALSE(me.gameObject().GetComponent<input::MovementController>()->canControl);
}

}  // namespace
}  // namespace vz::test
