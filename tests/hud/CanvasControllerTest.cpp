// The HUD on one device: slots and item switches, firearm buttons, placing, healing, the hotbar,
// the camera viewer and its alert, standing up and the damage arrow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "hud/CanvasController.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/animation/AnimationClip.h"
#include "platform/animation/Animator.h"
#include "platform/animation/AnimatorController.h"
#include "platform/audio/AudioListener.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/InputService.h"
#include "platform/input/LookPad.h"
#include "platform/input/MovementController.h"
#include "platform/navigation/NavObstacle.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "player/PlayerController.h"

namespace vz {
namespace {

using test::TestDevice;

/// Counts the "OnHeal" calls that reach the local player's object.
struct HealRecorder : Component, net::RpcReceiver {
    // Counted per object, so a test reads it through Hud::heals: 0 means the call has not arrived,
    // 1 means exactly one heal went out.
    int heals = 0;
    void OnHeal() { ++heals; }
    void RegisterRpcs(net::RpcTable& table) override {
        // Binds the method to the message name the HUD's heal is sent under. Without this entry
        // the call would reach the player's object but not this counter.
        table.Add(msg::kOnHeal, this, &HealRecorder::OnHeal);
    }
};

// Builds a fresh controller on each call, so the body and the hands do not share one. It declares
// the four parameters the tests set or read and one state without transitions, so changing a
// parameter moves no animation; the tests look at the parameter values alone.
anim::ControllerPtr Graph() {
    auto c = std::make_shared<anim::AnimatorController>("test");
    c->AddInteger("Type").AddBool("Shot").AddBool("Reload").AddBool("Knock");
    c->AddState("Idle", std::make_shared<anim::AnimationClip>("Idle", 1.0f, true));
    return c;
}

// A firearm's count text is loaded/reserve, so Firearm(1, 2, 4) reads "2/4". The type is left at
// Item's default, and number says whether the slot holds the weapon at all: with 0 the slot counts
// as empty.
Item Firearm(int32_t number, int32_t loaded, int32_t reserve) {
    Item i;
    i.number = number;
    i.currValue = loaded;
    i.value = reserve;
    i.maxValue = 30;
    return i;
}

// A placeable's count text is number/maxValue, so two cameras with a cap of three read "2/3".
// Placing one takes it off number; the magazine fields play no part and keep their defaults.
Item Placeable(ItemType type, int32_t number, int32_t cap) {
    Item i;
    i.type = type;
    i.number = number;
    i.maxValue = cap;
    return i;
}

/// A small "Game": the match controller, a HUD with four slots and every widget it touches, and
/// a local player with both animators, a camera rig, and an inventory of the test's choosing.
struct Hud {
    // Owns the device and the scene that all the raw pointers below point into, so they are valid
    // only as long as this member lives.
    TestDevice t;
    GameController* game = nullptr;
    CanvasController* hud = nullptr;
    PlayerController* me = nullptr;
    HealRecorder* heals = nullptr;
    // The body's animator sits on the player object and the hands' animator under the camera. They
    // are kept apart because the HUD does not always change them together: emptying the hands
    // resets the hands at once and the body a frame later.
    anim::Animator* body = nullptr;
    anim::Animator* hands = nullptr;
    GameObject* eye = nullptr;
    GameObject* head = nullptr;
    // Both lists run parallel to hud->inventorySlots: entry i is the notice or count text of slot
    // i.
    std::vector<ui::Text*> notices;
    std::vector<ui::Text*> counts;

