// Stored settings survive restarts and torn files; designer data falls back key by key.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "EngineTestSupport.h"
#include "platform/engine/DataFile.h"

namespace vz {
namespace {

using test::TempDir;

// Checks stored settings against real files in temporary folders, and parsed designer data against
// strings. A second Settings object on the same path plays the part of a restart, since it can get
// its values only from disk. The settings tests cover two threads writing one file, separate
// profile folders and damaged files, whose raw bytes are read back here for comparison. The data
// test shows reading that keeps the caller's default on a missing or mistyped key and gathers the
// type errors for later.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Settings, ValuesSurviveARestart) {
    TempDir dir;
    Log log("S");
    {
        // This scope ends before the file is opened again, so the values must already be on disk
        // by then.
        Settings s(dir.path() / "settings.json", log);
        EXPECT_EQ(s.GetString("Nick", "Player"), "Player");
        // Quotes need escaping in the file, and the last character takes two bytes in UTF-8; both
        // must come back unchanged.
        EXPECT_TRUE(s.SetString("Nick", "Ann \"the hunter\" \xC3\xA9"));
        EXPECT_TRUE(s.SetInt("FL", 1));
    }
    Settings again(dir.path() / "settings.json", log);
    EXPECT_EQ(again.GetString("Nick"), "Ann \"the hunter\" \xC3\xA9");
    EXPECT_EQ(again.GetInt("FL"), 1);
    EXPECT_EQ(again.GetInt("Nick", -5), -5) << "a string is not read as an integer";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file left";
}

// Two windows on one machine share the preference folder unless given profiles; their writes
// must never collide on a shared temporary file ("cannot write").
TEST(Settings, WritersOfOneFileNeverClash) {
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    // A leftover under an obvious temporary name must not stop either writer.
    std::ofstream(file.string() + ".tmp") << "left by a writer that died";
    Log logA("A"), logB("B");
    Settings a(file, logA), b(file, logB);
    // Atomic because both threads add to it.
    std::atomic<int> failures{0};
    const auto writer = [&](Settings& s, const std::string& nick) {
        for (int i = 0; i < 300; ++i)
            if (!s.SetString("Nick", nick + std::to_string(i))) ++failures;
    };
    // std::thread copies its arguments, so std::ref is needed to hand each thread the Settings
    // object itself.
    std::thread ta(writer, std::ref(a), "ann"), tb(writer, std::ref(b), "bob");
    ta.join();
    tb.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(logA.Count(LogLevel::Error, "settings: cannot write " + file.string()), 0);
    const std::string last = Settings(file, logA).GetString("Nick");
    // Either thread may write last, but the file must hold one complete final value, not a mixture
    // or an older one.
    EXPECT_TRUE(last == "ann299" || last == "bob299") << last;
    // Only the settings file and the leftover from before the test may remain, so writers remove
    // any temporary file of their own.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path() == file || e.path().string() == file.string() + ".tmp") << e.path();
}

TEST(Settings, ProfilesAreFoldersOfTheirOwnAndNamesCannotLeadOut) {
    const std::filesystem::path base = "/prefs";
    EXPECT_EQ(Settings::ProfileFolder(base, "ann"), base / "profiles" / "ann");
    EXPECT_EQ(Settings::ProfileFolder(base, "Player_2-b"), base / "profiles" / "Player_2-b");
    EXPECT_NE(Settings::ProfileFolder(base, "ann"), Settings::ProfileFolder(base, "bob"));
    // These names are refused, not cleaned up. Joining a path with an absolute one such as "/etc"
    // would drop the base altogether, and ".." would climb out of it. The last name is refused for
    // its length of 34 characters.
    for (const char* bad : {"", "..", "../ann", "a/b", "/etc", "ann bob", "ann\n", "\xD0\x90",
                            "a234567890123456789012345678901234"})
        EXPECT_EQ(Settings::ProfileFolder(base, bad), std::nullopt) << bad;

    TempDir dir;
    Log log("S");
    // The profile folders do not exist in the fresh directory beforehand, and storing must work
    // all the same.
    Settings ann(*Settings::ProfileFolder(dir.path(), "ann") / "settings.json", log);
    Settings bob(*Settings::ProfileFolder(dir.path(), "bob") / "settings.json", log);
    EXPECT_TRUE(ann.SetString("Nick", "Ann"));
    EXPECT_TRUE(bob.SetString("Nick", "Bob"));
    EXPECT_EQ(Settings(ann.file(), log).GetString("Nick"), "Ann");
    EXPECT_EQ(Settings(bob.file(), log).GetString("Nick"), "Bob");
}

TEST(Settings, TornOrCorruptFileGivesDefaultsAndIsKeptUntilAGoodValueIsStored) {
    // An object cut short, binary bytes, valid JSON that is not an object, and an empty file. The
    // explicit length 9 is needed because the leading zero byte would otherwise end the string at
    // once.
    for (const std::string& torn :
         {std::string("{\"Nick\": \"Ann"), std::string("\x00\x01garbage", 9),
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
        // The first successful store sets the damaged bytes aside under another name, so they can
        // still be inspected.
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
    // A missing key is not an error: the variable keeps 9 and nothing is added to the error list.
    d.Read("nothing", missing);
    // A wrong type also leaves the variable alone, but it is recorded.
    d.Read("count", count);
    // The child is a temporary, yet its error appears in the parent's list with the full key path,
    // spawn.pos.
    d.Child("spawn").Read("pos", pos);
    const auto list = d.Children("list");
    EXPECT_EQ(speed, 3.5f);
    EXPECT_EQ(missing, 9.0f);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(pos, Vector3(0));
    // The bare 5 is dropped and reported by its zero-based index; the valid element before it is
    // kept.
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(d.ok());
    ASSERT_EQ(d.errors().size(), 3u);
    EXPECT_EQ(d.errors()[0], "match.json: count: expected an integer");
    EXPECT_EQ(d.errors()[1], "match.json: spawn.pos: expected [x, y, z]");
    EXPECT_EQ(d.errors()[2], "match.json: list[1]: expected an object");

    // Unreadable text gives an object that reports the failure through ok() and errors().
    const DataFile bad = DataFile::Parse("{oops", "broken.json");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.errors()[0], "broken.json: not valid JSON");
}

}  // namespace
}  // namespace vz
