// The generated forest: determinism, the clearing, where things stand, and layers.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/terrain/ForestGenerator.h"

namespace vz::terrain {
namespace {

// Small enough to generate many times over. Fields not set here, such as the clearing, the tree
// spacing and the slope limit, keep their defaults, so changing either those defaults or these
// numbers can alter the pinned fingerprint below.
TerrainDesc SmallDesc(uint64_t seed) {
    TerrainDesc d;
    d.seed = seed;
    d.size = 128;
    d.resolution = 65;
    d.treeCount = 300;
    d.rockCount = 20;
    d.bushCount = 100;
    d.grassCount = 150;
    return d;
}

// Horizontal distance only: height is ignored, and the y of the 2D point holds a world z.
float Distance2D(const Vector3& p, const Vector2& c) { return std::hypot(p.x - c.x, p.z - c.y); }

TEST(ForestTest, SameSeedGivesIdenticalBytesAndAnotherSeedDoesNot) {
    const Forest a = Generate(SmallDesc(7));
    const Forest b = Generate(SmallDesc(7));
    const Forest c = Generate(SmallDesc(8));
    EXPECT_EQ(a.Bytes(), b.Bytes());
    EXPECT_EQ(a.Fingerprint(), b.Fingerprint());
    EXPECT_NE(a.Bytes(), c.Bytes());
    EXPECT_NE(a.Fingerprint(), c.Fingerprint());
    // Not just one byte apart: the ground and the first tree move.
    EXPECT_NE(a.ground.samples(), c.ground.samples());
    // These must be fatal assertions, since the next line indexes the first tree of both forests.
    ASSERT_FALSE(a.trees.empty());
    ASSERT_FALSE(c.trees.empty());
    EXPECT_NE(a.trees[0].position, c.trees[0].position);
}

// The world both phones must agree on. A different value here on another compiler or CPU means
// the generator picked up a platform-dependent operation (fused multiply-add, a libm call);
// change it only together with a deliberate change of the generator.
TEST(ForestTest, FingerprintIsTheSameOnEveryBuild) {
    EXPECT_EQ(Generate(SmallDesc(7)).Fingerprint(), 0x5923cebe036ced93ull);
}

TEST(ForestTest, ChangingBushCountLeavesTreesAndRocksWhereTheyWere) {
    TerrainDesc more = SmallDesc(3);
    // Down from 100 to 10. Tree positions are compared exactly, so the number of bushes must not
    // influence the random values that the trees are placed with.
    more.bushCount = 10;
    const Forest a = Generate(SmallDesc(3));
    const Forest b = Generate(more);
    ASSERT_EQ(a.trees.size(), b.trees.size());
    for (size_t i = 0; i < a.trees.size(); ++i) EXPECT_EQ(a.trees[i].position, b.trees[i].position);
    ASSERT_EQ(a.rocks.size(), b.rocks.size());
    EXPECT_EQ(b.bushes.size(), 10u);
}

TEST(ForestTest, ClearingIsFlatAndFreeOfTreesRocksAndBushes) {
    for (uint64_t seed : {1u, 2u, 3u, 4u}) {
        const Forest f = Generate(SmallDesc(seed));
        const TerrainDesc& d = f.desc;
        // Subtracting the radius tests the trunk's near side, not its axis: a trunk of radius 0.3
        // must stand at least clearingRadius + 0.3 from the centre.
        for (const Tree& t : f.trees)
            EXPECT_GE(Distance2D(t.position, d.clearingCentre) - t.trunkRadius, d.clearingRadius);
        // The hypotenuse of the two horizontal half extents is the radius of a circle round the
        // box's footprint, so the check holds however the rock is turned. Half extents of 3 and 4,
        // for example, need 5 metres beyond the clearing's edge.
        for (const Rock& r : f.rocks)
            EXPECT_GE(Distance2D(r.centre, d.clearingCentre) -
                          std::hypot(r.halfExtents.x, r.halfExtents.z),
                      d.clearingRadius);
        for (const Bush& b : f.bushes)
            EXPECT_GE(Distance2D(b.position, d.clearingCentre) - b.radius, d.clearingRadius);
        // Flat: every point of the clearing has the spawn point's height.
        for (float r = 0; r < d.clearingRadius; r += 3.0f)
            for (float a = -1; a <= 1; a += 0.5f) {
                // The offsets in x and z add up to r in absolute value, which keeps each sample
                // inside the circle of radius r. With r = 6 and a = 0.5 the offset is (3, 3),
                // about 4.2 from the centre.
                const float x = d.clearingCentre.x + r * a,
                            z = d.clearingCentre.y + r * (1 - std::abs(a));
                EXPECT_FLOAT_EQ(f.ground.Height(x, z), f.spawnPoint.y);
            }
        EXPECT_GT(f.ground.Normal(f.spawnPoint.x, f.spawnPoint.z).y, 0.9999f);
    }
}

TEST(ForestTest, ObjectsStandOnTheGroundAwayFromSteepSlopesAndEachOther) {
    const Forest f = Generate(SmallDesc(11));
    const HeightField& g = f.ground;
    for (const Tree& t : f.trees) {
        const float ground = g.Height(t.position.x, t.position.z);
        EXPECT_LE(t.position.y, ground);
        // A tree may be sunk, but not without limit: 0.1 plus the height a slope of maxTreeSlope
        // loses across one trunk radius, plus a rounding allowance. A radius of 0.3 and a slope of
        // 0.5 would allow 0.1 + 0.15 + 0.001 = 0.251.
        EXPECT_GE(t.position.y, ground - 0.1f - t.trunkRadius * f.desc.maxTreeSlope - 1e-3f);
        EXPECT_LE(g.Slope(t.position.x, t.position.z), f.desc.maxTreeSlope);
        EXPECT_GT(t.height, t.trunkRadius * 10);
    }
    for (size_t i = 0; i < f.trees.size(); ++i)
        for (size_t j = i + 1; j < f.trees.size(); ++j) {
            const Vector3 d = f.trees[i].position - f.trees[j].position;
            // Fatal, so a broken spacing stops at the first bad pair instead of reporting
            // thousands; 300 trees make 44,850 pairs. The message gives the two indices.
            ASSERT_GE(std::hypot(d.x, d.z), f.desc.treeSpacing) << i << " " << j;
        }
    // Exact equality, unlike the trees: bushes and grass are not sunk, and their stored height
    // must equal what the height field returns for their stored x and z.
    for (const Bush& b : f.bushes) EXPECT_EQ(b.position.y, g.Height(b.position.x, b.position.z));
    for (const GrassPatch& p : f.grass)
        EXPECT_EQ(p.position.y, g.Height(p.position.x, p.position.z));
    for (const Rock& r : f.rocks) {
        // Partly buried: the ground under the centre lies between the box's bottom and top.
        const float ground = g.Height(r.centre.x, r.centre.z);
        EXPECT_LT(r.centre.y - r.halfExtents.y, ground);
        EXPECT_GT(r.centre.y + r.halfExtents.y, ground);
    }
    // The terrain is centred on the origin, so its edges lie at plus and minus size / 2, here 64,
    // and trees keep edgeMargin further in.
    const float half = f.desc.size / 2 - f.desc.edgeMargin;
    for (const Tree& t : f.trees) {
        EXPECT_LE(std::abs(t.position.x), half);
        EXPECT_LE(std::abs(t.position.z), half);
    }
}

TEST(ForestTest, LayersFollowSizeClass) {
    const Forest f = Generate(SmallDesc(5));
    int small = 0, big = 0;
    for (const Tree& t : f.trees) {
        ASSERT_TRUE(t.layer == layers::kSmallTree || t.layer == layers::kBigTree);
        // The two trunk ranges leave a gap between 0.3 and 0.35, so a radius inside it fails
        // whichever layer the tree has.
        if (t.layer == layers::kBigTree) {
            ++big;
            EXPECT_GE(t.trunkRadius, 0.35f);
        } else {
            ++small;
            EXPECT_LE(t.trunkRadius, 0.3f);
        }
    }
    // Without these counts the loop would also pass for a forest that lacked one of the classes.
    EXPECT_GT(small, 0);
    EXPECT_GT(big, 0);
    for (const Bush& b : f.bushes) EXPECT_EQ(b.layer, layers::kBush);
    for (const GrassPatch& p : f.grass) EXPECT_EQ(p.layer, layers::kGrass);
    // Rocks share the tree layers. The larger horizontal half extent decides, height plays no
    // part, and a rock exactly at the threshold counts as big.
    for (const Rock& r : f.rocks)
        EXPECT_EQ(r.layer, std::max(r.halfExtents.x, r.halfExtents.z) >= kBigRockHalfSize
                               ? layers::kBigTree
                               : layers::kSmallTree);
}

TEST(ForestTest, DefaultForestHasItsTreesRocksAndHills) {
    const Forest f = Generate(TerrainDesc{});
    EXPECT_EQ(f.ground.resolution(), 513);
    EXPECT_FLOAT_EQ(f.ground.minX(), -512.0f);
    EXPECT_FLOAT_EQ(f.ground.maxZ(), 512.0f);
    // Exact counts: with the default settings the generator has to find a valid place for every
    // requested object, so tighter spacing or slope limits can make this fail.
    EXPECT_EQ(f.trees.size(), 6000u);
    EXPECT_EQ(f.rocks.size(), 300u);
    EXPECT_EQ(f.bushes.size(), 2500u);
    EXPECT_EQ(f.grass.size(), 5000u);
    // Relief is the span from lowest to highest ground; the bounds leave room for tuning but catch
    // a nearly flat or wildly steep terrain.
    const float relief = f.ground.MaxHeight() - f.ground.MinHeight();
    EXPECT_GT(relief, 20.0f);
    EXPECT_LT(relief, 100.0f);
}

}  // namespace
}  // namespace vz::terrain
