// The creature is heard before it is seen: its steps as it walks and its breath while awake;
// the menu has its quiet wind.
#include <gtest/gtest.h>

#include "MatchRig.h"
#include "creature/AnimalController.h"
#include "match/GameController.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/Renderer.h"
#include "player/PlayerController.h"
#include "scenes/CreatureSounds.h"

namespace vz {
namespace {

TEST(CreatureSoundsTest, StepsWhileItWalksBreathWhileAwakeAndTheMenuHasItsWind) {
    test::MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    rig.Step(5);
    audio::AudioMixer& mixer = *audio::AudioMixer::Of(rig[0]);
    EXPECT_TRUE(mixer.IsPlaying("menuAmbience"));
    ASSERT_TRUE(rig.MeetInMatch());
    Scene& scene = *rig[0].scene();
    const Vector3 start = rig.Game(0)->myPlayer->transform().position() + Vector3(0, 0, 30);
    GameObject* beast = scene.Instantiate("Vedivoz", start, math::Identity());
    ASSERT_NE(beast, nullptr);
    auto* sounds = beast->GetComponent<scenes::CreatureSounds>();
    ASSERT_NE(sounds, nullptr);
    ASSERT_NE(sounds->body.get(), nullptr);
    ASSERT_NE(sounds->steps.get(), nullptr);
    EXPECT_GT(sounds->steps->spatialBlend, 0.99f) << "placed in the world";

    // Asleep (its body hidden): silent.
    sounds->body->SetEnabled(false);
    rig.Step(3);
    EXPECT_FALSE(mixer.IsPlaying("creatureBreath"));
    // Awake and walking at 1.5 m/s for three seconds: breathing, and a step at each footfall.
    sounds->body->SetEnabled(true);
    const int before = mixer.PlayCount("creatureStep");
    for (int i = 0; i < 150; ++i) {
        beast->transform().SetPosition(start + Vector3(0.03f * static_cast<float>(i), 0, 0));
        rig.Step();
    }
    EXPECT_TRUE(mixer.IsPlaying("creatureBreath"));
    EXPECT_GE(mixer.PlayCount("creatureStep") - before, 3);
    // Dead: the breath stops.
    beast->GetComponent<AnimalController>()->currHp = 0;
    rig.Step(2);
    EXPECT_FALSE(mixer.IsPlaying("creatureBreath"));
}

}  // namespace
}  // namespace vz
