// The models' part animation: legs keep pace with how fast the body really moves, a dead
// animal ends on its side, the hands kick back on a shot and settle, and a model no viewpoint
// of the match can see through the fog is left unposed until one can.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestSupport.h"
#include "creature/AnimalController.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "platform/animation/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/RenderSettings.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"
#include "scenes/ModelAnimation.h"

namespace vz::scenes {
namespace {

constexpr float kDt = 0.02f;

const Transform* Child(const Transform& t, std::string_view name) {
    for (const Transform* c : t.children()) {
        if (c->gameObject().name == name) return c;
        if (const Transform* found = Child(*c, name)) return found;
    }
    return nullptr;
}

float Angle(const Quaternion& a, const Quaternion& b) {
    return glm::degrees(2 * std::acos(std::min(1.0f, std::fabs(glm::dot(a, b)))));
}

TEST(ModelAnimation, LegsKeepPaceWithTheGroundCoveredAndTheDeadLieOnTheirSide) {
    test::TestDevice td;
    RegisterTemplates(td.content, nullptr);
    GameObject* deer = td.scene().Instantiate("deer", {0, 0, 0}, math::Identity());
    ASSERT_TRUE(deer);
    auto* motion = deer->GetComponent<ModelAnimation>();
    auto* animator = deer->GetComponent<anim::Animator>();
    ASSERT_TRUE(motion && animator);
    const Transform* leg = Child(deer->transform(), "LegFL");
    ASSERT_TRUE(leg);
    td.Frames(5, kDt);
    const Quaternion rest = leg->localRotation();

    // Standing still with "walk" set: the legs do not paddle in the air.
    animator->SetBool("walk", true);
    td.Frames(20, kDt);
    EXPECT_LT(Angle(leg->localRotation(), rest), 1.0f);

    // Walking at 1.5 m/s: once up to pace the legs cycle at speed / stride, and swing.
    float maxSwing = 0, start = 0;
    for (int f = 0; f < 100; ++f) {
        if (f == 50) start = motion->legPhase();
        deer->transform().SetPosition(deer->transform().position() + Vector3(0, 0, 1.5f * kDt));
        td.Frames(1, kDt);
        maxSwing = std::max(maxSwing, Angle(leg->localRotation(), rest));
    }
    const float cycles = 1.5f * 50 * kDt / motion->stride;  // ground covered / stride
    const float expected = std::fmod(start + cycles, 1.0f);
    EXPECT_NEAR(std::fmod(motion->legPhase() - expected + 1.5f, 1.0f) - 0.5f, 0, 0.03f);
    EXPECT_GT(maxSwing, 10.0f);

    // Dead: over onto the side within a second or so, and it stays down.
    animator->SetBool("walk", false);
    animator->SetBool("dead", true);
    td.Frames(75, kDt);
    EXPECT_FLOAT_EQ(motion->lying(), 1.0f);
    const Transform* body = Child(deer->transform(), "Body");
    ASSERT_TRUE(body);
    EXPECT_NEAR(Angle(body->localRotation(), math::Identity()), 90, 2);
}

TEST(ModelAnimation, LimbsComeBackToRestWhenTheBodyStopsAndAfterABite) {
    // A deer walks and stops mid-stride, then dies mid-bite; so does the creature. Either way
    // every leg and arm, and the head that lunged, ends as it was built.
    for (const char* kind : {"deer", "Vedivoz"}) {
        SCOPED_TRACE(kind);
        test::TestDevice td;
        RegisterTemplates(td.content, nullptr);
        GameObject* animal = td.scene().Instantiate(kind, {0, 0, 0}, math::Identity());
        ASSERT_TRUE(animal);
        auto* animator = animal->GetComponent<anim::Animator>();
        ASSERT_TRUE(animator);
        td.Frames(5, kDt);
        std::vector<std::pair<const Transform*, Quaternion>> limbs;
        for (const char* name :
             {"LegFL", "LegFR", "LegBL", "LegBR", "LegL", "LegR", "ArmL", "ArmR", "Head"})
            if (const Transform* t = Child(animal->transform(), name))
                limbs.emplace_back(t, t->localRotation());
        ASSERT_GE(limbs.size(), 2u);
        float moved = 0;
        animator->SetBool("walk", true);
        for (int f = 0; f < 37; ++f) {
            animal->transform().SetPosition(animal->transform().position() +
                                            Vector3(0, 0, 1.5f * kDt));
            td.Frames(1, kDt);
            for (const auto& [t, rest] : limbs)
                moved = std::max(moved, Angle(t->localRotation(), rest));
        }
        animator->SetBool("walk", false);
        td.Frames(60, kDt);
        EXPECT_GT(moved, 5.0f) << "the limbs swung while walking";
        for (const auto& [t, rest] : limbs)
            EXPECT_LT(Angle(t->localRotation(), rest), 0.01f) << t->gameObject().name;
        // Killed mid-bite, standing: the lunge does not stay in the arms.
        animator->SetInteger("attackType", 0);
        animator->SetBool("attack", true);
        td.Frames(15, kDt);
        EXPECT_TRUE(animator->IsInState("Bite"));
        const Transform* head = Child(animal->transform(), "Head");
        ASSERT_TRUE(head);
        EXPECT_GT(Angle(head->localRotation(), limbs.back().second), 1.0f) << "the head lunges";
        animator->SetBool("attack", false);
        animator->SetBool("dead", true);
        td.Frames(60, kDt);
        for (const auto& [t, rest] : limbs)
            EXPECT_LT(Angle(t->localRotation(), rest), 0.01f) << t->gameObject().name;
    }
}

TEST(ModelAnimation, OnlyModelsShortOfTheFogEndOfSomeViewpointArePosedAndTheRestCatchUpInSight) {
    test::TestDevice td;
    RegisterTemplates(td.content, nullptr);
    Scene& s = td.scene();
    GameObject& match = s.CreateObject("GameController");
    match.tag = msg::tag::kGameController;
    auto& game = match.AddComponent<GameController>();
    game.st = true;
    GameObject& me = s.CreateObject("Me");
    me.tag = msg::tag::kPlayer;
    me.AddComponent<PlayerController>();
    GameObject& placed = s.CreateObject("PlacedCamera");
    placed.transform().SetPosition({300, 0, 10});
    game.cams.emplace_back(&placed);
    auto& settings = render::RenderSettings::Of(s);
    settings.fog = true;
    settings.fogEndDistance = 60;
    td.Frames(1, kDt);
    ASSERT_EQ(game.myPlayer.get(), me.GetComponent<PlayerController>());

    struct Walker {
        GameObject* deer;
        const Transform* leg;
        Quaternion rest;
        float swing = 0;
    };
    // Near the player, by the placed camera, and far from both.
    std::vector<Walker> walkers;
    for (const Vector3 at : {Vector3(0, 0, 20), Vector3(300, 0, 0), Vector3(0, 0, 300)}) {
        GameObject* deer = s.Instantiate("deer", at, math::Identity());
        ASSERT_TRUE(deer);
        deer->GetComponent<AnimalController>()->SetEnabled(false);  // moved by hand here
        walkers.push_back({deer, Child(deer->transform(), "LegFL"), {}});
    }
    td.Frames(5, kDt);
    for (Walker& w : walkers) w.rest = w.leg->localRotation();
    const auto walk = [&](int frames) {
        for (Walker& w : walkers) w.swing = 0;
        for (int f = 0; f < frames; ++f) {
            for (Walker& w : walkers)
                w.deer->transform().SetPosition(w.deer->transform().position() +
                                                Vector3(1.5f * kDt, 0, 0));
            td.Frames(1, kDt);
            for (Walker& w : walkers)
                w.swing = std::max(w.swing, Angle(w.leg->localRotation(), w.rest));
        }
    };
    walk(50);
    EXPECT_GT(walkers[0].swing, 10.0f) << "in the player's sight";
    EXPECT_GT(walkers[1].swing, 10.0f) << "in the placed camera's sight";
    EXPECT_EQ(walkers[2].swing, 0.0f) << "past the fog of every viewpoint";

    // It dies out there: nothing moves, but it falls all the same, and lies on its side the
    // first frame it can be seen.
    GameObject& far = *walkers[2].deer;
    far.GetComponent<anim::Animator>()->SetBool("dead", true);
    td.Frames(75, kDt);
    const auto* motion = far.GetComponent<ModelAnimation>();
    EXPECT_FLOAT_EQ(motion->lying(), 1.0f);
    const Transform* body = Child(far.transform(), "Body");
    ASSERT_TRUE(body);
    EXPECT_LT(Angle(body->localRotation(), math::Identity()), 0.01f);
    settings.fogEndDistance = 400;  // the fog lifts
    td.Frames(1, kDt);
    EXPECT_NEAR(Angle(body->localRotation(), math::Identity()), 90, 2);

    // With the fog off nothing is out of sight, however far.
    settings.fogEndDistance = 60;
    settings.fog = false;
    far.transform().SetPosition({0, 0, 900});
    far.GetComponent<anim::Animator>()->SetBool("dead", false);
    walk(50);
    EXPECT_GT(walkers[2].swing, 10.0f);
}

TEST(ModelAnimation, TheHandsKickBackOnAShotAndSettle) {
    test::TestDevice td;
    RegisterTemplates(td.content, nullptr);
    GameObject* player = td.scene().Instantiate("Player", {0, 0, 0}, math::Identity());
    ASSERT_TRUE(player);
    const Transform* hands = Child(player->transform(), "Hands");
    ASSERT_TRUE(hands);
    auto* animator = hands->gameObject().GetComponent<anim::Animator>();
    ASSERT_TRUE(animator);
    td.Frames(3, kDt);
    animator->SetBool("Shot", true);
    td.Frames(3, kDt);
    EXPECT_LT(hands->localPosition().z, -0.02f);  // pulled back toward the eye
    animator->SetBool("Shot", false);
    td.Frames(40, kDt);
    EXPECT_NEAR(hands->localPosition().z, 0, 1e-4);
}

}  // namespace
}  // namespace vz::scenes
