// The forest's nav tiles from the cache folder: bit-identical to a fresh build, damaged or stale
// files rebuilt, one copy of the tiles under meshes that each keep their own obstacles, and the
// number of build workers a small machine gets.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "TempDir.h"
#include "platform/navigation/ForestNavGeometry.h"
#include "platform/navigation/NavMeshInternal.h"
#include "platform/navigation/NavTileCache.h"
#include "platform/terrain/ForestGenerator.h"

namespace vz::nav {
namespace {

namespace fs = std::filesystem;

// Checks cached navigation tiles against tiles that never went through a cache. The forest is
// built on the first call and then lent out as the same const object, so tiles made in different
// tests describe the same ground. NavMesh::BuildTiles gives the reference, ForestNavTiles takes
// the way through a folder and reports whether it loaded or built, and ExpectSameTiles compares
// the two. FormatOneFile lays out a stored file by hand, so reader and writer are each measured
// against something other than one another.
const terrain::Forest& SmallForest() {
    static const terrain::Forest forest = [] {
        terrain::TerrainDesc d;
        d.seed = 42;
        d.size = 160;
        d.resolution = 81;
        d.treeCount = 150;
        d.rockCount = 12;
        d.bushCount = 20;
        d.grassCount = 20;
        return terrain::Generate(d);
    }();
    return forest;
}

// Building and looking up must both use these settings: they go into the key, and a different key
// turns an expected load into a rebuild.
NavMeshDesc Desc() {
    NavMeshDesc d;
    d.tileSize = 48;
    d.threads = 2;
    return d;
}

// Parameters are compared as raw memory, so even 0.0 and -0.0 count as different. The layer count
// is an ASSERT because the loop indexes both vectors with one counter; it ends only this helper,
// and the calling test runs on.
void ExpectSameTiles(const NavTiles& a, const NavTiles& b) {
    EXPECT_EQ(std::memcmp(&a.cacheParams, &b.cacheParams, sizeof(a.cacheParams)), 0);
    EXPECT_EQ(std::memcmp(&a.meshParams, &b.meshParams, sizeof(a.meshParams)), 0);
    EXPECT_EQ(std::memcmp(a.bmin, b.bmin, sizeof(a.bmin)), 0);
    EXPECT_EQ(std::memcmp(a.bmax, b.bmax, sizeof(a.bmax)), 0);
    EXPECT_EQ(a.obstacleGrow, b.obstacleGrow);
    EXPECT_EQ(a.obstacleReachDown, b.obstacleReachDown);
    EXPECT_EQ(a.polygons, b.polygons);
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (size_t i = 0; i < a.layers.size(); ++i) {
        EXPECT_EQ(a.layers[i].layer, b.layers[i].layer) << "layer " << i;
        EXPECT_EQ(a.layers[i].mesh, b.layers[i].mesh) << "mesh tile " << i;
    }
}

// Gives an empty path both for an empty folder and for one with several files, so a caller's check
// for empty also catches leftovers beside the stored file.
fs::path OnlyFile(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    return files.size() == 1 ? files[0] : fs::path();
}

std::vector<unsigned char> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A stored file laid out byte by byte as the cache has written it since format 1, independently of
// its writer: a 40-byte header (magic, format, four zero bytes, key, payload size, payload
// checksum), then the build parameters and every layer, sizes before bytes, in native order.
std::vector<unsigned char> FormatOneFile(const NavTiles& t, uint64_t key) {
    // The payload is built before the header, which has to carry its size and checksum.
    std::vector<unsigned char> payload;
    auto put = [](std::vector<unsigned char>& out, const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + n);
    };
    auto putU32 = [&](size_t n) {
        const auto v = static_cast<uint32_t>(n);
        put(payload, &v, sizeof v);
    };
    // The struct goes in as raw memory, including its thread count and any padding, so its layout
    // in memory is part of the stored format.
    put(payload, &t.desc, sizeof t.desc);
    put(payload, t.bmin, sizeof t.bmin);
    put(payload, t.bmax, sizeof t.bmax);
    put(payload, &t.obstacleGrow, sizeof t.obstacleGrow);
    put(payload, &t.obstacleReachDown, sizeof t.obstacleReachDown);
    put(payload, &t.cacheParams, sizeof t.cacheParams);
    put(payload, &t.meshParams, sizeof t.meshParams);
    const auto polygons = static_cast<int32_t>(t.polygons);
    put(payload, &polygons, sizeof polygons);
    putU32(t.layers.size());
    for (const NavTiles::Layer& l : t.layers) {
        // Both lengths come before both blobs: a layer of 300 bytes with a mesh of 80 takes 4 + 4
        // + 300 + 80 = 388 bytes.
        putU32(l.layer.size());
        putU32(l.mesh.size());
        put(payload, l.layer.data(), l.layer.size());
        put(payload, l.mesh.data(), l.mesh.size());
    }
    std::vector<unsigned char> file;
    put(file, "VZNAVTLS", 8);
    // The format lands at byte 8 and the reserved word at byte 12, which puts the 8-byte key at
    // bytes 16 to 23. The damage cases further down rely on these offsets.
    const uint32_t format = 1, reserved = 0;
    put(file, &format, sizeof format);
    put(file, &reserved, sizeof reserved);
    // The checksum covers the payload alone, so a changed format or key has to be noticed by
    // comparing those fields themselves.
    const uint64_t size = payload.size(), checksum = Checksum(payload);
    put(file, &key, sizeof key);
    put(file, &size, sizeof size);
    put(file, &checksum, sizeof checksum);
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// Makes the tiles three times: directly, through an empty folder, which must build and store, and
// through the same folder again, which must load. The loaded set is compared with the direct one,
// first as bytes and then by the answers of a mesh over each.
TEST(NavTileCache, RoundTripGivesTheTilesOfAFreshBuildAndTheSameAnswers) {
    vz::test::TempDir dir;
    const auto fresh = NavMesh::BuildTiles(ForestNavGeometry(SmallForest()), Desc());
    ASSERT_NE(fresh, nullptr);
    ASSERT_GT(fresh->layers.size(), 4u);

    NavBuildReport cold, warm;
    const auto built = ForestNavTiles(SmallForest(), Desc(), dir.path(), &cold);
    ASSERT_NE(built, nullptr) << cold.error;
    EXPECT_FALSE(cold.fromCache);
    ASSERT_FALSE(OnlyFile(dir.path()).empty()) << "one file, no temporaries left behind";
    const auto loaded = ForestNavTiles(SmallForest(), Desc(), dir.path(), &warm);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(warm.fromCache) << warm.cacheNote;
    EXPECT_EQ(warm.polygons, cold.polygons);
    ExpectSameTiles(*fresh, *loaded);

    const auto a = NavMesh::FromTiles(fresh), b = NavMesh::FromTiles(loaded);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->polygonCount(), b->polygonCount());
    // x takes 15 values and z takes 13, so 195 points are asked of both meshes.
    for (float x = -70; x <= 70; x += 9.5f)
        for (float z = -70; z <= 70; z += 11.5f) {
            const auto pa = a->SamplePosition({x, 0, z}, 30), pb = b->SamplePosition({x, 0, z}, 30);
            // Both must agree on whether there is a point at all before either is dereferenced;
            // the positions are then compared without tolerance.
            ASSERT_EQ(pa.has_value(), pb.has_value());
            if (pa) {
                EXPECT_EQ(*pa, *pb);
            }
        }
}

// Uses one hand-made byte sequence in both directions: LoadTiles must read it into the fresh
// tiles, and SaveTiles must produce it again from them.
TEST(NavTileCache, AFileStoredByAnEarlierRunLoadsAndIsWhatTheCacheStillWrites) {
    vz::test::TempDir dir;
    const auto fresh = NavMesh::BuildTiles(ForestNavGeometry(SmallForest()), Desc());
    ASSERT_NE(fresh, nullptr);
    const uint64_t key = ForestNavKey(SmallForest().desc, Desc());
    const std::vector<unsigned char> stored = FormatOneFile(*fresh, key);

    const fs::path old = dir.path() / "earlier.tiles";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // LoadTiles opens the file.
    std::ofstream(old, std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()),
               static_cast<std::streamsize>(stored.size()));
    std::string why;
    const auto loaded = LoadTiles(key, old, &why);
    ASSERT_NE(loaded, nullptr) << why;
    ExpectSameTiles(*fresh, *loaded);

