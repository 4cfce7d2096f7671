// Bots on two devices through the real room service: they go through the menu, play, agree,
// replay the same match from the same seeds, and carry on when the master's device goes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BotRig.h"
#include "MatchRig.h"
#include "bot/BotPlayer.h"
#include "creature/AnimalController.h"
#include "environment/MobileSkySystem.h"
#include "hud/CanvasController.h"
#include "match/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"

namespace vz {
namespace {

using test::BotRig;
using test::Deeds;
using test::Story;

TEST(BotMatch, TwoBotsTapThroughTheMenuTakePickupsAndShootWhileBothDevicesAgree) {
    BotRig b;
    ASSERT_TRUE(b.StepUntil([&] { return b.InMatch(); }, 3000)) << "the bots met in a match";
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_FALSE(b.deeds[i].empty());
        EXPECT_EQ(b.deeds[i][0].event, "menu");
        EXPECT_EQ(b.deeds[i][0].detail, "random partner");
    }
    const size_t before = b.rig.Game(0)->pickups.size();
    // 100 s of play; chat lines fade after a while, so they are counted as they come.
    size_t chatLines = 0;
    b.StepUntil(
        [&] {
            chatLines = std::max(chatLines, b.rig.Game(1)->chatArea->transform().childCount());
            return false;
        },
        5000);
    // Through the HUD's pick-up button: the registry lost them on both devices (the agreement
    // check holds the two registries equal every frame).
    EXPECT_GE(b.Count(0, "pickup") + b.Count(1, "pickup"), 4)
        << Story(b.deeds[0]) << Story(b.deeds[1]);
    EXPECT_LT(b.rig.Game(0)->pickups.size(), before);
    EXPECT_GE(b.Count(0, "chat") + b.Count(1, "chat"), 2);
    EXPECT_GE(chatLines, 2u) << "chat typed into the field and sent reaches the partner";
    EXPECT_GE(b.Count(0, "shot") + b.Count(1, "shot"), 1) << Story(b.deeds[0]) << Story(b.deeds[1]);
    for (size_t i = 0; i < 2; ++i) {
        const PlayerController& me = *b.rig.Game(i)->myPlayer;
        EXPECT_GT(glm::distance(me.transform().position(),
                                b.rig.Game(i)->spawnPoint->transform().position()),
                  3.0f)
            << "device " << i << "'s bot walked with the stick";
    }
}

TEST(BotMatch, TwoBotsMeetInARoomOneOfThemNamed) {
    BotRig b({"cautious", "cautious"}, 3, "pines");
    ASSERT_TRUE(b.StepUntil([&] { return b.InMatch(); }, 3000));
    EXPECT_EQ(b.rig.Net(0).roomName(), "pines");
    ASSERT_GE(b.deeds[1].size(), 2u);
    EXPECT_EQ(b.deeds[1][1].detail, "joins room pines");
}

TEST(BotMatch, AtDuskTheyLayBaitTrapsAndCamerasAndStillAgree) {
    BotRig b({"cautious", "cautious"}, 11);
    ASSERT_TRUE(b.StepUntil([&] { return b.InMatch(); }, 3000));
    b.SetSky(0.56f, 120);  // dusk soon, a night of a minute or two
    b.StepUntil([] { return false; }, 3000);
    EXPECT_GE(b.Count(0, "place") + b.Count(1, "place"), 2)
        << Story(b.deeds[0]) << Story(b.deeds[1]);
    EXPECT_FALSE(b.rig.Game(0)->cams.empty() && b.rig.Game(1)->cams.empty())
        << Story(b.deeds[0]) << Story(b.deeds[1]);
}

/// A bite on device `i`'s player, dealt on both copies as the bite's call to all would.
void Bite(BotRig& b, size_t i, float damage, bool knock) {
    GameController& here = *b.rig.Game(i);
    GameController& there = *b.rig.Game(1 - i);
    const Vector3 from = here.myPlayer->transform().position() + Vector3(1, 0, 0);
    here.myPlayer->OnGetDamage(damage, knock, from);
    there.otherPlayer->OnGetDamage(damage, knock, from);
}

TEST(BotMatch, AKnockedDownBotTapsItselfUpAndALowOneHealsWithAMedkit) {
    BotRig b({"cautious", "cautious"}, 8);
    ASSERT_TRUE(b.StepUntil([&] { return b.InMatch(); }, 3000));
    // Until one of them has picked a medkit up from the clearing.
    size_t i = 0;
    const auto hasMedkit = [&] {
        for (i = 0; i < 2; ++i)
            if (b.rig.Game(i)->cController->medkitButton->activeInHierarchy()) return true;
        return false;
    };
    ASSERT_TRUE(b.StepUntil(hasMedkit, 1500)) << Story(b.deeds[0]) << Story(b.deeds[1]);
    PlayerController& me = *b.rig.Game(i)->myPlayer;
    // Low: 45, below the cautious bot's 60. It waits for the bite's arrow to fade, then heals.
    Bite(b, i, 55, false);
    ASSERT_TRUE(b.StepUntil([&] { return me.currHp > 45; }, 600))
        << Story(b.deeds[i]) << b.bots[i]->Doing();
    EXPECT_EQ(b.Count(i, "heal"), 1);
    EXPECT_FLOAT_EQ(me.currHp, 100);
    b.Step();  // the heal's call reaches the other device
    EXPECT_FLOAT_EQ(b.rig.Game(1 - i)->otherPlayer->currHp, 100) << "healed on both copies";
    // Knocked down: it taps the stand-up bar full and gets up.
    Bite(b, i, 40, true);
    ASSERT_TRUE(me.knocked);
    ASSERT_TRUE(b.StepUntil([&] { return !me.knocked; }, 500))
        << "the stand-up bar: " << b.rig.Game(i)->cController->standUpBar->fillAmount();
}

/// Every deed and where each player stands after `frames` frames of a match from these seeds.
std::string PlayedStory(int frames) {
    BotRig b({"cautious", "reckless"}, 5);
    if (!b.StepUntil([&] { return b.InMatch(); }, 3000)) return "never met";
    b.StepUntil([] { return false; }, frames);
    std::string s = Story(b.deeds[0]) + "--\n" + Story(b.deeds[1]);
    char at[96];
    for (size_t i = 0; i < 2; ++i) {
        const Vector3 p = b.rig.Game(i)->myPlayer->transform().position();
        std::snprintf(at, sizeof(at), "%.4f %.4f %.4f %.3f\n", p.x, p.y, p.z,
                      b.rig.Game(i)->myPlayer->currHp);
        s += at;
    }
    return s;
}

TEST(BotMatch, TheSameSeedsAndTempersPlayTheSameMatchTwice) {
    const std::string first = PlayedStory(2500);
    EXPECT_NE(first, "never met");
    EXPECT_EQ(first, PlayedStory(2500));
}

TEST(BotMatch, TheCheckNamesWhatTheDevicesDisagreeOn) {
    BotRig b({"cautious", "cautious"}, 2);
    ASSERT_TRUE(b.StepUntil([&] { return b.InMatch(); }, 3000));
    ASSERT_TRUE(b.rig.rig().StepUntil(
        [&] { return !b.rig.Game(1)->scene().FindGameObjectsWithTag("Animal").empty(); }, 3000));
    EXPECT_EQ(b.rig.TakeDisagreement(), "");
    // Behind the network's back: only device B's copy of an animal loses health.
    GameObject* animal = b.rig.Game(1)->scene().FindGameObjectsWithTag("Animal")[0];
    animal->GetComponent<AnimalController>()->currHp -= 7;
    b.rig.Step(5);
    const std::string said = b.rig.TakeDisagreement();
    EXPECT_NE(
        said.find("animal " + std::to_string(animal->GetComponent<net::NetworkView>()->viewId) +
                  " health"),
        std::string::npos)
        << said;
    EXPECT_NE(said.find("on B"), std::string::npos) << said;
}

// The whole hunt, end to end: a seed whose cautious pair wins (5 seeds of 1-40 did in this rig,
// 14 among them). Which seeds win is the story of the whole match: a change to the game or the
// bots may move the win to other seeds; VZ_WIN_SEED=N runs this with another. The rig checks
// after every frame that the two devices agree, the creature's health and death and the win
// among the rest.
TEST(BotMatch, ACautiousPairKillsTheCreatureInTheFirstNightAndBothDevicesShowTheWin) {
    // The game's own forest, as a match is played: in the small one the creature finds no
    // hiding place 200 m from both players, and never comes back once it flees.
    const char* asked = std::getenv("VZ_WIN_SEED");
    const uint64_t kSeed = asked ? std::strtoull(asked, nullptr, 10) : 14;
    scenes::GameOptions forest;
    forest.forestSeed = kSeed;
    BotRig b({"cautious", "cautious"}, kSeed, {}, forest);
    ASSERT_TRUE(b.StepUntil([&] { return b.InMatch(); }, 3000));
    const auto won = [&](size_t i) {
        return b.rig.Game(i)->cController->winLayer->gameObject().activeInHierarchy();
    };
    const auto dead = [&](size_t i) { return b.rig.Game(i)->myPlayer->currHp <= 0; };
    // The first night ends near 3400 s of match (sky time 0.25 the next morning), 50 frames
    // a second.
    b.StepUntil([&] { return won(0) || (dead(0) && dead(1)); }, 3400 * 50);
    b.StepUntil([] { return false; }, 10);  // the win's calls reach the other device
    EXPECT_TRUE(won(0) && won(1)) << Story(b.deeds[0]) << "--\n" << Story(b.deeds[1]);
    EXPECT_LE(b.rig.Game(0)->cController->bigfootBar->fillAmount(), 0.0f);
    EXPECT_GE(b.Count(0, "shot") + b.Count(1, "shot"), 20) << "the rifles did it, not luck";
    EXPECT_EQ(b.rig.firstDisagreement(), "");
}

/// Whether device 1 now runs every animal in its forest, and has some.
bool RunsTheAnimals(test::MatchRig& rig) {
    if (!rig.Net(1).isMasterClient() || !rig.Game(1)) return false;
    int mine = 0;
    for (const char* tag : {"Animal", "Vedivoz"})
        for (GameObject* o : rig.Game(1)->scene().FindGameObjectsWithTag(tag)) {
            if (!o->GetComponent<net::NetworkView>()->isMine()) return false;
            ++mine;
        }
    return mine > 0;
}

/// Device 1's bot keeps playing after device 0 went: it walks, the animals it now runs change
/// state, and it acts until its match ends or `frames` frames pass.
void PlaysOn(BotRig& b, int frames) {
    GameController& game = *b.rig.Game(1);
    ASSERT_GT(game.myPlayer->currHp, 0) << "device B's bot is still alive to play on";
    const Vector3 from = game.myPlayer->transform().position();
    const size_t deedsBefore = b.deeds[1].size();
    std::map<int32_t, States> states;
    for (GameObject* o : game.scene().FindGameObjectsWithTag("Animal"))
        states[o->GetComponent<net::NetworkView>()->viewId] =
            o->GetComponent<AnimalController>()->state;
    bool changed = false;
    b.StepUntil(
        [&] {
            for (const char* tag : {"Animal", "Vedivoz"})
                for (GameObject* o : game.scene().FindGameObjectsWithTag(tag)) {
                    const auto it = states.find(o->GetComponent<net::NetworkView>()->viewId);
                    if (it != states.end() &&
                        it->second != o->GetComponent<AnimalController>()->state)
                        changed = true;
                }
            return game.myPlayer->currHp <= 0;
        },
        frames);
    EXPECT_TRUE(changed || game.myPlayer->currHp <= 0) << "the animals think on device B now";
    EXPECT_GT(b.deeds[1].size(), deedsBefore) << Story(b.deeds[1]) << b.bots[1]->Doing();
    EXPECT_GT(glm::distance(from, game.myPlayer->transform().position()), 2.0f);
}

TEST(BotMatch, WhenTheMasterLeavesTheOtherDeviceTakesTheAnimalsAndItsBotPlaysOn) {
    BotRig b;
    ASSERT_TRUE(b.StepUntil([&] { return b.InMatch(); }, 3000));
    // Early, before the wolves come: a full stand-up bar can leave a player lying down (a fault
    // being mended apart), and a bot that stays down has nothing left to show.
    b.StepUntil([&] { return !b.rig.Game(1)->scene().FindGameObjectsWithTag("Animal").empty(); },
                1500);
    ASSERT_TRUE(b.rig.Net(0).isMasterClient());
    b.gone[0] = true;
    b.rig.Net(0).Disconnect();  // the master's player taps "leave"
    ASSERT_TRUE(b.StepUntil([&] { return RunsTheAnimals(b.rig); }, 500));
    EXPECT_EQ(b.rig.Game(1)->cController->friendName->text, "disconnected");
    PlaysOn(b, 3000);
}

TEST(BotMatch, WhenTheMastersDeviceDiesTheOtherDeviceTakesTheAnimalsAndItsBotPlaysOn) {
    BotRig b;
    ASSERT_TRUE(b.StepUntil([&] { return b.InMatch(); }, 3000));
    b.StepUntil([&] { return !b.rig.Game(1)->scene().FindGameObjectsWithTag("Animal").empty(); },
                1500);
    ASSERT_TRUE(b.rig.Net(0).isMasterClient());
    // The network measures silence in real time: frames at the wall clock's pace until the
    // service has given up on the silent phone.
    b.rig.rig().realTime = true;
    b.rig.rig().Freeze(0);
    const auto crashed = std::chrono::steady_clock::now();
    ASSERT_TRUE(b.StepUntil([&] { return RunsTheAnimals(b.rig); }, 400));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - crashed).count(),
              6.0);
    b.rig.rig().realTime = false;
    PlaysOn(b, 3000);
}

}  // namespace
}  // namespace vz
