// Nav-mesh build and queries: nearest-point samples against a brute-force answer, area masks,
// bad input, determinism across worker counts, and carved obstacles.
#include <gtest/gtest.h>

#include <random>

#include "NavTestTerrain.h"
#include "platform/navigation/NavMesh.h"

namespace vz::nav {
namespace {

using test::Geometry;
using test::Ground;
using test::TestDesc;

// Works for either winding, since the first nonzero cross product sets the sign that the others
// must share. Take the square from (0, 0) to (2, 2) and the point (3, 1): the first edge gives +2
// and the second -2, so the point is outside, and the nearest edge point (2, 1) gives a distance
// of 1.
float Dist2DToConvex(const NavPolygon& p, float x, float z) {
    // Inside when on the same side of every edge; otherwise the nearest edge distance.
    bool inside = true;
    float best = INFINITY;
    const size_t n = p.vertices.size();
    float sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vector2 a(p.vertices[i].x, p.vertices[i].z),
            b(p.vertices[(i + 1) % n].x, p.vertices[(i + 1) % n].z);
        const Vector2 q(x, z), ab = b - a;
        const float cross = ab.x * (q.y - a.y) - ab.y * (q.x - a.x);
        // Zero means that the point lies on the edge's line, which says nothing about the side, so
        // it neither sets nor breaks the sign.
        if (cross != 0) {
            if (sign == 0) sign = cross > 0 ? 1.0f : -1.0f;
            if (cross * sign < 0) inside = false;
        }
        // Clamping keeps the nearest point on the edge and not on its extension. The small floor
        // avoids dividing by zero for an edge of no length, which then counts as its start point.
        const float t =
            std::clamp(glm::dot(q - a, ab) / std::max(glm::dot(ab, ab), 1e-12f), 0.0f, 1.0f);
        best = std::min(best, glm::distance(q, a + ab * t));
    }
    return inside ? 0.0f : best;
}

// The mesh is built once and shared by every test of the suite. A test that adds an obstacle must
// therefore remove it and call UpdateObstacles again, or later tests would find the hole.
class FlatMesh : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        NavGeometry g = Geometry(Ground());
        g.cylinders.push_back({{10, 0, 0}, 1.0f, 4.0f});
        g.boxes.push_back({{-10, 0, 10}, {6, 1, 0.3f}, 45});
        NavBuildReport report;
        // Ownership passes from the unique_ptr to the static pointer, and TearDownTestSuite
        // deletes it.
        mesh_ = NavMesh::Build(g, TestDesc(), &report).release();
        ASSERT_NE(mesh_, nullptr) << report.error;
        EXPECT_EQ(report.threads, 2);
        EXPECT_EQ(report.tiles, 16);
        // Spans round up to whole cells: flat ground is meshed up to one cell height above it.
        level_ = mesh_->Polygons().at(0).vertices.at(0).y;
        ASSERT_GE(level_, 0.0f);
        ASSERT_LE(level_, mesh_->desc().cellHeight + 1e-4f);
    }
    static void TearDownTestSuite() { delete mesh_; }
    static NavMesh* mesh_;
    static float level_;  // height of every polygon
};
NavMesh* FlatMesh::mesh_ = nullptr;
float FlatMesh::level_ = 0;

TEST_F(FlatMesh, SampleMatchesBruteForceNearestAndNeverExceedsMaxDistance) {
    // On flat ground every polygon lies at one height, so the true nearest distance is the 2D
    // distance to the polygons combined with the height difference.
    const std::vector<NavPolygon> polys = mesh_->Polygons();
    ASSERT_FALSE(polys.empty());
    // The fixed seed repeats the same samples on every run, so a failure can be reproduced.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> xz(-40, 40), y(-4, 4), maxD(0.1f, 6), far(-60, 60),
        wide(10, 90);
    int found = 0, none = 0;
    for (int i = 0; i < 900; ++i) {
        // Every third sample is a wide one from high above or below, as hide-point searches are.
        const bool isWide = i % 3 == 0;
        const Vector3 p(xz(rng), isWide ? far(rng) : y(rng), xz(rng));
        const float r = isWide ? wide(rng) : maxD(rng);
        float flat = INFINITY;
        for (const NavPolygon& poly : polys) flat = std::min(flat, Dist2DToConvex(poly, p.x, p.z));
        // Combines both parts as a right triangle: 3 m to the side and 4 m of height make 5 m.
        const float truth = std::hypot(flat, p.y - level_);
        const std::optional<Vector3> s = mesh_->SamplePosition(p, r, kWalkableAreaMask);
        // Within a millimetre of the maximum distance either answer is accepted, because rounding
        // can tip it. Outside that band the result must be exactly found or not found.
        if (truth <= r - 1e-3f) {
            ASSERT_TRUE(s.has_value()) << "missed a point " << truth << " m away from (" << p.x
                                       << ", " << p.y << ", " << p.z << ") within " << r;
        }
        if (truth > r + 1e-3f) {
            ASSERT_FALSE(s.has_value())
                << "returned a point though the nearest is " << truth << " m away, max " << r;
        }
        if (s) {
            ++found;
            EXPECT_LE(glm::distance(*s, p), r + 1e-4f);
            // Only the distance is compared with the brute-force answer, not the point, since
            // several points can be equally near.
            EXPECT_NEAR(glm::distance(*s, p), truth, 2e-3f);
            EXPECT_NEAR(s->y, level_, 1e-3f);
        } else {
            ++none;
        }
    }
    EXPECT_GT(found, 100);  // both answers were exercised
    EXPECT_GT(none, 100);
}

