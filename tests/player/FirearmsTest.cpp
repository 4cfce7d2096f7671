// Firing and reloading: the rifle's ray against animals, the flare from the barrel, the
// half-second recovery, the hands' animation events on the second model, and the partner's
// muzzle flash.
#include "PlayerRig.h"
#include "creature/AnimalController.h"
#include "environment/flarebullet.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/animation/Animator.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RpcTable.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"

namespace vz::test {
namespace {

/// Takes the "GetDamage" calls an animal's view receives.
class DamageLog : public Component, public net::RpcReceiver {
  public:
    // Damage first, sender's id second, in order of arrival. The shooting test clears the list
    // before each shot, so its size is the hit count of that shot alone.
    std::vector<std::pair<float, int32_t>> calls;
    void GetDamage(float damage, int32_t fromId) { calls.emplace_back(damage, fromId); }
    // The binding by name is what brings a "GetDamage" call on the animal's view into this log.
    // Without it the list would stay empty and the two cases that expect no hit would pass for the
    // wrong reason.
    void RegisterRpcs(net::RpcTable& table) override {
        table.Add(msg::kGetDamage, this, &DamageLog::GetDamage);
    }
};

class Firearms : public PlayerMatch {
  protected:
    // Eye and View read the camera at the moment of the call, so a test that places something
    // along the line of sight has to call Aim first.
    Vector3 Eye(size_t i) { return Me(i).playerCamera->transform().position(); }
    Vector3 View(size_t i) { return Me(i).playerCamera->transform().forward(); }
    // Skips flares already marked for destruction, so a spent one still in the scene is not
    // mistaken for a live one. Null means no flare, which lets StepUntil poll this while the flare
    // is on its way to the other device.
    GameObject* FindFlare(size_t i) {
        for (const auto& o : SceneOf(i).objects())
            if (!o->destroyPending() && o->GetComponent<flarebullet>()) return o.get();
        return nullptr;
    }
};

TEST_F(Firearms, ARifleShotHitsAnAnimalWithin110MetresAndAnythingInBetweenStopsIt) {
    Scene& scene = SceneOf(0);
    GameObject& deer = scene.CreateObject("Deer");
    deer.tag = std::string(msg::tag::kAnimal);
    auto& log = deer.AddComponent<DamageLog>();
    deer.AddComponent<net::NetworkView>().syncTransform = false;
    deer.AddComponent<AnimalController>();
    deer.AddComponent<physics::BoxCollider>(Vector3(2));
    GameObject& stump = scene.CreateObject("Stump");
    stump.AddComponent<physics::BoxCollider>(Vector3(1));
    // Parked far below the ground until the blocked case needs it, so it cannot stand in the way
    // of the first two shots.
    stump.transform().SetPosition({0, -500, 0});
    rig_.Step();

    Hud(0).currSlot = 0;
    const int32_t shooter = Me(0).gameObject().GetComponent<net::NetworkView>()->ownerId;
    struct Case {
        float distance;
        bool blocked;
        size_t hits;
    };
    // The case order matters: the stump is moved onto the line in the last case and never moved
    // back, so a clear case placed after it would be blocked as well. At 100 the deer's box is
    // within the 110 m range; at 120 even its nearest corner lies beyond it.
    for (const Case c : {Case{100, false, 1}, Case{120, false, 0}, Case{100, true, 0}}) {
        SCOPED_TRACE(c.distance);
        Aim(0, -40);  // up and away from the trees
        deer.transform().SetPosition(Eye(0) + View(0) * c.distance);
        if (c.blocked) stump.transform().SetPosition(Eye(0) + View(0) * 50.0f);
        // Both boxes were just moved through their transforms, so the physics has to take over the
        // new positions before the ray is cast.
        SyncPhysics(0);
        // Every case starts with two cartridges loaded, so the count of 1 expected below means
        // exactly one was spent, hit or miss.
        Me(0).inventory[0].currValue = 2;
        log.calls.clear();
        Me(0).Shot();
        ASSERT_EQ(log.calls.size(), c.hits);
        if (c.hits) {
            EXPECT_FLOAT_EQ(log.calls[0].first, 3.4f) << "whatever the rifle's damage field says";
            EXPECT_EQ(log.calls[0].second, shooter);
        }
        EXPECT_EQ(Me(0).inventory[0].currValue, 1) << "a miss spends the cartridge too";
        // A step is 0.02 s, so 30 steps give 0.6 s, enough to pass the half-second recovery before
        // the next case fires.
        rig_.Step(30);
    }
    // The muzzle flash went up at the barrel and cleared itself away.
    EXPECT_EQ(Me(0).rifleBarrel->transform().childCount(), 0u);
    Aim(0, -40);
    // Fires the one cartridge left from the last case. With no step in between, the flash must
    // hang on the barrel at once, which shows that the zero above came from clean-up and not from
    // a flash that was never made.
    Me(0).Shot();
    EXPECT_EQ(Me(0).rifleBarrel->transform().childCount(), 1u);
}

TEST_F(Firearms, AShotDeerIsHurtOnBothDevicesAndItsCarcassGivesMeatToTheShooterOnly) {
    const Vector3 spot = Me(0).transform().position() + Vector3(0, 0, 6);
    GameObject* deer = rig_.Net(0).Instantiate("deer", spot, math::Identity(), 0, true);
    ASSERT_NE(deer, nullptr);
    // The view id is what the two copies of the deer have in common, so it serves to find the
    // partner's copy.
    const int32_t viewId = deer->GetComponent<net::NetworkView>()->viewId;
    AnimalController* theirs = nullptr;
    ASSERT_TRUE(rig_.StepUntil([&] {
        // FindView gives null until the spawn has reached the second device, so the lambda checks
        // the view before asking for its animal.
        auto* v = rig_.Net(1).FindView(viewId);
        theirs = v ? v->gameObject().GetComponent<AnimalController>() : nullptr;
        return theirs != nullptr;
    }));
    AnimalController& mine = *deer->GetComponent<AnimalController>();
    Hud(0).currSlot = 0;
    // Takes the deer's present position on each call, since it may have moved between shots. The
    // rotation is set after Aim so that the camera ends up pointing at the body, 0.6 above the
    // deer's origin, and not straight ahead.
    const auto shootAt = [&] {
        Aim(0, 0);
        const Vector3 target = deer->transform().position() + Vector3(0, 0.6f, 0);
        Me(0).playerCamera->transform().SetRotation(math::LookRotation(target - Eye(0)));
        SyncPhysics(0);
        Me(0).inventory[0].currValue = 2;
        Me(0).Shot();
    };
    const float healthy = mine.currHp;
    ASSERT_EQ(theirs->currHp, healthy);
    shootAt();
    ASSERT_TRUE(rig_.StepUntil([&] { return theirs->currHp < healthy; }));
    EXPECT_FLOAT_EQ(mine.currHp, healthy - 3.4f);
    EXPECT_FLOAT_EQ(theirs->currHp, healthy - 3.4f);

    // One more shot kills it on both; the carcass lies there for either player to cut.
    mine.currHp = theirs->currHp = 3;
    // Waits out the recovery (30 steps, 0.6 s). With both copies at 3, one hit of 3.4 leaves -0.4,
    // so a single shot is enough to kill.
    rig_.Step(30);
    shootAt();
    ASSERT_TRUE(rig_.StepUntil([&] { return theirs->currHp <= 0; }));
    rig_.Step(10);
    // Brings the carcass within arm's reach, 1.2 ahead and a little below the view line. The sync
    // and the step that follow are both needed: the probe that sets currentPickup runs at the end
    // of a frame and looks at the physics positions.
    deer->transform().SetPosition(Eye(0) + View(0) * 1.2f - Vector3(0, 0.3f, 0));
    SyncPhysics(0);
    rig_.Step();
    ASSERT_NE(Me(0).currentPickup(), nullptr);
    ASSERT_EQ(&Me(0).currentPickup()->gameObject(), deer);
    Item& meat = Me(0).inventory[4];
    const int32_t before = meat.number;
    Me(0).GetPickup();
    EXPECT_EQ(meat.number, before + 1);
    // Cutting the meat switches off the carcass's collider on this device alone. The ten steps
    // below leave time for any message to arrive before the partner's collider is checked.
    EXPECT_FALSE(mine.deadCollider->enabled());
    rig_.Step(10);
    EXPECT_TRUE(theirs->deadCollider->enabled()) << "the partner's carcass still offers meat";
    // The carcass's pickup id is -101. A removal request for it would find no such pickup and log
    // this line, so a count of zero shows that none was made.
    EXPECT_EQ(rig_[0].log().Count(LogLevel::Error, "pickup with id: -101 not found!"), 0);
}

TEST_F(Firearms, TheHandsAreBusyForHalfASecondAfterTheFiringMoment) {
    Hud(0).currSlot = 0;
    Hud(0).switchItemsOnHands = true;
    // Shot is called directly here, so the test raises the busy flag and the animator flag itself;
    // what it checks is when they are dropped again.
    Me(0).handsAnimator->SetBool("Shot", true);
    Me(0).Shot();
    rig_.Step(19);  // 0.38 s
    EXPECT_TRUE(Hud(0).switchItemsOnHands);
    EXPECT_TRUE(Me(0).handsAnimator->GetBool("Shot"));
    // 19 + 8 = 27 steps, or 0.54 s: just past the half second, where the check at 0.38 s was still
    // short of it.
    rig_.Step(8);
    EXPECT_FALSE(Hud(0).switchItemsOnHands);
    EXPECT_FALSE(Me(0).handsAnimator->GetBool("Shot"));
    EXPECT_FALSE(Me(0).anim->GetBool("Shot"));
}

TEST_F(Firearms, AFlareLeavesTheBarrelAlongTheViewAndBurnsOnBothDevices) {
    Hud(0).currSlot = 1;
    Me(0).inventory[1].currValue = 1;
    Aim(0, -30, 45);
    // Kept from before the shot, because the steps below may move the camera while the flare
    // flies.
    const Vector3 view = View(0);
    Me(0).Shot();
    EXPECT_EQ(Me(0).inventory[1].currValue, 0);
    GameObject* flare = FindFlare(0);
    ASSERT_NE(flare, nullptr);
    EXPECT_LT(
        glm::distance(flare->transform().position(), Me(0).flareBarrel->transform().position()),
        1e-3f);
    const Vector3 from = flare->transform().position();
    ASSERT_TRUE(rig_.StepUntil([&] { return FindFlare(1) != nullptr; }));
    rig_.Step(5);
    const Vector3 moved = flare->transform().position() - from;
    // A dot product of 0.95 allows about 18 degrees between the path and the view, so the flight
    // may bend a little but not leave in another direction.
    EXPECT_GT(glm::dot(glm::normalize(moved), view), 0.95f);
    EXPECT_EQ(Game(1).flare.get(), FindFlare(1));
}

TEST_F(Firearms, ReloadsRefillFromTheReserveAndSetTheLoadedCountOutright) {
    struct Case {
        int32_t slot, reserve, loaded, reserveAfter, loadedAfter;
    };
    // The rifle takes up to two from the reserve and the flare gun one, and the loaded count
    // becomes the number taken. In the first case 5 - 2 = 3 stay in reserve and the loaded count
    // is 2, not 1 + 2; the cartridge already loaded is not added.
    const Case cases[] = {
        {0, 5, 1, 3, 2}, {0, 1, 0, 0, 1}, {0, 2, 0, 0, 2}, {1, 3, 0, 2, 1}, {2, 3, 0, 3, 0}};
    for (const Case& c : cases) {
        // Packs the case into one number for the failure message: slot 0, reserve 5, loaded 1
        // gives 51.
        SCOPED_TRACE(c.slot * 100 + c.reserve * 10 + c.loaded);
        const size_t entry =
            c.slot == 2 ? 0 : static_cast<size_t>(c.slot);  // slot 2: nothing changes
        Item& gun = Me(1).inventory[entry];
        gun.value = c.reserve;
        gun.currValue = c.loaded;
        Hud(1).currSlot = c.slot;
        // Set before each reload, since the hands must be free afterwards in every case, even for
        // slot 2 where no count changes.
        Hud(1).switchItemsOnHands = true;
        Me(1).Reload();
        EXPECT_EQ(gun.value, c.reserveAfter);
        EXPECT_EQ(gun.currValue, c.loadedAfter);
        EXPECT_FALSE(Hud(1).switchItemsOnHands);
    }
    // The partner's copy ignores both.
    Partner(0).inventory[0].currValue = 0;
    Partner(0).Reload();
    Partner(0).Shot();
    EXPECT_EQ(Partner(0).inventory[0].currValue, 0);
}

TEST_F(Firearms, TheSecondModelsHandsFireAndReloadOnceThroughTheirAnimation) {
    ASSERT_EQ(Me(1).modelId, 1);
    Aim(1, -40);
    Item& rifle = Me(1).inventory[0];
    rifle.value = 4;
    rifle.currValue = 2;
    Hud(1).currSlot = 0;
    // What the HUD's fire button does.
    Hud(1).switchItemsOnHands = true;
    Me(1).handsAnimator->SetBool("Shot", true);
    Me(1).anim->SetBool("Shot", true);
    // The test never calls Shot: the hands' animation has to reach its event and fire by itself,
    // taking the count from 2 to 1.
    ASSERT_TRUE(rig_.StepUntil([&] { return rifle.currValue == 1; }, 100));
    // One more second of animation. If the event ran twice in a pass, the count would have dropped
    // to 0 by now.
    rig_.Step(50);
    EXPECT_EQ(rifle.currValue, 1) << "one shot per pass";
    EXPECT_FALSE(Hud(1).switchItemsOnHands);
    EXPECT_TRUE(Me(1).handsAnimator->IsInState("Idle"));
    // And the reload button.
    Hud(1).switchItemsOnHands = true;
    Me(1).handsAnimator->SetBool("Reload", true);
    Me(1).anim->SetBool("Reload", true);
    ASSERT_TRUE(rig_.StepUntil([&] { return rifle.currValue == 2; }, 200));
    // The reserve goes from 4 to 2 although one cartridge was still loaded, the same outright
    // refill as in the table test. A second reload in the 100 steps below would empty it.
    EXPECT_EQ(rifle.value, 2);
    rig_.Step(100);
    EXPECT_EQ(rifle.value, 2) << "one reload per pass";
    EXPECT_FALSE(Me(1).handsAnimator->GetBool("Reload"));
    EXPECT_FALSE(Hud(1).switchItemsOnHands);
}

TEST_F(Firearms, ThePartnerSeesAMuzzleFlashOnTheShootersRifleForRifleShotsOnly) {
    // A takes a gun through the HUD, which shows it on B's copy of A; A's body then plays its
    // shot, and B's copy reaches the shot's firing moment.
    GameObject& rifleOnB = *Partner(1).inventory[0].goForFriend[0];
    GameObject& flareGunOnB = *Partner(1).inventory[1].goForFriend[0];
    Me(0).inventory[0].number = 1;
    // Waits for two things at once: the gun showing on B and A's hands being free again. Shooting
    // earlier could start in the middle of the switch.
    const auto take = [&](int32_t slot, GameObject& shown) {
        Hud(0).OnSlot(slot);
        ASSERT_TRUE(
            rig_.StepUntil([&] { return shown.activeSelf() && !Hud(0).switchItemsOnHands; }, 200));
    };
    // Lowers the flag again and gives that 0.4 s to reach B, so each call starts a new shot
    // instead of prolonging the last one.
    const auto shootOnce = [&] {
        Me(0).anim->SetBool("Shot", true);
        rig_.Step(60);  // past the firing moment on B, and the flash has cleared away
        Me(0).anim->SetBool("Shot", false);
        rig_.Step(20);
    };

    take(0, rifleOnB);
    Me(0).anim->SetBool("Shot", true);
    ASSERT_TRUE(rig_.StepUntil([&] { return rifleOnB.transform().childCount() > 0; }, 100));
    const Transform& flash = *rifleOnB.transform().GetChild(0);
    // The flash sits one unit in front of the rifle's origin, along its forward axis.
    EXPECT_NEAR(glm::distance(flash.position(),
                              rifleOnB.transform().position() + rifleOnB.transform().forward()),
                0, 1e-3);
    EXPECT_EQ(Me(0).inventory[0].goForFriend[0]->transform().childCount(), 0u)
        << "the shooter's own copy shows none on its body";
    Me(0).anim->SetBool("Shot", false);
    rig_.Step(60);
    ASSERT_EQ(rifleOnB.transform().childCount(), 0u) << "the flash clears itself away";

    // Flare shots: nothing waits under the hidden rifle for the next time it is taken.
    take(1, flareGunOnB);
    ASSERT_FALSE(rifleOnB.activeSelf());
    // The body plays the same "Shot" flag for either gun, so B has to decide by the gun in use.
    // Three shots would make any flashes piling up under the hidden rifle plain to see.
    for (int shot = 0; shot < 3; ++shot) shootOnce();
    EXPECT_EQ(rifleOnB.transform().childCount(), 0u);
    take(0, rifleOnB);
    // Checked again once the rifle is visible, because a flash left under it while hidden would
    // show up at this moment.
    EXPECT_EQ(rifleOnB.transform().childCount(), 0u);
}

}  // namespace
}  // namespace vz::test
