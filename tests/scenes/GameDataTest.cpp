// Designer values: the shipped data/game.json, and what a file with mistakes does.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/engine/Content.h"
#include "platform/engine/DataFile.h"
#include "scenes/GameContent.h"
#include "scenes/GameData.h"

namespace vz::scenes {
namespace {

// Checks how designer values get from JSON text into GameData. Most tests parse text into a
// DataFile, hand it to GameData::Read, then compare the result with GameData::Defaults and look
// through the lines gathered in the file's errors(). Read has to run before those lines are
// inspected, since refusals of single values are added while reading. Further tests compare
// fingerprints of the data read, put wild values into the shipped file one at a time, and match
// the template names in the data against a Content registry.
bool Mentions(const std::vector<std::string>& lines, const std::string& what) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(what) != std::string::npos; });
}

TEST(GameData, TheShippedFileReadsCleanlyAndKeepsEveryTemplate) {
    std::vector<std::string> errors;
    // Load reports through the vector passed in, while Read leaves its complaints in the DataFile.
    const GameData g = GameData::Load(errors);
    // The streamed front() is evaluated only when the check fails, which is when the vector has an
    // element.
    EXPECT_TRUE(errors.empty()) << errors.front();
    const GameData d = GameData::Defaults();
    // The sizes are asserted, not just expected, because the loop below indexes both pickup lists
    // with one counter.
    ASSERT_EQ(g.pickups.size(), d.pickups.size());
    ASSERT_EQ(g.animals.size(), d.animals.size());
    ASSERT_EQ(g.inventory.size(), d.inventory.size());
    for (size_t i = 0; i < g.pickups.size(); ++i)
        EXPECT_EQ(g.pickups[i].itemId, d.pickups[i].itemId);
    EXPECT_EQ(g.needToStart, 2);
}

// One text mixes good and bad entries, so the test sees both that good fields land and that each
// bad one costs only itself.
TEST(GameData, OverridesApplyAndMistakesAreNamedWithoutLosingTheDefaults) {
    const DataFile file = DataFile::Parse(R"({
        "pickupRings": [5, 20],
        "animals": [{"template": "moose", "speed": 9}, {"template": "wolf", "speed": "fast", "size": [1, 1, 1]}],
        "pickups": [{"template": "pickupAmo", "value": 25}],
        "inventory": [{"maxValue": 40}, 7]
    })",
                                          "game.json");
    // Read takes a const file yet adds to its errors(), which is why the error checks come after
    // this call.
    const GameData g = GameData::Read(file);
    const GameData d = GameData::Defaults();
    EXPECT_EQ(g.pickupRings, (std::vector<float>{5, 20}));
    EXPECT_EQ(g.Animal("wolf")->speed, d.Animal("wolf")->speed) << "a wrong type keeps the default";
    // The size comes from the same wolf entry whose speed was refused: fields are taken one by
    // one, not entry by entry.
    EXPECT_EQ(g.Animal("wolf")->size, Vector3(1, 1, 1));
    // Pickups are matched by template name, not position: pickupAmo is entry 0 in the text but
    // changes element 1 of the built-in list.
    EXPECT_EQ(g.pickups[1].value, 25);
    // Inventory entries go by position instead, so the first object changes slot 0 and its unnamed
    // fields keep their defaults.
    EXPECT_EQ(g.inventory[0].maxValue, 40);
    EXPECT_EQ(g.inventory[0].itemName, d.inventory[0].itemName);
    EXPECT_TRUE(
        Mentions(file.errors(), "game.json: animals[0].template: no animal template \"moose\""));
    EXPECT_TRUE(Mentions(file.errors(), "game.json: animals[1].speed: expected a number"));
    EXPECT_TRUE(Mentions(file.errors(), "game.json: inventory[1]: expected an object"));
    // Exactly three, so neither the good values nor a single mistake reported twice can add a
    // line.
    EXPECT_EQ(file.errors().size(), 3u);

    // Text cut off in mid-object cannot be parsed at all, and Read must still return usable data.
    const DataFile broken = DataFile::Parse("{ \"menu\": ", "game.json");
    const GameData fallback = GameData::Read(broken);
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(fallback.pickups.size(), d.pickups.size());
}

