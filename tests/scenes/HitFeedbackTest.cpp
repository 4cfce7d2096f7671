// A shot that lands shows on both devices as blood and a flinch, and to the shooter alone as
// the mark round the crosshair and its knock.
#include <gtest/gtest.h>

#include "MatchRig.h"
#include "creature/AnimalController.h"
#include "match/GameController.h"
#include "platform/audio/AudioMixer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "player/PlayerController.h"
#include "scenes/HitFeedback.h"
#include "scenes/ModelAnimation.h"

namespace vz {
namespace {

TEST(HitFeedbackTest, BloodAndAFlinchOnBothDevicesTheMarkOnlyForTheShooter) {
    test::MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    ASSERT_TRUE(rig.MeetInMatch());
    GameController& a = *rig.Game(0);
    const Vector3 at = a.myPlayer->transform().position() + Vector3(0, 0, 6);
    // The master client's spawner and network creation put the deer on both devices; here one
    // local copy a device is enough, each hurt as the shooter's remote call would hurt it.
    AnimalController* deer[2] = {};
    for (size_t d = 0; d < 2; ++d)
        if (GameObject* o = rig[d].scene()->Instantiate("deer", at, math::Identity()))
            deer[d] = o->GetComponent<AnimalController>();
    ASSERT_TRUE(deer[0] && deer[1]);
    rig.Step(32);  // new animals are looked for every thirty frames
    const int shooter = rig.Net(0).localActor();
    for (AnimalController* animal : deer) animal->GetDamage(3.4f, shooter);
    rig.Step();
    for (size_t d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        Scene& scene = *rig[d].scene();
        EXPECT_NE(scene.Find("BloodPuff"), nullptr);
        EXPECT_GT(deer[d]->gameObject().GetComponentInChildren<scenes::ModelAnimation>()->flinch(),
                  0);
        const auto* feedback = rig.Game(d)->gameObject().GetComponent<scenes::HitFeedback>();
        ASSERT_NE(feedback, nullptr);
        EXPECT_EQ(feedback->markLeft() > 0, d == 0) << "the mark is the shooter's";
        EXPECT_EQ(scene.Find("HitMarker") != nullptr, d == 0);
        EXPECT_EQ(audio::AudioMixer::Of(rig[d])->PlayCount("hitMark"), d == 0 ? 1 : 0);
    }
    // A moment later the mark is down and the puff gone.
    rig.Step(40);
    EXPECT_EQ(rig[0].scene()->Find("HitMarker"), nullptr);
    EXPECT_EQ(rig[0].scene()->Find("BloodPuff"), nullptr);
}

}  // namespace
}  // namespace vz

namespace vz {
namespace {

TEST(HitFeedbackTest, ABadlyHurtPlayerHearsHeartAndBreathUntilHealed) {
    test::MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    ASSERT_TRUE(rig.MeetInMatch());
    audio::AudioMixer& a = *audio::AudioMixer::Of(rig[0]);
    audio::AudioMixer& b = *audio::AudioMixer::Of(rig[1]);
    rig.Step(2);
    EXPECT_FALSE(a.IsPlaying("heartbeat"));
    rig.Game(0)->myPlayer->currHp = 15;
    rig.Step(2);
    EXPECT_TRUE(a.IsPlaying("heartbeat"));
    EXPECT_TRUE(a.IsPlaying("panting"));
    EXPECT_FALSE(b.IsPlaying("heartbeat")) << "the partner's device hears its own player only";
    rig.Game(0)->myPlayer->currHp = 100;
    rig.Step(2);
    EXPECT_FALSE(a.IsPlaying("heartbeat"));
}

}  // namespace
}  // namespace vz
