// Trigger contacts: OnTriggerEnter on both objects, once per start of a contact.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PhysicsTestSupport.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/HeightFieldCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SceneryCollider.h"
#include "platform/physics/SphereCollider.h"

namespace vz::physics {
namespace {

using test::PhysicsScene;

/// Writes "<own object> < <other object>" for every contact it hears of.
struct Listener : Component {
    std::vector<std::string>* log = nullptr;
    explicit Listener(std::vector<std::string>* l) : log(l) {}
    void OnTriggerEnter(Collider& other) override {
        log->push_back(gameObject().name + "<" + other.gameObject().name);
    }
};

/// Ground 10 m square rising 0.5 m per metre along x, 0 at x = 0.
terrain::HeightField Slope() {
    terrain::HeightField slope(11, 10, -5, -5);
    for (int j = 0; j < 11; ++j)
        for (int i = 0; i < 11; ++i)
            slope.SetSample(i, j, 0.5f * (slope.minX() + static_cast<float>(i)));
    return slope;
}

struct TriggerScene : PhysicsScene {
    std::vector<std::string> heard;
    GameObject* animal = nullptr;
    GameObject* bait = nullptr;
    SphereCollider* sense = nullptr;

    // An animal with a trigger sphere walks (by transform, no body) toward bait with a box.
    TriggerScene() {
        animal = &Object("animal", {-5, 0, 0});
        sense = &animal->AddComponent<SphereCollider>(1.0f);
        sense->SetTrigger(true);
        animal->AddComponent<Listener>(&heard);
        bait = &Object("bait", {0, 0, 0});
        bait->tag = "Pickup";
        bait->AddComponent<BoxCollider>(Vector3(0.5f, 0.5f, 0.5f));
        bait->AddComponent<Listener>(&heard);
    }
    void Place(float x) { animal->transform().SetPosition({x, 0, 0}); }
};

TEST(TriggerTest, EnterRunsOnBothObjectsOncePerContact) {
    TriggerScene s;
    s.Frames(3);
    EXPECT_TRUE(s.heard.empty());

    s.Place(-1.0f);  // sphere reaches -0.0 < box face at -0.25
    s.Frames(1);
    EXPECT_EQ(s.heard, (std::vector<std::string>{"animal<bait", "bait<animal"}));

    // Staying in contact, even while moving inside it, is no new contact.
    s.Place(-0.9f);
    s.Frames(5);
    EXPECT_EQ(s.heard.size(), 2u);

    // Leave and come back: a second contact.
    s.Place(-5);
    s.Frames(2);
    EXPECT_EQ(s.heard.size(), 2u);
    s.Place(0.8f);
    s.Frames(1);
    EXPECT_EQ(s.heard.size(), 4u);
}

TEST(TriggerTest, SwitchingAColliderOffEndsTheContact) {
    TriggerScene s;
    s.Place(-1.0f);
    s.Frames(1);
    ASSERT_EQ(s.heard.size(), 2u);
    s.sense->SetEnabled(false);
    s.Frames(2);
    EXPECT_EQ(s.heard.size(), 2u) << "a disabled trigger touches nothing";
    s.sense->SetEnabled(true);
    s.Frames(1);
    EXPECT_EQ(s.heard.size(), 4u) << "switched back on inside the bait: a new contact";

    s.bait->SetActive(false);
    s.Frames(2);
    s.bait->SetActive(true);
    s.Frames(1);
    EXPECT_EQ(s.heard.size(), 6u) << "the bait came back inside the sphere: a new contact for both";
}

TEST(TriggerTest, NearMissIsNoContact) {
    TriggerScene s;
    s.Place(-1.3f);  // sphere surface 5 cm short of the box
    s.Frames(3);
    EXPECT_TRUE(s.heard.empty());
}

TEST(TriggerTest, HandlerMayDestroyOrDisableWhatItTouched) {
    PhysicsScene s;
    // The creature eats bait: its handler switches the bait's collider off and destroys it.
    struct Eater : Component {
        int eaten = 0;
        void OnTriggerEnter(Collider& other) override {
            if (other.gameObject().tag != "Pickup") return;
            ++eaten;
            other.SetEnabled(false);
            scene().Destroy(other.gameObject());
        }
    };
    GameObject& creature = s.Object("creature", {0, 0, 0});
    creature.AddComponent<SphereCollider>(1.0f).SetTrigger(true);
    auto& eater = creature.AddComponent<Eater>();
    for (int i = 0; i < 3; ++i) {
        GameObject& meat = s.Object("meat", {0.5f * static_cast<float>(i) - 0.5f, 0, 0});
        meat.tag = "Pickup";
        meat.AddComponent<SphereCollider>(0.2f);
    }
    s.Frames(3);
    EXPECT_EQ(eater.eaten, 3);
    EXPECT_EQ(s.scene().FindGameObjectsWithTag("Pickup").size(), 0u);
}

TEST(TriggerTest, TwoTriggersAndATriggerOnTheGroundReportOnce) {
    PhysicsScene s;
    std::vector<std::string> heard;
    GameObject& a = s.Object("a", {0, 0.5f, 0});
    a.AddComponent<SphereCollider>(1.0f).SetTrigger(true);
    a.AddComponent<Listener>(&heard);
    GameObject& b = s.Object("b", {1, 0.5f, 0});
    b.AddComponent<SphereCollider>(1.0f).SetTrigger(true);
    b.AddComponent<Listener>(&heard);
    terrain::HeightField flat(3, 10, -5, -5);
    GameObject& ground = s.Object("Terrain", {0, 0, 0});
    ground.AddComponent<HeightFieldCollider>(flat);
    s.Frames(2);
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"a<Terrain", "a<b", "b<Terrain", "b<a"}));
}

