// Back into a running match, played by bots through the real room service: a device dies
// mid-match, starts again, its menu offers "back to your match", and its bot takes it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BotRig.h"
#include "MatchRig.h"
#include "bot/BotPlayer.h"
#include "hud/CanvasController.h"
#include "lobby/MenuController.h"
#include "match/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RejoinPass.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"

namespace vz {
namespace {

struct Carried {
    float hp = 0;
    std::vector<KeptSlot> inventory;
    int32_t medics = 0;
    bool flashlight = false;
    bool operator==(const Carried&) const = default;
};

Carried CarriedBy(const PlayerController& p) {
    const KeptPlayer k = p.Kept();
    return {k.currHp, k.inventory, k.medicCount, k.flashlight};
}

std::string Describe(const Carried& c) {
    std::string s = "hp " + std::to_string(c.hp) + ", medics " + std::to_string(c.medics) +
                    (c.flashlight ? ", flashlight" : "") + ", slots";
    for (const KeptSlot& e : c.inventory)
        s += " " + std::to_string(e.number) + "/" + std::to_string(e.value) + "/" +
             std::to_string(e.currValue);
    return s;
}

/// Two bot devices (a cautious master, a reckless partner); device 0 can die and come back.
struct RejoinRig : test::BotRig {
    RejoinRig() : BotRig({"cautious", "reckless"}, 7, {}, test::SmallMatchOptions()) {}

    /// The device dies without a goodbye; frames run at the wall clock's pace until the service
    /// has noticed (it measures silence in real time) and the other device runs the match.
    bool Kill(size_t d) {
        rig.rig().realTime = true;
        rig.rig().Freeze(d);
        const size_t other = 1 - d;
        const bool noticed =
            StepUntil([&] { return rig.Game(other) && !rig.Game(other)->otherPlayer; }, 500);
        rig.rig().realTime = false;
        return noticed;
    }
    void StartAgain(size_t d) {
        // The dead run's bot goes with its device: it borrows the device's touch screen.
        bots[d].reset();
        rig.rig().Restart(d, false);
        EXPECT_TRUE(rig[d].LoadSceneNow("Menu"));
        bots[d] = MakeBot(d);
    }
};

TEST(BotRejoin, AKilledMasterComesBackToItsSeatWithWhatItCarriedAndBothDevicesAgree) {
    RejoinRig r;
    ASSERT_TRUE(r.StepUntil([&] { return r.InMatch(); }, 3000));
    // A while of play: pickups taken, shots fired, animals about and hurt.
    r.StepUntil([] { return false; }, 2500);
    ASSERT_TRUE(r.rig.Net(0).isMasterClient());
    const int32_t actor = r.rig.Net(0).localActor();
    const Carried before = CarriedBy(*r.rig.Game(0)->myPlayer);
    ASSERT_EQ(before, CarriedBy(*r.rig.Game(1)->otherPlayer))
        << "the partner's device holds what A carries: " << Describe(before) << " vs "
        << Describe(CarriedBy(*r.rig.Game(1)->otherPlayer));
    const size_t pickupsLeft = r.rig.Game(1)->pickups.size();

    ASSERT_TRUE(r.Kill(0));
    EXPECT_TRUE(r.rig.Net(1).isMasterClient()) << "the master moved to the partner";
    ASSERT_TRUE(net::StoredRejoinPass(r.rig[0].settings())) << "the dead run left its way back";
    r.StartAgain(0);
    const size_t deedsOfTheDeadRun = r.deeds[0].size();

    ASSERT_TRUE(r.StepUntil([&] { return r.rig.Menu(0) && r.rig.Menu(0)->seatKept(); }, 500))
        << "the menu offers the way back";
    // Kept on the partner's device, sent back by it once A's player is there again.
    ASSERT_TRUE(r.StepUntil([&] { return r.rig.BothPlayersPresent(); }, 1500)) << "the bot took it";
    r.Step(3);
    EXPECT_EQ(CarriedBy(*r.rig.Game(0)->myPlayer), before)
        << Describe(CarriedBy(*r.rig.Game(0)->myPlayer)) << " vs " << Describe(before);
    ASSERT_TRUE(r.StepUntil([&] { return r.InMatch(); }, 300));
    ASSERT_GT(r.deeds[0].size(), deedsOfTheDeadRun);
    EXPECT_EQ(r.deeds[0][deedsOfTheDeadRun].detail, "back to your match");
    EXPECT_EQ(r.rig.Net(0).localActor(), actor) << "the same actor number";
    EXPECT_TRUE(r.rig.Net(1).isMasterClient()) << "and the master stays moved";
    EXPECT_NE(r.rig.Game(1)->cController->friendName->text, "disconnected");
    EXPECT_FALSE(r.rig.Net(0).isMasterClient());
    // Leaving and coming back healed nothing.
    EXPECT_FLOAT_EQ(r.rig.Game(0)->myPlayer->currHp, before.hp);
    EXPECT_FLOAT_EQ(r.rig.Game(1)->otherPlayer->currHp, before.hp);
    EXPECT_EQ(r.rig.Game(0)->pickups.size(), r.rig.Game(1)->pickups.size());
    EXPECT_LE(r.rig.Game(0)->pickups.size(), pickupsLeft);

    // Both devices agree on the forest from here on (the rig checks every frame), and the
    // returned bot plays on.
    const size_t deedsBefore = r.deeds[0].size();
    const Vector3 from = r.rig.Game(0)->myPlayer->transform().position();
    r.StepUntil([&] { return r.rig.Game(0)->myPlayer->currHp <= 0; }, 2500);
    EXPECT_GT(r.deeds[0].size(), deedsBefore);
    EXPECT_GT(glm::distance(from, r.rig.Game(0)->myPlayer->transform().position()), 2.0f);
}

}  // namespace
}  // namespace vz
