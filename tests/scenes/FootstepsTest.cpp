// Footsteps sound of what is underfoot: the forest floor, bare earth on a slope, stone.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "player/StepSounds.h"
#include "scenes/Sounds.h"

namespace vz::scenes {
namespace {

// Places three walkers on three boxes in one scene, has each take a step and reads from the shared
// mixer which clip was played. The flat floor and the bank carry the same tag, so the slope alone
// has to tell them apart, while the rock differs by its tag.
TEST(Footsteps, EachStepSoundsOfTheGroundUnderIt) {
    test::TestDevice td;
    auto& mixer = td.device->AddService(std::make_unique<audio::AudioMixer>(*td.device));
    Scene& scene = td.scene();
    const auto ground = [&](const char* tag, const Vector3& at, const Vector3& euler) {
        GameObject& o = scene.CreateObject(tag);
        o.tag = tag;
        o.transform().SetPosition(at);
        o.transform().SetEulerAngles(euler);
        o.AddComponent<physics::BoxCollider>(Vector3(8, 1, 8));
    };
    // The box is 1 high and centred at -0.5, so its top lies at 0, where the walker stands. Tilted
    // by 35 degrees, the bank's top above its centre is at about -0.5 + 0.5 / cos 35 = 0.11, hence
    // that walker's height of 0.3.
    ground("Terrain", {0, -0.5f, 0}, {0, 0, 0});    // flat forest floor
    ground("Terrain", {20, -0.5f, 0}, {0, 0, 35});  // a steep bank
    ground("Untagged", {40, -0.5f, 0}, {0, 0, 0});  // a rock
    const struct {
        Vector3 at;
        const char* clip;
    } cases[] = {{{0, 0, 0}, "step0"}, {{20, 0.3f, 0}, "earthStep0"}, {{40, 0, 0}, "rockStep0"}};
    // Kept in the order of the cases, because the loop below uses one index for both.
    std::vector<StepSounds*> walkers;
    for (const auto& c : cases) {
        GameObject& walker = scene.CreateObject("Walker");
        walker.transform().SetPosition(c.at);
        auto& steps = walker.AddComponent<StepSounds>();
        steps.source = &walker.AddComponent<audio::AudioSource>();
        steps.clips = sounds::Steps();
        steps.earthClips = sounds::EarthSteps();
        steps.rockClips = sounds::RockSteps();
        walkers.push_back(&steps);
    }
    td.Frames(2);
    for (size_t i = 0; i < walkers.size(); ++i) {
        SCOPED_TRACE(cases[i].clip);
        walkers[i]->PlayFootstep(0);
        EXPECT_EQ(mixer.PlayCount(cases[i].clip), 1);
    }
    // A set left empty falls back to the forest floor's.
    walkers[2]->rockClips.clear();
    // Step 1 is used because step0 was already counted for the first walker.
    walkers[2]->PlayFootstep(1);
    EXPECT_EQ(mixer.PlayCount("step1"), 1);
}

}  // namespace
}  // namespace vz::scenes