TEST(TriggerTest, ATriggerTouchesTheGroundOnlyWhereItCrossesTheSurface) {
    // A slope rising 0.5 m per metre along x; the capsule stands at x = 1, where the ground is
    // at 0.5 m, and reaches 1 m above and below its centre.
    struct Case {
        float centreY;
        bool touches;
    } cases[] = {{2.4f, false}, {2.0f, false}, {1.4f, true},
                 {0.5f, true},  {-0.4f, true}, {-1.4f, false}};
    // What a trigger made by `shape` at height y hears over the slope in its first frames.
    auto heardOverSlope = [](float y, const std::function<Collider&(GameObject&)>& shape) {
        PhysicsScene s;
        std::vector<std::string> heard;
        const terrain::HeightField slope = Slope();
        s.Object("Terrain", {0, 0, 0}).AddComponent<HeightFieldCollider>(slope);
        GameObject& t = s.Object("t", {1, y, 0.3f});
        shape(t).SetTrigger(true);
        t.AddComponent<Listener>(&heard);
        s.Frames(2);
        return heard;
    };
    const auto expected = [](bool touches) {
        return touches ? std::vector<std::string>{"t<Terrain"} : std::vector<std::string>{};
    };
    for (const Case& c : cases)
        EXPECT_EQ(heardOverSlope(c.centreY,
                                 [](GameObject& t) -> Collider& {
                                     return t.AddComponent<CapsuleCollider>(0.5f, 2.0f);
                                 }),
                  expected(c.touches))
            << c.centreY;
    // A sphere of 0.5 m over the same slope is 0.5 m from it at a height of 1.059 m: just clear,
    // touching beside the point under its centre, and through the ground under it.
    const Case spheres[] = {{1.12f, false}, {1.04f, true}, {0.95f, true}};
    for (const Case& c : spheres)
        EXPECT_EQ(heardOverSlope(c.centreY,
                                 [](GameObject& t) -> Collider& {
                                     return t.AddComponent<SphereCollider>(0.5f);
                                 }),
                  expected(c.touches))
            << "sphere " << c.centreY;
}