    // The default fills all four slots: 0 is the rifle with two loaded, 1 the flare gun, 2 the
    // cameras and 3 the traps. The tests address slots by these indices, so changing the order
    // changes what they check.
    explicit Hud(std::vector<Item> inventory = {Firearm(1, 2, 4), Firearm(1, 1, 2),
                                                Placeable(ItemType::Camera, 2, 3),
                                                Placeable(ItemType::Trap, 1, 3)}) {
        Scene& s = t.scene();
        GameObject& controller = s.CreateObject("GameController");
        controller.tag = "GameController";
        controller.AddComponent<net::NetworkView>().viewId = 1;
        game = &controller.AddComponent<GameController>();
        game->st = true;

        GameObject& canvas = ui::CreateCanvas(s, "InterfaceCanvas");
        hud = &canvas.AddComponent<CanvasController>();
        game->cController = hud;
        hud->interfaceCanvas = canvas.GetComponent<ui::Canvas>();
        hud->controllerCanvas = ui::CreateCanvas(s, "ControllerCanvas").GetComponent<ui::Canvas>();
        hud->clearCanvas = ui::CreateCanvas(s, "ClearCanvas").GetComponent<ui::Canvas>();
        // Off from the start, because it is the canvas that replaces the other two while the
        // camera viewer is open or the player is down. Tests tell the two modes apart by which
        // canvases are enabled.
        hud->clearCanvas->SetEnabled(false);
        // The resting height of -20 is what the hotbar test counts from: the bar climbs 145 units
        // to 125 and has to come back to this value.
        hud->hotbar = &ui::CreateRect(canvas, "Hotbar", {0, -20}, {600, 100});
        for (size_t i = 0; i < inventory.size(); ++i) {
            Slot slot;
            // Ids start at 1 because 0 in the animators' "Type" stands for empty hands. Slot 2
            // therefore shows up as Type 3.
            slot.animationId = static_cast<int32_t>(i) + 1;
            GameObject& b =
                ui::CreateRect(hud->hotbar->gameObject(), "Slot", {0, 0}, {90, 90}).gameObject();
            slot.slotButton = &b.AddComponent<ui::Button>();
            // Has to be the slot button's first child: the picture test finds the slot's icon
            // through GetChild(0) and then by the name "Icon".
            GameObject& frame = ui::CreateRect(b, "Frame", {0, 0}, {90, 90}).gameObject();
            ui::CreateRect(frame, "Icon", {0, 0}, {60, 60}).gameObject().AddComponent<ui::Image>();
            counts.push_back(&ui::CreateRect(frame, "Count", {0, -30}, {90, 20})
                                  .gameObject()
                                  .AddComponent<ui::Text>());
            GameObject& backlight = ui::CreateRect(b, "Backlight", {0, 0}, {96, 96}).gameObject();
            slot.backlight = &backlight.AddComponent<ui::Image>();
            backlight.SetActive(false);
            // The notice object is what gets switched on and off as the slot's statusLight, while
            // the words are in a text below it. Tests therefore check the object for visibility
            // and the child for "empty".
            GameObject& notice = ui::CreateRect(b, "Notice", {0, 50}, {90, 20}).gameObject();
            notices.push_back(&ui::CreateRect(notice, "Text", {0, 0}, {90, 20})
                                   .gameObject()
                                   .AddComponent<ui::Text>());
            notice.SetActive(false);
            slot.statusLight = &notice;
            hud->inventorySlots.push_back(slot);
        }
        // Makes a button with an image and the given visibility. The image matters for the
        // numbered camera buttons, whose tint carries the alert. Starting hidden means that a
        // button found shown later was shown by the HUD or by the test itself.
        auto button = [&](const char* name, bool shown) {
            GameObject& o = ui::CreateRect(canvas, name, {0, 0}, {50, 50}).gameObject();
            o.AddComponent<ui::Button>();
            o.AddComponent<ui::Image>();
            o.SetActive(shown);
            return &o;
        };
        hud->reloadButton = button("Reload", false);
        hud->fireButton = button("Fire", false);
        hud->buildButton = button("Build", false);
        hud->cancelBuildButton = button("CancelBuild", false);
        hud->flashlightButton = button("Flashlight", false);
        hud->medkitButton = button("Medkit", false);
        hud->cameraButton = button("CameraButton", false);
        // Must be the camera button's first child, since the alert test fetches it with
        // GetChild(0). Its colour is also the reference that an alerted camera's button is
        // compared with.
        GameObject& marker =
            ui::CreateRect(*hud->cameraButton, "Alert", {0, 0}, {10, 10}).gameObject();
        marker.AddComponent<ui::Image>().color = Color(1, 0.2f, 0.1f, 1);
        marker.SetActive(false);
        // One more button than the three cameras the tests add, so the last one can show that
        // buttons without a camera stay hidden.
        for (int i = 0; i < 4; ++i) hud->cameraButtons.emplace_back(button("CameraN", false));
        hud->cameraLayer =
            &ui::CreateRect(hud->clearCanvas->gameObject(), "CameraLayer", {0, 0}, {100, 100})
                 .gameObject();
        hud->cameraLayer->SetActive(false);
        hud->standUpLayer =
            &ui::CreateRect(hud->clearCanvas->gameObject(), "StandUp", {0, 0}, {100, 100})
                 .gameObject();
        hud->standUpBar = &ui::CreateRect(*hud->standUpLayer, "Bar", {0, 0}, {100, 10})
                               .gameObject()
                               .AddComponent<ui::Image>();
        hud->standUpLayer->SetActive(false);
        // One object serves as both healBarObject, which is shown and hidden, and healBar, whose
        // fill is the progress.
        GameObject& heal = ui::CreateRect(canvas, "HealBar", {0, 0}, {100, 10}).gameObject();
        hud->healBarObject = &heal;
        hud->healBar = &heal.AddComponent<ui::Image>();
        hud->healBar->SetFillAmount(0);
        heal.SetActive(false);
        hud->bloodGroup = &ui::CreateRect(canvas, "Blood", {0, 0}, {100, 100})
                               .gameObject()
                               .AddComponent<ui::CanvasGroup>();
        hud->bloodGroup->alpha = 0;
        hud->damageArrow = &ui::CreateRect(canvas, "Arrow", {0, 0}, {40, 40});
        hud->damageArrow->gameObject().AddComponent<ui::CanvasGroup>().alpha = 0;

        GameObject& player = s.CreateObject("Me");
        player.AddComponent<net::NetworkView>().viewId = 10001;
        heals =
            &player.AddComponent<HealRecorder>();  // ahead of the player: it sees the call first
        player.AddComponent<input::MovementController>();
        body = &player.AddComponent<anim::Animator>(Graph());
        me = &player.AddComponent<PlayerController>();
        // The parameter is empty after this move, so the slot loop above has to run first and the
        // loop below goes over the player's own list.
        me->inventory = std::move(inventory);
        for (Item& item : me->inventory) {
            // Every item gets its own hidden object. When it turns active, the switch has reached
            // the point where the new item is raised.
            item.go = &s.CreateObject("InHands", &player.transform());
            item.go->SetActive(false);
        }
        head = &s.CreateObject("Head", &player.transform());
        head->transform().SetLocalPosition({0, 1.6f, 0});
        me->playerHead = head;
        // Created at the head's origin, so a local position of zero is the normal view. Standing
        // up has to bring the eye back to exactly this place.
        eye = &s.CreateObject("Eye", &head->transform());
        me->playerCamera = &eye->AddComponent<render::Camera>();
        eye->AddComponent<audio::AudioListener>();
        eye->AddComponent<render::Light>().SetEnabled(false);
        // The collider and the obstacle belong to the loose camera of a knocked-down player and
        // start off. The stand-up test turns them on by hand and expects the HUD to turn them off
        // again.
        eye->AddComponent<physics::BoxCollider>(Vector3(0.3f)).SetEnabled(false);
        eye->AddComponent<nav::NavObstacle>().SetEnabled(false);
        GameObject& handsObject = s.CreateObject("Hands0", &eye->transform());
        hands = &handsObject.AddComponent<anim::Animator>(Graph());
        me->handsAnimator = hands;
        // The same object is the animator's owner and the first entry of hands, so hiding hands[0]
        // in the camera viewer hides what the hands animator moves.
        me->hands.emplace_back(&handsObject);
        me->characters.emplace_back(&s.CreateObject("Character0", &player.transform()));
        me->characters[0]->SetActive(false);
        // One frame runs before a test touches anything, so the components have started. The body
        // animator is assigned after it, which makes this value the one the tests work with
        // whatever that frame did.
        t.Frames(1);
        me->anim = body;
    }

