// The menu on real devices through the real room service: start-up, screens, rooms by name and
// at random, the toast and clipboard, going back, and the stored nickname.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "MatchRig.h"
#include "lobby/MenuController.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/net/NetClient.h"
#include "platform/system/BuildInfo.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace vz {
namespace {

class MenuTest : public ::testing::Test {
  protected:
    MenuController& Menu(size_t i) { return *rig_.Menu(i); }
    ui::Text& Toast(size_t i) { return *Menu(i).message->gameObject().GetComponent<ui::Text>(); }
    /// Device i asks for a room by name: play with a friend → create (or join) → confirm.
    void ByName(size_t i, const std::string& name, bool create) {
        // A screen's buttons can be pressed once it has faded in.
        Menu(i).OnChangeLayer(1);
        rig_.Step(15);
        Menu(i).OnChangeLayer(create ? 2 : 3);
        rig_.Step(15);
        Menu(i).roomField->text = name;
        Menu(i).OnCreateOrConnectButton();
    }

    test::MatchRig rig_;
};

TEST_F(MenuTest, StartStoresTheFlagShowsTheVersionAndJoinsTheLobby) {
    rig_.AddDevice("A");
    rig_.Step();  // the menu's start
    EXPECT_EQ(Menu(0).nicknameField->text, "Player") << "first launch";
    EXPECT_EQ(rig_[0].settings().GetInt("FL", 0), 1);
    EXPECT_EQ(Menu(0).versionText->text, "version " + std::string(sys::AppVersion()));
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InLobby(0); }));
    EXPECT_EQ(rig_[0].log().Count(LogLevel::Info, "Joined lobby"), 1);
    bool connectedLine = false;
    for (const auto& l : rig_[0].log().lines())
        connectedLine = connectedLine || l.text.rfind("Connected to master  online: ", 0) == 0;
    EXPECT_TRUE(connectedLine);
    rig_.Step(60);
    EXPECT_EQ(Menu(0).onlineText->text, "online: 1 region: " + rig_.Net(0).region());
}

TEST_F(MenuTest, TheConfirmButtonWaitsForANameAndTheLobby) {
    rig_.AddDevice("A");
    Menu(0).OnChangeLayer(1);
    Menu(0).OnChangeLayer(3);
    EXPECT_EQ(Menu(0).currentLayer(), 2);
    EXPECT_FALSE(Menu(0).creating());
    EXPECT_EQ(
        Menu(0).createOrConnectButton->gameObject().GetComponentInChildren<ui::Text>(true)->text,
        "connect room");
    Menu(0).roomField->text = "oak";
    rig_.Step();
    EXPECT_FALSE(Menu(0).createOrConnectButton->interactable) << "not in the lobby yet";
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InLobby(0); }));
    rig_.Step();
    EXPECT_TRUE(Menu(0).createOrConnectButton->interactable);
    Menu(0).roomField->text.clear();
    rig_.Step();
    EXPECT_FALSE(Menu(0).createOrConnectButton->interactable);
    // The start screen has faded out and screen 2 in (10 per second each way).
    rig_.Step(30);
    EXPECT_FALSE(Menu(0).layers[0]->gameObject().activeSelf());
    EXPECT_TRUE(Menu(0).layers[2]->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(Menu(0).layers[2]->alpha, 1);
}

TEST_F(MenuTest, AFriendsRoomIsHiddenFromRandomPlayersAndClosedOnceTheFriendIsIn) {
    for (const char* n : {"A", "B", "C", "D"}) rig_.AddDevice(n);
    ASSERT_TRUE(rig_.StepUntil([&] {
        for (size_t i = 0; i < 4; ++i)
            if (!rig_.InLobby(i)) return false;
        return true;
    }));
    ByName(0, "oak", true);
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(0).inRoom(); }));
    EXPECT_TRUE(Menu(0).layerF->activeSelf());
    EXPECT_EQ(Menu(0).roomName->text, "oak");

    // A random player does not walk in: it gets a listed room of its own.
    Menu(2).OnChangeLayer(0);
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(2).inRoom(); }));
    EXPECT_NE(rig_.Net(2).roomName(), "oak");
    EXPECT_FALSE(Menu(2).layerF->activeSelf());

    // The friend joins by name: the room closes and both load the match.
    ByName(1, "oak", false);
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InScene(0, "Game") && rig_.InScene(1, "Game"); }));
    EXPECT_EQ(rig_[0].settings().GetString("Nick"), "Player");
    // A third device is refused by the closed room and told so.
    ByName(3, "oak", false);
    ASSERT_TRUE(rig_.StepUntil([&] { return Menu(3).toastShowing(); }));
    EXPECT_EQ(Toast(3).text, "there is no room with that name!");
    EXPECT_FALSE(Menu(3).waitCircle->activeSelf());
    EXPECT_FALSE(rig_.Net(3).inRoom());
    // Nothing is looked for any more: the waiting screen says why, after the toast has gone too.
    ASSERT_TRUE(rig_.StepUntil([&] { return !Menu(3).toastShowing(); }));
    EXPECT_EQ(Menu(3).waitingText->text, "there is no room with that name!");
    EXPECT_EQ(Menu(3).currentLayer(), 3);
}

