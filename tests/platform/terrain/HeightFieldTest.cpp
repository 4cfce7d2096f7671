// Height lookups and the exported triangle mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/terrain/HeightField.h"
#include "platform/terrain/TerrainMesh.h"

namespace vz::terrain {
namespace {

// 3x3 samples over 4 m: spacing 2 m, corner at (-2, -2).
HeightField Ramp() {
    HeightField g(3, 4.0f, -2.0f, -2.0f);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) g.SetSample(i, j, static_cast<float>(i) + 10.0f * j);
    g.SetSample(1, 1, 20.0f);  // a bump in the middle, so the surface is not a plane
    return g;
}

TEST(HeightFieldTest, HeightIsBilinearAndHoldsTheBorderOutside) {
    const HeightField g = Ramp();
    struct Case {
        float x, z, h;
    } cases[] = {
        {-2, -2, 0},      // sample (0,0)
        {0, 0, 20},       // the bump
        {-1, -2, 0.5f},   // halfway along the first row
        {-1, -1, 7.75f},  // centre of cell (0,0): mean of 0, 1, 10, 20
        {2, 2, 22},       // last sample
        {-50, -2, 0},     // outside: clamped to the border
        {50, 50, 22},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(g.Height(c.x, c.z), c.h) << c.x << "," << c.z;
}

TEST(HeightFieldTest, NormalAndSlopeMatchTheSurface) {
    const HeightField g = Ramp();
    for (float x = -1.7f; x < 1.8f; x += 0.5f)
        for (float z = -1.7f; z < 1.8f; z += 0.5f) {
            const float e = 1e-3f;
            const float dx = (g.Height(x + e, z) - g.Height(x - e, z)) / (2 * e);
            const float dz = (g.Height(x, z + e) - g.Height(x, z - e)) / (2 * e);
            const Vector3 n = g.Normal(x, z);
            EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
            EXPECT_NEAR(n.x / n.y, -dx, 0.05f);
            EXPECT_NEAR(n.z / n.y, -dz, 0.05f);
            EXPECT_NEAR(g.Slope(x, z), std::hypot(dx, dz), 0.05f);
        }
    HeightField flat(2, 10.0f, 0, 0);
    EXPECT_EQ(flat.Normal(5, 5), Vector3(0, 1, 0));
    EXPECT_EQ(flat.Slope(5, 5), 0.0f);
}

TEST(HeightFieldTest, MeshCoversEveryCellWithUpwardTriangles) {
    const HeightField g = Ramp();
    const TerrainMesh m = BuildTerrainMesh(g);
    ASSERT_EQ(m.vertices.size(), 9u);
    ASSERT_EQ(m.triangleCount(), 8u);
    EXPECT_EQ(m.vertices[4], Vector3(0, 20, 0));
    float area = 0;
    for (size_t t = 0; t < m.triangleCount(); ++t) {
        const Vector3 a = m.vertices[m.indices[t * 3]], b = m.vertices[m.indices[t * 3 + 1]],
                      c = m.vertices[m.indices[t * 3 + 2]];
        const Vector3 n = glm::cross(b - a, c - a);
        EXPECT_GT(n.y, 0) << "triangle " << t;
        area += n.y / 2;  // projected area on the ground plane
    }
    EXPECT_FLOAT_EQ(area, 16.0f);
}

}  // namespace
}  // namespace vz::terrain
