// The animals on the device that runs them, in a small flat forest with no partner device: the
// aggression list, hearing, bites, traps, bait, damage and death, the day rest and the night
// attack, hiding and the patrol's far-away rule. Remote calls to all run here at once.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "TempDir.h"
#include "creature/AnimalController.h"
#include "environment/MobileSkySystem.h"
#include "hud/CanvasController.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Synth.h"
#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavWorld.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/render/Renderer.h"
#include "platform/terrain/HeightField.h"
#include "platform/terrain/TerrainMesh.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"
#include "scenes/GameData.h"

namespace vz {
namespace {

// One simulated frame is 20 ms. RunFor and RunUntil turn seconds into frames of this length, so
// time limits in the tests are game time, not wall-clock time.
constexpr float kDt = 0.02f;
// The owner id given to the player's NetworkView. GetDamage called with this id finds that player
// as the aggressor; another id, such as 7 in the unknown-player test, finds nobody.
constexpr int32_t kMyActor = 1;

/// Stands in for the player's own bite handler: what the bitten player's view received.
struct BiteRecorder : Component, net::RpcReceiver {
    // Tuple order is damage, knock, position of the biter; the tests read fields 0 and 2 by index.
    std::vector<std::tuple<float, bool, Vector3>> bites;
    void OnGetDamage(float damage, bool knock, Vector3 from) {
        bites.emplace_back(damage, knock, from);
    }
    // Binds the handler to the same message name the bite is sent under. The recorder sits on the
    // player's own object, next to its NetworkView, so a bite that arrives there lands in the
    // list.
    void RegisterRpcs(net::RpcTable& table) override {
        table.Add(msg::kOnGetDamage, this, &BiteRecorder::OnGetDamage);
    }
};

// Fixture for one device and one player at the origin. A test calls Open first, because it fills
// the pointers below; then it sets Night, then spawns animals, since Spawn already runs a frame
// and an animal acts on the time of day in it.
class Hunt : public ::testing::Test {
  protected:
    /// `ground` metres square of flat forest floor around the origin.
    void Open(float ground = 640) {
        // Templates have to be registered before Spawn and Pickup, which instantiate them by name.
        scenes::RegisterTemplates(content_);
        // The builder runs when LoadSceneNow loads the scene, not here. That is when hud_, game_,
        // me_ and the other scene pointers get their values.
        content_.AddScene("Hunt", [this](Scene& s) {
            GameObject& hudObject = s.CreateObject("Hud");
            hud_ = &hudObject.AddComponent<CanvasController>();
            GameObject& bar = s.CreateObject("BigfootHpBar", &hudObject.transform());
            hud_->bigfootHpBar = &bar;
            hud_->bigfootBar =
                &s.CreateObject("BigfootBar", &bar.transform()).AddComponent<ui::Image>();
            // The health bar and the win layer start inactive, so the death test can tell that the
            // creature's death switched them on.
            bar.SetActive(false);
            GameObject& win = s.CreateObject("WinLayer", &hudObject.transform());
            hud_->winLayer = &win.AddComponent<ui::CanvasGroup>();
            hud_->winLayer->alpha = 0;
            winButton_ = &s.CreateObject("Again", &win.transform()).AddComponent<ui::Button>();
            winButton_->SetEnabled(false);
            win.SetActive(false);

            GameObject& sky = s.CreateObject("Sky");
            sky_ = &sky.AddComponent<MobileSkySystem>();
            GameObject& o = s.CreateObject("GameController");
            o.tag = msg::tag::kGameController;
            o.AddComponent<net::NetworkView>().viewId = scenes::kMatchViewId;
            matchSound_ =
                &o.AddComponent<audio::AudioSource>(audio::Tone("matchAlarm", 300, 300, 0.5f));
            game_ = &o.AddComponent<GameController>();
            game_->st = true;
            game_->cController = hud_;
            game_->skyController = sky_;
            me_ = &Player(s, "Me", kMyActor, {0, 0, 0});
        });
        device_ = std::make_unique<Device>(
            content_, DeviceConfig{.name = "H", .seed = 7, .preferenceFolder = prefs_.path()});
        mixer_ = &device_->AddService(std::make_unique<audio::AudioMixer>(*device_));
        ASSERT_TRUE(device_->LoadSceneNow("Hunt"));
        // One sample every 8 m plus the closing one: 640 m gives 81 samples per side, 120 m gives
        // 16. The offset of minus half the size puts the origin in the middle.
        const int n = static_cast<int>(ground / 8) + 1;
        terrain::HeightField floor(n, ground, -ground / 2, -ground / 2);
        const terrain::TerrainMesh m = terrain::BuildTerrainMesh(floor);
        nav::NavGeometry g;
        g.vertices = m.vertices;
        g.indices = m.indices;
        nav::NavMeshDesc desc;
        desc.cellSize = 1;
        desc.threads = 2;
        auto mesh = nav::NavMesh::Build(g, desc);
        // Checked before the move below, after which `mesh` is empty and must not be used.
        ASSERT_TRUE(mesh);
        mesh->SetSurfaceHeight([](float, float) { return 0.0f; });
        // The navigation world has to be in the scene before animals are spawned, since their
        // agents take destinations on it.
        scene().AddSystem<nav::NavWorld>(scene(), std::move(mesh));
        Step();
        // Nothing in the fixture assigns myPlayer; the frame just run must have let the match
        // controller find the player itself. Distances and hide points in the tests are measured
        // from this player.
        ASSERT_EQ(game_->myPlayer.get(), me_);
    }