TEST_F(MenuTest, CopyingShowsTheToastOnceButSetsTheClipboardEveryTime) {
    rig_.AddDevice("A");
    Menu(0).roomField->text = "birch";
    Menu(0).OnCopyRoomName();
    rig_.Step(5);
    Menu(0).OnCopyRoomName();
    EXPECT_EQ(rig_.Services(0).system->clipboardSets(),
              (std::vector<std::string>{"birch", "birch"}));
    EXPECT_EQ(Toast(0).text, "copy to clipboard");
    // In 0.5 s, hold 1 s, out 0.5 s: gone after two seconds, and only one ran.
    float peak = 0;
    for (int f = 0; f < 120; ++f) {
        rig_.Step();
        peak = std::max(peak, Menu(0).message->alpha);
    }
    EXPECT_FLOAT_EQ(peak, 1);
    EXPECT_FALSE(Menu(0).toastShowing());
    EXPECT_FLOAT_EQ(Menu(0).message->alpha, 0);
}

TEST_F(MenuTest, BackLeavesTheRoomAndTheMenuReconnectsByItself) {
    rig_.AddDevice("A");
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InLobby(0); }));
    Menu(0).OnChangeLayer(0);
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(0).inRoom(); }));
    Menu(0).OnBackButton();
    EXPECT_EQ(Menu(0).currentLayer(), 0);
    EXPECT_TRUE(Menu(0).waitCircle->activeSelf());
    ASSERT_TRUE(rig_.StepUntil([&] { return !rig_.Net(0).connected(); }));
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InLobby(0); }))
        << "reconnected after the back action";
    EXPECT_FALSE(rig_.Net(0).inRoom());
    rig_.Step(30);
    EXPECT_TRUE(Menu(0).layers[0]->gameObject().activeSelf());
    EXPECT_FALSE(Menu(0).layers[3]->gameObject().activeSelf());
}

// A change started while another is still fading runs alongside it; whenever the second one
// starts, the player ends on exactly the screen it shows.
TEST_F(MenuTest, OverlappingScreenChangesEndOnTheLastScreenAlone) {
    rig_.AddDevice("A");
    rig_.Step();
    struct Case {
        const char* what;
        std::function<void(MenuController&)> first, second;
        int shown;
    };
    const std::vector<Case> cases = {
        {"random partner, then back", [](MenuController& m) { m.OnChangeLayer(0); },
         [](MenuController& m) { m.OnBackButton(); }, 0},
        {"friend, then create", [](MenuController& m) { m.OnChangeLayer(1); },
         [](MenuController& m) { m.OnChangeLayer(2); }, 2},
        {"back twice", [](MenuController& m) { m.OnBackButton(); },
         [](MenuController& m) { m.OnBackButton(); }, 0},
    };
    for (const Case& c : cases) {
        for (int gap = 0; gap <= 12; ++gap) {
            c.first(Menu(0));
            rig_.Step(gap);
            c.second(Menu(0));
            rig_.Step(40);
            for (int i = 0; i < 4; ++i) {
                const auto& layer = *Menu(0).layers[i];
                EXPECT_EQ(layer.gameObject().activeSelf(), i == c.shown)
                    << c.what << ", gap " << gap << ", screen " << i;
                if (i == c.shown) {
                    EXPECT_FLOAT_EQ(layer.alpha, 1) << c.what << ", gap " << gap;
                }
            }
            Menu(0).OnBackButton();  // start the next case from the start screen
            rig_.Step(40);
        }
    }
}

