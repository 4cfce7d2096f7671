// The match on two real devices through the real room service: players, pickups, animals,
// chat and the partner leaving.
#include <gtest/gtest.h>

#include <set>

#include "MatchRig.h"
#include "creature/AnimalController.h"
#include "environment/MobileSkySystem.h"
#include "hud/CanvasController.h"
#include "hud/MapController.h"
#include "match/GameController.h"
#include "match/NetMessages.h"
#include "match/PickupController.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/input/InputService.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavWorld.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"

namespace vz {
namespace {

class MatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rig_.AddDevice("A");
        rig_.AddDevice("B");
        ASSERT_TRUE(rig_.MeetInMatch());
    }
    GameController& Game(size_t i) { return *rig_.Game(i); }
    int CountTagged(size_t i, const char* tag) {
        return static_cast<int>(rig_[i].scene()->FindGameObjectsWithTag(tag).size());
    }

    test::MatchRig rig_;
};

TEST_F(MatchTest, BothDevicesReachTheMatchWithEachOthersPlayerAndTheSamePickupIds) {
    for (size_t i = 0; i < 2; ++i) {
        GameController& g = Game(i);
        EXPECT_TRUE(g.myPlayer->IsMine());
        EXPECT_FALSE(g.otherPlayer->IsMine());
    }
    // The match's short timeout (a silent partner is noticed within 5 s) replaces the load's.
    EXPECT_TRUE(rig_.StepUntil(
        [&] { return rig_.Net(0).timeout() == 4000u && rig_.Net(1).timeout() == 4000u; }));
    // The master's player is model 0 on both devices.
    EXPECT_EQ(Game(0).myPlayer->modelId, 0);
    EXPECT_EQ(Game(0).otherPlayer->modelId, 1);
    EXPECT_EQ(Game(1).myPlayer->modelId, 1);
    EXPECT_EQ(Game(1).otherPlayer->modelId, 0);
    // The loader fades, then the pickups are numbered in list order on both.
    ASSERT_TRUE(rig_.StepUntil([&] {
        return !Game(0).loader->gameObject().activeSelf() &&
               !Game(1).loader->gameObject().activeSelf();
    }));
    rig_.Step();
    ASSERT_EQ(Game(0).pickups.size(), Game(1).pickups.size());
    ASSERT_FALSE(Game(0).pickups.empty());
    for (size_t k = 0; k < Game(0).pickups.size(); ++k) {
        EXPECT_EQ(Game(0).pickups[k]->pickupId, static_cast<int32_t>(k));
        EXPECT_EQ(Game(1).pickups[k]->pickupId, static_cast<int32_t>(k));
        EXPECT_EQ(Game(0).pickups[k]->item.itemId, Game(1).pickups[k]->item.itemId);
    }
    // The partner's name reaches the HUD.
    EXPECT_EQ(Game(0).cController->friendName->ShownText(), rig_.Net(1).nickName());
}

TEST_F(MatchTest, AFingerOnTheStickWalksThePlayerAndThePartnerSeesItArrive) {
    ASSERT_TRUE(rig_.StepUntil([&] { return !Game(0).loader->gameObject().activeSelf(); }));
    rig_.Step();
    auto* stick = rig_[0].scene()->Find("MoveJoystick");
    ASSERT_NE(stick, nullptr);
    const auto corners = stick->GetComponent<ui::RectTransform>()->ScreenCorners();
    const Vector2 centre = (corners[0] + corners[2]) * 0.5f;
    PlayerController& me = *Game(0).myPlayer;
    const Vector3 start = me.transform().position();
    auto& input = *input::InputService::Of(rig_[0]);
    input.FingerDown(1, centre);
    input.FingerMove(1, centre + Vector2(0, 120));  // full forward
    rig_.Step(100);                                 // two seconds of walking
    input.FingerUp(1);
    const Vector3 walked = me.transform().position() - start;
    EXPECT_GT(glm::length(Vector2(walked.x, walked.z)), 3.0f) << "the stick walks the player";
    EXPECT_GT(glm::dot(glm::normalize(Vector2(walked.x, walked.z)),
                       Vector2(me.transform().forward().x, me.transform().forward().z)),
              0.9f);
    // The partner's copy on the other device ends where the player stopped.
    ASSERT_TRUE(rig_.StepUntil([&] {
        return glm::distance(Game(1).otherPlayer->transform().position(),
                             me.transform().position()) < 0.05f;
    }));
}