    // Builds a player with what an animal needs to meet: the player tag, a capsule to bite, a view
    // owned by `actor` that receives the bite, and a voice for the sounds. The recorder is filed
    // under the object's name, so two players need different names.
    PlayerController& Player(Scene& s, const char* name, int32_t actor, const Vector3& at) {
        GameObject& o = s.CreateObject(name);
        o.tag = msg::tag::kPlayer;
        o.transform().SetPosition(at);
        o.AddComponent<physics::CapsuleCollider>(0.4f, 1.8f, Vector3(0, 0.9f, 0));
        o.AddComponent<net::NetworkView>().ownerId = actor;
        auto& voice = o.AddComponent<audio::AudioSource>();
        recorders_[name] = &o.AddComponent<BiteRecorder>();
        auto& p = o.AddComponent<PlayerController>();
        p.audioSource = &voice;
        // The order matters because the sounds are picked from this list. The nightfall test
        // counts the third by its tone name, "creatureWakes".
        p.fxs = {audio::Tone("pick", 800, 900, 0.1f), audio::Tone("fall", 200, 100, 0.2f),
                 audio::Tone("creatureWakes", 60, 40, 1)};
        return p;
    }

    // Runs one frame before returning, so the animal has already started and made its first
    // decision. A test that must change an animal before that frame has to instantiate it
    // directly, as the far-away test does.
    AnimalController& Spawn(const char* templateName, const Vector3& at, float yaw = 0) {
        GameObject* o = scene().Instantiate(templateName, at, math::Euler(0, yaw, 0));
        // EXPECT instead of ASSERT, because the ASSERT macros only compile in functions returning
        // void.
        EXPECT_NE(o, nullptr);
        Step();
        return *o->GetComponent<AnimalController>();
    }

    Scene& scene() { return *device_->scene(); }
    void Step(int frames = 1) { device_->Run(frames, kDt); }
    // The added half rounds to the nearest frame. 0.02 has no exact float form, so a quotient
    // could come out just under a whole number and plain truncation would lose a frame.
    void RunFor(float seconds) { Step(static_cast<int>(seconds / kDt + 0.5f)); }
    // Steps first and asks afterwards, so at least one frame passes even if the condition already
    // holds. A limit of 0.2 s allows about ten frames; running out of them returns false.
    template <class F>
    bool RunUntil(F done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            Step();
            if (done()) return true;
        }
        return false;
    }
    // Matches by object name over the mixer's whole history, so animals sharing a name would be
    // counted together and earlier sounds are included.
    int Sounds(const AnimalController& a) const {
        int n = 0;
        for (const auto& r : mixer_->history()) n += r.object == a.gameObject().name ? 1 : 0;
        return n;
    }
    int Logged(std::string_view text) { return device_->log().Count(LogLevel::Debug, text); }
    // Sets the flag and the hour by hand. They are separate fields, and this does not check that
    // they agree.
    void Night(bool night, float time = 0.4f) {
        sky_->night = night;
        sky_->time = time;
    }
    // For a trap, `value` 1 means armed and 0 sprung. The item also joins the match's pickup list,
    // as the bait test later checks that eating removes it from there. Tests give each item its
    // own negative id so that it can be told apart.
    GameObject& Pickup(const char* templateName, const Vector3& at, int32_t id, int32_t value) {
        GameObject* o = scene().Instantiate(templateName, at, math::Identity());
        auto* p = o->GetComponent<PickupController>();
        p->pickupId = id;
        p->item.value = value;
        p->SetColliderEnabled(true);
        game_->pickups.emplace_back(p);
        return *o;
    }