TEST_F(FlatMesh, SampleCases) {
    struct Case {
        const char* what;
        Vector3 point;
        float maxDistance;
        bool found;
    };
    // The trunk at (10, 0) leaves a hole of at least its 1 m radius plus the agent's, so a reach
    // of 3 gets out and a reach of 1 does not. Zero distance can succeed only because level_ is
    // the mesh's exact height. Negative and NaN input must give an empty result.
    const Case cases[] = {
        {"on the ground", {0, 0, 0}, 0.5f, true},
        {"above the ground, in reach", {0, 1.5f, 0}, 2, true},
        {"above the ground, out of reach", {0, 3, 0}, 2, false},
        // A search box of half-size 2 reaches the mesh corner, the sphere of radius 2 does not.
        {"diagonally past the corner", {33.5f, 1.5f, 33.5f}, 2, false},
        {"off the edge, in reach", {40, 0, 0}, 10, true},
        {"inside a trunk", {10, 0, 0}, 3, true},
        {"inside a trunk, out of reach", {10, 0, 0}, 1, false},
        {"zero distance on the mesh", {5, level_, 5}, 0, true},
        {"negative distance", {5, 0, 5}, -1, false},
        {"not a number", {NAN, 0, 0}, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Vector3> s = mesh_->SamplePosition(c.point, c.maxDistance);
        ASSERT_EQ(s.has_value(), c.found);
        if (s) {
            EXPECT_LE(glm::distance(*s, c.point), c.maxDistance + 1e-4f);
        }
    }
    // Out of a trunk the nearest ground keeps an agent's radius off the bark.
    const Vector3 out = *mesh_->SamplePosition({10, 0, 0}, 3);
    EXPECT_GE(glm::distance(Vector2(out.x, out.z), Vector2(10, 0)),
              1.0f + mesh_->desc().agentRadius);
}

TEST_F(FlatMesh, AreaMaskSelectsPolygons) {
    const Vector3 p(0, 0.2f, 0);
    EXPECT_TRUE(mesh_->SamplePosition(p, 1, kWalkableAreaMask));
    EXPECT_TRUE(mesh_->SamplePosition(p, 1, kAllAreas));
    // An empty mask matches no polygon, and bit 3 is an area that this ground does not carry, so
    // both find nothing at a point that is plainly walkable.
    EXPECT_FALSE(mesh_->SamplePosition(p, 1, 0));
    EXPECT_FALSE(mesh_->SamplePosition(p, 1, 1 << 3));
}

// Static rocks and carved boxes turn the same way: clockwise seen from above for positive yaw,
// so the box's own +x end lies toward -z.
TEST_F(FlatMesh, TurnedBoxBlocksAlongItsOwnAxis) {
    // Each coordinate moves by about 2.83, which puts the probe 4 m from the box's centre along a
    // diagonal. For the rock at (-10, 10) that is (-7.17, 7.17), which must be blocked, while the
    // mirrored (-7.17, 12.83) must be free. A box turned the wrong way would swap the two answers.
    const float d = 4.0f * std::sqrt(0.5f);
    EXPECT_FALSE(mesh_->SamplePosition({-10 + d, 0, 10 - d}, 0.3f)) << "static rock";
    EXPECT_TRUE(mesh_->SamplePosition({-10 + d, 0, 10 + d}, 0.3f)) << "static rock";

    const NavObstacleId id = mesh_->AddObstacle(NavBox{{0, 0, -15}, {6, 1, 0.3f}, 45});
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(mesh_->UpdateObstacles());
    EXPECT_FALSE(mesh_->SamplePosition({d, 0, -15 - d}, 0.3f)) << "carved box";
    EXPECT_TRUE(mesh_->SamplePosition({d, 0, -15 + d}, 0.3f)) << "carved box";
    mesh_->RemoveObstacle(id);
    // Removal takes effect on the mesh with this update, which also restores the shared mesh for
    // the other tests.
    EXPECT_TRUE(mesh_->UpdateObstacles());
    EXPECT_TRUE(mesh_->SamplePosition({d, 0, -15 - d}, 0.3f));
}

TEST_F(FlatMesh, CylinderObstacleCarvesUntilRemoved) {
    const Vector3 at(-5, 0, -5);
    ASSERT_TRUE(mesh_->SamplePosition(at, 0.2f));
    // Adding only registers the obstacle: the count changes at once, but samples stay the same
    // until UpdateObstacles.
    const NavObstacleId id = mesh_->AddObstacle(NavCylinder{at, 1.0f, 1.0f});
    ASSERT_NE(id, 0u);
    EXPECT_EQ(mesh_->obstacleCount(), 1);
    EXPECT_TRUE(mesh_->SamplePosition(at, 0.2f)) << "carved only once the tiles are rebuilt";
    EXPECT_TRUE(mesh_->UpdateObstacles());
    EXPECT_FALSE(mesh_->SamplePosition(at, 0.2f));
    // A 4 m reach gets past the rim, and the point found must keep the agent's radius away from
    // the cylinder, as with static geometry.
    const std::optional<Vector3> out = mesh_->SamplePosition(at, 4);
    ASSERT_TRUE(out);
    EXPECT_GE(glm::distance(*out, at), 1.0f + mesh_->desc().agentRadius);

    mesh_->RemoveObstacle(id);
    mesh_->RemoveObstacle(id);  // twice is harmless
    EXPECT_EQ(mesh_->obstacleCount(), 0);
    EXPECT_TRUE(mesh_->UpdateObstacles());
    EXPECT_TRUE(mesh_->SamplePosition(at, 0.2f));
}

TEST(NavMeshBuildTest, SameMeshWhateverTheWorkerCount) {
    NavGeometry g = Geometry(Ground(64, 1.5f));
    g.cylinders.push_back({{3, 0, 4}, 0.4f, 5});
    NavMeshDesc one = TestDesc(), many = TestDesc();
    one.threads = 1;
    many.threads = 5;
    const auto a = NavMesh::Build(g, one), b = NavMesh::Build(g, many);
    ASSERT_TRUE(a && b);
    const std::vector<NavPolygon> pa = a->Polygons(), pb = b->Polygons();
    ASSERT_EQ(pa.size(), pb.size());
    // Polygons are compared by index and vertices exactly, so even a different order caused by the
    // workers' timing would fail.
    for (size_t i = 0; i < pa.size(); ++i) EXPECT_EQ(pa[i].vertices, pb[i].vertices);
}

TEST(NavMeshBuildTest, BadInputIsRefusedWithAReason) {
    const NavGeometry good = Geometry(Ground(16));
    struct Case {
        const char* what;
        NavGeometry geometry;
        NavMeshDesc desc;
    };
    NavGeometry badIndex = good;
    // The vertex count is the smallest invalid index: 100 vertices would allow 0 to 99, and this
    // would write 100.
    badIndex.indices[4] = static_cast<int32_t>(good.vertices.size());
    NavGeometry ragged = good;
    // Dropping one index leaves the last triangle with two corners.
    ragged.indices.pop_back();
    NavMeshDesc tinyTiles;
    tinyTiles.tileSize = 8;
    NavMeshDesc noCells;
    noCells.cellSize = 0;
    const Case cases[] = {
        {"no triangles", NavGeometry{}, {}},
        {"index past the vertices", badIndex, {}},
        {"index count not a multiple of 3", ragged, {}},
        {"tiles too small", good, tinyTiles},
        {"zero cell size", good, noCells},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavBuildReport report;
        // A refusal has two parts, a null mesh and a text in the report, and each case must give
        // both.
        EXPECT_EQ(NavMesh::Build(c.geometry, c.desc, &report), nullptr);
        EXPECT_FALSE(report.error.empty());
    }
    // The good geometry builds with default settings, so the two settings cases above were refused
    // for the one value they change.
    EXPECT_NE(NavMesh::Build(good, {}), nullptr);
}

TEST(NavMeshBuildTest, SurfaceHeightReplacesPolygonHeights) {
    const terrain::HeightField ground = Ground(64, 2.0f);
    auto mesh = NavMesh::Build(Geometry(ground), TestDesc());
    ASSERT_TRUE(mesh);
    // The function holds ground by reference. ground is declared before mesh and so is destroyed
    // after it.
    mesh->SetSurfaceHeight([&](float x, float z) { return ground.Height(x, z); });
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> xz(-25, 25);
    for (int i = 0; i < 200; ++i) {
        const float x = xz(rng), z = xz(rng);
        const Vector3 onGround(x, ground.Height(x, z), z);
        // The reach of 5 cm is measured from the true ground height, so hills that the polygons
        // only approximate must not push the answer out of range.
        const std::optional<Vector3> s = mesh->SamplePosition(onGround, 0.05f);
        ASSERT_TRUE(s) << x << ", " << z;
        // The height is checked at the returned x and z, because the sample may lie slightly to
        // the side of the query.
        EXPECT_NEAR(s->y, ground.Height(s->x, s->z), 1e-4f);
    }
}

}  // namespace
}  // namespace vz::nav