// Two devices meet only when their fingerprints agree: any value the match uses moves it, a
// value refused (so never used) does not.
TEST(GameData, TheFingerprintMovesWithEveryValueUsedAndOnlyWithThose) {
    // The built-in data's fingerprint is the reference for the whole test: 16 lowercase hex
    // digits.
    const std::string base = GameData::Defaults().Fingerprint();
    EXPECT_EQ(base.size(), 16u);
    EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
    auto of = [](const char* json) {
        return GameData::Read(DataFile::Parse(json, "game.json")).Fingerprint();
    };
    EXPECT_EQ(of("{}"), base);
    // Seed -5 and speed 99 are both refused, so the data read equals the defaults and so does the
    // fingerprint.
    EXPECT_EQ(of(R"({"forest": {"seed": -5}, "animals": [{"template": "wolf", "speed": 99}]})"),
              base)
        << "refused values are not used";
    EXPECT_EQ(of(R"({"forest": {"seed": 1}, "pickupRings": [12, 60, 140]})"), base)
        << "values equal to the built-in ones";

    // Each text changes one setting from its built-in value, some by the smallest step, such as
    // 140 to 141 for a ring. Dropping the third ring counts as a change too. A new setting that
    // affects the match belongs in this list.
    const char* changes[] = {
        R"({"forest": {"seed": 2}})",
        R"({"forest": {"treeCount": 5999}})",
        R"({"forest": {"hillHeight": 22.5}})",
        R"({"pickupRings": [12, 60, 141]})",
        R"({"pickupRings": [12, 60]})",
        R"({"animals": [{"template": "wolf", "attackDamage": 9}]})",
        R"({"animals": [{"template": "deer", "size": [0.5, 1.3, 1.6]}]})",
        R"({"pickups": [{"template": "pickupAmo", "value": 11}]})",
        R"({"pickups": [{"template": "pickupMedic", "itemName": "bandage"}]})",
        R"({"inventory": [{"maxValue": 31}]})",
        R"({"maxAnimals": 100})",
    };
    // Starting with the base and growing by one each turn, this makes every fingerprint differ
    // from the built-in one and from all those before it, so two different changes cannot share a
    // value.
    std::vector<std::string> seen{base};
    for (const char* json : changes) {
        const std::string f = of(json);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), f), 0) << json;
        seen.push_back(f);
    }
}

