// Designer values: the shipped data/game.json, and what a file with mistakes does.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/DataFile.h"
#include "scenes/GameData.h"

namespace vz::scenes {
namespace {

bool Mentions(const std::vector<std::string>& lines, const std::string& what) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
}

TEST(GameData, TheShippedFileReadsCleanlyAndKeepsEveryTemplate) {
    std::vector<std::string> errors;
    const GameData g = GameData::Load(errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    const GameData d = GameData::Defaults();
    ASSERT_EQ(g.pickups.size(), d.pickups.size());
    ASSERT_EQ(g.animals.size(), d.animals.size());
    ASSERT_EQ(g.inventory.size(), d.inventory.size());
    for (size_t i = 0; i < g.pickups.size(); ++i) EXPECT_EQ(g.pickups[i].itemId, d.pickups[i].itemId);
    EXPECT_EQ(g.needToStart, 2);
}

TEST(GameData, OverridesApplyAndMistakesAreNamedWithoutLosingTheDefaults) {
    const DataFile file = DataFile::Parse(R"({
        "menu": {"needToStart": 3},
        "pickupRings": [5, -1, 20],
        "animals": [{"template": "moose", "speed": 9}, {"template": "wolf", "speed": "fast", "size": [1, 1, 1]}],
        "pickups": [{"template": "pickupAmo", "value": 25}],
        "inventory": [{"maxValue": 40}]
    })", "game.json");
    const GameData g = GameData::Read(file);
    const GameData d = GameData::Defaults();
    EXPECT_EQ(g.needToStart, 3);
    EXPECT_EQ(g.pickupRings, (std::vector<float>{5, 20})) << "a ring of no size is dropped";
    EXPECT_EQ(g.Animal("wolf")->speed, d.Animal("wolf")->speed) << "a wrong type keeps the default";
    EXPECT_EQ(g.Animal("wolf")->size, Vector3(1, 1, 1));
    EXPECT_EQ(g.pickups[1].value, 25);
    EXPECT_EQ(g.inventory[0].maxValue, 40);
    EXPECT_EQ(g.inventory[0].itemName, d.inventory[0].itemName);
    EXPECT_TRUE(Mentions(file.errors(), "no animal template \"moose\""));
    EXPECT_TRUE(Mentions(file.errors(), "speed: expected a number"));
    EXPECT_EQ(file.errors().size(), 2u);

    const DataFile broken = DataFile::Parse("{ \"menu\": ", "game.json");
    const GameData fallback = GameData::Read(broken);
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(fallback.pickups.size(), d.pickups.size());
}

}  // namespace
}  // namespace vz::scenes
