// The HUD in a two-device match through the real room service: what the partner sees of an
// item switch, and a trap placed from the hotbar.
#include <gtest/gtest.h>

#include "MatchRig.h"
#include "hud/CanvasController.h"
#include "hud/MapController.h"
#include "match/GameController.h"
#include "match/PickupController.h"
#include "platform/animation/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/InputService.h"
#include "platform/render/Camera.h"
#include "platform/system/BuildInfo.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"

namespace vz {
namespace {

class HudMatch : public ::testing::Test {
  protected:
    void SetUp() override {
        rig_.AddDevice("A");
        rig_.AddDevice("B");
        ASSERT_TRUE(rig_.MeetInMatch());
        ASSERT_TRUE(
            rig_.StepUntil([&] { return !Game(0).loader->gameObject().activeSelf(); }, 600));
    }
    GameController& Game(size_t i) { return *rig_.Game(i); }
    CanvasController& Hud(size_t i) { return *Game(i).cController; }
    /// Device B's copy of A's player: the body model the partner sees and what it holds.
    GameObject* HeldOnBFor(int32_t entry) {
        PlayerController& copy = *Game(1).otherPlayer;
        return At(copy.inventory[static_cast<size_t>(entry)].goForFriend, copy.modelId);
    }

    /// One press of `key` on device i, let go the frame after.
    void Tap(size_t i, input::Key key) {
        Input(i).KeyDown(key);
        rig_.Step();
        Input(i).KeyUp(key);
        rig_.Step();
    }
    /// A left click at a screen point (pixels, origin bottom-left), down and up in one frame.
    void Click(size_t i, const Vector2& at) {
        Input(i).MouseMove(at, {0, 0});
        Input(i).MouseButtonDown(input::MouseButton::Left);
        Input(i).MouseButtonUp(input::MouseButton::Left);
        rig_.Step();
    }
    input::InputService& Input(size_t i) { return *input::InputService::Of(rig_[i]); }
    ui::EventSystem& Ui(size_t i) { return ui::EventSystem::Of(Game(i).scene()); }
    void WaitForHands(size_t i) {
        ASSERT_TRUE(rig_.StepUntil([&] { return !Hud(i).switchItemsOnHands; }, 200));
    }
    std::vector<std::string> ChatLines(size_t i) {
        std::vector<std::string> lines;
        for (auto* t : Game(i).chatArea->gameObject().GetComponentsInChildren<ui::Text>(true))
            lines.push_back(t->text);
        return lines;
    }