// Each value the match cannot run with is refused on its own line, naming the file and the key,
// and the built-in value stays while the rest of the file still applies.
TEST(GameData, ValuesOutsideWhatTheMatchCanRunAreRefused) {
    // The predicate gets the data read first and the defaults second, and is true when the refused
    // field still holds its built-in value.
    struct Case {
        const char* json;
        const char* line;  // the start of the refusal
        std::function<bool(const GameData&, const GameData&)> keptBuiltIn;
    };
    // Each text holds exactly one mistake, since the loop demands exactly one error. Some rules
    // reach past a single number: number 4 is refused against the same slot's maxValue of 3, one
    // bad ring rejects the whole ring list, and a seventh inventory entry is one too many for six
    // slots. 1e40 is more than a float can hold, yet its refusal must print it as written. The
    // empty objects only move the position on to the slot meant.
    const std::vector<Case> cases = {
        {R"({"forest": {"treeCount": -5}})", "game.json: forest.treeCount: -5 is out of range",
         [](auto& g, auto& d) { return g.forest.treeCount == d.forest.treeCount; }},
        {R"({"forest": {"treeCount": 3000000}})",
         "game.json: forest.treeCount: 3000000 is out of range (0 to 20000)",
         [](auto& g, auto& d) { return g.forest.treeCount == d.forest.treeCount; }},
        {R"({"forest": {"hillHeight": 1e30}})",
         "game.json: forest.hillHeight: 1e+30 is out of range",
         [](auto& g, auto& d) { return g.forest.hillHeight == d.forest.hillHeight; }},
        {R"({"forest": {"hillHeight": 1e40}})",
         "game.json: forest.hillHeight: 1e+40 is out of range",
         [](auto& g, auto& d) { return g.forest.hillHeight == d.forest.hillHeight; }},
        {R"({"forest": {"seed": -5}})", "game.json: forest.seed: -5 is out of range",
         [](auto& g, auto& d) { return g.forest.seed == d.forest.seed; }},
        {R"({"maxAnimals": 5})", "game.json: maxAnimals: 5 is out of range (6 to 1000)",
         [](auto& g, auto& d) { return g.maxAnimals == d.maxAnimals; }},
        {R"({"menu": {"needToStart": 1}})",
         "game.json: menu.needToStart: 1 is out of range (2 to 2)",
         [](auto& g, auto&) { return g.needToStart == 2; }},
        {R"({"menu": {"needToStart": 3}})", "game.json: menu.needToStart: 3 is out of range",
         [](auto& g, auto&) { return g.needToStart == 2; }},
        {R"({"pickupRings": [12, 900]})",
         "game.json: pickupRings: a ring of 900 m is not inside the forest",
         [](auto& g, auto& d) { return g.pickupRings == d.pickupRings; }},
        {R"({"pickupRings": [5, -1, 20]})", "game.json: pickupRings: a ring of -1 m",
         [](auto& g, auto& d) { return g.pickupRings == d.pickupRings; }},
        {R"({"pickupRings": []})", "game.json: pickupRings: 0 rings, expected 1 to 16",
         [](auto& g, auto& d) { return g.pickupRings == d.pickupRings; }},
        {R"({"animals": [{"template": "wolf", "speed": 0}]})",
         "game.json: animals[0].speed: 0 is out of range",
         [](auto& g, auto& d) { return g.Animal("wolf")->speed == d.Animal("wolf")->speed; }},
        {R"({"animals": [{"template": "wolf", "size": [1, 1e9, 1]}]})",
         "game.json: animals[0].size: 1e+09 is out of range",
         [](auto& g, auto& d) { return g.Animal("wolf")->size == d.Animal("wolf")->size; }},
        {R"({"animals": [{"template": "deer", "color": [1, 2, 0]}]})",
         "game.json: animals[0].color: 2 is out of range (0 to 1)",
         [](auto& g, auto& d) { return g.Animal("deer")->color == d.Animal("deer")->color; }},
        {R"({"pickups": [{"template": "pickupAmo", "value": -3}]})",
         "game.json: pickups[0].value: -3 is out of range",
         [](auto& g, auto& d) { return g.pickups[1].value == d.pickups[1].value; }},
        {R"({"pickups": [{"template": "pickupAmo", "itemName": ""}]})",
         "game.json: pickups[0].itemName: 0 characters",
         [](auto& g, auto& d) { return g.pickups[1].itemName == d.pickups[1].itemName; }},
        {R"({"inventory": [{"currValue": 5}]})",
         "game.json: inventory[0].currValue: 5 is out of range (0 to 2)",
         [](auto& g, auto& d) { return g.inventory[0].currValue == d.inventory[0].currValue; }},
        {R"({"inventory": [{}, {}, {"number": 4}]})",
         "game.json: inventory[2].number: 4 is above maxValue 3",
         [](auto& g, auto& d) { return g.inventory[2].number == d.inventory[2].number; }},
        {R"({"inventory": [{}, {}, {}, {}, {}, {}, {}]})",
         "game.json: inventory: 7 entries, the inventory has 6",
         [](auto& g, auto& d) { return g.inventory.size() == d.inventory.size(); }},
    };
    const GameData d = GameData::Defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const DataFile file = DataFile::Parse(c.json, "game.json");
        const GameData g = GameData::Read(file);
        // Asserted because errors()[0] is read next; the message picks its text by whether there
        // was no error or a surplus one.
        ASSERT_EQ(file.errors().size(), 1u)
            << (file.errors().empty() ? "no refusal" : file.errors().back());
        // rfind with start position 0 can match only at the very beginning, so this is a
        // starts-with test and the rest of the line may vary.
        EXPECT_EQ(file.errors()[0].rfind(c.line, 0), 0u) << file.errors()[0];
        EXPECT_TRUE(c.keptBuiltIn(g, d));
    }

    // The edges themselves are taken.
    const DataFile edges = DataFile::Parse(R"({"forest": {"treeCount": 0, "hillHeight": 80},
        "pickupRings": [0.5, 507], "inventory": [{"currValue": 2, "value": 30}]})",
                                           "game.json");
    // Values right on a limit must pass: 0 trees, hills of 80, and rings at 0.5 and 507, where 900
    // was refused above.
    const GameData g = GameData::Read(edges);
    EXPECT_TRUE(edges.ok()) << edges.errors().front();
    EXPECT_EQ(g.forest.treeCount, 0);
    EXPECT_EQ(g.pickupRings, (std::vector<float>{0.5f, 507}));
    EXPECT_EQ(g.inventory[0].value, 30);
}

