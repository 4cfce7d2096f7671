// The animals in a real two-device match through the room service: the master runs them and
// the other device only shows them; traps, bait and the creature's death reach both; when the
// master leaves, the remaining device takes the animals over.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "MatchRig.h"
#include "creature/AnimalController.h"
#include "environment/MobileSkySystem.h"
#include "hud/CanvasController.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioMixer.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMeshDesc.h"
#include "platform/navigation/NavWorld.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "player/PlayerController.h"

namespace vz {
namespace {

class HuntAcrossDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        rig_.AddDevice("A");
        rig_.AddDevice("B");
        ASSERT_TRUE(rig_.MeetInMatch());
        ASSERT_TRUE(rig_.Net(0).isMasterClient());
        // The creature comes in once the partner is seen; animals one a second.
        ASSERT_TRUE(rig_.StepUntil(
            [&] { return Creature(0) && Creature(1) && Ordinary(1).size() >= 2; }, 1500));
    }
    GameController& Game(size_t i) { return *rig_.Game(i); }
    Scene& SceneOf(size_t i) { return *rig_[i].scene(); }
    // An object about to be destroyed is still in the scene's list and has to be left out. The
    // list is built anew on each call, so it follows animals that come and go between steps.
    std::vector<AnimalController*> Animals(size_t i) {
        std::vector<AnimalController*> v;
        for (const auto& o : SceneOf(i).objects())
            if (auto* a = o->GetComponent<AnimalController>(); a && !o->destroyPending())
                v.push_back(a);
        return v;
    }
    AnimalController* Creature(size_t i) {
        for (AnimalController* a : Animals(i))
            if (a->bigfoot) return a;
        return nullptr;
    }
    // Dead animals are left out here, whereas Creature also finds a dead one, which the test of
    // the killing hit relies on.
    std::vector<AnimalController*> Ordinary(size_t i) {
        std::vector<AnimalController*> v;
        for (AnimalController* a : Animals(i))
            if (!a->bigfoot && a->currHp > 0) v.push_back(a);
        return v;
    }
    // Both devices give the same animal the same view id, which makes it the key for matching
    // copies; pointers and list positions mean nothing across devices.
    static int32_t ViewId(const Component& c) {
        return c.gameObject().GetComponent<net::NetworkView>()->viewId;
    }
    /// Device i's copy of the animal `other` is on the other device.
    AnimalController* CopyOf(size_t i, const AnimalController& other) {
        for (AnimalController* a : Animals(i))
            if (ViewId(*a) == ViewId(other)) return a;
        return nullptr;
    }
    /// The HUD of this build has no win layer yet: give each device one.
    ui::CanvasGroup& WinLayer(size_t i) {
        CanvasController& hud = *Game(i).cController;
        GameObject& layer = SceneOf(i).CreateObject("WinLayer", &hud.transform());
        hud.winLayer = &layer.AddComponent<ui::CanvasGroup>();
        // The layer starts clear and inactive, so a test that later finds it active with alpha 1
        // knows that the game showed it.
        hud.winLayer->alpha = 0;
        SceneOf(i)
            .CreateObject("Again", &layer.transform())
            .AddComponent<ui::Button>()
            .SetEnabled(false);
        layer.SetActive(false);
        return *hud.winLayer;
    }
    /// Placed by device i's player the way building does it: live here, announced to the partner.
    PickupController& Place(size_t i, const char* templateName, const Vector3& at) {
        GameObject* o = SceneOf(i).Instantiate(templateName, at, math::Identity());
        auto* p = o->GetComponent<PickupController>();
        // Starting the pickup by hand, without waiting for a frame, makes its id ready for the
        // caller at once.
        p->OnStart();
        return *p;
    }
    // Entries in the list may be null, so they are checked before the id is read.
    PickupController* PickupWithId(size_t i, int32_t id) {
        for (const auto& p : Game(i).pickups)
            if (p && p->pickupId == id) return p.get();
        return nullptr;
    }

