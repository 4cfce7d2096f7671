// The quality button in the menu: a press stores the other quality at once, and the next match
// on that device is drawn at it (no shadows, half the grass), the partner's device untouched.
#include <gtest/gtest.h>

#include "MatchRig.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "scenes/Quality.h"

namespace vz::test {
namespace {

TEST(QualityButton, TheMenuStoresTheChoiceAtOnceAndTheNextMatchOnThatDeviceIsDrawnAtIt) {
    MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    ASSERT_TRUE(rig.StepUntil([&] { return rig.InLobby(0) && rig.InLobby(1); }));
    GameObject* button = rig[0].scene()->Find("QualityButton");
    ASSERT_NE(button, nullptr);
    const ui::Text& label = *button->GetComponentInChildren<ui::Text>();
    EXPECT_EQ(label.text, "quality: high");
    ASSERT_TRUE(button->GetComponent<ui::Button>()->Click());
    EXPECT_EQ(scenes::StoredQuality(rig[0].settings()), scenes::Quality::Low);
    EXPECT_EQ(label.text, "quality: low");
    ASSERT_TRUE(button->GetComponent<ui::Button>()->Click());
    EXPECT_EQ(scenes::StoredQuality(rig[0].settings()), scenes::Quality::High) << "and back";
    ASSERT_TRUE(button->GetComponent<ui::Button>()->Click());
    // Written at once: settings read afresh from the same file have it.
    EXPECT_EQ(scenes::StoredQuality(Settings(rig[0].settings().file(), rig[0].log())),
              scenes::Quality::Low);

    ASSERT_TRUE(rig.MeetInMatch());
    EXPECT_FALSE(render::RenderSettings::Of(*rig[0].scene()).features.shadows);
    EXPECT_TRUE(render::RenderSettings::Of(*rig[1].scene()).features.shadows);
    // Half the grass round each eye: the two players stand side by side at the spawn.
    rig.Step(2);
    auto blades = [&](size_t i) {
        size_t n = 0;
        for (const char* ring : {"GrassNear", "GrassMid", "GrassFar"})
            if (GameObject* o = rig[i].scene()->Find(ring))
                n += o->GetComponent<render::InstancedRenderer>()->instances.size();
        return static_cast<float>(n);
    };
    ASSERT_GT(blades(1), 0);
    EXPECT_NEAR(blades(0) / blades(1), 0.5f, 0.1f);
}

}  // namespace
}  // namespace vz::test
