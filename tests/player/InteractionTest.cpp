// Looking at and taking pickups, and placing traps, cameras and bait with the live preview.
#include <algorithm>

#include "PlayerRig.h"
#include "creature/AnimalController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace vz::test {
namespace {

// The build preview: see-through green where the item may go, see-through red where not.
const Color kSeeThroughGreen{0, 1, 0, 0.5f};
const Color kSeeThroughRed{1, 0, 0, 0.5f};

class Interaction : public PlayerMatch {
  protected:
    Vector3 Eye() { return Me(0).playerCamera->transform().position(); }
    Vector3 View() { return Me(0).playerCamera->transform().forward(); }
    /// A scene pickup of `type` on device i, and the same pickup on the other device.
    PickupController* Scenic(size_t i, ItemType type, int skip = 0) {
        // The count goes down only on pickups of the right type, because && stops before skip-- on
        // the others. With skip = 1 the first match is passed over and the second returned.
        for (const auto& p : Game(i).pickups)
            if (p && p->item.type == type && skip-- == 0) return p.get();
        return nullptr;
    }
    // Null means the pickup is no longer in that device's list, which is how the tests see that it
    // was taken. Emptied entries in the list are passed over.
    PickupController* ById(size_t i, int32_t id) {
        for (const auto& p : Game(i).pickups)
            if (p && p->pickupId == id) return p.get();
        return nullptr;
    }
    /// Puts `p` on device 0 `metres` ahead of the camera, its collider's centre on the view line.
    void PutAhead(PickupController& p, float metres) {
        // A box need not be centred on its object's origin. With the rotation reset, subtracting
        // the box's centre puts the box and not the origin on the view line; an object without a
        // box is placed by its origin.
        auto* box = p.gameObject().GetComponent<physics::BoxCollider>();
        const Vector3 centre = box ? box->center() : Vector3(0);
        p.transform().SetRotation(math::Identity());
        p.transform().SetPosition(Eye() + View() * metres - centre);
        SyncPhysics(0);
        rig_.Step();  // the probe runs at the end of the frame
    }
    // An empty string stands for a hidden notice, so a test can compare both "no notice" and
    // "full" in one way.
    std::string SlotNotice(int slot) {
        GameObject* notice = Hud(0).inventorySlots[static_cast<size_t>(slot)].statusLight.get();
        if (!notice->activeSelf()) return "";
        return notice->GetComponentInChildren<ui::Text>(true)->text;
    }
    // A notice left from an earlier case would make the next "full" check pass without a new
    // refusal.
    void ClearNotices() {
        for (auto& s : Hud(0).inventorySlots) s.statusLight->SetActive(false);
    }
};

TEST_F(Interaction, APickupWithinReachShowsItsNameAndFartherOnNothingShows) {
    Aim(0, 0);
    PickupController& ammo = *Scenic(0, ItemType::Amo);
    PutAhead(ammo, 1.5f);
    EXPECT_EQ(Me(0).currentPickup(), &ammo);
    EXPECT_EQ(Hud(0).pickupText->text, "rifle cartridges");
    EXPECT_TRUE(Hud(0).pickupText->gameObject().activeSelf());
    EXPECT_TRUE(Hud(0).pickupButton->activeSelf());
    // The distances lie on either side of the reach: 1.5 is found, 2.5 is not. The same pickup is
    // used for both, so distance is the only thing that changes.
    PutAhead(ammo, 2.5f);
    EXPECT_EQ(Me(0).currentPickup(), nullptr);
    EXPECT_FALSE(Hud(0).pickupText->gameObject().activeSelf());
    EXPECT_FALSE(Hud(0).pickupButton->activeSelf());
    const int before = Me(0).inventory[0].value;
    // With no current pickup, taking must do nothing: the ammunition count and the pickup both
    // stay as they were.
    Me(0).GetPickup();
    EXPECT_EQ(Me(0).inventory[0].value, before);
    EXPECT_NE(ById(0, ammo.pickupId), nullptr);
}

TEST_F(Interaction, AnAnimalsSenseSphereDoesNotHideAPickupBehindIt) {
    // A live deer 1.6 m off, a metre to the right of the view line: its body is clear of the
    // line, the trigger sphere it senses traps and bait with is not.
    Aim(0, 0);
    const Vector3 right = Me(0).playerCamera->transform().right();
    const Vector3 feet = Eye() - Vector3(0, 1.6f, 0);
    // 1.25 ahead and 1.0 to the side make sqrt(1.5625 + 1) = 1.6008, which is why the limit
    // checked below is 1.61.
    GameObject* deer =
        SceneOf(0).Instantiate("deer", feet + View() * 1.25f + right * 1.0f, math::Identity());
    ASSERT_NE(deer, nullptr);
    ASSERT_LT(glm::distance(deer->transform().position(), feet), 1.61f);
    // Makes sure of the set-up first: a plain ray over all layers must meet the trigger sphere. If
    // it did not, the pickup would be found whatever the probe does about triggers, and the test
    // would prove nothing.
    const auto sense =
        physics::PhysicsWorld::Of(SceneOf(0)).Raycast(Eye(), View(), 2, physics::kAllLayers);
    ASSERT_TRUE(sense && sense->collider->isTrigger()) << "the sphere lies across the view line";

    PickupController& ammo = *Scenic(0, ItemType::Amo);
    // Farther than the deer but still within reach, so the probe has to look past the sphere to
    // find it.
    PutAhead(ammo, 1.8f);
    EXPECT_EQ(Me(0).currentPickup(), &ammo);
    EXPECT_TRUE(Hud(0).pickupButton->activeSelf());
}

TEST_F(Interaction, AmmunitionFillsUpToItsCapAndThenTheSlotSaysFull) {
    Aim(0, 0);
    Item& rifle = Me(0).inventory[0];
    rifle.value = 8;
    rifle.maxValue = 10;
    PickupController& first = *Scenic(0, ItemType::Amo, 0);
    // Copied now, because the pickup is about to be destroyed and the reference to it must not be
    // used after that.
    const int32_t id = first.pickupId;
    first.item.value = 5;
    PutAhead(first, 1.5f);
    Me(0).GetPickup();
    // 8 + 5 would be 13; the cap of 10 holds and the pickup is used up all the same, without a
    // "full" notice.
    EXPECT_EQ(rifle.value, 10);
    ASSERT_TRUE(rig_.StepUntil([&] { return !ById(0, id) && !ById(1, id); }))
        << "gone on both devices";
    EXPECT_EQ(SlotNotice(0), "");

    // The first one has left the list, so the same search now gives another ammunition pickup.
    PickupController& second = *Scenic(0, ItemType::Amo, 0);
    const int32_t secondId = second.pickupId;
    PutAhead(second, 1.5f);
    Me(0).GetPickup();
    EXPECT_EQ(rifle.value, 10);
    EXPECT_EQ(SlotNotice(0), "full");
    rig_.Step(10);
    // A refused pickup has to stay in the world on both devices, after enough steps for a removal
    // to have arrived.
    EXPECT_NE(ById(0, secondId), nullptr);
    EXPECT_NE(ById(1, secondId), nullptr);
}

TEST_F(Interaction, CarryOnceAndCappedKindsSayFullOnTheirSlot) {
    Aim(0, 0);
    struct Case {
        ItemType type;
        int entry;
        int32_t number, maxValue;
    };
    // Two different limits: a weapon is refused because one is already carried, although its
    // maxValue is 0, and a trap because its number has reached maxValue, 2 of 2.
    for (const Case c : {Case{ItemType::Weapon, 0, 1, 0}, Case{ItemType::Trap, 3, 2, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ClearNotices();
        Item& entry = Me(0).inventory[static_cast<size_t>(c.entry)];
        ASSERT_EQ(entry.type, c.type);
        entry.number = c.number;
        entry.maxValue = c.maxValue;
        PickupController& p = *Scenic(0, c.type);
        PutAhead(p, 1.5f);
        Me(0).GetPickup();
        EXPECT_EQ(entry.number, c.number);
        EXPECT_EQ(SlotNotice(c.entry), "full");
        rig_.Step(5);
        EXPECT_NE(ById(1, p.pickupId), nullptr);
    }
}

TEST_F(Interaction, ASecondFlashlightDoesNothingAtAll) {
    Aim(0, 0);
    // Marks the flashlight as already owned. The checks below look for each trace a taken pickup
    // could leave: a sound, a refresh of the HUD, and its removal on either device.
    Me(0).flashlight = true;
    PickupController& torch = *Scenic(0, ItemType::Flashlight);
    PutAhead(torch, 1.5f);
    rig_.Step(20);  // any earlier sound has faded
    ASSERT_FALSE(Me(0).audioSource->isPlaying());
    Hud(0).medkitButton = &SceneOf(0).CreateObject("MedkitButton");  // a refresh would hide it
    Me(0).GetPickup();
    EXPECT_FALSE(Me(0).audioSource->isPlaying());
    EXPECT_TRUE(Hud(0).medkitButton->activeSelf()) << "no refresh";
    rig_.Step(5);
    EXPECT_NE(ById(0, torch.pickupId), nullptr);
    EXPECT_NE(ById(1, torch.pickupId), nullptr);
}

TEST_F(Interaction, MeatFromACarcassIsTakenQuietlyOnThisDeviceOnly) {
    Aim(0, 0);
    Scene& scene = SceneOf(0);
    GameObject& carcass = scene.CreateObject("Carcass");
    carcass.tag = std::string(msg::tag::kPickup);
    auto& pickup = carcass.AddComponent<PickupController>();
    pickup.pickupId = -101;
    pickup.item.type = ItemType::Meat;
    pickup.item.itemName = "meat";
    auto& animal = carcass.AddComponent<AnimalController>();
    auto& body = carcass.AddComponent<physics::BoxCollider>(Vector3(1));
    // Links the carcass's box to the animal as its dead collider, so that taking the meat can
    // switch it off.
    animal.deadCollider = &body;
    Item& meat = Me(0).inventory[4];
    ASSERT_EQ(meat.type, ItemType::Meat);
    meat.number = 1;
    meat.maxValue = 3;
    rig_.Step(20);
    PutAhead(pickup, 1.5f);
    ASSERT_EQ(Me(0).currentPickup(), &pickup);
    // Compared as a difference before and after, so errors logged earlier in the test do not
    // count.
    const auto errorLines = [&] {
        return std::count_if(rig_[0].log().lines().begin(), rig_[0].log().lines().end(),
                             [](const LogLine& l) { return l.level == LogLevel::Error; });
    };
    const auto errors = errorLines();
    Me(0).GetPickup();
    EXPECT_EQ(meat.number, 2);
    EXPECT_TRUE(Me(0).audioSource->isPlaying()) << "the pick-up sound";
    // Switching off the collider, and not removing the object, is what ends the offer of meat
    // here: the carcass stays in the scene but the probe has nothing left to hit.
    EXPECT_FALSE(body.enabled());
    rig_.Step(5);
    EXPECT_FALSE(carcass.destroyPending()) << "nothing was sent to remove it";
    EXPECT_EQ(errorLines(), errors);
    EXPECT_EQ(Me(0).currentPickup(), nullptr) << "this device's probe no longer finds it";
}

TEST_F(Interaction, ThePreviewIsGreenOnlyOnClearTerrainWithinReach) {
    Aim(0, 45);           // down at the ground
    Hud(0).currSlot = 2;  // the security camera
    auto& button = *Hud(0).buildButton->GetComponent<ui::Button>();
    // The first press starts building and creates the preview held in _bp; each frame then moves
    // and colours it, so the checks below need a step after every Aim.
    Me(0).Build();
    ASSERT_TRUE(Me(0).building);
    GameObject& preview = *Me(0)._bp;
    EXPECT_EQ(preview.GetComponent<PickupController>()->item.type, ItemType::Camera);
    rig_.Step();
    Aim(0, 45);
    rig_.Step();
    const Vector3 spot = preview.transform().position();
    EXPECT_TRUE(Me(0).buildValid());
    EXPECT_TRUE(button.interactable);
    // Casts straight down from 2 above the preview, to find the ground's height and slope
    // independently of the placement code.
    const auto ground = physics::PhysicsWorld::Of(SceneOf(0))
                            .Raycast(spot + Vector3(0, 2, 0), Vector3(0, -1, 0), 5);
    ASSERT_TRUE(ground);
    EXPECT_NEAR(ground->point.y, spot.y, 0.02f) << "lying on the surface";
    // More than 0.99 means the preview's up axis is within about 8 degrees of the ground's normal,
    // so it is tilted with the slope.
    EXPECT_GT(glm::dot(preview.transform().up(), ground->normal), 0.99f);
    for (auto* r : preview.GetComponentsInChildren<render::Renderer>(true))
        EXPECT_EQ(r->material().color(), kSeeThroughGreen);

    // The sky: red, three metres ahead, unturned, and the button cannot be pressed.
    Aim(0, -45);
    rig_.Step();
    EXPECT_FALSE(Me(0).buildValid());
    EXPECT_FALSE(button.interactable);
    const Vector3 ahead = Eye() + View() * 3.0f;
    EXPECT_LT(glm::distance(preview.transform().position(), ahead),
              0.2f);  // the view moved with the frame
    EXPECT_EQ(preview.transform().rotation(), math::Identity());
    for (auto* r : preview.GetComponentsInChildren<render::Renderer>(true))
        EXPECT_EQ(r->material().color(), kSeeThroughRed);

    // Next to a placed camera: red. Next to a trap: green from the trap slot only.
    struct Case {
        // The last two cases differ only in slot: the same trap at the same offset refuses a
        // camera but accepts another trap.
        const char* neighbour;
        float offset;
        int32_t slot;
        bool valid;
    };
    // At 0.4 the placement ray meets the trap's own box before the ground.
    for (const Case c : {Case{"pickupCamera", 0.4f, 2, false}, Case{"pickupCamera", 0.4f, 3, false},
                         Case{"pickupTrap", 0.4f, 2, false}, Case{"pickupTrap", 0.4f, 3, true}}) {
        SCOPED_TRACE(std::string(c.neighbour) + " slot " + std::to_string(c.slot));
        Aim(0, 45);
        rig_.Step();
        // Placed relative to where the preview lies now, so the neighbour is next to the spot
        // wherever the terrain put it.
        GameObject* near = SceneOf(0).Instantiate(
            c.neighbour, preview.transform().position() + Vector3(c.offset, 0, 0),
            math::Identity());
        // The neighbour's collider is switched on by hand; without it the placement check would
        // have nothing to meet.
        near->GetComponent<PickupController>()->SetColliderEnabled(true);
        Hud(0).currSlot = c.slot;
        SyncPhysics(0);
        Aim(0, 45);
        rig_.Step();
        EXPECT_EQ(Me(0).buildValid(), c.valid);
        // Removed, and given a step to go, so that it does not affect the next case.
        SceneOf(0).Destroy(*near);
        rig_.Step();
    }
}

TEST_F(Interaction, APlacedItemAppearsForThePartnerWhereItWasPlacedInItsOwnColours) {
    Aim(0, 45);
    Hud(0).currSlot = 3;  // the trap
    Me(0).Build();
    rig_.Step();
    Aim(0, 45);
    rig_.Step();
    ASSERT_TRUE(Me(0).buildValid());
    // What the HUD's build button does on the second press.
    GameObject& placed = *Me(0)._bp;
    // Building ends before OnStart, so the preview no longer follows the view when it becomes a
    // real item. The id is read after OnStart, and the partner's copy is looked up by it.
    Me(0).building = false;
    auto& pickup = *placed.GetComponent<PickupController>();
    pickup.OnStart();
    const int32_t id = pickup.pickupId;
    for (auto* r : placed.GetComponentsInChildren<render::Renderer>(true))
        EXPECT_EQ(r->material().color(), colors::white) << "solid again on the placer's screen";
    ASSERT_TRUE(rig_.StepUntil([&] { return ById(1, id) != nullptr; }));
    PickupController& theirs = *ById(1, id);
    EXPECT_LT(glm::distance(theirs.transform().position(), placed.transform().position()), 1e-3f);
    for (auto* r : theirs.gameObject().GetComponentsInChildren<render::Renderer>(true))
        EXPECT_EQ(r->material().color(), colors::white);
}

TEST_F(Interaction, ThePartnersCopyShowsOnlyTheItemsItIsTold) {
    PlayerController& copy = Partner(1);
    const int id = copy.modelId;
    // The first argument is the item to hide and the second the one to show, with -1 for neither.
    copy.ShowItems(-1, 2);
    EXPECT_TRUE(copy.inventory[2].goForFriend[id]->activeSelf());
    EXPECT_FALSE(copy.inventory[0].goForFriend[id]->activeSelf());
    copy.inventory[0].goForFriend[id]->SetActive(true);
    // Hides item 0 alone; item 2, shown earlier, must stay, so the call does not clear everything
    // first.
    copy.ShowItems(0, -1);
    EXPECT_FALSE(copy.inventory[0].goForFriend[id]->activeSelf());
    EXPECT_TRUE(copy.inventory[2].goForFriend[id]->activeSelf());
    copy.ShowItems(99, -7);  // out of range: nothing

    // As the HUD sends it: through the switching player's view, to the partner only.
    auto& view = *Me(0).gameObject().GetComponent<net::NetworkView>();
    // Hides item 2 and shows item 1. It goes through the switching player's view, so it lands on
    // his copy, but is addressed to the partner's owner id, so only that device runs it.
    view.RpcTo(Partner(0).gameObject().GetComponent<net::NetworkView>()->ownerId, msg::kShowItems,
               2, 1);
    GameObject& flareGun = *copy.inventory[1].goForFriend[id];
    ASSERT_TRUE(rig_.StepUntil([&] { return flareGun.activeSelf(); }));
    EXPECT_FALSE(copy.inventory[2].goForFriend[id]->activeSelf());
    EXPECT_FALSE(Me(0).inventory[1].goForFriend[Me(0).modelId]->activeSelf())
        << "not on the sender's own copy";
}

}  // namespace
}  // namespace vz::test