TEST(TriggerTest, ATriggerRidingOnItsBodyMeetsWhatComesAndSeesShapesChange) {
    PhysicsScene s;
    std::vector<std::string> heard;
    GameObject& animal = s.Object("animal", {0, 0, 0});
    animal.AddComponent<BoxCollider>(Vector3(1, 1, 1));
    GameObject& senses = s.scene().CreateObject("senses", &animal.transform());
    senses.AddComponent<SphereCollider>(1.0f).SetTrigger(true);
    senses.AddComponent<Listener>(&heard);
    GameObject& bait = s.Object("bait", {5, 0, 0});
    auto& box = bait.AddComponent<BoxCollider>(Vector3(0.5f, 0.5f, 0.5f));
    s.Frames(2);
    EXPECT_EQ(heard, (std::vector<std::string>{"senses<animal"})) << "its own body, once";
    // Walk there and back twice: the body rides along unchanged, the bait comes and goes.
    for (int trip = 0; trip < 2; ++trip) {
        for (float x = 0.5f; x <= 4.01f; x += 0.5f) {
            animal.transform().SetPosition({x, 0, 0});
            s.Frames(1);
        }
        for (float x = 3.5f; x >= -0.01f; x -= 0.5f) {
            animal.transform().SetPosition({x, 0, 0});
            s.Frames(1);
        }
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"senses<animal", "senses<bait", "senses<bait"}));
    // Standing still beside the bait: its shape shrinking out of reach ends the contact, and
    // growing back starts a new one, though nothing moved.
    // The bait sits off the sphere's diagonal, where their bounds overlap either way.
    animal.transform().SetPosition({0, 0, 0});
    bait.transform().SetPosition({0.95f, 0.95f, 0});
    box.SetSize(Vector3(0.6f, 0.6f, 0.6f));  // nearest edge 0.92 m from the sphere's centre
    s.Frames(2);
    const size_t touching = heard.size();
    EXPECT_EQ(heard.back(), "senses<bait");
    box.SetSize(Vector3(0.4f, 0.4f, 0.4f));  // 1.06 m
    s.Frames(2);
    box.SetSize(Vector3(0.6f, 0.6f, 0.6f));
    s.Frames(2);
    EXPECT_EQ(heard.size(), touching + 1) << "the contact ended when the bait shrank out of reach";
}