    const fs::path now = dir.path() / "now.tiles";
    ASSERT_TRUE(SaveTiles(*fresh, key, now, &why)) << why;
    EXPECT_TRUE(ReadAll(now) == stored) << "the writer changed the stored layout";
}

// For each case a good file is stored, damaged on disk and asked for again. The answer must be a
// fresh build whose report names the reason, and a further request must then load from the cache.
TEST(NavTileCache, DamagedOrStaleFilesAreRebuiltNeverTrusted) {
    const auto fresh = NavMesh::BuildTiles(ForestNavGeometry(SmallForest()), Desc());
    ASSERT_NE(fresh, nullptr);
    struct Case {
        const char* name;
        std::function<void(std::vector<char>&)> damage;
        const char* note;  // part of why the file was not used
    };
    // Byte 8 belongs to the format and byte 17 to the key, while a cut to 20 bytes ends inside the
    // key. Two thirds into a 900-byte file is byte 600, well past the 40-byte header. A file one
    // byte short must be reported as truncated, not as a checksum mismatch, so its length has to
    // be judged first.
    const std::vector<Case> cases = {
        {"a flipped byte in the tiles", [](std::vector<char>& b) { b[b.size() * 2 / 3] ^= 0x10; },
         "checksum"},
        {"a flipped byte in the last word", [](std::vector<char>& b) { b[b.size() - 1] ^= 1; },
         "checksum"},
        {"cut in half", [](std::vector<char>& b) { b.resize(b.size() / 2); }, "truncated"},
        {"one byte short", [](std::vector<char>& b) { b.pop_back(); }, "truncated"},
        {"cut inside the header", [](std::vector<char>& b) { b.resize(20); }, "truncated"},
        {"empty", [](std::vector<char>& b) { b.clear(); }, "truncated"},
        {"another format", [](std::vector<char>& b) { b[8] = 99; }, "stale"},
        {"another key", [](std::vector<char>& b) { b[17] ^= 1; }, "stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps OnlyFile's one-file rule true.
        vz::test::TempDir dir;
        ASSERT_NE(ForestNavTiles(SmallForest(), Desc(), dir.path()), nullptr);
        const fs::path file = OnlyFile(dir.path());
        ASSERT_FALSE(file.empty());
        std::vector<char> bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        c.damage(bytes);
        // The old contents must go completely; a tail left behind would undo the cases that
        // shorten the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

        NavBuildReport report;
        const auto tiles = ForestNavTiles(SmallForest(), Desc(), dir.path(), &report);
        ASSERT_NE(tiles, nullptr);
        EXPECT_FALSE(report.fromCache);
        EXPECT_NE(report.cacheNote.find(c.note), std::string::npos) << report.cacheNote;
        ExpectSameTiles(*fresh, *tiles);
        NavBuildReport again;
        ForestNavTiles(SmallForest(), Desc(), dir.path(), &again);
        EXPECT_TRUE(again.fromCache)
            << "the rebuilt tiles replaced the damaged file: " << again.cacheNote;
    }
}

TEST(NavTileCache, EverySettingThatShapesTheTilesChangesTheKey) {
    const uint64_t base = ForestNavKey(SmallForest().desc, Desc());
    // Each entry alters one field, so a failure points at a single setting. The entries that
    // assign a value instead of adding to it only test something while Desc() holds a different
    // value.
    std::vector<std::function<void(terrain::TerrainDesc&, NavMeshDesc&)>> changes = {
        [](auto& f, auto&) { f.seed += 1; },
        [](auto& f, auto&) { f.treeCount += 1; },
        [](auto& f, auto&) { f.hillHeight += 0.5f; },
        [](auto& f, auto&) { f.clearingCentre.y += 1; },
        [](auto&, auto& n) { n.agentRadius += 0.1f; },
        [](auto&, auto& n) { n.cellSize = 0.3f; },
        [](auto&, auto& n) { n.maxObstacles += 1; },
        [](auto&, auto& n) { n.obstacleMargin = 0; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // Both descriptions are copied anew each time, so changes do not pile up and hide a
        // setting the key ignores.
        terrain::TerrainDesc f = SmallForest().desc;
        NavMeshDesc n = Desc();
        changes[i](f, n);
        EXPECT_NE(ForestNavKey(f, n), base) << "change " << i;
    }
    // Going from 2 threads to 7 must keep the key; otherwise machines with different worker counts
    // could not use the same stored tiles.
    NavMeshDesc moreThreads = Desc();
    moreThreads.threads = 7;
    EXPECT_EQ(ForestNavKey(SmallForest().desc, moreThreads), base)
        << "workers do not change the tiles";
}

TEST(NavTileCache, MeshesOverSharedTilesKeepTheirOwnObstacles) {
    const auto tiles = NavMesh::BuildTiles(ForestNavGeometry(SmallForest()), Desc());
    ASSERT_NE(tiles, nullptr);
    auto a = NavMesh::FromTiles(tiles), b = NavMesh::FromTiles(tiles);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->tiles(), b->tiles()) << "one copy of the tiles";
    const Vector3 spot = SmallForest().spawnPoint;
    // The spot has to be walkable beforehand, or finding nothing there later would prove nothing
    // about the obstacle.
    ASSERT_TRUE(a->SamplePosition(spot, 0.3f));
    ASSERT_NE(a->AddObstacle(NavCylinder{spot, 2.0f, 2.0f}), 0u);
    EXPECT_TRUE(a->UpdateObstacles(256));
    // The reach of 0.3 is far smaller than the cylinder's 2.0, so ground beyond its rim cannot
    // answer for the carved spot.
    EXPECT_FALSE(a->SamplePosition(spot, 0.3f)) << "carved out of a";
    EXPECT_TRUE(b->SamplePosition(spot, 0.3f)) << "b does not see a's obstacle";
    // The carved mesh is gone before c is made, so c shows the shared tiles as they are after a's
    // whole life, teardown included.
    a.reset();
    auto c = NavMesh::FromTiles(tiles);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->SamplePosition(spot, 0.3f)) << "the shared tiles were never carved";
}

TEST(NavTileCache, DefaultWorkersAreTheCoresTheProcessMayUse) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "needs two cores";
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two cores from the allowed set, not simply cores 0 and 1: if 1, 4 and 6 are
    // allowed, it picks 1 and 4.
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two), ++n;
    // Pid 0 means the calling thread, and threads it starts from here on inherit the narrowed
    // mask.
    ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
    const int workers = DefaultBuildThreads();
    NavMeshDesc d = Desc();
    // Zero asks for the default worker count, which the report must then show as the same number
    // DefaultBuildThreads gave.
    d.threads = 0;
    NavBuildReport report;
    const auto tiles = NavMesh::BuildTiles(ForestNavGeometry(SmallForest()), d, &report);
    // The mask is restored before the results are checked, and no ASSERT stands in between, so a
    // failed check cannot leave later tests confined to two cores.
    sched_setaffinity(0, sizeof(all), &all);
    EXPECT_LE(workers, 2);
    EXPECT_GE(workers, 1);
    EXPECT_EQ(report.threads, workers);
    EXPECT_NE(tiles, nullptr);
}

}  // namespace
}  // namespace vz::nav