    /// A point of device i's nav mesh more than `clearance` metres from both players.
    std::optional<Vector3> FarFromThePlayers(size_t i, float clearance) {
        const nav::NavWorld* nav = nav::NavWorld::Of(SceneOf(i));
        for (float x : {-160.0f, 160.0f, 0.0f})
            for (float z : {-160.0f, 160.0f, 0.0f}) {
                const auto p = nav->SamplePosition({x, 0, z}, 40, nav::kWalkableAreaMask);
                if (!p) continue;
                bool clear = true;
                for (PlayerController* pl : {Game(i).myPlayer.get(), Game(i).otherPlayer.get()})
                    if (pl && glm::distance(*p, pl->transform().position()) <= clearance)
                        clear = false;
                if (clear) return p;
            }
        return std::nullopt;
    }
    /// Device i's creature, far from the players and standing on its own destination, with the
    /// wait that an earlier attack on a far victim leaves behind; the sky in the attack window.
    AnimalController& ReadyForANightAttack(size_t i) {
        AnimalController& c = *Creature(i);
        const auto far = FarFromThePlayers(i, 120);
        if (!far) {
            ADD_FAILURE() << "no point of the forest lies far from both players";
            return c;
        }
        c.agent->Warp(*far);
        c.agent->SetDestination(*far);
        c.state = States::Patrol;
        c.timer = 100;  // no new patrol point meanwhile
        c.agressors.clear();
        c.timeToNextPath = 4;
        Game(i).skyController->time = 0.05f;
        return c;
    }
    /// Steps until device i's creature has made its night-attack decision with a 0 (the draw is
    /// a coin toss: a 1 is tossed again). True when it attacked, whether or not the attack lasted.
    bool TossUntilItAttacks(size_t i) {
        AnimalController& c = *Creature(i);
        for (int n = 0; n < 200; ++n) {
            c.currAgression = false;
            rig_.Step();
            if (c.state == States::Agression || c.anim->GetBool("attack")) return true;
        }
        return false;
    }

    test::MatchRig rig_;
};

TEST_F(HuntAcrossDevices, TheMasterRunsTheAnimalsAndThePartnersCopiesFollowWithoutThinking) {
    AnimalController& mine = *Ordinary(0).front();
    AnimalController& copy = *CopyOf(1, mine);
    rig_.Step();
    EXPECT_FALSE(copy.agent->enabled())
        << "the owner's state sync moves the copy, not a crowd agent";
    // Whatever its fields say, the copy does nothing per frame.
    copy.state = States::Chase;
    copy.timer = 3;
    // A chase with a running timer and an angry target would change within a hundred steps if the
    // copy ran its own logic, so unchanged values prove that it does not.
    copy.agressors = {{50, &Game(1).myPlayer->gameObject()}};
    rig_.Step(100);
    EXPECT_EQ(copy.state, States::Chase);
    EXPECT_EQ(copy.timer, 3);
    ASSERT_EQ(copy.agressors.size(), 1u);
    EXPECT_EQ(copy.agressors[0].agroPoints, 50);
    // It stands where the owner has it and shows what the owner's animator plays.
    ASSERT_TRUE(rig_.StepUntil([&] { return mine.anim->GetBool("walk"); }, 1500))
        << "the owner patrols";
    // The walk flag has to travel from the owner first, so the copy is compared some steps later.
    // Its position may lag behind a walking owner, hence the margin of 1.5.
    rig_.Step(20);
    EXPECT_LT(glm::distance(copy.transform().position(), mine.transform().position()), 1.5f);
    EXPECT_EQ(copy.anim->GetBool("walk"), mine.anim->GetBool("walk"));
    EXPECT_EQ(copy.anim->GetBool("run"), mine.anim->GetBool("run"));
}

