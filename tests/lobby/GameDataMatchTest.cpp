// Devices whose designer data differ would build different forests and play by different rules:
// the service never puts them in one room, whether they meet by a room's name or at random, and
// the one refused by name is told why and stays in the menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "MatchRig.h"
#include "TempDir.h"
#include "lobby/MenuController.h"
#include "platform/engine/Content.h"
#include "platform/engine/DataFile.h"
#include "platform/net/NetClient.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "scenes/GameContent.h"

namespace vz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRefusal = "your game data differs from your partner's";

/// A copy of the shipped data folder whose game.json has `from` replaced by `to`.
void CopyDataWith(const fs::path& folder, const std::string& from, const std::string& to) {
    for (const auto& entry : fs::directory_iterator(DataFile::DataFolder()))
        fs::copy_file(entry.path(), folder / entry.path().filename());
    std::ifstream in(folder / "game.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    const size_t at = json.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    json.replace(at, from.size(), to);
    std::ofstream(folder / "game.json") << json;
}

/// The game as a device reading its data from `folder` builds it.
void RegisterFrom(Content& content, const fs::path& folder, const scenes::GameOptions& options) {
    const char* before = std::getenv("VEDIVOZ_DATA_DIR");
    const std::string kept = before ? before : "";
    setenv("VEDIVOZ_DATA_DIR", folder.c_str(), 1);
    scenes::RegisterGameContent(content, options);
    if (before)
        setenv("VEDIVOZ_DATA_DIR", kept.c_str(), 1);
    else
        unsetenv("VEDIVOZ_DATA_DIR");
}

/// The ways a device can differ from the rig's: what it reads, or the forest it is told to grow.
struct OtherGame {
    const char* what;
    std::function<void(Content&, const fs::path&)> build;
};

const OtherGame kOtherGames[] = {
    {"a data folder whose wolves bite harder",
     [](Content& c, const fs::path& folder) {
         CopyDataWith(
             folder,
             R"("template": "wolf", "speed": 3.5, "runSpeed": 7.0, "hp": 40, "attackDamage": 6)",
             R"("template": "wolf", "speed": 3.5, "runSpeed": 7.0, "hp": 40, "attackDamage": 9)");
         RegisterFrom(c, folder, test::SmallMatchOptions());
     }},
    {"another forest seed",
     [](Content& c, const fs::path&) {
         scenes::GameOptions o = test::SmallMatchOptions();
         o.forestSeed = 2;
         scenes::RegisterGameContent(c, o);
     }},
};

MenuController& Menu(test::MatchRig& rig, size_t i) { return *rig.Menu(i); }

void ByName(test::MatchRig& rig, size_t i, const std::string& name, bool create) {
    Menu(rig, i).OnChangeLayer(1);
    rig.Step(15);
    Menu(rig, i).OnChangeLayer(create ? 2 : 3);
    rig.Step(15);
    Menu(rig, i).roomField->text = name;
    Menu(rig, i).OnCreateOrConnectButton();
}

bool AllInLobby(test::MatchRig& rig) {
    for (size_t i = 0; i < rig.rig().size(); ++i)
        if (!rig.InLobby(i)) return false;
    return true;
}

/// Three devices opening "Menu": A on the rig's game, B on `game`, C on `game` too when asked,
/// else on the rig's.
struct ThreeDevices {
    ThreeDevices(const OtherGame& game, bool cPlaysTheOther) {
        game.build(other, folder.path());
        rig.AddDevice("A");
        rig.AddDevice("B", &other);
        rig.AddDevice("C", cPlaysTheOther ? &other : nullptr);
    }

    test::TempDir folder;
    Content other;
    test::MatchRig rig;  // last, so it goes before the content its devices run
};

TEST(GameDataMatch, ARoomByNameRefusesADeviceWithOtherDataAndTakesOneWithTheSame) {
    for (const OtherGame& game : kOtherGames) {
        SCOPED_TRACE(game.what);
        ThreeDevices three(game, false);
        test::MatchRig& rig = three.rig;
        ASSERT_TRUE(rig.StepUntil([&] { return AllInLobby(rig); }));
        EXPECT_NE(Menu(rig, 0).dataFingerprint, Menu(rig, 1).dataFingerprint);
        EXPECT_EQ(Menu(rig, 0).dataFingerprint, Menu(rig, 2).dataFingerprint);

        ByName(rig, 0, "hunt", true);
        ASSERT_TRUE(rig.StepUntil([&] { return rig.Net(0).inRoom(); }));
        ByName(rig, 1, "hunt", false);
        // Before the service knew what rooms are made from, B walked in and loaded the match.
        auto told = [&] { return !rig.Menu(1) || rig.Menu(1)->waitingText->text == kRefusal; };
        ASSERT_TRUE(rig.StepUntil(told, 300));
        ASSERT_TRUE(rig.InScene(1, "Menu")) << "the refused device stays in the menu";
        EXPECT_EQ(Menu(rig, 1).message->gameObject().GetComponent<ui::Text>()->text, kRefusal);
        rig.Step(100);
        ASSERT_TRUE(rig.InScene(1, "Menu")) << "the refused device stays in the menu";
        EXPECT_FALSE(rig.Net(1).inRoom());
        EXPECT_TRUE(rig.InScene(0, "Menu"));
        EXPECT_EQ(rig.Net(0).roomPlayerCount(), 1u);

        // A device with the creator's data still gets in, and the match starts.
        ByName(rig, 2, "hunt", false);
        ASSERT_TRUE(
            rig.StepUntil([&] { return rig.InScene(0, "Game") && rig.InScene(2, "Game"); }));
        EXPECT_TRUE(rig.InScene(1, "Menu"));
    }
}

TEST(GameDataMatch, ARandomPartnerIsOnlyMatchedIntoARoomOfItsOwnData) {
    for (const OtherGame& game : kOtherGames) {
        SCOPED_TRACE(game.what);
        ThreeDevices three(game, true);
        test::MatchRig& rig = three.rig;
        ASSERT_TRUE(rig.StepUntil([&] { return AllInLobby(rig); }));

        Menu(rig, 0).OnChangeLayer(0);
        ASSERT_TRUE(rig.StepUntil([&] { return rig.Net(0).inRoom(); }));
        // B finds A's room listed and open, but made from other data: it makes its own.
        Menu(rig, 1).OnChangeLayer(0);
        ASSERT_TRUE(rig.StepUntil([&] { return rig.Net(1).inRoom(); }));
        rig.Step(50);
        EXPECT_NE(rig.Net(1).roomName(), rig.Net(0).roomName());
        EXPECT_EQ(rig.Net(0).roomPlayerCount(), 1u);
        EXPECT_EQ(rig.Net(1).roomPlayerCount(), 1u);

        // C, with B's data, is matched with B; A keeps waiting for a partner of its own.
        Menu(rig, 2).OnChangeLayer(0);
        ASSERT_TRUE(
            rig.StepUntil([&] { return rig.InScene(1, "Game") && rig.InScene(2, "Game"); }));
        EXPECT_TRUE(rig.InScene(0, "Menu"));
        EXPECT_EQ(rig.Net(0).roomPlayerCount(), 1u);
    }
}

}  // namespace
}  // namespace vz
