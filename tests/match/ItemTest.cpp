// Item records as the templates hold them.
#include <gtest/gtest.h>

#include <set>

#include "TempDir.h"
#include "match/Item.h"
#include "match/PickupController.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"

namespace vz {
namespace {

// Both records leave type at its default, so the expected form goes with the slot index passed
// first: slots 0 and 1 give currValue/value, slot 3 gives number/maxValue.
TEST(Item, SlotCountsReadLoadedOverSpareForFirearmsAndCarriedOverCapOtherwise) {
    Item rifle;
    rifle.currValue = 2;
    rifle.value = 14;
    Item traps;
    traps.number = 1;
    traps.maxValue = 3;
    traps.currValue = 9;  // not shown for placeable items
    EXPECT_EQ(SlotCountText(0, rifle), "2/14");
    EXPECT_EQ(SlotCountText(1, rifle), "2/14");
    EXPECT_EQ(SlotCountText(3, traps), "1/3");
}

TEST(Item, EveryPickupTemplateHasItsOwnItemIdAndEachCopyItsOwnRecords) {
    Content content;
    scenes::RegisterTemplates(content);
    content.AddScene("Empty", [](Scene&) {});
    // Locals are destroyed in reverse order, so the device goes before its preference folder and
    // the content it was built from.
    test::TempDir prefs;
    DeviceConfig config;
    config.preferenceFolder = prefs.path();
    Device device(content, config);
    ASSERT_TRUE(device.LoadSceneNow("Empty"));
    Scene& scene = *device.scene();

    std::set<int32_t> ids;
    std::set<ItemType> kinds;
    for (const auto& name : scenes::PickupTemplateNames()) {
        GameObject* o = scene.Instantiate(name, {0, 0, 0}, math::Identity());
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->tag, "Pickup");
        const auto* p = o->GetComponent<PickupController>();
        // insert reports false in second when the id is already in the set, which names the later
        // of two clashing templates.
        EXPECT_TRUE(ids.insert(p->item.itemId).second) << name << " repeats an itemId";
        kinds.insert(p->item.type);
    }
    // The set folds repeats, so this counts distinct kinds, not templates; a new kind needs a
    // higher number here.
    EXPECT_EQ(kinds.size(), 9u) << "one pickup template per kind";

    // The player's inventory: rifle, flare gun, then placeable items; every copy owns its own.
    GameObject* a = scene.Instantiate("Player", {0, 0, 0}, math::Identity());
    GameObject* b = scene.Instantiate("Player", {5, 0, 0}, math::Identity());
    auto& ia = a->GetComponent<PlayerController>()->inventory;
    auto& ib = b->GetComponent<PlayerController>()->inventory;
    // Fatal, because the lines below index into the list.
    ASSERT_GE(ia.size(), 3u);
    EXPECT_EQ(ia[0].type, ItemType::Weapon);
    EXPECT_EQ(ia[1].type, ItemType::Weapon);
    // ia is a reference, so this writes to the first player's live inventory; a shared record
    // would make the second read 0 too.
    ia[0].value = 0;
    EXPECT_NE(ib[0].value, 0);
}

}  // namespace
}  // namespace vz