// The service goes away under a player waiting for a partner: the menu says so, goes back to
// the start screen with the ways to play held until the lobby, dials again at once and then
// every 0.5, 1, 2, 4, 8, 8 s, and is in the lobby as soon as the service is back.
TEST(MenuServiceLossTest, TheMenuSaysWhereTheConnectionStandsAndBacksOffUntilTheServiceIsBack) {
    test::MatchRig rig(test::SmallMatchOptions(), test::ServiceAt::Process);
    rig.rig().netConfig.connectTimeoutMs = 200;  // a dead port answers nothing: fail fast
    rig.AddDevice("A");
    rig.Step();
    MenuController& menu = *rig.Menu(0);
    EXPECT_EQ(menu.statusText->text, "connecting...");
    EXPECT_FALSE(menu.playButtons[0]->interactable);
    ASSERT_TRUE(rig.StepUntil([&] { return rig.InLobby(0); }));
    rig.Step();
    EXPECT_EQ(menu.statusText->text, "");
    EXPECT_TRUE(menu.playButtons[0]->interactable && menu.playButtons[1]->interactable);
    menu.OnChangeLayer(0);
    ASSERT_TRUE(rig.StepUntil([&] { return rig.Net(0).inRoom(); }));
    rig.Step();
    EXPECT_EQ(menu.waitingText->text, "waiting for a partner...");

    rig.KillService();
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Net(0).connected(); }, 100000));
    rig.Step();
    EXPECT_EQ(menu.statusText->text, "connection to the service lost, reconnecting...");
    EXPECT_NE(menu.waitingText->text, "waiting for a partner...");
    EXPECT_EQ(menu.currentLayer(), 0) << "the room is gone: back to the start screen";
    EXPECT_FALSE(menu.playButtons[0]->interactable);

    std::vector<float> waits;
    float last = 0;
    ASSERT_TRUE(rig.StepUntil(
        [&] {
            const float now = menu.retryIn();
            if (now > last + 0.01f) {
                waits.push_back(now);
                const int shown = static_cast<int>(std::ceil(now));
                EXPECT_EQ(menu.statusText->text,
                          "cannot reach the service, retrying in " + std::to_string(shown) + " s");
            }
            last = now;
            return waits.size() == 6;
        },
        100000));
    EXPECT_EQ(waits, (std::vector<float>{0.5f, 1, 2, 4, 8, 8}));

    rig.StartService();
    ASSERT_TRUE(rig.StepUntil([&] { return rig.InLobby(0); }, 100000));
    rig.Step();
    EXPECT_EQ(menu.statusText->text, "");
    EXPECT_TRUE(menu.playButtons[0]->interactable);
}

TEST_F(MenuTest, TheNicknameOfAMatchIsTheOneTheMenuOffersAfterARestart) {
    rig_.AddDevice("A");
    rig_.AddDevice("B");
    rig_.Step();
    Menu(0).nicknameField->text = "Anna";
    ASSERT_TRUE(rig_.MeetInMatch());
    EXPECT_EQ(rig_[0].settings().GetString("Nick"), "Anna");
    EXPECT_EQ(rig_.Net(1).NickOf(rig_.Net(0).localActor()), "Anna");
    rig_.rig().Restart(0);
    EXPECT_TRUE(rig_[0].LoadSceneNow("Menu"));
    rig_.Step();
    EXPECT_EQ(Menu(0).nicknameField->text, "Anna");
}

// The stored file is outside input: a name longer than the field takes, or with characters
// typing could not enter, reaches the field as typing would have left it.
TEST_F(MenuTest, AStoredNicknameIsCutToWhatTheFieldTakes) {
    rig_.AddDevice("A");
    std::string huge;
    for (int i = 0; i < 2500; ++i) huge += "\xD0\x96";  // 5,000 bytes of Cyrillic
    ASSERT_TRUE(rig_[0].settings().SetString("Nick", "\n" + huge));
    rig_.rig().Restart(0);
    EXPECT_TRUE(rig_[0].LoadSceneNow("Menu"));
    rig_.Step();
    const ui::InputField& field = *Menu(0).nicknameField;
    ASSERT_GT(field.characterLimit, 0);
    EXPECT_EQ(ui::CodePointCount(field.text), static_cast<size_t>(field.characterLimit));
    EXPECT_EQ(field.text.substr(0, 2), "\xD0\x96") << "the line break is dropped, as typing would";
}

