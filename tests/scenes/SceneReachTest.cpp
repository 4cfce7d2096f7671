// Every control a player can see can be tapped: each shown button and field of "Menu" and
// "Game" is pressed at the centre of its drawn rectangle through the same touch routing the
// fingers use, and must be the one that takes the touch and reacts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatchRig.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiQueries.h"

namespace vz {
namespace {

constexpr int kFinger = 7;

Vector2 DrawnCentre(const GameObject& o) {
    const auto* rt = o.GetComponent<ui::RectTransform>();
    return rt->LocalToScreen(rt->rect().center());
}

// Fully faded in: a screen on its way in or out is not what the player aims at yet.
bool Shown(const GameObject& o) { return ui::ShownOnCanvas(o) && ui::GroupAlpha(o) > 0.99f; }

struct Reach {
    int checked = 0;
    std::vector<std::string> missed;  // names of the controls a tap at their centre did not reach
};

// Taps every shown control. A button's own handlers are set aside for the tap (so a tap on
// "leave" does not end the test's match) and a probe counts the click instead.
Reach TapEverything(Scene& scene) {
    ui::EventSystem& es = ui::EventSystem::Of(scene);
    Reach r;
    std::vector<GameObject*> objects;
    for (const auto& o : scene.objects()) objects.push_back(o.get());
    for (GameObject* o : objects) {
        for (ui::Button* b : o->GetComponents<ui::Button>()) {
            if (!b->IsInteractable() || !Shown(*o)) continue;
            ++r.checked;
            ui::UiEvent handlers = std::move(b->onClick);
            b->onClick = ui::UiEvent{};
            int clicks = 0;
            b->onClick.AddListener([&clicks] { ++clicks; });
            const Vector2 c = DrawnCentre(*o);
            es.PointerDown(kFinger, c);
            const bool took = es.PointerOwner(kFinger) == b && b->pressed();
            es.PointerUp(kFinger, c);
            b->onClick = std::move(handlers);
            if (!took || clicks != 1) r.missed.push_back(o->name);
        }
        for (ui::InputField* f : o->GetComponents<ui::InputField>()) {
            if (!f->IsInteractable() || !Shown(*o)) continue;
            ++r.checked;
            const Vector2 c = DrawnCentre(*o);
            es.PointerDown(kFinger, c);
            const bool took = es.PointerOwner(kFinger) == f && f->isFocused();
            es.PointerUp(kFinger, c);
            es.Select(nullptr);
            if (!took) r.missed.push_back(o->name);
        }
    }
    return r;
}

std::string Names(const std::vector<std::string>& names) {
    std::string all;
    for (const auto& n : names) all += (all.empty() ? "" : ", ") + n;
    return all;
}

// A real tap, handlers and all.
void Tap(Scene& scene, const char* name) {
    GameObject* o = nullptr;
    for (const auto& x : scene.objects())
        if (x->name == name) o = x.get();
    ASSERT_NE(o, nullptr) << name;
    ui::EventSystem& es = ui::EventSystem::Of(scene);
    es.PointerDown(kFinger, DrawnCentre(*o));
    es.PointerUp(kFinger, DrawnCentre(*o));
}

class SceneReachTest : public ::testing::Test {
  protected:
    /// Steps until the menu's screen `layer` is current and faded fully in, and its fade has
    /// ended (a new change started during a fade would fight it).
    bool ScreenUp(MenuController& menu, int layer, int maxFrames = 400) {
        const bool up = rig_.StepUntil(
            [&] { return menu.currentLayer() == layer && Shown(menu.layers[layer]->gameObject()); },
            maxFrames);
        rig_.Step(2);
        return up;
    }
    Scene& SceneOf(size_t i) { return *rig_[i].scene(); }
    void ExpectAllReached(size_t i, int atLeast, const char* where) {
        const Reach r = TapEverything(SceneOf(i));
        EXPECT_GE(r.checked, atLeast) << where;
        EXPECT_TRUE(r.missed.empty())
            << where << ": a tap at the centre missed " << Names(r.missed);
    }
    test::MatchRig rig_;
};

TEST_F(SceneReachTest, EveryMenuScreenCanBeWorkedByTaps) {
    rig_.AddDevice("A");
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InLobby(0); }));
    MenuController& menu = *rig_.Menu(0);
    ExpectAllReached(0, 3, "start screen");  // nickname, random partner, play with a friend

    // Each next screen is reached by tapping, as a player would.
    Tap(SceneOf(0), "FriendButton");
    ASSERT_TRUE(ScreenUp(menu, 1));
    ExpectAllReached(0, 3, "create or join");  // create, join, back
    Tap(SceneOf(0), "CreateButton");
    ASSERT_TRUE(ScreenUp(menu, 2));
    ExpectAllReached(0, 2, "room name");  // field, back; confirm waits for a name
    Tap(SceneOf(0), "RoomField");
    ui::EventSystem::Of(SceneOf(0)).TypeText("birch");
    rig_.Step();
    ExpectAllReached(0, 3, "room name typed");
    Tap(SceneOf(0), "CreateOrConnectButton");
    ASSERT_TRUE(ScreenUp(menu, 3));
    ASSERT_TRUE(rig_.StepUntil([&] { return menu.layerF->activeInHierarchy(); }, 400));
    EXPECT_EQ(menu.roomName->text, "birch");
    ExpectAllReached(0, 2, "waiting in a named room");  // copy, back
}

TEST_F(SceneReachTest, EveryHudControlCanBeTappedAndChatReachesThePartner) {
    rig_.AddDevice("A");
    rig_.AddDevice("B");
    ASSERT_TRUE(rig_.MeetInMatch());
    GameController& a = *rig_.Game(0);
    ASSERT_TRUE(rig_.StepUntil(
        [&] { return !a.loader->gameObject().activeInHierarchy() || a.loader->alpha <= 0; }, 600));
    rig_.Step(5);
    for (size_t i = 0; i < 2; ++i)
        ExpectAllReached(i, 4, i == 0 ? "HUD of A" : "HUD of B");  // chat, send, leave, banner

    // The chat as a thumb works it: tap the field, type, tap send.
    GameController& b = *rig_.Game(1);
    const size_t before = b.chatArea->transform().children().size();
    Tap(SceneOf(0), "ChatField");
    ui::EventSystem::Of(SceneOf(0)).TypeText("over here");
    Tap(SceneOf(0), "SendButton");
    ASSERT_TRUE(
        rig_.StepUntil([&] { return b.chatArea->transform().children().size() > before; }, 200));
    const auto* line =
        b.chatArea->transform().children().back()->gameObject().GetComponentInChildren<ui::Text>(
            true);
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->ShownText().find("over here"), std::string::npos);
}

}  // namespace
}  // namespace vz