TEST_F(MatchTest, TheMasterSpawnsAnimalsFarFromBothPlayersAndStopsAtSix) {
    std::set<int32_t> seen;
    // Every ordinary animal is created on the master; check where each one first appears (they
    // walk off from there).
    auto collect = [&] {
        for (GameObject* o : rig_[0].scene()->FindGameObjectsWithTag("Animal")) {
            const auto* view = o->GetComponent<net::NetworkView>();
            if (view->ownerId != 0 || !seen.insert(view->viewId).second) continue;
            const Vector3 p = o->transform().position();
            EXPECT_GT(glm::distance(p, Game(0).myPlayer->transform().position()), 80.0f);
            EXPECT_GT(glm::distance(p, Game(0).otherPlayer->transform().position()), 80.0f);
        }
    };
    ASSERT_TRUE(rig_.StepUntil(
        [&] {
            collect();
            return Game(0).countOfAnimals == 6;
        },
        3000));
    // No more while six are present, on either device; the copies reach the other device.
    for (int f = 0; f < 150; ++f) {
        rig_.Step();
        collect();
    }
    EXPECT_EQ(Game(0).countOfAnimals, 6);
    EXPECT_EQ(CountTagged(0, "Animal"), 6);
    EXPECT_EQ(Game(1).countOfAnimals, 6);
    for (GameObject* o : rig_[1].scene()->FindGameObjectsWithTag("Animal"))
        EXPECT_FALSE(o->GetComponent<net::NetworkView>()->isMine())
            << "the non-master spawns nothing";
    // The creature came in once, room-owned, and is not counted. By day it rests with its body
    // hidden and its tag cleared, so it is asked for by its controller.
    auto creatures = [&](size_t i) {
        std::vector<AnimalController*> found;
        for (const auto& o : rig_[i].scene()->objects())
            if (auto* a = o->GetComponent<AnimalController>(); a && a->bigfoot) found.push_back(a);
        return found;
    };
    ASSERT_EQ(creatures(0).size(), 1u);
    EXPECT_EQ(creatures(1).size(), 1u);
    EXPECT_EQ(creatures(0)[0]->gameObject().GetComponent<net::NetworkView>()->ownerId, 0);

    // One removed: the count falls on both and the master spawns again.
    GameObject* gone = rig_[0].scene()->FindWithTag("Animal");
    ASSERT_TRUE(rig_.Net(0).Destroy(*gone));
    ASSERT_TRUE(rig_.StepUntil([&] { return Game(1).countOfAnimals == 5; }));
    ASSERT_TRUE(rig_.StepUntil(
        [&] { return Game(0).countOfAnimals == 6 && Game(1).countOfAnimals == 6; }, 500));
}

