// The look preference: the menu's toggle stores it, and the local player's look follows it in
// the next match on that device only.
#include <gtest/gtest.h>

#include "MatchRig.h"
#include "match/GameController.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/input/CameraLook.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "player/LookPreference.h"
#include "player/PlayerController.h"

namespace vz::test {
namespace {

bool InvertedInMatch(MatchRig& rig, size_t i) {
    return rig.Game(i)->myPlayer->gameObject().GetComponent<input::CameraLook>()->invertY;
}

TEST(LookPreference, TheMenuToggleStoresItAndThatDevicesPlayerLooksInvertedInTheMatch) {
    MatchRig rig;
    rig.AddDevice("A");
    rig.AddDevice("B");
    ASSERT_TRUE(rig.StepUntil([&] { return rig.InLobby(0) && rig.InLobby(1); }));
    GameObject* button = rig[0].scene()->Find("LookButton");
    ASSERT_NE(button, nullptr);
    const ui::Text& label = *button->GetComponentInChildren<ui::Text>();
    EXPECT_EQ(label.text, "look: mouse up is up");
    ASSERT_TRUE(button->GetComponent<ui::Button>()->Click());
    EXPECT_TRUE(InvertedLook(rig[0].settings()));
    EXPECT_EQ(label.text, "look: inverted");
    ASSERT_TRUE(button->GetComponent<ui::Button>()->Click());
    EXPECT_FALSE(InvertedLook(rig[0].settings())) << "and back";
    ASSERT_TRUE(button->GetComponent<ui::Button>()->Click());
    // Written at once: a device made from the same file reads it.
    EXPECT_TRUE(InvertedLook(Settings(rig[0].settings().file(), rig[0].log())));

    ASSERT_TRUE(rig.MeetInMatch());
    EXPECT_TRUE(InvertedInMatch(rig, 0));
    EXPECT_FALSE(InvertedInMatch(rig, 1));
}

}  // namespace
}  // namespace vz::test
