// The HUD's painted pictures: two different faces and an empty place, item icons, and a
// minimap whose trees sit where the forest has them.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/render/Texture.h"
#include "platform/terrain/Forest.h"
#include "scenes/Pictures.h"

namespace vz::scenes {
namespace {

float Difference(const render::Texture& a, const render::Texture& b) {
    float d = 0;
    for (size_t i = 0; i < a.pixels().size(); ++i)
        d += glm::length(Vector3(a.pixels()[i] - b.pixels()[i]));
    return d / static_cast<float>(a.pixels().size());
}

TEST(Pictures, EachPortraitIsItsOwnFace) {
    const auto a = PortraitTexture(0), b = PortraitTexture(1), gone = PortraitTexture(2);
    ASSERT_FALSE(a->empty());
    EXPECT_GT(Difference(*a, *b), 0.02f);
    EXPECT_GT(Difference(*a, *gone), 0.02f);
    EXPECT_EQ(PortraitTexture(5), gone);  // anything else is the empty place
    EXPECT_EQ(PortraitTexture(0), a);     // painted once
}

TEST(Pictures, EveryItemIconIsItsOwnShapeOnAClearGround) {
    std::vector<std::shared_ptr<const render::Texture>> icons;
    for (int i = 0; i <= static_cast<int>(ItemIcon::SignalRocket); ++i) {
        SCOPED_TRACE(i);
        const auto icon = ItemIconTexture(static_cast<ItemIcon>(i));
        ASSERT_EQ(icon->width(), 64);
        ASSERT_EQ(icon->height(), 64);
        EXPECT_EQ(ItemIconTexture(static_cast<ItemIcon>(i)), icon);  // painted once
        for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
            EXPECT_EQ(icon->GetPixel(x, y).a, 0) << "corner " << x << "," << y;
        size_t solid = 0;
        for (const Color& c : icon->pixels()) solid += c.a > 0.9f;
        EXPECT_GT(solid, icon->pixels().size() / 16) << "the item fills a fair part of its square";
        for (const auto& other : icons) {
            // Shapes differ, not only colours: compare where each is solid.
            size_t apart = 0;
            for (size_t p = 0; p < icon->pixels().size(); ++p)
                apart += (icon->pixels()[p].a > 0.5f) != (other->pixels()[p].a > 0.5f);
            EXPECT_GT(apart, icon->pixels().size() / 20);
        }
        icons.push_back(icon);
    }
}

TEST(Pictures, TheMinimapShowsTreesWhereTheyStand) {
    terrain::Forest forest{{}, terrain::HeightField(65, 100, -50, -50), {0, 0, 0}, {}, {}, {}, {}};
    const auto bare = MinimapTexture(forest, 64);
    terrain::Tree tree;
    tree.position = {-40, 0, 30};  // 10 m in from the west edge, 20 m in from the north
    tree.crownRadius = 3;
    forest.trees.push_back(tree);
    const auto wooded = MinimapTexture(forest, 64);
    const auto brightness = [](const render::Texture& t, int x, int y) {
        const Color c = t.pixels()[static_cast<size_t>(y) * t.width() + x];
        return c.r + c.g + c.b;
    };
    // (−40, 30) is pixel (6.4, 51.2) on a 64-pixel map of the 100 m square.
    EXPECT_LT(brightness(*wooded, 6, 51), brightness(*bare, 6, 51) - 0.2f);
    EXPECT_NEAR(brightness(*wooded, 40, 10), brightness(*bare, 40, 10), 1e-5);
}

}  // namespace
}  // namespace vz::scenes