TEST_F(MatchTest, TheCrowdHoldsTheMatchsAnimalsAndTheCreatureAndASpawnPastThemIsRefusedOnce) {
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(nav::NavWorld::Of(*rig_[i].scene())->capacity(), Game(i).maxAnimals + 1);
    ASSERT_TRUE(rig_.StepUntil([&] { return Game(0).countOfAnimals == 6; }, 3000));
    // A match that holds eight: two more come in at once, the next two are refused with a line
    // each, and nothing in the crowd is left waiting.
    GameController& master = Game(0);
    master.maxAnimals = 8;
    rig_[0].log().ClearCapture();
    int created = 0;
    for (int k = 0; k < 4; ++k) {
        const auto point = master.GetHidePoint();
        ASSERT_TRUE(point);
        created += master.SpawnAnimal(master.animalPrefabs[0], *point) != nullptr;
    }
    EXPECT_EQ(created, 2);
    rig_.Step(100);
    EXPECT_EQ(Game(0).countOfAnimals, 8);
    EXPECT_EQ(Game(1).countOfAnimals, 8);
    EXPECT_EQ(
        rig_[0].log().Count(LogLevel::Info, "animal spawn refused: the match holds 8 animals"), 2);
    for (const LogLine& line : rig_[0].log().lines())
        EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

TEST_F(MatchTest, TheCrowdIsSeenFromBothPlayersAndEveryPlacedCameraAsFarAsEitherFogReaches) {
    ASSERT_TRUE(rig_.StepUntil([&] { return Game(0).skyController->started; }));
    Scene& scene = *rig_[0].scene();
    nav::NavWorld& nav = *nav::NavWorld::Of(scene);
    const Vector3 me = Game(0).myPlayer->transform().position();
    // Two walkers that stand still: 75 m out (past a day's fog of at most 50 m, within the
    // reach a flare may give the partner's), and 125 m out the other way, beyond any fog.
    auto walker = [&](const Vector3& offset) -> nav::NavAgent& {
        const auto at = nav.SamplePosition(me + offset, 10);
        EXPECT_TRUE(at);
        GameObject& o = scene.CreateObject("walker");
        o.transform().SetPosition(at.value_or(me));
        return o.AddComponent<nav::NavAgent>();
    };
    nav::NavAgent& east = walker({75, 0, 0});
    nav::NavAgent& west = walker({-125, 0, 0});
    rig_.Step(2);
    ASSERT_TRUE(east.isOnNavMesh() && west.isOnNavMesh());
    EXPECT_FALSE(nav.IsSeen(east));
    EXPECT_FALSE(nav.IsSeen(west));
    // A flare burning somewhere: the partner's fog may end up to 100 m out.
    GameObject& flare = scene.CreateObject("flare");
    Game(0).flare = &flare;
    rig_.Step(2);
    EXPECT_TRUE(nav.IsSeen(east));
    EXPECT_FALSE(nav.IsSeen(west));
    scene.Destroy(flare);
    rig_.Step(3 * 50);  // three seconds: the partner's fog is still easing back
    EXPECT_TRUE(nav.IsSeen(east));
    rig_.Step(10 * 50);
    EXPECT_FALSE(nav.IsSeen(east)) << "ten seconds on, its fog is back to a day's";
    // A camera placed near the far walker sees it.
    GameObject& cam = scene.CreateObject("camera");
    cam.transform().SetPosition(west.transform().position() + Vector3(20, 1, 0));
    Game(0).cams.emplace_back(&cam);
    rig_.Step(2);
    EXPECT_TRUE(nav.IsSeen(west));
}

TEST_F(MatchTest, APlacedTrapHasTheSameIdOnBothAndTakingItRemovesItOnBoth) {
    ASSERT_TRUE(rig_.StepUntil([&] { return !Game(0).loader->gameObject().activeSelf(); }));
    // Device A places a trap the way the HUD's build confirmation does.
    GameObject* trap = rig_[0].scene()->Instantiate(
        "pickupTrap", Game(0).myPlayer->transform().position() + Vector3(2, 0, 0),
        math::Identity());
    auto* placed = trap->GetComponent<PickupController>();
    placed->OnStart();
    const int32_t id = placed->pickupId;
    EXPECT_GE(id, -33000);
    EXPECT_LE(id, -2);
    EXPECT_EQ(trap->transform().parent(), &Game(0).pickupParent->transform());
    EXPECT_EQ(Game(0).mapController->traps.size(), 1u);
    auto find = [&](size_t i) -> PickupController* {
        for (auto& p : Game(i).pickups)
            if (p && p->pickupId == id) return p.get();
        return nullptr;
    };
    ASSERT_TRUE(rig_.StepUntil([&] { return find(1) != nullptr; }));
    EXPECT_EQ(find(1)->item.type, ItemType::Trap);
    EXPECT_LT(glm::distance(find(1)->transform().position(), trap->transform().position()), 1e-3f);
    EXPECT_EQ(Game(1).mapController->traps.size(), 1u);

    // B takes it: "DestroyPickup" to all removes it on both devices.
    auto& matchView = *Game(1).gameObject().GetComponent<net::NetworkView>();
    matchView.RPC(msg::kDestroyPickup, net::Target::All, id);
    ASSERT_TRUE(rig_.StepUntil([&] { return find(0) == nullptr && find(1) == nullptr; }));
    rig_.Step(3);
    EXPECT_EQ(rig_[0].scene()->FindGameObjectsWithTag("Pickup").size(),
              rig_[1].scene()->FindGameObjectsWithTag("Pickup").size());

    // The same id again finds nothing: both devices log the exact line.
    matchView.RPC(msg::kDestroyPickup, net::Target::All, id);
    const std::string line = "pickup with id: " + std::to_string(id) + " not found!";
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_[0].log().Count(LogLevel::Error, line) == 1; }));
    EXPECT_EQ(rig_[1].log().Count(LogLevel::Error, line), 1);
}

