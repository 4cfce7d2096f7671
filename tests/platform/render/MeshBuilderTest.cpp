// The low-poly shape kit: every shape comes out valid, coloured, and with its faces' normals
// pointing out of it, through any placement.
#include <gtest/gtest.h>

#include <functional>

#include "platform/render/MeshBuilder.h"

namespace vz::render {
namespace {

TEST(MeshBuilder, ShapesAreValidColouredAndFaceOutwardWherePlaced) {
    struct Case {
        const char* name;
        std::function<void(MeshBuilder&)> make;
        Vector3 centre;  // a point inside the shape, in model space after placement
        // Exact counts: the prism has 6 sides of 2 triangles plus two caps of 6, making 24. The
        // cone's top radius of 0 leaves one triangle per side and no top cap, 5 + 5 = 10.
        size_t triangles;
    };
    const Color c{0.2f, 0.4f, 0.6f, 1};
    const Case cases[] = {
        {"box",
         [&](MeshBuilder& b) {
             b.Box({1, 2, 3}, {0.5f, 1, 2}, c);
         },
         {1, 2, 3},
         12},
        {"prism", [&](MeshBuilder& b) { b.Cylinder(0, 1, 2, 0.5f, 6, c); }, {0, 1, 0}, 24},
        {"cone", [&](MeshBuilder& b) { b.Cylinder(0, 1, 2, 0, 5, c); }, {0, 0.5f, 0}, 10},
        {"ball",
         [&](MeshBuilder& b) {
             b.Ball({0, 0, 0}, 2, 1, c);
         },
         {0, 0, 0},
         32},
        {"rough ball",
         [&](MeshBuilder& b) {
             // One more level of detail than the ball above splits each triangle in four, 32 to
             // 128. The roughness must not push any face so far that it turns inward.
             b.Ball({0, 0, 0}, 2, 2, c, 0.4f, 9);
         },
         {0, 0, 0},
         128},
        {"placed box",
         [&](MeshBuilder& b) {
             // Place comes first because it applies to the shapes added after it. The uneven scale
             // would stretch normals along x, so they have to be brought back to unit length.
             b.Place({5, 0, 0}, {0, 90, 30}, {2, 1, 1});
             b.Box({0, 0, 0}, {1, 1, 1}, c);
         },
         {5, 0, 0},
         12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MeshBuilder b;
        k.make(b);
        // Read before Build, which empties the builder.
        EXPECT_EQ(b.triangleCount(), k.triangles);
        const auto mesh = b.Build();
        // These three stop the test on failure, since the loops below index positions and normals
        // without checking.
        ASSERT_TRUE(mesh->Valid());
        ASSERT_EQ(mesh->colors.size(), mesh->positions.size());
        ASSERT_EQ(mesh->normals.size(), mesh->positions.size());
        for (const Color& col : mesh->colors) EXPECT_EQ(col, c);
        for (size_t i = 0; i < mesh->indices.size(); i += 3) {
            // The middle of the face, seen from a point inside the shape, gives the outward
            // direction. A positive dot product with the normal means the normal points out,
            // whatever the placement.
            const Vector3 mid =
                (mesh->positions[mesh->indices[i]] + mesh->positions[mesh->indices[i + 1]] +
                 mesh->positions[mesh->indices[i + 2]]) /
                3.0f;
            EXPECT_NEAR(glm::length(mesh->normals[mesh->indices[i]]), 1, 1e-4);
            EXPECT_GT(glm::dot(mesh->normals[mesh->indices[i]], mid - k.centre), 0)
                << "triangle " << i / 3;
        }
        EXPECT_EQ(b.triangleCount(), 0u);  // the builder starts over
    }
}

TEST(MeshBuilder, RoughBallsAreTheSameForASeedAndDifferAcrossSeeds) {
    // Each call starts a fresh builder and changes only the seed, so a difference can come from
    // nothing else.
    const auto make = [](uint32_t seed) {
        MeshBuilder b;
        b.Ball({0, 0, 0}, 1, 1, colors::white, 0.3f, seed);
        return b.Build();
    };
    // Positions are compared exactly, without tolerance, so the roughness must depend on the seed
    // alone and not on random state carried over between calls.
    EXPECT_EQ(make(4)->positions, make(4)->positions);
    EXPECT_NE(make(4)->positions, make(5)->positions);
}

}  // namespace
}  // namespace vz::render