TEST_F(HuntAcrossDevices, ARifleHitCreditsTheShooterOnBothDevicesWithItsPointsAndOneGrowlEach) {
    // The one farthest from the players, so that no hearing joins in.
    AnimalController* far = nullptr;
    for (AnimalController* a : Ordinary(0))
        if (!far ||
            glm::distance(a->transform().position(), Game(0).myPlayer->transform().position()) >
                glm::distance(far->transform().position(),
                              Game(0).myPlayer->transform().position()))
            far = a;
    AnimalController& onA = *far;
    AnimalController& onB = *CopyOf(1, onA);
    // Both lists are emptied so that entry 0 can only come from the shot below.
    onA.agressors.clear();
    onB.agressors.clear();
    // Sounds are matched by the name of the object that made them. The history also holds earlier
    // growls, so the test compares the count before with the count after.
    auto growls = [&](size_t i, const AnimalController& a) {
        int n = 0;
        for (const auto& r : audio::AudioMixer::Of(rig_[i])->history())
            n += r.object == a.gameObject().name ? 1 : 0;
        return n;
    };
    const int before[2] = {growls(0, onA), growls(1, onB)};
    // B's player shoots: the shot goes out to all on the animal's view with B's player number.
    const int32_t shooter =
        Game(1).myPlayer->gameObject().GetComponent<net::NetworkView>()->ownerId;
    // Only the player number is sent, and each device turns it into its own object for that
    // player. That is why the same shot must name the partner on A and the local player on B.
    onB.gameObject().GetComponent<net::NetworkView>()->RPC(msg::kGetDamage, net::Target::All, 3.4f,
                                                           shooter);
    ASSERT_TRUE(rig_.StepUntil([&] { return !onA.agressors.empty(); }, 100));
    // B sent the shot, so its own entry must be there no later than A's; there is no second wait.
    ASSERT_EQ(onB.agressors.size(), 1u);
    EXPECT_EQ(onA.agressors[0].obj.get(), &Game(0).otherPlayer->gameObject())
        << "on A the shooter is the partner";
    EXPECT_EQ(onB.agressors[0].obj.get(), &Game(1).myPlayer->gameObject())
        << "on B the shooter is the local player";
    // Only B's points are compared with a fixed number, since on A the animal is running and its
    // points may already have fallen.
    EXPECT_NEAR(onB.agressors[0].agroPoints, 22.1f, 1e-4f) << "the copy does not decay it";
    EXPECT_EQ(onA.currHp, onB.currHp);
    EXPECT_EQ(growls(0, onA) - before[0], 1);
    EXPECT_EQ(growls(1, onB) - before[1], 1);
}

TEST_F(HuntAcrossDevices, AnArmedTrapStunsDealsFiveOnBothAndIsSprungOnBoth) {
    AnimalController& victim = *Ordinary(0).front();
    AnimalController& copy = *CopyOf(1, victim);
    // Read before the trap is placed, so that both devices can be held to exactly five points
    // less.
    const float hp = victim.currHp;
    // Placed by the partner's player, under the animal as both devices see it.
    PickupController& trap = Place(1, "pickupTrap", copy.transform().position());
    ASSERT_TRUE(rig_.StepUntil([&] { return PickupWithId(0, trap.pickupId) != nullptr; }));
    PickupController& there = *PickupWithId(0, trap.pickupId);
    // The animal may have walked on while the news of the trap travelled. Moving both copies of
    // the trap under the owner's animal makes the devices agree on where it lies.
    there.transform().SetPosition(victim.transform().position());
    trap.transform().SetPosition(victim.transform().position());
    ASSERT_TRUE(rig_.StepUntil([&] { return victim.state == States::Stun; }, 50));
    // The stun shows on the owner first; the damage on the copy and the emptied trap on the
    // partner's side need more steps to arrive, so they get a wait of their own.
    ASSERT_TRUE(rig_.StepUntil([&] { return copy.currHp == hp - 5 && trap.item.value == 0; }, 100));
    EXPECT_EQ(victim.currHp, hp - 5);
    EXPECT_EQ(there.item.value, 0);
    EXPECT_TRUE(there.gameObject().GetComponent<anim::Animator>()->GetBool("Lock"));
    EXPECT_TRUE(trap.gameObject().GetComponent<anim::Animator>()->GetBool("Lock"));
    // A trap has no shooter, so its damage must not leave anybody for the animal to be angry with.
    EXPECT_TRUE(victim.agressors.empty());
    EXPECT_TRUE(copy.agressors.empty());
}