// Whatever the shipped file holds (including keys added later), a wild value in its place is
// refused on a line naming that key: nothing in it is read without a range.
TEST(GameData, EveryShippedValueHasARange) {
    std::ifstream in(DataFile::DataFolder() / "game.json");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // With exceptions off, unreadable text gives a discarded value instead of a throw. A missing
    // file reads as empty text and ends the same way, at the is_object check below.
    const nlohmann::json shipped =
        nlohmann::json::parse(text, nullptr, false, /*ignore_comments=*/true);
    ASSERT_TRUE(shipped.is_object());
    int leaves = 0;
    // A std::function, so that the lambda can call itself by name. The pointer says where the
    // value sits in the document; the key is the nearest object key above it, which is what a
    // refusal line is expected to name.
    std::function<void(const nlohmann::json::json_pointer&, const std::string&)> walk =
        [&](const nlohmann::json::json_pointer& at, const std::string& key) {
            const nlohmann::json& v = shipped[at];
            if (v.is_object()) {
                for (const auto& [k, child] : v.items()) walk(at / k, k);
                return;
            }
            if (v.is_array()) {
                // Elements keep the array's key: the second number of a size is still looked for
                // under "size", as an index alone would name nothing.
                for (size_t i = 0; i < v.size(); ++i) walk(at / i, key);
                return;
            }
            if (key == "template") return;  // names are checked against the kinds, not ranges
            // Wild values of the leaf's own type (a float where an integer belongs would be
            // refused for its type, not its range); a range must refuse at least one.
            std::vector<nlohmann::json> wild;
            // Integers are tested first because is_number is true for them as well. A boolean or
            // null leaf gets no wild values, so its refused count stays 0 and the check below
            // fails until such a type is handled here.
            if (v.is_number_integer())
                wild = {2000000000, -2000000000};
            else if (v.is_number())
                wild = {1e12, -1e12};
            else if (v.is_string())
                wild = {std::string(), std::string(500, 'x')};
            int refused = 0;
            for (const nlohmann::json& w : wild) {
                // A fresh copy for each wild value keeps the rest of the document as shipped, so
                // the first error can be put down to this one leaf.
                nlohmann::json doc = shipped;
                doc[at] = w;
                const DataFile file = DataFile::Parse(doc.dump(), "game.json");
                // Only the errors matter here, so the data returned is dropped.
                GameData::Read(file);
                if (file.errors().empty()) continue;
                ++refused;
                EXPECT_NE(file.errors()[0].find(key), std::string::npos) << file.errors()[0];
            }
            EXPECT_GT(refused, 0) << at.to_string() << " is taken without a range";
            ++leaves;
        };
    walk(nlohmann::json::json_pointer(), "");
    // Guards against a walk that visits next to nothing and so passes without having checked much.
    EXPECT_GT(leaves, 50);
}

// Compares the names the data asks for with those registered, first for matching data, then for
// altered data and for an empty registry.
TEST(GameData, GameFindsEveryTemplateItsDataNames) {
    auto data = std::make_shared<GameData>(GameData::Defaults());
    Content content;
    RegisterTemplates(content, data);
    const std::vector<std::string> named = TemplatesNamedBy(*data);
    // A sample of names that must be on the list; without it, an empty list would make the check
    // for missing templates pass trivially.
    for (const char* n :
         {"Player", "flarebullet", "pickupRifle", "Vedivoz", "chatLine", "trapIcon", "camIcon"})
        EXPECT_NE(std::find(named.begin(), named.end(), n), named.end()) << n;
    EXPECT_TRUE(MissingTemplates(content, *data).empty())
        << MissingTemplates(content, *data).front();

    // Data naming kinds the registry was not built with.
    GameData other = *data;
    // The change is made on a copy, so the data the registry was built from stays as it was.
    other.pickups[2].templateName = "pickupGhost";
    other.animals[0].templateName = "moose";
    // The order is part of the expectation: the missing pickup comes before the missing animal.
    EXPECT_EQ(MissingTemplates(content, other), (std::vector<std::string>{"pickupGhost", "moose"}));
    // The two names were swapped one for one, so the altered data still names as many templates as
    // the original, and all of them are missing.
    EXPECT_EQ(MissingTemplates(Content{}, other).size(), named.size())
        << "an empty registry has none of them";
}

}  // namespace
}  // namespace vz::scenes
