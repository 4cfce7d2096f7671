// The player's set-up on both devices, bites, knock-down, death and healing, two devices
// through the real room service.
#include <limits>

#include "PlayerRig.h"
#include "environment/MobileSkySystem.h"
#include "match/NetMessages.h"
#include "platform/animation/Animator.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"

namespace vz::test {
namespace {

using Health = PlayerMatch;

TEST_F(Health, EachDeviceShowsItsOwnHandsAndThePartnersBodyAndDropsThePartnersRig) {
    ASSERT_TRUE(rig_.Net(0).isMasterClient());
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Device 0 plays model 0 and device 1 plays model 1, so on device i the own model has
        // index i and the partner's is the other one.
        const int mine = i == 0 ? 0 : 1, theirs = 1 - mine;
        EXPECT_EQ(Me(i).modelId, mine);
        EXPECT_EQ(Partner(i).modelId, theirs);
        EXPECT_TRUE(Me(i).hands[mine]->activeSelf());
        EXPECT_FALSE(Me(i).hands[theirs]->activeSelf());
        EXPECT_FALSE(Me(i).characters[mine]->activeSelf())
            << "the own body shows only in the camera viewer";
        EXPECT_TRUE(Partner(i).characters[theirs]->activeSelf());
        EXPECT_FALSE(Partner(i).characters[mine]->activeSelf());
        EXPECT_EQ(Hud(i).myPlayerAvatar->sprite, Hud(i).charAvatars[mine]);
        EXPECT_EQ(Hud(i).friendAvatar->sprite, Hud(i).charAvatars[theirs]);
        // The first child (camera and hands) stays only on the owning device.
        EXPECT_NE(Me(i).transform().Find("FirstPersonRig"), nullptr);
        EXPECT_EQ(Partner(i).transform().Find("FirstPersonRig"), nullptr);
        // The camera belonged to the rig that was dropped, so the partner's copy must hold no
        // camera; code working on either copy has to allow for that.
        EXPECT_EQ(Partner(i).playerCamera.get(), nullptr);
        // The local camera draws the far layers only so far.
        const auto& cull = Me(i).playerCamera->layerCullDistances;
        EXPECT_EQ(cull[11], 25);
        EXPECT_EQ(cull[14], 85);
        EXPECT_EQ(cull[0], 0);
        EXPECT_TRUE(Game(i).skyController->started);
    }
}

TEST_F(Health, APlainBiteHurtsAndAKnockingOneTakesAQuarterAndDropsTheView) {
    // Bite takes the player bitten, the damage, whether it knocks down, and the device it starts
    // on. Both bites start on device 0 and are waited for on device 1. The plain one costs 40 of
    // 100, the knocking one 40 / 4 = 10.
    Bite(1, 40, false, 0);
    Bite(0, 40, true, 0);
    ASSERT_TRUE(rig_.StepUntil([&] { return Me(1).currHp < 100 && Partner(1).currHp < 100; }));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(PlayerOf(1, i).currHp, 60);
        EXPECT_FLOAT_EQ(PlayerOf(0, i).currHp, 90);
    }
    EXPECT_FALSE(Me(1).knocked);
    EXPECT_TRUE(Me(0).knocked);
    EXPECT_TRUE(Partner(1).knocked) << "the partner's copy goes down with it";
    EXPECT_FALSE(Partner(0).knocked);
    EXPECT_FLOAT_EQ(Hud(0).myHpBar->fillAmount(), 0.9f);
    EXPECT_FLOAT_EQ(Hud(1).friendHpBar->fillAmount(), 0.9f);
    EXPECT_FLOAT_EQ(Hud(1).myHpBar->fillAmount(), 0.6f);
    EXPECT_TRUE(Me(0).anim->GetBool("Knock"));
    EXPECT_FALSE(Me(0).anim->GetBool("Die"));
    EXPECT_TRUE(Hud(0).standUpLayer->activeSelf());
    // The ordinary interface gives way to the clear canvas while the player is down, so the two
    // are checked as a pair.
    EXPECT_FALSE(Hud(0).interfaceCanvas->enabled());
    EXPECT_TRUE(Hud(0).clearCanvas->enabled());
    EXPECT_FALSE(Hud(1).standUpLayer->activeSelf());