TEST_F(HuntAcrossDevices, BaitAnAnimalWalksOntoIsEatenAndVanishesOnBoth) {
    AnimalController& eater = *Ordinary(0).front();
    PickupController& bait =
        Place(0, "pickupMeat", Game(0).myPlayer->transform().position() + Vector3(0, 0, 30));
    // The id is copied because the bait is destroyed during the test, and the reference to it must
    // not be read after that.
    const int32_t id = bait.pickupId;
    ASSERT_TRUE(rig_.StepUntil([&] { return PickupWithId(1, id) != nullptr; }));
    // The animal is moved on the master, which runs it; a copy moved on the partner would be put
    // back by the state sync.
    eater.transform().SetPosition(bait.transform().position());
    ASSERT_TRUE(rig_.StepUntil([&] { return !PickupWithId(0, id) && !PickupWithId(1, id); }, 100));
}

TEST_F(HuntAcrossDevices, TheCreaturesKillingHitShowsTheWinLayerOnBothAndLaterHitsDoNothing) {
    // The layers must exist before the shot, because the win is shown as soon as the creature
    // dies.
    ui::CanvasGroup& winA = WinLayer(0);
    ui::CanvasGroup& winB = WinLayer(1);
    AnimalController& onB = *Creature(1);
    // The shot as the partner's rifle sends it.
    auto* view = onB.gameObject().GetComponent<net::NetworkView>();
    const int32_t shooter =
        Game(1).myPlayer->gameObject().GetComponent<net::NetworkView>()->ownerId;
    // One point more than is left, so that a single hit is enough whatever the creature's health
    // is at this moment.
    view->RPC(msg::kGetDamage, net::Target::All, onB.currHp + 1, shooter);
    ASSERT_TRUE(rig_.StepUntil([&] { return Creature(0)->currHp <= 0; }));
    for (size_t i = 0; i < 2; ++i) {
        // The dead creature stays in the scene as something to pick up, and both devices must give
        // it the same fixed id for a later pickup to mean the same object.
        AnimalController& c = *Creature(i);
        EXPECT_TRUE((i == 0 ? winA : winB).gameObject().activeSelf());
        EXPECT_LE(Game(i).cController->bigfootBar->fillAmount(), 0);
        EXPECT_EQ(c.gameObject().tag, "Pickup");
        EXPECT_EQ(c.gameObject().GetComponent<PickupController>()->pickupId, -101);
    }
    // The layer is active from the hit on, but it fades in; these steps give alpha time to go from
    // 0 to 1 on both devices.
    rig_.Step(250);
    EXPECT_EQ(winA.alpha, 1);
    EXPECT_EQ(winB.alpha, 1);
    // Health may be below zero by now, so the later shot is checked against this value and not
    // against 0.
    const float hp = Creature(0)->currHp;
    view->RPC(msg::kGetDamage, net::Target::All, 3.4f, shooter);
    rig_.Step(20);
    EXPECT_EQ(Creature(0)->currHp, hp);
    EXPECT_EQ(Creature(1)->currHp, hp);
}

TEST_F(HuntAcrossDevices,
       AfterTheMasterLeavesTheRemainingDeviceRunsTheAnimalsAndTheyMoveWithinASecond) {
    rig_.Net(0).Disconnect();
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(1).isMasterClient(); }, 500));
    // Positions are kept by view id and not by pointer, since an animal may be removed during the
    // steps that follow.
    std::map<int32_t, Vector3> before;
    for (AnimalController* a : Ordinary(1)) before[ViewId(*a)] = a->transform().position();
    ASSERT_FALSE(before.empty());
    rig_.Step(50);
    int moved = 0, left = 0;
    for (AnimalController* a : Ordinary(1)) {
        const auto it = before.find(ViewId(*a));
        // An animal that came in after the positions were noted has nothing to be compared with.
        // One that has gone is not in this list at all, so only those present at both times count.
        if (it == before.end()) continue;
        ++left;
        EXPECT_TRUE(a->agent->enabled());
        if (glm::distance(a->transform().position(), it->second) > 0.2f) ++moved;
    }
    ASSERT_GT(left, 0) << "some animals are near enough to stay";
    // Every animal that stayed has to move more than 0.2; a single one left standing would mean
    // that it was not taken over.
    EXPECT_EQ(moved, left);
    AnimalController* creature = Creature(1);
    ASSERT_NE(creature, nullptr) << "room-owned, it stays";
    // The creature is not among the ordinary animals counted above, so its own agent is checked
    // here.
    EXPECT_TRUE(creature->agent->enabled());
}