TEST(TriggerTest, ATriggerFollowsWhicheverTransformAboveItMoves) {
    // The senses hang two levels under the animal. Each case brings them into reach of the bait
    // by moving one or more of the three transforms, some with the pose read (and so kept) by
    // someone else before the step.
    struct Case {
        const char* what;
        std::vector<int> moved;  // 0 the animal, 1 the middle, 2 the senses; each moved in turn
        bool readBetween;
    };
    const Case cases[] = {
        {"the senses themselves", {2}, false},
        {"their parent", {1}, false},
        {"the animal", {0}, false},
        {"the animal, pose read before the step", {0}, true},
        {"the senses, then the animal", {2, 0}, false},
        {"the middle, then the animal, pose read before the step", {1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsScene s;
        std::vector<std::string> heard;
        GameObject& animal = s.Object("animal", {-5, 0, 0});
        GameObject& mid = s.scene().CreateObject("mid", &animal.transform());
        GameObject& senses = s.scene().CreateObject("senses", &mid.transform());
        senses.AddComponent<SphereCollider>(1.0f).SetTrigger(true);
        senses.AddComponent<Listener>(&heard);
        s.Object("bait", {0, 0, 0}).AddComponent<BoxCollider>(Vector3(0.5f, 0.5f, 0.5f));
        s.Frames(2);
        ASSERT_TRUE(heard.empty());
        Transform* chain[] = {&animal.transform(), &mid.transform(), &senses.transform()};
        const float step = 4.2f / static_cast<float>(c.moved.size());  // the senses end at x = -0.8
        for (int level : c.moved) {
            Transform& t = *chain[level];
            t.SetPosition(t.position() + Vector3(step, 0, 0));
        }
        if (c.readBetween) {
            EXPECT_NEAR(senses.transform().position().x, -0.8f, 1e-5f);
        }
        s.Frames(1);
        EXPECT_EQ(heard, (std::vector<std::string>{"senses<bait"}));
        // Out of reach and back by the animal alone: a second contact.
        animal.transform().Translate({-20, 0, 0});
        s.Frames(1);
        animal.transform().Translate({20, 0, 0});
        s.Frames(1);
        EXPECT_EQ(heard, (std::vector<std::string>{"senses<bait", "senses<bait"}));
    }
}

TEST(TriggerTest, ATriggerThatStaysPutKeepsItsGroundAnswerOnlyWhileNothingChanges) {
    // Over the slope of 0.5 m per metre, ground at 0.5 m under x = 1: a sphere through the
    // surface, lifted clear, lowered again, then left where it is while the ground goes and comes.
    PhysicsScene s;
    std::vector<std::string> heard;
    const terrain::HeightField slope = Slope();
    auto& ground = s.Object("Terrain", {0, 0, 0}).AddComponent<HeightFieldCollider>(slope);
    ground.isStatic = true;  // as the forest's ground is
    GameObject& t = s.Object("t", {1, 0.5f, 0.3f});
    t.AddComponent<SphereCollider>(0.5f).SetTrigger(true);
    t.AddComponent<Listener>(&heard);
    s.Frames(3);
    EXPECT_EQ(heard.size(), 1u);
    t.transform().SetPosition({1, 2.5f, 0.3f});
    s.Frames(3);
    t.transform().SetPosition({1, 0.6f, 0.3f});
    s.Frames(3);
    EXPECT_EQ(heard.size(), 2u) << "lowered into the ground again";
    ground.SetEnabled(false);
    s.Frames(2);
    ground.SetEnabled(true);
    s.Frames(2);
    EXPECT_EQ(heard, (std::vector<std::string>(3, "t<Terrain"))) << "the ground came back under it";

    // A ground that moves (not static) is asked again each step: it sinks away and comes back.
    PhysicsScene m;
    heard.clear();
    GameObject& moving = m.Object("Terrain", {0, 0, 0});
    moving.AddComponent<HeightFieldCollider>(slope);
    GameObject& u = m.Object("t", {1, 0.5f, 0.3f});
    u.AddComponent<SphereCollider>(0.5f).SetTrigger(true);
    u.AddComponent<Listener>(&heard);
    m.Frames(3);
    moving.transform().SetPosition({0, -3, 0});
    m.Frames(3);
    moving.transform().SetPosition({0, 0, 0});
    m.Frames(3);
    EXPECT_EQ(heard, (std::vector<std::string>(2, "t<Terrain")));
}

TEST(TriggerTest, AQuietTriggerMeetsWhatMovesIntoItAfterManyQuietSteps) {
    // A trap that never moves, and a visitor that waits, comes close without touching, waits,
    // steps in, stays, leaves and comes back: each arrival is one contact, however many quiet
    // steps came before it.
    enum class Visitor { Solid, Trigger, Body };
    const struct {
        Visitor kind;
        std::vector<std::string> arrival;  // heard at each arrival
    } cases[] = {
        {Visitor::Solid, {"trap<visitor", "visitor<trap"}},
        // Found from both sides: the trap, registered first, speaks first.
        {Visitor::Trigger, {"trap<visitor", "visitor<trap"}},
        {Visitor::Body, {"trap<visitor", "visitor<trap"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        PhysicsScene s;
        std::vector<std::string> heard;
        GameObject& trap = s.Object("trap", {0, 0, 0});
        trap.AddComponent<BoxCollider>(Vector3(0.5f)).SetTrigger(true);
        trap.AddComponent<Listener>(&heard);
        GameObject& visitor = s.Object("visitor", {-6, 0, 0});
        auto& shape = visitor.AddComponent<SphereCollider>(0.5f);
        if (c.kind == Visitor::Trigger) shape.SetTrigger(true);
        if (c.kind == Visitor::Body) visitor.AddComponent<Rigidbody>().SetUseGravity(false);
        visitor.AddComponent<Listener>(&heard);
        auto place = [&](float x, int frames) {
            visitor.transform().SetPosition({x, 0, 0});
            s.Frames(frames);
        };
        s.Frames(40);
        place(-0.8f, 40);  // 0.05 m short of the trap's face at -0.25
        EXPECT_TRUE(heard.empty());
        place(-0.7f, 40);
        EXPECT_EQ(heard, c.arrival);
        place(-0.6f, 40);  // moving inside the contact is no new one
        EXPECT_EQ(heard.size(), c.arrival.size());
        place(-6, 40);
        place(-0.7f, 1);
        EXPECT_EQ(heard.size(), 2 * c.arrival.size()) << "back in after waiting away";
    }
}

TEST(TriggerTest, ATriggerTouchesWhatTheOverlapQueryFindsForEveryShapeAndPose) {
    // Trigger contacts answer simple pairs with their own geometry; the overlap query asks
    // Bullet. Hundreds of random poses around each target: where the query finds the target
    // with a sphere 4 cm smaller than the trigger the trigger must touch it, and where a sphere
    // 4 cm larger misses it the trigger must not (Bullet rounds box edges by up to 3 cm). A
    // capsule trigger is the spheres along its axis.
    constexpr float kBand = 0.04f;
    PhysicsScene s;
    std::vector<std::string> heard;
    struct Target {
        const char* name;
        Vector3 at;
    };
    const Target targets[] = {{"ball", {0, 0, 0}},
                              {"pole", {20, 0, 0}},
                              {"crate", {40, 0, 0}},
                              {"trunk", {60, 0, 0}},
                              {"rock", {80, 0, 0}}};
    s.Object("ball", targets[0].at).AddComponent<SphereCollider>(0.7f);
    GameObject& pole = s.Object("pole", targets[1].at);
    pole.transform().SetRotation(math::Euler(35, 20, 50));
    pole.AddComponent<CapsuleCollider>(0.4f, 3.0f, Vector3(0, 0.2f, 0));
    GameObject& crate = s.Object("crate", targets[2].at);
    crate.transform().SetRotation(math::Euler(10, 40, -25));
    crate.AddComponent<BoxCollider>(Vector3(1.2f, 0.6f, 2.0f));
    SceneryShape trunk, rock;
    trunk.shape.kind = ShapeDesc::Kind::Capsule;
    trunk.shape.radius = 0.35f;
    trunk.shape.height = 6;
    trunk.position = targets[3].at;
    rock.shape.kind = ShapeDesc::Kind::Box;
    rock.shape.halfExtents = {0.8f, 0.5f, 1.1f};
    rock.position = targets[4].at;
    rock.yawDegrees = 30;
    s.Object("scenery", {0, 0, 0})
        .AddComponent<SceneryCollider>(std::vector<SceneryShape>{trunk, rock});

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (const bool capsule : {false, true}) {
        GameObject& probe = s.Object("probe", {0, -100, 0});
        probe.AddComponent<Listener>(&heard);
        const float radius = 0.5f, half = capsule ? 0.8f : 0.0f;  // half the axis
        Collider* trigger =
            capsule ? static_cast<Collider*>(&probe.AddComponent<CapsuleCollider>(radius, 2.6f))
                    : &probe.AddComponent<SphereCollider>(radius);
        trigger->SetTrigger(true);
        for (const Target& target : targets) {
            const std::string name =
                target.name == std::string("trunk") || target.name == std::string("rock")
                    ? "scenery"
                    : target.name;
            int touched = 0, missed = 0;
            for (int trial = 0; trial < 300; ++trial) {
                const Vector3 at = target.at + 1.7f * Vector3(unit(rng), unit(rng), unit(rng));
                const Quaternion turn =
                    math::Euler(180 * unit(rng), 180 * unit(rng), 180 * unit(rng));
                probe.transform().SetPosition({0, -100, 0});
                s.Frames(1);
                heard.clear();
                probe.transform().SetPosition(at);
                probe.transform().SetRotation(turn);
                s.Frames(1);
                const bool touches =
                    std::find(heard.begin(), heard.end(), "probe<" + name) != heard.end();
                // The spheres along the axis, 5 cm apart at most.
                bool surely = false, maybe = false;
                for (int i = 0; i <= 32; ++i) {
                    const Vector3 c = at + turn * Vector3(0, half * (i / 16.0f - 1), 0);
                    auto finds = [&](float r) {
                        const auto hits = s.world().OverlapSphere(c, r);
                        return std::any_of(hits.begin(), hits.end(), [&](const Collider* h) {
                            return h->gameObject().name == name;
                        });
                    };
                    surely = surely || finds(radius - kBand);
                    maybe = maybe || finds(radius + kBand);
                    if (!capsule) break;
                }
                if (surely) {
                    EXPECT_TRUE(touches)
                        << target.name << (capsule ? " capsule" : " sphere") << " trial " << trial;
                    ++touched;
                }
                if (!maybe) {
                    EXPECT_FALSE(touches)
                        << target.name << (capsule ? " capsule" : " sphere") << " trial " << trial;
                    ++missed;
                }
            }
            // The poses reach both sides of the surface, many times each.
            EXPECT_GT(touched, 40) << target.name;
            EXPECT_GT(missed, 40) << target.name;
        }
        s.scene().Destroy(probe);
    }
}

TEST(TriggerTest, FallingBodyEntersATrigger) {
    PhysicsScene s;
    std::vector<std::string> heard;
    GameObject& zone = s.Object("zone", {0, 0, 0});
    zone.AddComponent<BoxCollider>(Vector3(4, 1, 4)).SetTrigger(true);
    zone.AddComponent<Listener>(&heard);
    GameObject& flare = s.Object("flare", {0, 3, 0});
    flare.AddComponent<SphereCollider>(0.1f);
    flare.AddComponent<Rigidbody>();
    s.Frames(100);
    EXPECT_EQ(heard, (std::vector<std::string>{"zone<flare"}));
    EXPECT_LT(flare.transform().position().y, -5) << "a trigger does not hold the body up";
}

}  // namespace
}  // namespace vz::physics