    // Members are destroyed in reverse order, so the device goes before the content it was built
    // from and before the folder holding its preferences. Keep prefs_ and content_ above device_.
    test::TempDir prefs_;
    Content content_;
    std::unique_ptr<Device> device_;
    audio::AudioMixer* mixer_ = nullptr;
    // These raw pointers are borrowed: the scene owns the objects, and they are null until Open
    // has loaded it. After a test destroys the player, me_ must not be used again.
    CanvasController* hud_ = nullptr;
    ui::Button* winButton_ = nullptr;
    MobileSkySystem* sky_ = nullptr;
    GameController* game_ = nullptr;
    audio::AudioSource* matchSound_ = nullptr;
    PlayerController* me_ = nullptr;
    std::map<std::string, BiteRecorder*> recorders_;
};

TEST_F(Hunt, TheFirstGrudgeEntersWithItsPointsAndOneGrowlALaterOneWithFiveMoreAndNoSound) {
    Open();
    Night(true);
    AnimalController& wolf = Spawn("wolf", {0, 0, 60});
    AnimalController& deer = Spawn("deer", {0, 0, -60});
    GameObject& other = scene().CreateObject("SomeoneElse");

    // No frame runs between these calls, so points do not decay and can be compared exactly: 7 for
    // the first entry, 2 + 5 = 7 for the second, then 7 + 3 = 10 when the first is credited again.
    wolf.AddAgressor(7, &me_->gameObject());
    ASSERT_EQ(wolf.agressors.size(), 1u);
    EXPECT_EQ(wolf.agressors[0].agroPoints, 7);
    EXPECT_EQ(Sounds(wolf), 1);
    EXPECT_EQ(wolf.state, States::Chase) << "a predator chases";

    wolf.AddAgressor(2, &other);
    ASSERT_EQ(wolf.agressors.size(), 2u);
    EXPECT_EQ(wolf.agressors[1].agroPoints, 7) << "5 on top of the 2 given";
    wolf.AddAgressor(3, &me_->gameObject());
    EXPECT_EQ(wolf.agressors[0].agroPoints, 10) << "an old grudge is credited, not doubled";
    EXPECT_EQ(wolf.agressors.size(), 2u);
    EXPECT_EQ(Sounds(wolf), 1);

    deer.AddAgressor(4, &me_->gameObject());
    EXPECT_EQ(deer.state, States::Run) << "prey flees";

    // Most points first; equal points compare 0.
    EXPECT_EQ(AnimalController::AggroCompare({9, nullptr}, {3, nullptr}), -1);
    EXPECT_EQ(AnimalController::AggroCompare({3, nullptr}, {9, nullptr}), 1);
    EXPECT_EQ(AnimalController::AggroCompare({3, nullptr}, {3, nullptr}), 0);
}

TEST_F(Hunt, AtNightThreeRifleHitsWithin11Point3SecondsMakeTheCreatureFleeFewerOrSlowerDoNot) {
    Open();
    Night(true);
    struct Case {
        std::vector<float> hitsAt;  // seconds after the first
        bool flees;
        AnimalController* creature = nullptr;
    };
    Case cases[] = {{{0}, false}, {{0, 5, 11.2f}, true}, {{0, 5, 11.4f}, false}};
    // The increment comes before use, so the three creatures stand at x = -40, 20 and 80.
    float x = -100;
    for (Case& c : cases) c.creature = &Spawn("Vedivoz", {x += 60, 0, 90});
    for (int frame = 0; frame <= static_cast<int>(12 / kDt); ++frame) {
        // Time is computed from the frame number instead of summed up, so rounding errors do not
        // pile up. Each hit time then lies within half a frame of one frame and is dealt once.
        const float now = static_cast<float>(frame) * kDt;
        for (Case& c : cases)
            for (float at : c.hitsAt)
                if (std::abs(now - at) < kDt / 2) c.creature->GetDamage(3.4f, kMyActor);
        Step();
        for (Case& c : cases) {
            // The state is checked only in the frame of a case's last hit, right after the step,
            // when the sum is at its highest.
            if (std::abs(now - c.hitsAt.back()) > kDt / 2) continue;
            SCOPED_TRACE(c.hitsAt.size());
            EXPECT_EQ(c.creature->state == States::Hide, c.flees)
                << StateName(c.creature->state) << ", sumAgro " << c.creature->sumAgro;
        }
    }
    for (Case& c : cases) {
        if (!c.flees) {
            EXPECT_EQ(c.creature->state, States::Chase);
        }
        EXPECT_NEAR(c.creature->currHp, 100 - 3.4f * static_cast<float>(c.hitsAt.size()), 1e-3f);
    }
}

TEST_F(Hunt, ASumOfExactly55DoesNotSendTheCreatureAwayAndJustAboveDoes) {
    Open();
    Night(true);
    AnimalController& creature = Spawn("Vedivoz", {0, 0, 90});
    GameObject& stranger = scene().CreateObject("Stranger");
    // Writing the list directly bypasses AddAgressor, so there is no growl, bonus or state change,
    // only the sum to judge.
    creature.agressors = {{55.25f, &stranger}};
    // One long frame of 0.25 s, a value floats hold exactly, takes 0.25 points: 55.25 becomes
    // exactly 55, and below 55.5 becomes 55.25. The limit itself must not count as exceeded.
    device_->Run(1, 0.25f);
    EXPECT_EQ(creature.sumAgro, 55);
    EXPECT_NE(creature.state, States::Hide);
    creature.agressors = {{55.5f, &stranger}};
    device_->Run(1, 0.25f);
    EXPECT_EQ(creature.state, States::Hide);
}

TEST_F(Hunt, AKnockedDownPlayerIsNotHeardAStandingOneIs) {
    Open();
    Night(true);
    AnimalController& wolf = Spawn("wolf", {0, 0, 8});
    me_->knocked = true;
    // Longer than the 1.5 s in which the standing player must be heard below, so silence here
    // cannot be mere waiting for the next listen.
    RunFor(2.5f);
    EXPECT_TRUE(wolf.agressors.empty());
    EXPECT_EQ(wolf.state, States::Patrol);
    me_->knocked = false;
    ASSERT_TRUE(RunUntil([&] { return !wolf.agressors.empty(); }, 1.5f));
    EXPECT_EQ(wolf.state, States::Chase);
    EXPECT_EQ(wolf.agressors[0].obj.get(), &me_->gameObject());
    // Hearing gives 5 points; the tolerance covers the decay of the frame or two before the check.
    EXPECT_NEAR(wolf.agressors[0].agroPoints, 5, 0.05f);
}

TEST_F(Hunt, BitesHitPlayersAndOtherAnimalsAndThreeMissesSendOnlyTheCreatureToHide) {
    Open();
    Night(true);
    AnimalController& creature = Spawn("Vedivoz", {0, 0, 100});
    AnimalController& wolf = Spawn("wolf", {0, 0, -100});

    // Nothing in reach: three misses in a row.
    for (AnimalController* a : {&creature, &wolf}) {
        a->AddAgressor(20, &me_->gameObject());
        // OnAttack is called directly in place of the animation, and no frame runs, so the misses
        // follow one another with nothing in between to reset the count.
        for (int i = 0; i < 3; ++i) a->OnAttack();
        EXPECT_EQ(a->missCount, 3);
    }
    EXPECT_EQ(creature.state, States::Hide);
    EXPECT_EQ(wolf.state, States::Chase) << "ordinary animals keep biting";
    EXPECT_TRUE(recorders_["Me"]->bites.empty());

    // The player right in front of the wolf's snout, knocked down: bitten once, its grudge eased.
    const Vector3 snout =
        wolf.transform().position() + wolf.transform().forward() * wolf.attackRange;
    me_->transform().SetPosition(snout);
    me_->knocked = true;
    // Read just before the bite, with no frame until the comparison, so the drop of 8 comes from
    // the bite alone and not from decay.
    const float before = wolf.agressors[0].agroPoints;
    // Lying down, the player has a second collider in reach too: still one bite.
    me_->gameObject().AddComponent<physics::CapsuleCollider>(0.3f, 1.6f, Vector3(0, 0.3f, 0));
    wolf.OnAttack();
    ASSERT_EQ(recorders_["Me"]->bites.size(), 1u);
    EXPECT_EQ(std::get<0>(recorders_["Me"]->bites[0]), wolf.attackDamage);
    EXPECT_EQ(std::get<2>(recorders_["Me"]->bites[0]), wolf.transform().position());
    EXPECT_EQ(wolf.missCount, 0);
    EXPECT_FLOAT_EQ(wolf.agressors[0].agroPoints, before - 8);
    EXPECT_FALSE(wolf.anim->GetBool("attack"));

    // Only another animal in reach: a hit that hurts nobody.
    me_->transform().SetPosition({0, 0, 0});
    // One short of the third miss. If the deer did not count as a hit, this attack would bring the
    // count to 3 instead of back to 0.
    wolf.missCount = 2;
    AnimalController& deer = Spawn("deer", snout);
    wolf.OnAttack();
    EXPECT_EQ(wolf.missCount, 0);
    EXPECT_EQ(Logged("Damage to other Animal"), 1);
    EXPECT_EQ(recorders_["Me"]->bites.size(), 1u);
    EXPECT_EQ(deer.currHp, scenes::GameData::Defaults().Animal("deer")->hp);
}

TEST_F(Hunt, AnArmedTrapStunsForFiveSecondsDealsFiveAndIsSprungASprungOneIsIgnored) {
    Open();
    Night(true);
    AnimalController& wolf = Spawn("wolf", {0, 0, 30});
    const float hp = wolf.currHp;
    GameObject& trap = Pickup("pickupTrap", wolf.transform().position(), -500, 1);
    // Gives the contact between animal and trap a few frames to be noticed.
    Step(3);
    EXPECT_EQ(wolf.state, States::Stun);
    EXPECT_FLOAT_EQ(wolf.currHp, hp - 5);
    EXPECT_TRUE(wolf.agressors.empty()) << "a trap names nobody";
    EXPECT_EQ(trap.GetComponent<PickupController>()->item.value, 0);
    EXPECT_TRUE(trap.GetComponent<anim::Animator>()->GetBool("Lock"));
    const Vector3 caught = wolf.transform().position();
    // With the three frames above this is 4.86 s, still within the five seconds; the 0.3 s below
    // brings it to 5.16 s, past the end.
    RunFor(4.8f);
    EXPECT_EQ(wolf.state, States::Stun);
    EXPECT_LT(glm::distance(wolf.transform().position(), caught), 0.5f) << "it stands still";
    RunFor(0.3f);
    EXPECT_EQ(wolf.state, States::Patrol);
    // The timer is back at its full length, ready for the next trap.
    EXPECT_EQ(wolf.stunTimer, 5);

    AnimalController& boar = Spawn("boar", {20, 0, 30});
    Pickup("pickupTrap", boar.transform().position(), -501, 0);
    Step(3);
    EXPECT_EQ(boar.state, States::Patrol);
    EXPECT_EQ(boar.currHp, scenes::GameData::Defaults().Animal("boar")->hp);
}

TEST_F(Hunt, AnAnimalOnBaitEatsItAndTheCreatureSmellsBaitAndGoesForIt) {
    Open();
    Night(true);
    AnimalController& deer = Spawn("deer", {10, 0, 20});
    // A Ref turns false once its object is destroyed, which is how the test sees that the bait is
    // gone without touching freed memory.
    Ref<GameObject> bait = &Pickup("pickupMeat", deer.transform().position(), -900, 0);
    Step(3);
    EXPECT_FALSE(bait) << "eaten";
    // List entries can be empty once their object is destroyed, so each is tested before its id is
    // read.
    for (const auto& p : game_->pickups) EXPECT_TRUE(!p || p->pickupId != -900);

    // Far from the player, within six hearing radii of the creature.
    AnimalController& creature = Spawn("Vedivoz", {0, 0, 200});
    Ref<GameObject> lure = &Pickup("pickupMeat", {0, 0, 260}, -901, 0);
    ASSERT_TRUE(RunUntil([&] { return !creature.agressors.empty(); }, 2));
    EXPECT_EQ(creature.agressors[0].obj.get(), lure.get());
    // Bait is worth 3 points, less than the 5 for a player who is heard.
    EXPECT_NEAR(creature.agressors[0].agroPoints, 3, 0.05f);
    EXPECT_EQ(creature.state, States::Chase);
    ASSERT_TRUE(RunUntil([&] { return !lure; }, 20)) << "it walks up and eats the bait";
    ASSERT_TRUE(RunUntil([&] { return creature.state == States::Patrol; }, 1));
    EXPECT_TRUE(creature.agressors.empty());
}

TEST_F(Hunt, EveryCorpseIsMeatWithId101TheCreaturesDeathShowsTheWinLayerAndLaterHitsDoNothing) {
    Open();
    Night(true);
    const char* kinds[] = {"deer", "boar", "wolf", "Vedivoz"};
    std::vector<AnimalController*> animals;
    float x = -60;
    for (const char* k : kinds) animals.push_back(&Spawn(k, {x += 30, 0, 80}));
    for (AnimalController* a : animals) {
        SCOPED_TRACE(a->gameObject().name);
        // Leaves exactly 1 health, so the next hit of 3.4 kills whatever the animal's full health
        // is, ending near -2.4. Health is not held at zero, hence the check for at most 0.
        a->GetDamage(a->currHp - 1, kMyActor);
        a->GetDamage(3.4f, kMyActor);
        EXPECT_LE(a->currHp, 0);
        auto* meat = a->gameObject().GetComponent<PickupController>();
        ASSERT_NE(meat, nullptr);
        EXPECT_EQ(meat->pickupId, -101);
        EXPECT_EQ(meat->item.type, ItemType::Meat);
        EXPECT_EQ(a->gameObject().tag, "Pickup");
        // A corpse swaps its parts: the agent and the living collider go off, the dead collider
        // comes on, and the new tag makes it a pickup.
        EXPECT_FALSE(a->agent->enabled());
        EXPECT_FALSE(a->mainCollider->enabled());
        EXPECT_TRUE(a->deadCollider->enabled());
        EXPECT_TRUE(a->anim->GetBool("dead"));
        const float hp = a->currHp;
        a->GetDamage(3.4f, kMyActor);
        EXPECT_EQ(a->currHp, hp) << "the dead take no damage";
    }
    AnimalController& creature = *animals.back();
    EXPECT_LE(hud_->bigfootBar->fillAmount(), 0);
    EXPECT_TRUE(hud_->bigfootHpBar->activeSelf());
    EXPECT_TRUE(hud_->winLayer->gameObject().activeSelf());
    // The win layer fades in: partly visible after 2.2 s with its button still off, full with the
    // button on by 4.8 s.
    RunFor(2.2f);
    EXPECT_GT(hud_->winLayer->alpha, 0);
    EXPECT_FALSE(winButton_->enabled());
    RunFor(2.6f);
    EXPECT_EQ(hud_->winLayer->alpha, 1);
    EXPECT_TRUE(winButton_->enabled());

    // Ordinary carcasses go half a minute after death; the creature's stays.
    Ref<GameObject> deer = &animals[0]->gameObject();
    // Adds up to 29.8 s since the deaths, so the carcasses are still there; one second more passes
    // the thirty.
    RunFor(25);
    EXPECT_TRUE(deer);
    // Only the deer, boar and wolf are counted. The creature is not, and a carcass counts until it
    // is removed.
    EXPECT_EQ(game_->countOfAnimals, 3);
    RunFor(1);
    EXPECT_FALSE(deer);
    EXPECT_EQ(game_->countOfAnimals, 0);
    EXPECT_EQ(scene().FindGameObjectsWithTag("Pickup").size(), 1u);
    EXPECT_EQ(&scene().FindGameObjectsWithTag("Pickup")[0]->transform(), &creature.transform());
}

TEST_F(Hunt, DamageFromAnUnknownPlayerStillHurtsButNamesNobody) {
    Open();
    Night(true);
    AnimalController& boar = Spawn("boar", {0, 0, 80});
    const float hp = boar.currHp;
    boar.GetDamage(3.4f, 7);
    EXPECT_FLOAT_EQ(boar.currHp, hp - 3.4f);
    EXPECT_TRUE(boar.agressors.empty());
    EXPECT_EQ(device_->log().Count(LogLevel::Error, "Target with id: 7 not found!"), 1);
    // Comparisons with NaN are false, so once in the health it would never test as dead; the value
    // must be refused before the subtraction.
    boar.GetDamage(std::nanf(""), kMyActor);
    EXPECT_FLOAT_EQ(boar.currHp, hp - 3.4f) << "a damage that is not a number is dropped";
    boar.GetDamage(3.4f, kMyActor);
    ASSERT_EQ(boar.agressors.size(), 1u);
    // A single entry of 3.4 × 6.5 = 22.1 points also shows that neither earlier call left a grudge
    // behind.
    EXPECT_FLOAT_EQ(boar.agressors[0].agroPoints, 3.4f * 6.5f);
}

TEST_F(Hunt, ByDayTheCreatureRestsHiddenAtNightfallItRunsFarFromThePlayerThenWakesAndPatrols) {
    Open();
    Night(false);
    AnimalController& creature = Spawn("Vedivoz", {0, 0, 40});
    Step();
    EXPECT_EQ(creature.state, States::Sleep);
    EXPECT_FALSE(creature.mainCollider->enabled());
    EXPECT_EQ(creature.gameObject().tag, "Untagged");
    for (const auto& r : creature.body) EXPECT_FALSE(r->enabled());
    RunFor(1);
    // The count covers the whole log, and some fifty frames have passed, so one entry means the
    // hiding ran once.
    EXPECT_EQ(Logged("sleep"), 1) << "hidden once, not every frame";

    Night(true);
    // A single night frame is enough to draw the far point and set the triple speed. The state
    // stays Sleep until arrival, which is why the body is still hidden.
    Step();
    EXPECT_TRUE(creature.getPoint);
    EXPECT_EQ(creature.agent->speed, 3 * creature.runSpeed);
    EXPECT_GT(glm::distance(creature.agent->destination(), me_->transform().position()), 200);
    EXPECT_FALSE(creature.mainCollider->enabled()) << "still hidden on the way";
    ASSERT_TRUE(RunUntil([&] { return creature.state == States::Patrol; }, 40));
    // Slightly under the 200 required of the destination, because the agent may stop a little
    // short of it.
    EXPECT_GT(glm::distance(creature.transform().position(), me_->transform().position()), 195);
    EXPECT_EQ(Logged("wake up neo"), 1);
    EXPECT_EQ(creature.gameObject().tag, "Vedivoz");
    EXPECT_TRUE(creature.mainCollider->enabled());
    for (const auto& r : creature.body) EXPECT_TRUE(r->enabled());
    EXPECT_FALSE(creature.currAgression);
    EXPECT_TRUE(matchSound_->isPlaying());
    EXPECT_EQ(mixer_->PlayCount("creatureWakes"), 1);
}

TEST_F(Hunt, ACreatureCaughtInATrapOnItsWayToWakeShowsItself) {
    Open();
    Night(false);
    AnimalController& creature = Spawn("Vedivoz", {0, 0, 40});
    Step();
    ASSERT_FALSE(creature.mainCollider->enabled());
    Night(true);
    // Long enough to be under way, too short to arrive, so the trap catches it still asleep and
    // hidden.
    RunFor(0.5f);
    ASSERT_EQ(creature.state, States::Sleep);
    Pickup("pickupTrap", creature.transform().position(), -700, 1);
    ASSERT_TRUE(RunUntil([&] { return creature.state == States::Stun; }, 0.2f));
    // The stun may begin in one frame and the body reappear in the next.
    Step();
    EXPECT_TRUE(creature.mainCollider->enabled());
    EXPECT_EQ(creature.gameObject().tag, "Vedivoz");
    EXPECT_EQ(Logged("wake up neo"), 1);
}

TEST_F(Hunt, TheNightAttackGoesForThePlayerBitesOnceAndIsDroppedWhenTheVictimLeaves) {
    Open();
    Night(true, 0.05f);
    AnimalController& creature = Spawn("Vedivoz", {0, 0, 60});
    // The decision is a coin toss; toss again until it attacks.
    for (int i = 0; i < 64 && creature.state != States::Agression; ++i) {
        // Clearing the flag reopens the night's decision, which is otherwise made once. With an
        // even coin, 64 failures in a row are practically impossible, and the device's fixed seed
        // makes the run repeatable.
        creature.currAgression = false;
        Step();
    }
    ASSERT_EQ(creature.state, States::Agression);
    ASSERT_EQ(creature.agressors.size(), 1u);
    EXPECT_EQ(creature.agressors[0].obj.get(), &me_->gameObject());
    RunFor(1);
    // In another state a second would have cost about one point, leaving 9.
    EXPECT_EQ(creature.agressors[0].agroPoints, 10) << "no decay during the attack";
    ASSERT_TRUE(RunUntil([&] { return creature.state == States::Patrol; }, 20));
    EXPECT_TRUE(creature.currAgression);
    EXPECT_LT(glm::distance(creature.transform().position(), me_->transform().position()),
              creature.distanceToTarget + 0.5f);
    ASSERT_TRUE(RunUntil([&] { return !recorders_["Me"]->bites.empty(); }, 2))
        << "the attack animation bites";

    // Another night: the victim leaves mid-attack.
    creature.transform().SetPosition({0, 0, 120});
    creature.agressors.clear();
    creature.state = States::Agression;
    creature.AddAgressor(10, &me_->gameObject());
    Step();
    scene().Destroy(me_->gameObject());
    // Two frames, so that the player's removal has taken effect and the creature has had a frame
    // to notice its entry is empty.
    Step(2);
    EXPECT_EQ(creature.state, States::Patrol);
    EXPECT_TRUE(creature.agressors.empty());
}

TEST_F(Hunt, DuringTheAdvertEveryAnimalHidesAndAnOrdinaryOneArrivingByDayPatrolsInsteadOfResting) {
    Open();
    Night(false);
    AnimalController& deer = Spawn("deer", {0, 0, 30});
    game_->adReady = true;
    Step();
    EXPECT_EQ(deer.state, States::Hide);
    EXPECT_GT(glm::distance(deer.agent->destination(), me_->transform().position()), 200);
    game_->adReady = false;
    Ref<GameObject> alive = &deer.gameObject();
    // Far from the player while hiding, it stays; back on patrol out there, it goes.
    ASSERT_TRUE(RunUntil(
        [&] {
            // Has to come first: `deer` is a plain reference and must not be read once the object
            // is destroyed. The checks below then run in every frame the animal lives.
            if (!alive) return true;
            EXPECT_NE(deer.state, States::Sleep);
            EXPECT_EQ(deer.gameObject().tag, "Animal");
            return false;
        },
        60));
}

TEST_F(Hunt, AnOrdinaryAnimalFarFromThePlayerIsRemovedOnlyWhilePatrolling) {
    Open();
    Night(true);
    // Placed before their first frame: the far-away rule runs in it.
    auto place = [&](const char* name, const Vector3& at) -> AnimalController& {
        return *scene().Instantiate(name, at, math::Identity())->GetComponent<AnimalController>();
    };
    // All three stand 160 m from the player, so the state alone decides who is removed.
    AnimalController& walker = place("boar", {0, 0, 160});
    AnimalController& stunned = place("boar", {0, 0, -160});
    AnimalController& fleeing = place("deer", {160, 0, 0});
    stunned.state = States::Stun;
    stunned.stunTimer = 100;
    GameObject& hunter = scene().CreateObject("Hunter");
    hunter.transform().SetPosition({200, 0, 0});
    // Prey with a grudge runs, which puts the deer in a state other than patrol before its first
    // frame.
    fleeing.AddAgressor(100, &hunter);
    Ref<GameObject> w = &walker.gameObject(), s = &stunned.gameObject(), f = &fleeing.gameObject();
    Step(2);
    EXPECT_FALSE(w);
    EXPECT_TRUE(s);
    EXPECT_TRUE(f);
    EXPECT_EQ(game_->countOfAnimals, 2);
}

TEST_F(Hunt, AnOrdinaryAnimalWaitsForItsFirstPatrolPointAndAnEmptiedListEndsAChaseAtOnce) {
    Open();
    Night(true);
    AnimalController& boar = Spawn("boar", {0, 0, 40});
    const Vector3 start = boar.agent->destination();
    // The first patrol point comes about two seconds after the start: none yet at 1.8 s, one by
    // 2.2 s.
    RunFor(1.8f);
    EXPECT_FALSE(boar.anim->GetBool("walk"));
    EXPECT_EQ(boar.agent->destination(), start);
    RunFor(0.4f);
    EXPECT_NE(boar.agent->destination(), start);
    const float d = glm::distance(boar.agent->destination(), me_->transform().position());
    EXPECT_LE(d, 47 * 2 + 0.1f);
    EXPECT_TRUE(boar.anim->GetBool("walk"));

    AnimalController& wolf = Spawn("wolf", {0, 0, -100});
    // One frame takes 0.02 points, so 0.01 becomes -0.01. The entry is dropped and the chase ends
    // in that same frame, but the sum was taken first and keeps the negative value.
    wolf.AddAgressor(0.01f, &me_->gameObject());
    Step();
    EXPECT_EQ(wolf.state, States::Patrol);
    EXPECT_FALSE(wolf.anim->GetBool("run"));
    EXPECT_TRUE(wolf.agressors.empty());
    EXPECT_LT(wolf.sumAgro, 0) << "the entry that went negative still counted";
}

TEST_F(Hunt, AFlightCutShortByATrapDrawsAFreshHidePointTheNextTime) {
    Open();
    Night(true);
    AnimalController& creature = Spawn("Vedivoz", {0, 0, 30});
    creature.state = States::Hide;
    Step();
    ASSERT_TRUE(creature.getPoint);
    Pickup("pickupTrap", creature.transform().position(), -600, 1);
    ASSERT_TRUE(RunUntil([&] { return creature.state == States::Stun; }, 0.2f));
    // The stun must clear this flag. Left set, the next flight would take the old point as still
    // valid and not draw a new one.
    EXPECT_FALSE(creature.getPoint);
    ASSERT_TRUE(RunUntil([&] { return creature.state == States::Patrol; }, 6));
    // A chase takes it to the player; three misses send it off again, and not to where it stands.
    creature.AddAgressor(20, &me_->gameObject());
    ASSERT_TRUE(RunUntil(
        [&] {
            return glm::distance(creature.transform().position(), me_->transform().position()) < 3;
        },
        10));
    for (int i = 0; i < 3; ++i) creature.OnAttack();
    Step(5);
    EXPECT_EQ(creature.state, States::Hide);
    // The creature stands near the player by now, so a destination over 200 m from the player
    // proves that a new point was drawn.
    EXPECT_GT(glm::distance(creature.agent->destination(), me_->transform().position()), 200);
}

TEST_F(Hunt, WithNoPointFarEnoughTheHideKeepsItsDestinationAndTriesAgainLater) {
    // On 120 m of ground the farthest corner is about 85 m from the player at the centre, so no
    // point can lie more than 200 m away and each draw fails.
    Open(120);
    Night(true);
    AnimalController& creature = Spawn("Vedivoz", {0, 0, 30});
    RunFor(2.5f);
    const Vector3 kept = creature.agent->destination();
    creature.state = States::Hide;
    Step(5);
    EXPECT_EQ(creature.state, States::Hide) << "the old destination is no hide point to arrive at";
    // With the flag still false, the creature neither counts as arrived nor stops looking; a later
    // frame can draw again.
    EXPECT_FALSE(creature.getPoint);
    EXPECT_EQ(creature.agent->destination(), kept);
}

}  // namespace
}  // namespace vz
