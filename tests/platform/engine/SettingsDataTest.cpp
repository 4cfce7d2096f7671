// Stored settings survive restarts and torn files; designer data falls back key by key.
#include <gtest/gtest.h>

#include <fstream>

#include "EngineTestSupport.h"
#include "platform/engine/DataFile.h"

namespace vz {
namespace {

using test::TempDir;

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Settings, ValuesSurviveARestart) {
    TempDir dir;
    Log log("S");
    {
        Settings s(dir.path() / "settings.json", log);
        EXPECT_EQ(s.GetString("Nick", "Player"), "Player");
        EXPECT_TRUE(s.SetString("Nick", "Ann \"the hunter\" \xC3\xA9"));
        EXPECT_TRUE(s.SetInt("FL", 1));
    }
    Settings again(dir.path() / "settings.json", log);
    EXPECT_EQ(again.GetString("Nick"), "Ann \"the hunter\" \xC3\xA9");
    EXPECT_EQ(again.GetInt("FL"), 1);
    EXPECT_EQ(again.GetInt("Nick", -5), -5) << "a string is not read as an integer";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "settings.json.tmp"));
}

TEST(Settings, TornOrCorruptFileGivesDefaultsAndIsKeptUntilAGoodValueIsStored) {
    for (const std::string& torn : {std::string("{\"Nick\": \"Ann"), std::string("\x00\x01garbage", 9),
                                   std::string("[1,2,3]"), std::string("")}) {
        TempDir dir;
        const auto file = dir.path() / "settings.json";
        std::ofstream(file, std::ios::binary) << torn;
        Log log("S");
        Settings s(file, log);
        EXPECT_EQ(s.GetString("Nick", "Player"), "Player");
        EXPECT_EQ(ReadAll(file), torn) << "not overwritten just by reading";
        EXPECT_TRUE(s.SetString("Nick", "Bob"));
        EXPECT_EQ(Settings(file, log).GetString("Nick"), "Bob");
        EXPECT_EQ(ReadAll(dir.path() / "settings.json.corrupt"), torn);
        EXPECT_GE(log.lines().size(), 1u);
    }
}

TEST(DataFile, MissingKeysKeepDefaultsAndWrongTypesNameFileAndKey) {
    const DataFile d = DataFile::Parse(R"({"speed": 3.5, "count": "six", "spawn": {"pos": [1, 2]},
                                           "list": [{"id": 1}, 5]})",
                                       "match.json");
    float speed = 1, missing = 9;
    int count = 6;
    Vector3 pos(0);
    d.Read("speed", speed);
    d.Read("nothing", missing);
    d.Read("count", count);
    d.Child("spawn").Read("pos", pos);
    const auto list = d.Children("list");
    EXPECT_EQ(speed, 3.5f);
    EXPECT_EQ(missing, 9.0f);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(pos, Vector3(0));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(d.ok());
    ASSERT_EQ(d.errors().size(), 3u);
    EXPECT_EQ(d.errors()[0], "match.json: count: expected an integer");
    EXPECT_EQ(d.errors()[1], "match.json: spawn.pos: expected [x, y, z]");
    EXPECT_EQ(d.errors()[2], "match.json: list[1]: expected an object");

    const DataFile bad = DataFile::Parse("{oops", "broken.json");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.errors()[0], "broken.json: not valid JSON");
}

}  // namespace
}  // namespace vz