    std::vector<Item>& inventory() { return me->inventory; }
    // An empty reference counts as hidden. The check reads the object's own flag and not its
    // parents', so a button can be "shown" while its canvas is disabled.
    bool Shown(const Ref<GameObject>& o) const { return o && o->activeSelf(); }
    // Steps whole frames of 0.02 s. Adding 0.5 rounds to the nearest frame, so a quotient that
    // lands just under 35 for 0.7 s still gives 35 frames instead of 34.
    void Seconds(float s) { t.Frames(static_cast<int>(s / 0.02f + 0.5f)); }
    /// Selects `slot` from empty hands and lets the switch finish.
    void Select(int32_t slot) {
        // A switch takes about 0.6 s and slot presses during it are ignored, so 0.7 s leaves the
        // HUD ready for the next press. Calling this for the slot already held would empty the
        // hands instead.
        hud->OnSlot(slot);
        Seconds(0.7f);
    }
    // Sets up a camera as if it had already been placed: the pickup on the root, the view with its
    // camera and listener below it, both off. It goes into cams, which the viewer indexes in the
    // order added, and into pickups, where DestroyPickup finds it by pickupId.
    GameObject& AddCamera(int32_t pickupId, const Vector3& at) {
        GameObject& cam = t.scene().CreateObject("Cam");
        cam.transform().SetPosition(at);
        auto& pickup = cam.AddComponent<PickupController>();
        pickup.item.type = ItemType::Camera;
        pickup.pickupId = pickupId;
        GameObject& view = t.scene().CreateObject("CameraView", &cam.transform());
        view.AddComponent<render::Camera>().SetEnabled(false);
        view.AddComponent<audio::AudioListener>().SetEnabled(false);
        game->cams.emplace_back(&cam);
        game->pickups.emplace_back(&pickup);
        return cam;
    }
    // The view's camera starts disabled, so true means the viewer turned it on. The object must
    // have a camera below it, as those from AddCamera do.
    bool Watching(GameObject& cam) {
        return cam.GetComponentInChildren<render::Camera>(true)->enabled();
    }
};

TEST(CanvasController, UpdateInventoryWritesCountsAndShowsTheMedkitAndFlashlightButtons) {
    Hud h;
    h.me->medicCount = 1;
    h.me->flashlight = true;
    // One round less than the inventory was built with, so the expected "1/4" can come only from
    // the values passed in now and not from an earlier "2/4".
    h.inventory()[0].currValue = 1;
    h.hud->UpdateInventory(h.inventory());
    const std::vector<std::string> want{"1/4", "1/2", "2/3", "1/3"};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(h.counts[i]->text, want[i]) << "slot " << i;
    EXPECT_TRUE(h.Shown(h.hud->medkitButton));
    EXPECT_TRUE(h.Shown(h.hud->flashlightButton));

    h.me->medicCount = 0;
    h.me->flashlight = false;  // a shown flashlight button stays
    h.hud->UpdateInventory(h.inventory());
    EXPECT_FALSE(h.Shown(h.hud->medkitButton));
    EXPECT_TRUE(h.Shown(h.hud->flashlightButton));
}

// Follows one full switch in each direction. The slot number, buttons and backlight change with
// the press, the animators by the end of the frame, the item about halfway through, and the busy
// flag drops after about 0.6 s.
TEST(CanvasController, SelectingASlotRaisesItsItemAfterTheSwitchAndPressingItAgainEmptiesTheHands) {
    Hud h;
    h.hud->OnSlot(2);
    EXPECT_TRUE(h.hud->switchItemsOnHands);
    EXPECT_EQ(h.hud->currSlot, 2);
    EXPECT_TRUE(h.Shown(h.hud->buildButton));
    EXPECT_FALSE(h.Shown(h.hud->fireButton));
    EXPECT_TRUE(h.hud->inventorySlots[2].backlight->gameObject().activeSelf());
    h.t.Frames(1);  // the end of the frame sets the item's animation on both animators
    EXPECT_EQ(h.hands->GetInteger("Type"), 3);
    EXPECT_EQ(h.body->GetInteger("Type"), 3);
    // 16 frames, or 0.32 s, after the press the item is in the hands. After 15 more, at 0.62 s,
    // the switch is over.
    h.Seconds(0.3f);
    EXPECT_TRUE(h.Shown(h.inventory()[2].go));
    h.Seconds(0.3f);
    EXPECT_FALSE(h.hud->switchItemsOnHands);

    // The hands' animator drops to 0 inside the call, while the body still holds 3 until the frame
    // ends. The checks before and after the next frame pin down that order.
    h.hud->OnSlot(2);
    EXPECT_EQ(h.hud->currSlot, -1);
    EXPECT_EQ(h.hands->GetInteger("Type"), 0);  // at once
    EXPECT_EQ(h.body->GetInteger("Type"), 3);
    EXPECT_FALSE(h.Shown(h.inventory()[2].go));
    EXPECT_FALSE(h.hud->inventorySlots[2].backlight->gameObject().activeSelf());
    for (const auto& b : {h.hud->reloadButton, h.hud->fireButton, h.hud->buildButton})
        EXPECT_FALSE(h.Shown(b));
    h.t.Frames(1);
    EXPECT_EQ(h.hands->GetInteger("Type"), 0);
    EXPECT_EQ(h.body->GetInteger("Type"), 0);
    // With the frame above this makes 30 frames, or 0.60 s, and the switch is still running. Two
    // more frames end it, so putting an item away takes as long as taking one out.
    h.Seconds(0.58f);
    EXPECT_TRUE(h.hud->switchItemsOnHands);
    h.Seconds(0.04f);
    EXPECT_FALSE(h.hud->switchItemsOnHands);
}

TEST(CanvasController, FireAndPlaceButtonsShowThePictureOfWhatIsInHand) {
    Hud h;
    // The shared rig builds these buttons without an icon, so the test adds one to each under the
    // same name the slots use.
    ui::Image& fireIcon = ui::CreateRect(*h.hud->fireButton, "Icon", {0, 0}, {30, 30})
                              .gameObject()
                              .AddComponent<ui::Image>();
    ui::Image& buildIcon = ui::CreateRect(*h.hud->buildButton, "Icon", {0, 0}, {30, 30})
                               .gameObject()
                               .AddComponent<ui::Image>();
    std::vector<ui::SpriteRef> pictures;
    // Each slot gets its own sprite object, so comparing the pointers tells exactly which slot's
    // picture was copied to the button.
    for (size_t i = 0; i < h.hud->inventorySlots.size(); ++i) {
        auto sprite = std::make_shared<ui::Sprite>();
        sprite->name = "slot" + std::to_string(i);
        pictures.push_back(sprite);
        h.hud->inventorySlots[i]
            .slotButton->transform()
            .GetChild(0)
            ->Find("Icon")
            ->gameObject()
            .GetComponent<ui::Image>()
            ->sprite = sprite;
    }
    // Returning to slot 1 shows that the picture is replaced at every switch and not just set
    // once. No slot comes twice in a row, as the second press would empty the hands.
    for (int32_t slot : {1, 0, 1}) {
        h.hud->OnSlot(slot);
        EXPECT_EQ(fireIcon.sprite, pictures[static_cast<size_t>(slot)]) << "slot " << slot;
        h.Seconds(0.7f);  // the switch runs out
    }
    EXPECT_EQ(buildIcon.sprite, nullptr) << "a firearm leaves the place button alone";
    for (int32_t slot : {2, 3}) {
        h.hud->OnSlot(slot);
        EXPECT_EQ(buildIcon.sprite, pictures[static_cast<size_t>(slot)]) << "slot " << slot;
        h.Seconds(0.7f);
    }
    EXPECT_FALSE(h.Shown(h.hud->fireButton));
    EXPECT_EQ(fireIcon.sprite, pictures[1]) << "a placeable leaves the fire button alone";
}

TEST(CanvasController, PressDuringASwitchOnlyRaisesTheHotbar) {
    Hud h;
    h.hud->OnSlot(0);
    h.Seconds(0.5f);
    // Lowered by hand so the reset to 2 is visible. The press comes 0.5 s into a switch of about
    // 0.6 s, so it may restart the delay but must not change the slot or the buttons.
    h.hud->hotbarDelay = 0.1f;
    h.hud->OnSlot(3);
    EXPECT_EQ(h.hud->currSlot, 0);
    EXPECT_FLOAT_EQ(h.hud->hotbarDelay, 2);
    EXPECT_TRUE(h.Shown(h.hud->fireButton));
    EXPECT_FALSE(h.Shown(h.hud->buildButton));
}

TEST(CanvasController, EmptySlotShowsEmptyAndKeepsTheSelection) {
    Hud h({Firearm(0, 0, 0), Firearm(1, 1, 2), Placeable(ItemType::Camera, 0, 3),
           Placeable(ItemType::Trap, 1, 3)});
    h.Select(1);
    // Covers an empty firearm slot and an empty placeable slot. Neither press starts a switch,
    // which is why both can follow each other without waiting.
    for (int32_t empty : {0, 2}) {
        h.hud->OnSlot(empty);
        EXPECT_EQ(h.hud->currSlot, 1);
        EXPECT_FALSE(h.hud->switchItemsOnHands);
        EXPECT_TRUE(h.hud->inventorySlots[empty].statusLight->activeSelf());
        EXPECT_EQ(h.notices[empty]->text, "empty");
    }
    h.hud->OnSlot(-1);  // never looks at a count
    EXPECT_EQ(h.hud->currSlot, -1);
}

// The rifle may reload with fewer than two rounds in and the flare gun only with none, both only
// while there is a reserve. Pressing fire on an empty magazine falls through to the same reload.
TEST(CanvasController, FireAndReloadFollowTheMagazinesAndTheReserve) {
    struct Case {
        int32_t slot;
        int32_t loaded, reserve;
        bool shoot;  // press fire (else reload)
        bool shot, reloads, empty;
    };
    const Case cases[] = {
        {0, 2, 4, true, true, false, false},    // a loaded rifle fires
        {0, 0, 4, true, false, true, false},    // fire with an empty magazine reloads
        {0, 0, 0, true, false, false, true},    // ... and with no reserve says so
        {0, 1, 4, false, false, true, false},   // the rifle with one in may reload
        {0, 2, 4, false, false, false, false},  // with two it may not
        {1, 1, 2, false, false, false, false},  // the flare gun with one in may not
        {1, 0, 2, false, false, true, false},
    };
    for (const Case& c : cases) {
        // A new rig for each case, because a Shot or Reload flag or a running switch left over
        // from one case would decide the next.
        Hud h;
        h.inventory()[c.slot].currValue = c.loaded;
        h.inventory()[c.slot].value = c.reserve;
        h.Select(c.slot);
        if (c.shoot)
            h.hud->OnShot();
        else
            h.hud->OnReload();
        const std::string what =
            "slot " + std::to_string(c.slot) + " loaded " + std::to_string(c.loaded);
        EXPECT_EQ(h.body->GetBool("Shot"), c.shot) << what;
        EXPECT_EQ(h.hands->GetBool("Shot"), c.shot) << what;
        EXPECT_EQ(h.hands->GetBool("Reload"), c.reloads) << what;
        EXPECT_EQ(h.body->GetBool("Reload"), c.reloads) << what;
        // The flag that marks an item switch also marks a shot or a reload in progress. If it is
        // still down after the press, the HUD refused the action.
        EXPECT_EQ(h.hud->switchItemsOnHands, c.shot || c.reloads) << what;
        EXPECT_EQ(h.hud->inventorySlots[c.slot].statusLight->activeSelf(), c.empty) << what;
    }
    Hud h;
    h.Select(2);  // a placeable item neither fires nor reloads
    h.hud->OnShot();
    h.hud->OnReload();
    EXPECT_FALSE(h.hud->switchItemsOnHands);
}

// The search goes by the number left in each slot. With {0, 1, 2, 1} the trap slot drops to 0,
// slots 1 and 2 still hold something, and 1 wins; with {0, 0, 0, 1} nothing is left and the
// selection becomes -1.
TEST(CanvasController, PlacingTheLastItemOfASlotSelectsTheLowestSlotStillHoldingSomething) {
    struct Case {
        std::vector<int32_t> numbers;  // slots 0..3, slot 3 holds the last trap
        int32_t next;
    };
    for (const Case& c : {Case{{0, 1, 2, 1}, 1}, Case{{0, 0, 2, 1}, 2}, Case{{0, 0, 0, 1}, -1}}) {
        Hud h({Firearm(c.numbers[0], 0, 0), Firearm(c.numbers[1], 1, 0),
               Placeable(ItemType::Camera, c.numbers[2], 3),
               Placeable(ItemType::Trap, c.numbers[3], 3)});
        h.Select(3);
        GameObject& preview = h.t.scene().CreateObject("TrapPreview");
        preview.AddComponent<PickupController>().item.type = ItemType::Trap;
        // The preview and the building flag are set by hand to stand for a placement under way.
        // OnBuild has to clear both, or the HUD would go on treating a live object as a preview.
        h.me->_bp = &preview;
        h.me->building = true;
        h.hud->OnBuild();
        EXPECT_FALSE(h.me->building);
        EXPECT_FALSE(h.me->_bp);
        EXPECT_EQ(h.inventory()[3].number, 0);
        EXPECT_EQ(h.counts[3]->text, "0/3");
        EXPECT_EQ(h.game->pickups.size(), 1u);  // the preview went live
        EXPECT_TRUE(h.game->cams.empty());
        EXPECT_EQ(h.hud->currSlot, c.next);
    }
}

// Two cameras are held, so one remains after placing and the slot stays selected. The object
// entered in cams must be the preview itself, not a copy, since that is the one standing in the
// world.
TEST(CanvasController, PlacingACameraAddsItToTheWatchableCamerasAndKeepsTheSlot) {
    Hud h;
    h.Select(2);
    GameObject& preview = h.t.scene().CreateObject("CameraPreview");
    preview.AddComponent<PickupController>().item.type = ItemType::Camera;
    h.me->_bp = &preview;
    h.me->building = true;
    h.hud->OnBuild();
    ASSERT_EQ(h.game->cams.size(), 1u);
    EXPECT_EQ(h.game->cams[0].get(), &preview);
    EXPECT_EQ(h.inventory()[2].number, 1);
    EXPECT_EQ(h.hud->currSlot, 2);
}

TEST(CanvasController, CancellingAPlacementDestroysThePreview) {
    Hud h;
    h.Select(3);
    GameObject& preview = h.t.scene().CreateObject("TrapPreview");
    h.me->_bp = &preview;
    h.me->building = true;
    // These two lines imitate the buttons during a placement: cancel is offered and build is
    // greyed out. Cancelling has to undo both.
    h.hud->cancelBuildButton->SetActive(true);
    h.hud->buildButton->GetComponent<ui::Button>()->interactable = false;
    h.hud->OnSlot(2);  // a slot press cancels it too
    h.t.Frames(1);
    EXPECT_FALSE(h.me->building);
    EXPECT_FALSE(h.me->_bp);
    EXPECT_FALSE(h.Shown(h.hud->cancelBuildButton));
    EXPECT_TRUE(h.hud->buildButton->GetComponent<ui::Button>()->interactable);
    // A cancelled placement costs nothing: the single trap is still in its slot.
    EXPECT_EQ(h.inventory()[3].number, 1);
}

TEST(CanvasController, AHealSpendsOneMedkitAfterFiveSecondsAndAnInterruptedOneSpendsNone) {
    Hud h;
    h.me->medicCount = 1;
    h.me->currHp = 100;
    h.hud->OnHeal();
    EXPECT_FALSE(h.hud->healing);  // refused at full health
    h.me->currHp = 60;
    h.hud->OnHeal();
    EXPECT_TRUE(h.hud->healing);
    // 2 of 5 seconds gives a fill of 0.4. The tolerance of 0.01 covers two frames, each adding
    // 0.004.
    h.Seconds(2);
    EXPECT_TRUE(h.Shown(h.hud->healBarObject));
    EXPECT_NEAR(h.hud->healBar->fillAmount(), 0.4f, 0.01f);
    // Clearing the flag is all an interruption does; the running heal notices it by the next
    // frame, hides its bar and resets the fill without sending OnHeal.
    h.hud->healing = false;  // a bite
    h.t.Frames(1);
    EXPECT_FALSE(h.Shown(h.hud->healBarObject));
    EXPECT_EQ(h.hud->healBar->fillAmount(), 0);
    EXPECT_EQ(h.me->medicCount, 1);
    EXPECT_EQ(h.heals->heals, 0);

    // Starts again from zero. If the two seconds of the interrupted heal were kept, the call would
    // already have come before the 4.9 s check.
    h.hud->OnHeal();
    h.Seconds(4.9f);
    EXPECT_EQ(h.heals->heals, 0);
    h.Seconds(0.2f);
    EXPECT_EQ(h.heals->heals, 1);
    EXPECT_EQ(h.me->medicCount, 0);
    EXPECT_FALSE(h.hud->healing);
    EXPECT_FALSE(h.Shown(h.hud->medkitButton));
    h.hud->OnHeal();  // no medkits left
    EXPECT_FALSE(h.hud->healing);
}

TEST(CanvasController, HotbarClimbsStaysTwoSecondsAfterThePressAndComesBack) {
    Hud h;
    h.hud->OnSlot(0);
    // Entry i holds the bar's height after frame i + 1. From -20, seven steps of 20 give 120 at
    // ys[6], and the eighth is cut to 5 to stop at 125.
    std::vector<float> ys;
    for (int i = 0; i < 150; ++i) {
        h.t.Frames(1);
        ys.push_back(h.hud->hotbar->anchoredPosition().y);
    }
    // 20 units a frame: 145 units take 8 frames, the last one partial.
    EXPECT_FLOAT_EQ(ys[6], 120);
    EXPECT_FLOAT_EQ(ys[7], 125);
    // Finds the first frame in which the bar has left the top. Two seconds are 100 frames of 0.02
    // s, hence an index near 100.
    size_t down = 8;
    while (down < ys.size() && ys[down] == 125) ++down;
    EXPECT_NEAR(static_cast<double>(down), 100,
                1);  // 2 s after the press, give or take the last frame
    // Stops the test before the reads below could run past the list. Going down mirrors the climb:
    // seven steps from 125 reach -15, and the eighth is cut short at -20.
    ASSERT_LT(down + 7, ys.size());
    EXPECT_FLOAT_EQ(ys[down + 6], -15);
    EXPECT_FLOAT_EQ(ys[down + 7], -20);
    EXPECT_FLOAT_EQ(ys.back(), -20);
}

TEST(CanvasController, CameraButtonsFollowTheListAndTheViewerOpensOnTheFirstCamera) {
    Hud h;
    h.t.Frames(1);
    EXPECT_FALSE(h.Shown(h.hud->cameraButton));
    GameObject& a = h.AddCamera(-10, {0, 0, 0});
    GameObject& b = h.AddCamera(-11, {5, 0, 0});
    GameObject& c = h.AddCamera(-12, {10, 0, 0});
    h.t.Frames(1);
    EXPECT_TRUE(h.Shown(h.hud->cameraButton));
    EXPECT_FALSE(h.Shown(h.hud->cameraButtons[0]));  // from the next frame on
    h.t.Frames(1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h.Shown(h.hud->cameraButtons[i]), i < 3) << i;

    h.Select(2);
    // The viewer is closed, so this press just opens it and the 2 is not used: the view starts at
    // camera 0. The same call made again below, with the viewer open, does pick camera 2.
    h.hud->OnCamera(2);
    EXPECT_TRUE(h.hud->CameraViewerOpen());
    EXPECT_EQ(h.hud->currCam, 0);
    EXPECT_TRUE(h.Watching(a));
    EXPECT_FALSE(h.Watching(b));
    EXPECT_FALSE(h.me->playerCamera->enabled());
    EXPECT_FALSE(h.eye->GetComponent<audio::AudioListener>()->enabled());
    EXPECT_FALSE(h.me->gameObject().GetComponent<input::MovementController>()->canControl);
    EXPECT_FALSE(h.me->hands[0]->activeSelf());
    EXPECT_TRUE(h.me->characters[0]->activeSelf());
    EXPECT_FALSE(h.hud->interfaceCanvas->enabled());
    EXPECT_FALSE(h.hud->controllerCanvas->enabled());
    EXPECT_TRUE(h.hud->clearCanvas->enabled());

    h.hud->OnCamera(2);
    EXPECT_EQ(h.hud->currCam, 2);
    EXPECT_FALSE(h.Watching(a));
    EXPECT_TRUE(h.Watching(c));
    // Choosing the camera already watched must leave it on. Switching the new one on first and the
    // old one off afterwards would turn off this very camera and its listener.
    h.hud->OnCamera(2);
    EXPECT_EQ(h.hud->currCam, 2);
    EXPECT_TRUE(h.Watching(c));
    EXPECT_TRUE(c.GetComponentInChildren<audio::AudioListener>(true)->enabled());

    // Closing has to undo everything opening changed: the player's camera, control, hands,
    // character model and all three canvases. Anything missed would leave the player blind or
    // unable to move.
    h.hud->OnCloseCamera();
    EXPECT_FALSE(h.hud->CameraViewerOpen());
    EXPECT_FALSE(h.Watching(c));
    EXPECT_TRUE(h.me->playerCamera->enabled());
    EXPECT_TRUE(h.me->gameObject().GetComponent<input::MovementController>()->canControl);
    EXPECT_TRUE(h.me->hands[0]->activeSelf());
    EXPECT_FALSE(h.me->characters[0]->activeSelf());
    EXPECT_TRUE(h.hud->interfaceCanvas->enabled());
    EXPECT_TRUE(h.hud->controllerCanvas->enabled());
    EXPECT_FALSE(h.hud->clearCanvas->enabled());
}

TEST(CanvasController, TheLookPadTurnsTheWatchedCameraByATenthOfItsDrag) {
    Hud h;
    auto& input = h.t.device->AddService(std::make_unique<input::InputService>(*h.t.device));
    GameObject& pad =
        ui::CreateRect(*h.hud->cameraLayer, "LookpadCamera", {0, 0}, {100, 100}).gameObject();
    pad.AddComponent<ui::Image>();
    h.hud->lookpadCamera = &pad.AddComponent<input::LookPad>();
    h.AddCamera(-10, {0, 0, 0});
    GameObject& second = h.AddCamera(-11, {5, 0, 0});
    h.t.Frames(2);
    // The first call opens the viewer on camera 0 and the second moves to camera 1, so the drag is
    // checked on the camera being watched and not just on the first in the list.
    h.hud->OnCamera(0);
    h.hud->OnCamera(1);
    const Vector2 at =
        h.hud->lookpadCamera->gameObject().GetComponent<ui::RectTransform>()->LocalToScreen({0, 0});
    input.FingerDown(0, at);
    // A frame after each touch event lets the pad see every move separately: 30 units, then 20
    // more. At a tenth of a degree per unit that is 3 + 2 = 5 degrees.
    h.t.Frames(1);
    input.FingerMove(0, at + Vector2(30, 0));
    h.t.Frames(1);
    input.FingerMove(0, at + Vector2(50, 0));
    h.t.Frames(1);
    Transform& eye = second.GetComponentInChildren<render::Camera>(true)->transform();
    EXPECT_NEAR(eye.localEulerAngles().y, 5, 1e-3f);  // 50 units dragged, no frame-time factor
    input.FingerUp(0);
    // With the finger lifted the angle must hold, so the last drag may not be applied again in
    // later frames.
    h.t.Frames(3);
    EXPECT_NEAR(eye.localEulerAngles().y, 5, 1e-3f);
}

TEST(CanvasController, RemovingTheWatchedCameraMovesTheViewerOffIt) {
    Hud h;
    // Held as a Ref because it reads as empty once the object is destroyed; a plain pointer could
    // not be tested for that.
    Ref<GameObject> a = &h.AddCamera(-10, {0, 0, 0});
    h.AddCamera(-11, {5, 0, 0});
    Ref<GameObject> c = &h.AddCamera(-12, {10, 0, 0});
    h.hud->OnCamera(0);
    h.hud->OnCamera(2);
    h.game->DestroyPickup(-12);  // the watched one, not first: back to the one before it
    EXPECT_TRUE(h.hud->CameraViewerOpen());
    EXPECT_EQ(h.hud->currCam, 1);
    // The viewer has moved off the camera inside DestroyPickup, but the object's destruction is
    // checked only after a frame has run.
    h.t.Frames(1);
    EXPECT_FALSE(c);

    h.hud->OnCamera(0);
    EXPECT_EQ(h.hud->currCam, 0);
    h.game->DestroyPickup(-10);  // the first, watched: the viewer closes
    EXPECT_FALSE(h.hud->CameraViewerOpen());
    EXPECT_TRUE(h.me->playerCamera->enabled());
    h.t.Frames(1);
    EXPECT_FALSE(a);
    ASSERT_EQ(h.game->cams.size(), 1u);

    // Watched last, removed while closed: the index points past the list and nothing fails.
    h.hud->currCam = 5;
    // Closing a viewer that is already closed, with index 5 in a list of one, must not touch the
    // list. Opening then sets the index back to 0.
    h.hud->OnCloseCamera();
    h.hud->OnCamera(3);
    EXPECT_EQ(h.hud->currCam, 0);
    EXPECT_TRUE(h.Watching(*h.game->cams[0]));
}

TEST(CanvasController, CameraAlertFollowsTheCreatureWithinTheFogAndClearsASecondAfterItLeaves) {
    Hud h;
    render::RenderSettings::Of(h.t.scene()).fogEndDistance = 22.5f;  // the cameras see 20 m
    // The cameras stand 100 m apart and see 20 m, so the creature near the middle one can raise
    // the alert for that one alone.
    h.AddCamera(-10, {0, 0, 0});
    h.AddCamera(-11, {100, 0, 0});
    h.AddCamera(-12, {200, 0, 0});
    GameObject& creature = h.t.scene().CreateObject("Creature");
    creature.tag = "Vedivoz";
    creature.AddComponent<physics::SphereCollider>(1.0f);
    creature.transform().SetPosition({100, 0, 18});
    // The HUD looks once a second, so 1.1 s is sure to include a look. The creature's centre is 18
    // m from the middle camera and its near side 17 m, well within the 20.
    h.Seconds(1.1f);
    const Color alert =
        h.hud->cameraButton->transform().GetChild(0)->gameObject().GetComponent<ui::Image>()->color;
    auto tint = [&](int i) { return h.hud->cameraButtons[i]->GetComponent<ui::Image>()->color; };
    EXPECT_EQ(tint(1), alert);
    EXPECT_EQ(tint(0), colors::white);
    EXPECT_EQ(tint(2), colors::white);
    EXPECT_TRUE(h.hud->cameraButton->transform().GetChild(0)->gameObject().activeSelf());

    // Its near side 21 m out: inside the fog's end, but past what the cameras see.
    creature.transform().SetPosition({100, 0, 22});
    h.Seconds(0.5f);
    EXPECT_EQ(tint(1), alert);  // the next look is a second after the last
    // Brings the total to about 2.15 s, past the second look. That look finds the creature out of
    // range and clears both the button's tint and the marker.
    h.Seconds(0.55f);
    EXPECT_EQ(tint(1), colors::white);
    EXPECT_FALSE(h.hud->cameraButton->transform().GetChild(0)->gameObject().activeSelf());
}

TEST(CanvasController, TwelveTapsStandAPlayerUpAndTheViewGlidesBackToTheHead) {
    Hud h;
    // Holding slot 1 first gives the HUD an item to return to: after standing up, the hands' Type
    // must be 2 again, that slot's animation id.
    h.Select(1);
    // Knocked down as the player would leave it: the camera loose on the ground with a body.
    h.me->knocked = true;
    h.body->SetBool("Knock", true);
    h.hud->interfaceCanvas->SetEnabled(false);
    h.hud->controllerCanvas->SetEnabled(false);
    h.hud->clearCanvas->SetEnabled(true);
    h.hud->standUpLayer->SetActive(true);
    h.hud->standUpBar->SetFillAmount(0);
    h.hud->bloodGroup->alpha = 1;
    h.hands->SetInteger("Type", 0);
    // Keeps the world placement while letting go of the head. The next line then puts the eye
    // about 1.52 m from the head, which is the distance the glide has to cover.
    h.eye->transform().SetParent(nullptr, true);
    h.eye->transform().SetPosition(h.head->transform().position() + Vector3(0.5f, -1.4f, 0.3f));
    h.eye->transform().SetEulerAngles({80, 10, 0});
    physics::PhysicsWorld::Of(h.t.scene()).SetGravity({0, 0, 0});  // no ground here to lie on
    h.eye->AddComponent<physics::Rigidbody>();
    h.eye->GetComponent<physics::BoxCollider>()->SetEnabled(true);
    h.eye->GetComponent<nav::NavObstacle>()->SetEnabled(true);

    h.t.Frames(1);
    h.hud->OnStandUp();
    h.t.Frames(1);  // the physics step takes the tap's jolt: a turn about the world's x axis
    const Vector3 spin = h.eye->GetComponent<physics::Rigidbody>()->angularVelocity();
    EXPECT_GT(std::fabs(spin.x), 1e-3f);
    EXPECT_NEAR(spin.y, 0, 1e-4f);
    EXPECT_NEAR(spin.z, 0, 1e-4f);
    // Eleven taps in all, each worth 0.085, make 0.935. One frame passed after the first tap and
    // drained 0.02 / 5 = 0.004, so 0.931 is expected.
    for (int i = 0; i < 10; ++i) h.hud->OnStandUp();
    EXPECT_NEAR(h.hud->standUpBar->fillAmount(), 0.935f - 0.02f / 5,
                1e-5f);  // one frame's drain between
    // Sets the exact value so that the drain is measured from a known start: 50 frames are one
    // second and take 0.2, leaving 0.735.
    h.hud->standUpBar->SetFillAmount(0.935f);
    EXPECT_EQ(h.eye->transform().parent(), nullptr);
    h.t.Frames(50);  // the drain: 1/5 a second
    EXPECT_NEAR(h.hud->standUpBar->fillAmount(), 0.735f, 1e-4f);
    h.hud->standUpBar->SetFillAmount(0.935f);
    // The twelfth tap would give 1.02 and is held at 1. Reaching 1 starts the standing up at once:
    // the eye is back under the head, its collider and obstacle are off and the item is in the
    // hands, but the player counts as knocked until the glide ends.
    h.hud->OnStandUp();
    EXPECT_EQ(h.hud->standUpBar->fillAmount(), 1);
    EXPECT_EQ(h.eye->transform().parent(), &h.head->transform());
    EXPECT_FALSE(h.eye->GetComponent<physics::BoxCollider>()->enabled());
    EXPECT_EQ(h.hands->GetInteger("Type"), 2);
    EXPECT_FALSE(h.eye->GetComponent<nav::NavObstacle>()->enabled());
    h.hud->OnStandUp();  // ignored while standing up
    EXPECT_EQ(h.hud->standUpBar->fillAmount(), 1);
    EXPECT_TRUE(h.me->knocked);

    h.Seconds(1);  // ~1.5 m at 5 m/s
    EXPECT_EQ(h.eye->GetComponent<physics::Rigidbody>(), nullptr);
    EXPECT_EQ(h.eye->transform().localPosition(), Vector3(0, 0, 0));
    EXPECT_FALSE(h.me->knocked);
    EXPECT_FALSE(h.body->GetBool("Knock"));
    EXPECT_FALSE(h.hud->standUpLayer->activeSelf());
    EXPECT_TRUE(h.hud->interfaceCanvas->enabled());
    EXPECT_FALSE(h.hud->clearCanvas->enabled());
    EXPECT_TRUE(h.me->gameObject().GetComponent<input::MovementController>()->canControl);
    // The blood fades on its own time: still visible one second after the last tap, gone after
    // three.
    EXPECT_GT(h.hud->bloodGroup->alpha, 0);
    h.Seconds(2);
    EXPECT_EQ(h.hud->bloodGroup->alpha, 0);
}

TEST(CanvasController, DamageArrowPointsAtTheSourceAndFadesInTwoSeconds) {
    struct Case {
        // The player's heading in degrees: 0 faces +z and 90 faces +x.
        float yaw;
        Vector3 from;
        // The arrow's expected turn about z, counted counter-clockwise from straight up: 0 is
        // ahead, 90 left, 180 behind and 270 right.
        float rotation;
    };
    Hud h;
    h.me->transform().SetPosition({10, 0, 10});
    for (const Case& c :
         {Case{0, {10, 2, 20}, 0}, Case{0, {10, 0, 0}, 180}, Case{0, {20, 0, 10}, 270},
          Case{90, {20, 0, 10}, 0}, Case{90, {10, 0, 20}, 90}}) {
        // The angle is relative to where the player faces. The source at {20, 0, 10} lies to the
        // right at yaw 0 and gives 270, but straight ahead at yaw 90 and gives 0. Height does not
        // count: the source 2 m up still gives 0.
        h.me->transform().SetEulerAngles({0, c.yaw, 0});
        h.hud->ShowDamageArrow(c.from);
        EXPECT_NEAR(math::WrapAngle(h.hud->damageArrow->localEulerAngles().z), c.rotation, 1e-3f)
            << c.yaw << " " << c.from.x << "," << c.from.z;
    }
    auto* group = h.hud->damageArrow->gameObject().GetComponent<ui::CanvasGroup>();
    EXPECT_EQ(group->alpha, 1);
    // No frame ran since the last arrow was shown, so the fade starts here from 1. It is linear,
    // with half left after one second and nothing after two.
    h.Seconds(1);
    EXPECT_NEAR(group->alpha, 0.5f, 1e-3f);
    h.Seconds(1);
    EXPECT_NEAR(group->alpha, 0, 1e-6f);
}

}  // namespace
}  // namespace vz