    // The camera leaves the head with a body of its own and comes to rest lower down.
    render::Camera& eye = *Me(0).playerCamera;
    // The camera must be detached from the player, or it would go on following the head instead of
    // falling with its own body.
    EXPECT_EQ(eye.transform().parent(), nullptr);
    ASSERT_NE(eye.gameObject().GetComponent<physics::Rigidbody>(), nullptr);
    const float headHeight = eye.transform().position().y;
    // Two seconds for the fall; it has to end at least half a unit below the height of the head.
    rig_.Step(100);
    EXPECT_LT(eye.transform().position().y, headHeight - 0.5f);

    // A bite on a player who is down pushes the stand-up back, never below empty.
    Hud(0).standUpBar->SetFillAmount(0.5f);
    // The knocking bite takes 0.285 off the bar and 10 / 4 = 2.5 off the health, 90 to 87.5. The
    // plain one then finds 0.215 left and leaves the bar at 0. Both act on device 0 at once,
    // without a step.
    Bite(0, 10, true, 0);
    EXPECT_NEAR(Hud(0).standUpBar->fillAmount(), 0.215f, 1e-5);
    EXPECT_FLOAT_EQ(Me(0).currHp, 87.5f);
    Bite(0, 10, false, 0);
    EXPECT_FLOAT_EQ(Hud(0).standUpBar->fillAmount(), 0);
    EXPECT_FLOAT_EQ(Me(0).currHp, 77.5f) << "a plain bite on a player who is down does full damage";
}

TEST_F(Health, ABiteThatIsNotANumberIsDroppedAndTheNextOneStillCounts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN must be stopped before it reaches the health: any sum with it is NaN again, and
    // comparisons such as "at or below zero" would be false from then on, so the player could not
    // die.
    Bite(1, nan, false, 0);
    rig_.Step(5);
    EXPECT_FLOAT_EQ(Me(1).currHp, 100);
    EXPECT_FLOAT_EQ(Partner(0).currHp, 100);
    // Logged once, on the device where the bite started.
    EXPECT_EQ(rig_[0].log().Count(LogLevel::Error,
                                  "bite with a damage or position that is not a number dropped"),
              1);
    Bite(1, 30, false, 0);
    ASSERT_TRUE(rig_.StepUntil([&] { return Me(1).currHp == 70; }));
}

TEST_F(Health, AKnockingBiteWhileWatchingACameraDoesNotKnockDownOnEitherCopy) {
    // Opened just now: the partner's copy hears of the viewer only with the owner's next state,
    // and takes the bite for a knock-down until then.
    Hud(1).cameraLayer->SetActive(true);
    Bite(1, 40, true, 1);
    // The damage is still the quarter of a knocking bite, 40 / 4 = 10, even though the viewer
    // keeps the player on his feet.
    EXPECT_FLOAT_EQ(Me(1).currHp, 90);
    EXPECT_FALSE(Me(1).knocked);
    ASSERT_TRUE(rig_.StepUntil([&] { return Partner(0).currHp == 90; }));
    // The copy's health is already right at this point; only its knocked flag has to wait for the
    // owner's state to correct it.
    EXPECT_TRUE(rig_.StepUntil([&] { return !Partner(0).knocked; }, 25));

    // Watching for a while: the partner's copy knows, and never goes down.
    rig_.Step(25);
    Bite(1, 40, true, 0);
    EXPECT_FALSE(Partner(0).knocked);
    // Looks after every step, since a knock-down that the owner's next state took back would be
    // missed by a single check at the end.
    for (int f = 0; f < 25; ++f) {
        rig_.Step();
        EXPECT_FALSE(Partner(0).knocked);
    }
    EXPECT_FLOAT_EQ(Me(1).currHp, 80);
    EXPECT_FALSE(Me(1).knocked);
}