// A name the service would not take never strands the player: the menu says why, and they can
// go back and fix it.
TEST_F(MenuTest, ARoomNameThatCannotBeUsedIsExplainedAndCanBeFixed) {
    rig_.AddDevice("A");
    rig_.AddDevice("B");
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InLobby(0) && rig_.InLobby(1); }));
    ByName(0, "oak", true);
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(0).inRoom(); }));

    struct Case {
        std::string name;
        std::string toast;
    };
    const Case cases[] = {
        {"oak", "a room with that name already exists!"},
        {"o\tak", "room names can have up to 24 characters, without tabs or line breaks!"},
    };
    for (const Case& c : cases) {
        ByName(1, c.name, true);
        ASSERT_TRUE(rig_.StepUntil([&] { return Menu(1).toastShowing(); })) << c.name;
        EXPECT_EQ(Toast(1).text, c.toast);
        EXPECT_FALSE(Menu(1).waitCircle->activeSelf());
        EXPECT_FALSE(rig_.Net(1).inRoom());
        rig_.Step();
        EXPECT_EQ(Menu(1).waitingText->text, c.toast);
        Menu(1).OnBackButton();
        ASSERT_TRUE(rig_.StepUntil([&] { return !Menu(1).toastShowing() && rig_.InLobby(1); }));
    }
    // A full-length name in any script is one the service takes.
    const std::string elm =
        "\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xB5\xD0\xBB\xD1\x8C"
        "\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xB5\xD0\xBB\xD1\x8C"
        "\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xB5\xD0\xBB\xD1\x8C";  // 24 Cyrillic letters
    ByName(1, elm, true);
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(1).inRoom(); }));
    EXPECT_EQ(rig_.Net(1).roomName(), elm);
    rig_.Step();
    EXPECT_EQ(Menu(1).waitingText->text, "waiting for a partner...")
        << "a new request forgets the last failure";
}

TEST_F(MenuTest, ANicknameThatCannotBeUsedIsExplainedAndNeverKeepsThePlayerOut) {
    const std::string rule = "nicknames can have up to 24 characters, without tabs or line breaks!";
    rig_.AddDevice("A");
    rig_.AddDevice("B");
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InLobby(0) && rig_.InLobby(1); }));
    Menu(0).nicknameField->text = "Ann\nA";
    Menu(0).OnChangeLayer(0);
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(0).inRoom() && Menu(0).toastShowing(); }));
    EXPECT_EQ(Toast(0).text, rule);
    EXPECT_EQ(rig_.Net(0).nickName(), "Player") << "the name in use stays";

    // A service that still refuses the name at connect: the menu says so and connects under the
    // default name instead of giving up.
    Menu(1).OnConnectFailed(net::DisconnectCause::InvalidName, "");
    EXPECT_EQ(rig_.Net(1).nickName(), "Player");
    ASSERT_TRUE(rig_.StepUntil([&] { return Menu(1).toastShowing(); }));
    EXPECT_EQ(Toast(1).text, rule);

    Menu(1).OnChangeLayer(0);
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InScene(0, "Game") && rig_.InScene(1, "Game"); }));
    EXPECT_EQ(rig_.Net(1).NickOf(rig_.Net(0).localActor()), "Player");
}

}  // namespace
}  // namespace vz

namespace vz {
namespace {

// "play with a bot": offered only where the program can host a bot; pressed, it makes a hidden
// room of a fresh name and hands that name to the program, whose bot joins it like a friend.
TEST_F(MenuTest, PlayWithABotIsOfferedOnlyWhereABotCanBeHostedAndItsRoomIsHidden) {
    rig_.AddDevice("A");
    rig_.AddDevice("C");
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.InLobby(0) && rig_.InLobby(1); }));
    EXPECT_FALSE(Menu(0).botButton->gameObject().activeSelf()) << "nobody to host a bot";
    std::vector<std::string> asked;
    Menu(0).hostBot = [&](const std::string& room) { asked.push_back(room); };
    rig_.Step();
    ASSERT_TRUE(Menu(0).botButton->IsInteractable());
    ASSERT_TRUE(Menu(0).botButton->Click());
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(0).inRoom(); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("bot-", 0), 0u) << asked[0];
    EXPECT_EQ(rig_.Net(0).roomName(), asked[0]);
    // A random player never lands in the bot's room.
    Menu(1).OnChangeLayer(0);
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(1).inRoom(); }));
    EXPECT_NE(rig_.Net(1).roomName(), asked[0]);
}

}  // namespace
}  // namespace vz