    test::MatchRig rig_;
};

TEST_F(HudMatch, TheHotbarShowsTheInventoryFromTheStartAndItsButtonsAreWired) {
    PlayerController& me = *Game(0).myPlayer;
    CanvasController& hud = Hud(0);
    ASSERT_EQ(hud.inventorySlots.size(), me.inventory.size());
    for (size_t i = 0; i < me.inventory.size(); ++i) {
        ui::Button* button = hud.inventorySlots[i].slotButton.get();
        ASSERT_NE(button, nullptr);
        const auto* count =
            button->transform().GetChild(0)->GetChild(1)->gameObject().GetComponent<ui::Text>();
        ASSERT_NE(count, nullptr) << i;
        EXPECT_EQ(count->text, SlotCountText(static_cast<int>(i), me.inventory[i])) << i;
    }
    ASSERT_TRUE(hud.inventorySlots[1].slotButton->Click());
    EXPECT_EQ(hud.currSlot, 1);
    EXPECT_TRUE(hud.fireButton->activeSelf());
    EXPECT_TRUE(hud.reloadButton->activeSelf());
    EXPECT_FALSE(hud.buildButton->activeSelf());
}

TEST_F(HudMatch, ThePartnerSeesTheItemTakenInHandAndPutAwayAgain) {
    constexpr int32_t kTrap = 3;
    ASSERT_GE(Game(0).myPlayer->inventory[kTrap].number, 1);
    ASSERT_NE(HeldOnBFor(kTrap), nullptr);
    EXPECT_FALSE(HeldOnBFor(kTrap)->activeSelf());

    Hud(0).OnSlot(kTrap);
    rig_.Step(5);  // well within the 0.3 s before the switch is sent
    EXPECT_FALSE(HeldOnBFor(kTrap)->activeSelf());
    ASSERT_TRUE(rig_.StepUntil([&] { return HeldOnBFor(kTrap)->activeSelf(); }, 100));
    ASSERT_TRUE(rig_.StepUntil([&] { return !Hud(0).switchItemsOnHands; }, 100));

    Hud(0).OnSlot(kTrap);  // the same slot again: empty hands, on B too
    EXPECT_EQ(Hud(0).currSlot, -1);
    ASSERT_TRUE(rig_.StepUntil([&] { return !HeldOnBFor(kTrap)->activeSelf(); }, 100));
}

TEST_F(HudMatch, ATrapPlacedFromTheHotbarReachesThePartnerAndTheMinimap) {
    constexpr int32_t kTrap = 3;
    PlayerController& me = *Game(0).myPlayer;
    me.inventory[kTrap].number = 1;
    Hud(0).OnSlot(kTrap);
    ASSERT_TRUE(rig_.StepUntil([&] { return !Hud(0).switchItemsOnHands; }, 100));
    const size_t pickupsOnB = Game(1).pickups.size();

    Hud(0).OnBuild();  // the preview
    ASSERT_TRUE(me.building);
    ASSERT_TRUE(me._bp);
    EXPECT_TRUE(Hud(0).cancelBuildButton->activeSelf());
    rig_.Step(3);
    Hud(0).OnBuild();  // and placed where it stands
    EXPECT_FALSE(me.building);
    EXPECT_FALSE(me._bp);
    EXPECT_FALSE(Hud(0).cancelBuildButton->activeSelf());
    EXPECT_EQ(me.inventory[kTrap].number, 0);
    EXPECT_EQ(Game(0).mapController->traps.size(), 1u);
    // Nothing else was carried among the placeable slots but the flare gun: it comes up.
    EXPECT_EQ(Hud(0).currSlot, me.inventory[0].number >= 1 ? 0 : 1);

    ASSERT_TRUE(rig_.StepUntil([&] { return Game(1).pickups.size() == pickupsOnB + 1; }, 200));
    EXPECT_EQ(Game(1).mapController->traps.size(), 1u);
    EXPECT_EQ(Game(1).pickups.back()->pickupId, Game(0).pickups.back()->pickupId);
}

TEST_F(HudMatch, ACameraPlacedFromTheHotbarCanBeWatchedOnBothDevices) {
    constexpr int32_t kCamera = 2;
    PlayerController& me = *Game(0).myPlayer;
    me.inventory[kCamera].number = 1;
    Hud(0).OnSlot(kCamera);
    ASSERT_TRUE(rig_.StepUntil([&] { return !Hud(0).switchItemsOnHands; }, 100));
    Hud(0).OnBuild();
    ASSERT_TRUE(me.building);
    rig_.Step(3);
    Hud(0).OnBuild();
    ASSERT_EQ(Game(0).cams.size(), 1u);
    ASSERT_TRUE(rig_.StepUntil([&] { return Game(1).cams.size() == 1; }, 200));
    rig_.Step(2);  // the camera button shows, then the per-camera buttons
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(Hud(i).cameraButton->activeSelf()) << i;
        Hud(i).OnCamera(0);
        EXPECT_TRUE(Hud(i).CameraViewerOpen()) << i;
        EXPECT_TRUE(Game(i).cams[0]->GetComponentInChildren<render::Camera>(true)->enabled()) << i;
        EXPECT_FALSE(Game(i).myPlayer->playerCamera->enabled()) << i;
        Hud(i).OnCloseCamera();
        EXPECT_TRUE(Game(i).myPlayer->playerCamera->enabled()) << i;
    }
}

Vector2 OnScreen(const ui::RectTransform& r) { return r.LocalToScreen(r.rect().center()); }

TEST_F(HudMatch, TheStoreBannerOpensTheGamesPageInTheStoreAppOrOnADesktopInTheBrowser) {
    auto& banner = *Game(0).scene().Find("Banner")->GetComponent<ui::Button>();
    auto& system = *rig_.Services(0).system;
    ASSERT_TRUE(banner.Click());
    system.storeApp = false;
    ASSERT_TRUE(banner.Click());
    EXPECT_EQ(system.openedUrls(),
              (std::vector<std::string>{sys::StoreLink(), std::string(sys::StoreWebPage())}));
}

TEST_F(HudMatch, TheKeysPressTheControlsTheyStandForAndOnlyWhileThoseShow) {
    PlayerController& me = *Game(0).myPlayer;
    CanvasController& hud = Hud(0);
    me.inventory[0].number = 1;
    me.inventory[0].currValue = 2;
    me.inventory[0].value = 6;

    // 1-6 take the hotbar's slots in hand.
    Tap(0, input::Key::Num3);
    EXPECT_EQ(hud.currSlot, 2);
    WaitForHands(0);
    Tap(0, input::Key::Num1);
    EXPECT_EQ(hud.currSlot, 0);
    WaitForHands(0);

    // F fires; so does a left click on the open view, but not one on a control.
    Tap(0, input::Key::F);
    EXPECT_TRUE(me.handsAnimator->GetBool("Shot"));
    ASSERT_TRUE(rig_.StepUntil([&] { return me.inventory[0].currValue == 1; }, 200));
    WaitForHands(0);
    const Vector2 openView{900, 420};
    ASSERT_NE(Ui(0).Raycast(openView), nullptr);
    ASSERT_EQ(&Ui(0).Raycast(openView)->gameObject(), Game(0).scene().Find("LookPad"))
        << "the test's point lies on no control";
    Click(0, openView);
    EXPECT_TRUE(me.handsAnimator->GetBool("Shot"));
    ASSERT_TRUE(rig_.StepUntil([&] { return me.inventory[0].currValue == 0; }, 200));
    WaitForHands(0);
    const auto& slot2 =
        *hud.inventorySlots[1].slotButton->gameObject().GetComponent<ui::RectTransform>();
    Click(0, OnScreen(slot2));
    rig_.Step();
    EXPECT_EQ(hud.currSlot, 1) << "the click took the slot";
    EXPECT_FALSE(me.handsAnimator->GetBool("Shot"));
    WaitForHands(0);

    // R reloads what is in hand; H starts a heal.
    me.inventory[1].currValue = 0;
    Tap(0, input::Key::R);
    EXPECT_TRUE(me.handsAnimator->GetBool("Reload"));
    ASSERT_TRUE(rig_.StepUntil([&] { return me.inventory[1].currValue == 1; }, 300));
    me.medicCount = 1;
    // Hurt on both devices, as a bite would have left it.
    me.currHp = Game(1).otherPlayer->currHp = 50;
    hud.UpdateInventory(me.inventory);
    Tap(0, input::Key::H);
    EXPECT_TRUE(hud.healing);
    hud.healing = false;

    // E: the placeable in hand goes to a preview, and a second E puts it down.
    constexpr int32_t kTrap = 3;
    me.inventory[kTrap].number = 1;
    Tap(0, input::Key::Num4);
    WaitForHands(0);
    Tap(0, input::Key::E);
    ASSERT_TRUE(me.building);
    hud.buildButton->GetComponent<ui::Button>()->interactable = true;  // wherever it looks
    Input(0).KeyDown(input::Key::E);
    rig_.Step();
    EXPECT_FALSE(me.building);
    EXPECT_EQ(me.inventory[kTrap].number, 0);

    // Knocked down: the hotbar and the hand's buttons are gone, and so are their keys.
    Input(0).KeyUp(input::Key::E);
    WaitForHands(0);
    const int32_t before = hud.currSlot;
    me.OnGetDamage(1, true, me.transform().position() + Vector3(0, 0, 2));
    Tap(0, input::Key::Num3);
    Tap(0, input::Key::F);
    EXPECT_EQ(hud.currSlot, before);
    EXPECT_FALSE(me.handsAnimator->GetBool("Shot"));
}

TEST_F(HudMatch, TTypesIntoTheChatEnterSendsItAndEscapeLeavesTheFieldOrTheCameraViewer) {
    ui::InputField& field = *Game(0).chatField;
    Tap(0, input::Key::T);
    EXPECT_EQ(Ui(0).selected(), &field);
    Input(0).TypeText("over here");
    Tap(0, input::Key::Num1);  // typed, not a slot
    EXPECT_EQ(Hud(0).currSlot, -1);
    Tap(0, input::Key::Enter);
    EXPECT_EQ(Ui(0).selected(), nullptr) << "the game has the keys again";
    EXPECT_TRUE(field.text.empty());
    const auto sent = [](const std::vector<std::string>& lines) {
        return lines.size() == 1 && lines[0].find("over here") != std::string::npos;
    };
    ASSERT_TRUE(rig_.StepUntil([&] { return sent(ChatLines(0)) && sent(ChatLines(1)); }, 200));

    Tap(0, input::Key::T);
    Input(0).TypeText("never mind");
    Tap(0, input::Key::Escape);
    EXPECT_EQ(Ui(0).selected(), nullptr);
    rig_.Step(30);
    EXPECT_EQ(ChatLines(1).size(), 1u) << "nothing more was sent";

    // A camera for the viewer on this device alone: the two no longer hold the same cameras.
    rig_.checkAgreement = false;
    GameObject& cam = *Game(0).scene().Instantiate("pickupCamera", {0, 0, 0}, math::Identity());
    Game(0).cams.emplace_back(&cam);
    rig_.Step(2);
    Hud(0).OnCamera(0);
    ASSERT_TRUE(Hud(0).CameraViewerOpen());
    Tap(0, input::Key::T);  // the chat went with the HUD
    EXPECT_EQ(Ui(0).selected(), nullptr);
    Tap(0, input::Key::Escape);
    EXPECT_FALSE(Hud(0).CameraViewerOpen());
    EXPECT_TRUE(Game(0).myPlayer->playerCamera->enabled());
}

TEST_F(HudMatch, MinimapMarkersLineUpWithTheLocalPlayersOwn) {
    MapController& map = *Game(0).mapController;
    rig_.Step(2);
    const Vector3 me = Game(0).myPlayer->transform().position();
    GameObject& trap = Game(0).scene().CreateObject("Trap", &Game(0).pickupParent->transform());
    map.AddTrap(trap.transform());
    const float perMetre =
        map.maxZOnMap / map.maxZOnTerra *
        map.mapIcon->gameObject().GetComponentInParent<ui::Canvas>()->scaleFactor();
    // Where a point of the ground shows, seen from the local player's marker: the map scrolls
    // the way the player walks, so the ground lies turned half a circle.
    const auto expected = [&](const Vector3& world) {
        return OnScreen(*map.myPlayerIcon) - Vector2(world.x - me.x, world.z - me.z) * perMetre;
    };
    for (const Vector3& offset : {Vector3(0, 0, 0), Vector3(40, 0, 0), Vector3(-15, 0, 25)}) {
        trap.transform().SetPosition(me + offset);
        rig_.Step();
        EXPECT_LT(glm::distance(OnScreen(*map.trapIcons[0]), expected(me + offset)), 1.0f)
            << offset.x << "," << offset.z;
    }
    const Vector3 partner = Game(0).otherPlayer->transform().position();
    EXPECT_LT(glm::distance(OnScreen(*map.friendPlayerIcon), expected(partner)), 1.0f);
}

}  // namespace
}  // namespace vz