TEST_F(Health, AHeavyBiteKillsWithoutAKnockDownAndTheDeathScreenKeepsItsTimes) {
    Bite(0, 40, false, 0);  // 60
    Bite(0, 400, true, 0);  // a quarter: 100 → -40
    // The bite acts on device 0 at once, so this is the moment of death from which the times below
    // are measured.
    const double died = rig_[0].time().time;
    EXPECT_FLOAT_EQ(Me(0).currHp, -40);
    EXPECT_TRUE(Me(0).knocked);
    EXPECT_TRUE(Me(0).anim->GetBool("Die"));
    EXPECT_FALSE(Me(0).anim->GetBool("Knock")) << "no knock-down on the way";
    EXPECT_FALSE(Hud(0).standUpLayer->activeSelf());
    // The health itself may go below zero, but the bar stops at empty.
    EXPECT_FLOAT_EQ(Hud(0).myHpBar->fillAmount(), 0);
    ASSERT_TRUE(rig_.StepUntil([&] { return Partner(1).currHp < 0; }));

    // Further bites change nothing on either copy.
    Bite(0, 10, false, 1);
    rig_.Step(5);
    EXPECT_FLOAT_EQ(Me(0).currHp, -40);
    EXPECT_FLOAT_EQ(Partner(1).currHp, -40);

    ui::CanvasGroup& screen = *Hud(0).deadLayer;
    auto& button = *screen.gameObject().GetComponentInChildren<ui::Button>(true);
    // The screen appears 2 s after death and fades in at 2 per second, which takes 0.5 s and ends
    // at 2.5 s. The button accepts presses another 2 s later, at 4.5 s. The tolerance of 0.05 is
    // two and a half steps.
    ASSERT_TRUE(rig_.StepUntil([&] { return screen.gameObject().activeSelf(); }));
    EXPECT_NEAR(rig_[0].time().time - died, 2, 0.05);
    ASSERT_TRUE(rig_.StepUntil([&] { return screen.alpha >= 1; }));
    EXPECT_NEAR(rig_[0].time().time - died, 2.5, 0.05) << "2 per second from 0";
    EXPECT_FALSE(button.interactable);
    ASSERT_TRUE(rig_.StepUntil([&] { return button.interactable; }));
    EXPECT_NEAR(rig_[0].time().time - died, 4.5, 0.05);
}

TEST_F(Health, HealingReachesBothCopiesAndAnyBiteStopsAHealOnEveryDevice) {
    struct Case {
        float before, healed;
    };
    // A heal adds 65 and stops at 100: 20 becomes 85, while 50 would become 115 and is capped.
    for (const Case c : {Case{20, 85}, Case{50, 100}}) {
        SCOPED_TRACE(c.before);
        // Set on both copies by hand, so that they agree before the heal and any difference
        // afterwards comes from the heal itself.
        for (size_t i = 0; i < 2; ++i) PlayerOf(1, i).currHp = c.before;
        Me(1).gameObject().GetComponent<net::NetworkView>()->RPC(msg::kOnHeal, net::Target::All);
        ASSERT_TRUE(rig_.StepUntil([&] { return Partner(0).currHp == c.healed; }));
        EXPECT_FLOAT_EQ(Me(1).currHp, c.healed);
        EXPECT_FLOAT_EQ(Hud(1).myHpBar->fillAmount(), c.healed / 100);
        EXPECT_FLOAT_EQ(Hud(0).friendHpBar->fillAmount(), c.healed / 100);
    }
    EXPECT_FALSE(Me(1).knocked);

    // A bite on A's player, while both devices heal: both heals stop.
    Hud(0).healing = true;
    Hud(1).healing = true;
    // Only A's player is bitten, yet B's heal must stop too. The wait on B's copy of A shows that
    // the bite has arrived there before the flags are read.
    Bite(0, 5, false, 0);
    ASSERT_TRUE(rig_.StepUntil([&] { return Partner(1).currHp < 100; }));
    EXPECT_FALSE(Hud(0).healing);
    EXPECT_FALSE(Hud(1).healing);
}

}  // namespace
}  // namespace vz::test