TEST_F(HuntAcrossDevices, ANewNightAttackPlansItsFirstPathAtOnceOnTheMasterAndAfterATakeover) {
    for (const bool takeover : {false, true}) {
        SCOPED_TRACE(takeover ? "after the master left" : "on the master");
        const size_t master = takeover ? 1 : 0;
        if (takeover) {
            // Device B's copy in the middle of an attack on B's player, far from it, with a wait
            // to its next path: B takes the creature over from there.
            AnimalController& copy = ReadyForANightAttack(1);
            copy.state = States::Agression;
            copy.agressors = {{10, &Game(1).myPlayer->gameObject()}};
            copy.currAgression = false;
            rig_.Net(0).Disconnect();
            ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(1).isMasterClient(); }, 500));
            rig_.Step();
        } else {
            ReadyForANightAttack(0);
            ASSERT_TRUE(TossUntilItAttacks(0));
        }
        AnimalController& c = *Creature(master);
        EXPECT_EQ(c.state, States::Agression) << "the attack does not end where it starts";
        EXPECT_FALSE(c.currAgression);
        EXPECT_FALSE(c.anim->GetBool("attack")) << "nothing in reach to bite";
        ASSERT_EQ(c.agressors.size(), 1u);
        const GameObject* victim = c.agressors[0].obj.get();
        ASSERT_NE(victim, nullptr);
        EXPECT_LT(glm::distance(c.agent->destination(), victim->transform().position()), 3)
            << "its first path goes to the victim";
        const float before =
            glm::distance(c.transform().position(), victim->transform().position());
        rig_.Step(50);
        EXPECT_EQ(c.state, States::Agression);
        EXPECT_LT(glm::distance(c.transform().position(), victim->transform().position()),
                  before - 2);
    }
}

/// Which device's player goes down: 0 the master's own, 1 the partner's. The master runs the
/// animals either way and must decide alike.
class DownAcrossDevices : public HuntAcrossDevices, public ::testing::WithParamInterface<size_t> {
  protected:
    /// The copy on device `on` of the player whose own device is `owner`.
    PlayerController& PlayerOn(size_t owner, size_t on) {
        return owner == on ? *Game(on).myPlayer : *Game(on).otherPlayer;
    }
    /// A bite on `owner`'s player as the master's animals send it.
    void Bite(size_t owner, float damage, bool knock) {
        PlayerController& p = PlayerOn(owner, 0);
        p.gameObject().GetComponent<net::NetworkView>()->RPC(
            msg::kOnGetDamage, net::Target::All, damage, knock,
            p.transform().position() + Vector3(0, 0, 3));
    }
    /// Frames on both devices with the master's other animals held still, so that only
    /// `wolf` hears and bites.
    void StepCalm(AnimalController& wolf, int frames) {
        for (int f = 0; f < frames; ++f) {
            for (AnimalController* a : Ordinary(0)) {
                if (a == &wolf) continue;
                a->agressors.clear();
                a->state = States::Stun;
                a->stunTimer = 100;
            }
            rig_.Step();
        }
    }
    /// The master's `wolf`, patrolling 4 m from `target` for 2.5 s: whether it heard it.
    bool Hears(AnimalController& wolf, const PlayerController& target) {
        wolf.agressors.clear();
        wolf.state = States::Patrol;
        for (int f = 0; f < 125; ++f) {
            wolf.timer = 100;
            wolf.agent->Warp(target.transform().position() + Vector3(4, 0, 0));
            StepCalm(wolf, 1);
            if (!wolf.agressors.empty()) break;
        }
        for (const Agressor& e : wolf.agressors)
            if (e.obj.get() == &target.gameObject()) return true;
        return false;
    }
    /// The master's `wolf` bites with `target` right at its snout; returns the points its
    /// entry for `target` (20 before) has afterwards.
    float BiteAtSnout(AnimalController& wolf, PlayerController& target) {
        wolf.agressors = {{20, &target.gameObject()}};
        wolf.state = States::Chase;
        wolf.agent->Warp(target.transform().position() -
                         wolf.transform().forward() * wolf.attackRange);
        physics::PhysicsWorld::Of(SceneOf(0)).SyncTransforms();
        wolf.OnAttack();
        return wolf.agressors.empty() ? -1 : wolf.agressors[0].agroPoints;
    }
};

