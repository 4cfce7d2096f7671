// Bilinear sampling of CPU-side pictures, edges included: the sky reads its fog and ambient
// colours this way, and the day gradients are sampled right up to their last pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/render/Texture.h"

namespace vz::render {
namespace {

// A 4 × 1 ramp whose red channel reads the pixel's index.
Texture Ramp() {
    std::vector<Color> px;
    for (int i = 0; i < 4; ++i) px.push_back({static_cast<float>(i), 0, 0, 1});
    return Texture(4, 1, std::move(px));
}

TEST(Texture, BilinearSampleUsesHalfTexelCentresAndClampsAtTheEdges) {
    const Texture t = Ramp();
    const std::pair<float, float> cases[] = {
        {0.125f, 0},                 // centre of pixel 0
        {0.25f, 0.5f},               // between pixels 0 and 1
        {0.375f, 1},                 // centre of pixel 1
        {0.8f, 2.7f},  {0.875f, 3},  // centre of the last pixel
        {0.0f, 0},                   // left edge: the edge pixel, not a blend with anything beyond
        {0.05f, 0},    {1.0f, 3},    // right edge
        {0.95f, 3},    {-0.5f, 0},   // outside: clamped
        {1.5f, 3},     {1e30f, 3},
    };
    for (auto [u, want] : cases)
        EXPECT_NEAR(t.GetPixelBilinear(u, 0.5f).r, want, 1e-5f) << "u = " << u;
}

TEST(Texture, RepeatBlendsTheEdgesIntoEachOther) {
    Texture t = Ramp();
    t.wrapMode = WrapMode::Repeat;
    const std::pair<float, float> cases[] = {{0.0f, 1.5f},  {1.0f, 1.5f}, {0.125f, 0},
                                             {1.125f, 0},   {-0.875f, 0}, {0.9375f, 2.25f},
                                             {-1e30f, 1.5f}};
    for (auto [u, want] : cases)
        EXPECT_NEAR(t.GetPixelBilinear(u, 0.5f).r, want, 1e-4f) << "u = " << u;
}

TEST(Texture, RowZeroIsTheBottomAndBothAxesBlend) {
    // 2 × 2: bottom row black, white; top row red, blue.
    const Texture t(
        2, 2, std::vector<Color>{colors::black, colors::white, colors::red, Color(0, 0, 1, 1)});
    EXPECT_EQ(t.GetPixelBilinear(0.25f, 0.25f), colors::black);
    EXPECT_EQ(t.GetPixelBilinear(0.75f, 0.25f), colors::white);
    EXPECT_EQ(t.GetPixelBilinear(0.25f, 0.75f), colors::red);
    EXPECT_EQ(t.GetPixelBilinear(0.25f, 1.0f), colors::red);
    const Color mid = t.GetPixelBilinear(0.5f, 0.5f);
    EXPECT_NEAR(mid.r, 0.5f, 1e-6f);
    EXPECT_NEAR(mid.g, 0.25f, 1e-6f);
    EXPECT_NEAR(mid.b, 0.5f, 1e-6f);
    // The sky's fog sample: halfway up the picture, halfway across.
    EXPECT_EQ(t.GetPixelBilinear(0.5f, 0.5f), mid);
}

TEST(Texture, DegeneratePicturesAndCoordinatesDoNotBreakSampling) {
    const Texture one(1, 1, Color(0.2f, 0.4f, 0.6f, 1));
    for (float u : {0.0f, 0.5f, 1.0f, -3.0f, 7.0f})
        EXPECT_EQ(one.GetPixelBilinear(u, u), Color(0.2f, 0.4f, 0.6f, 1));
    const Texture none(0, 5);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.GetPixelBilinear(0.5f, 0.5f), colors::clear);
    const Texture mismatched(2, 2, std::vector<Color>(3, colors::white));
    EXPECT_TRUE(mismatched.empty());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Texture t = Ramp();
    EXPECT_EQ(t.GetPixelBilinear(nan, 0.5f), t.GetPixelBilinear(0, 0.5f));
}

TEST(Texture, WritesOutsideThePictureAreIgnoredAndEveryWriteIsNoticed) {
    Texture t(3, 2);
    const uint64_t v0 = t.version();
    t.SetPixel(2, 1, colors::green);
    t.SetPixel(3, 0, colors::red);
    t.SetPixel(-1, 0, colors::red);
    EXPECT_EQ(t.GetPixel(2, 1), colors::green);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            if (x != 2 || y != 1) {
                EXPECT_EQ(t.GetPixel(x, y), colors::clear);
            }
    EXPECT_GT(t.version(), v0);
    EXPECT_FALSE(t.SetPixels(std::vector<Color>(5, colors::white)));
    EXPECT_TRUE(t.SetPixels(std::vector<Color>(6, colors::white)));
    EXPECT_EQ(t.GetPixel(0, 0), colors::white);
}

}  // namespace
}  // namespace vz::render