TEST_F(MatchTest, AChatLineShowsOnBothScreensWithTheSendersNameAndMarkupShownAsTyped) {
    GameController& a = Game(0);
    a.chatField->text = "<color=red>hi</color>";
    a.OnSendMessage();
    EXPECT_TRUE(a.chatField->text.empty());
    auto lines = [&](size_t i) {
        return rig_[i]
            .scene()
            ->FindObjectOfType<GameController>()
            ->chatArea->transform()
            .childCount();
    };
    EXPECT_EQ(lines(0), 1u) << "the sender's line shows at once";
    ASSERT_TRUE(rig_.StepUntil([&] { return lines(1) == 1; }));
    for (size_t i = 0; i < 2; ++i) {
        auto* text = Game(i)
                         .chatArea->transform()
                         .GetChild(0)
                         ->gameObject()
                         .GetComponentInChildren<ui::Text>(true);
        EXPECT_EQ(text->ShownText(), rig_.Net(0).nickName() + ": <color=red>hi</color>");
        ASSERT_FALSE(text->Runs().empty());
        EXPECT_EQ(text->Runs().front().text, rig_.Net(0).nickName());
    }
    // Empty and single-space lines are not sent; the field is cleared anyway.
    for (const char* blank : {"", " "}) {
        a.chatField->text = blank;
        a.OnSendMessage();
        EXPECT_TRUE(a.chatField->text.empty());
    }
    rig_.Step(20);
    EXPECT_EQ(lines(0), 1u);
    EXPECT_EQ(lines(1), 1u);
}

TEST_F(MatchTest, ThePartnerLeavingShowsDisconnectedAndLosingTheConnectionGoesToTheMenu) {
    rig_.Net(1).Disconnect();
    ASSERT_TRUE(
        rig_.StepUntil([&] { return Game(0).cController->friendName->text == "disconnected"; }));
    EXPECT_EQ(Game(0).cController->friendAvatar->sprite, Game(0).cController->charAvatars[2]);
    const Color bar = Game(0).cController->friendHpBar->color;
    EXPECT_TRUE(bar.r == bar.g && bar.g == bar.b) << "the partner's bar is grey, not red";
    ASSERT_TRUE(rig_.StepUntil([&] { return !Game(0).otherPlayer; }))
        << "the partner's player is removed";
    EXPECT_TRUE(rig_.Net(0).isMasterClient());
    // Device B lost its connection: it is back in the menu, which reconnects.
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InLobby(1); }));
}

TEST_F(MatchTest, EachDeviceCountsDownFiveToOneBeforeItsAdvertThenBlanksTheLabel) {
    for (size_t i = 0; i < 2; ++i) rig_.Services(i).ads->SetLoaded(ads::AdKind::Interstitial, true);
    rig_.rig().dt = 0.1f;  // two minutes of waiting, in bigger steps
    std::vector<std::string> seen[2];
    ASSERT_TRUE(rig_.StepUntil(
        [&] {
            for (size_t i = 0; i < 2; ++i) {
                const std::string& now = Game(i).adTime->text;
                if (seen[i].empty() ? now != " " : now != seen[i].back()) seen[i].push_back(now);
            }
            return seen[0].size() >= 6 && seen[1].size() >= 6;
        },
        2000));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(std::vector<std::string>(seen[i].begin(), seen[i].begin() + 6),
                  (std::vector<std::string>{
                      "Advertisement after 5 seconds", "Advertisement after 4 seconds",
                      "Advertisement after 3 seconds", "Advertisement after 2 seconds",
                      "Advertisement after 1 seconds", " "}))
            << "device " << i;
        EXPECT_EQ(rig_.Services(i).ads->ShownCount(ads::AdKind::Interstitial), 1);
    }
}

TEST_F(MatchTest, EndingTheMatchShowsAnAdvertAndReturnsToTheMenu) {
    rig_.Services(0).ads->SetLoaded(ads::AdKind::Interstitial, true);
    Game(0).OnEndGame();
    ASSERT_EQ(rig_.Services(0).ads->requests().size(), 1u);
    EXPECT_EQ(rig_.Services(0).ads->requests()[0].kind, ads::AdKind::Interstitial)
        << "no rewarded video was loaded";
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InLobby(0); }));
}

}  // namespace
}  // namespace vz