TEST_P(DownAcrossDevices, TheMastersAnimalsKnowWhoIsDownOrDeadWhicheverDeviceItIs) {
    const size_t owner = GetParam(), survivor = 1 - owner;
    AnimalController* found = nullptr;
    for (AnimalController* a : Ordinary(0))
        if (a->predator) found = a;
    ASSERT_NE(found, nullptr) << "a wolf among the animals";
    AnimalController& wolf = *found;
    // The survivor out of the wolf's hearing, on its own device and so on the master's.
    PlayerOn(survivor, survivor)
        .transform()
        .SetPosition(PlayerOn(owner, owner).transform().position() + Vector3(0, 0, 70));
    ASSERT_TRUE(rig_.StepUntil([&] {
        return glm::distance(PlayerOn(survivor, 0).transform().position(),
                             PlayerOn(owner, 0).transform().position()) > 60;
    }));
    PlayerController& onMaster = PlayerOn(owner, 0);
    ASSERT_TRUE(Hears(wolf, onMaster)) << "a standing player is heard";

    // Knocked down: the master's copy is down at once, heard by none, eased by each bite.
    Bite(owner, 4, true);
    // Every frame, however the owner's states written before the bite reached it cross it.
    for (int f = 0; f < 10; ++f) {
        EXPECT_TRUE(onMaster.knocked) << f;
        StepCalm(wolf, 1);
    }
    ASSERT_TRUE(PlayerOn(owner, owner).knocked);
    EXPECT_FALSE(Hears(wolf, onMaster));
    const float hp = onMaster.currHp;
    EXPECT_FLOAT_EQ(BiteAtSnout(wolf, onMaster), 20 - 8);
    EXPECT_LT(onMaster.currHp, hp);

    // Up again on its own device: the master's copy follows.
    CanvasController& hud = *Game(owner).cController;
    for (int i = 0; i < 40 && hud.standUpBar->fillAmount() < 1; ++i) {
        hud.OnStandUp();
        StepCalm(wolf, 1);
    }
    ASSERT_TRUE(rig_.StepUntil([&] { return !PlayerOn(owner, owner).knocked; }, 100));
    for (int f = 0; f < 50 && onMaster.knocked; ++f) StepCalm(wolf, 1);
    EXPECT_FALSE(onMaster.knocked);
    EXPECT_TRUE(Hears(wolf, onMaster));

    // Dead: no target. Not heard, not bitten (the survivor's heal goes on), dropped from the
    // list, and the night attack goes for the survivor.
    Bite(owner, 400, false);
    EXPECT_TRUE(onMaster.knocked);
    StepCalm(wolf, 5);
    ASSERT_LE(PlayerOn(owner, 1).currHp, 0);
    EXPECT_FALSE(Hears(wolf, onMaster));
    CanvasController& survivorHud = *Game(survivor).cController;
    survivorHud.healing = true;
    const float deadHp = onMaster.currHp;
    wolf.missCount = 0;
    BiteAtSnout(wolf, onMaster);
    EXPECT_EQ(wolf.missCount, 1) << "the body in reach is a miss";
    StepCalm(wolf, 5);
    EXPECT_TRUE(survivorHud.healing);
    EXPECT_FLOAT_EQ(PlayerOn(owner, owner).currHp, deadHp);
    EXPECT_TRUE(wolf.agressors.empty());

    AnimalController& creature = *Creature(0);
    Game(0).skyController->time = 0.05f;
    Game(0).skyController->night = true;
    creature.agressors.clear();
    creature.state = States::Agression;
    for (int i = 0; i < 20; ++i) {
        StepCalm(wolf, 1);
        ASSERT_EQ(creature.agressors.size(), 1u);
        EXPECT_EQ(creature.agressors[0].obj.get(), &PlayerOn(survivor, 0).gameObject());
        creature.agressors.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Either, DownAcrossDevices, ::testing::Values(size_t{0}, size_t{1}),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("MastersOwnPlayer")
                                                    : std::string("PartnersPlayer");
                         });

}  // namespace
}  // namespace vz
