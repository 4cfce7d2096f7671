// The per-layer draw distances of the player's camera and what the scene's fog leaves seen.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "EngineTestSupport.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/TerrainRenderer.h"

namespace vz::render {
namespace {

using test::TestDevice;

// The forest's table: layers 11–14 stop at 25, 45, 65 and 85 metres, the rest at the far plane.
void ForestTable(Camera& cam) {
    // Zero means a layer has no distance of its own, so CullDistance falls back to farClipPlane.
    // Clearing the table first leaves only the four entries below in force.
    cam.layerCullDistances.fill(0);
    cam.layerCullDistances[11] = 25;
    cam.layerCullDistances[12] = 45;
    cam.layerCullDistances[13] = 65;
    cam.layerCullDistances[14] = 85;
}

TEST(Camera, LayerDistancesApplyToTheirOwnLayerOnly) {
    TestDevice t;
    Camera& cam = t.scene().CreateObject("playerCamera").AddComponent<Camera>();
    // Set explicitly so that the probes at 999 and 1000.5 fall on either side of it.
    cam.farClipPlane = 1000;
    ForestTable(cam);
    cam.layerCullDistances[20] = 5000;  // beyond the far plane: the far plane still ends it
    struct Case {
        int layer;
        float distance;
        bool visible;
    };
    // Most pairs sit 0.1 m either side of a limit, so an entry applied to a neighbouring layer
    // shows up: 30 m is visible on layers 10 and 12 though layer 11 stops at 25. Layers -1 and 32
    // lie outside the 32 layers and must be refused even at 1 m.
    const Case cases[] = {
        {11, 24.9f, true}, {11, 25.1f, false},  {10, 30, true},    {12, 30, true},
        {12, 44.9f, true}, {12, 45.1f, false},  {13, 64.9f, true}, {13, 65.1f, false},
        {14, 84.9f, true}, {14, 85.1f, false},  {15, 85.1f, true}, {15, 999, true},
        {0, 999, true},    {0, 1000.5f, false}, {31, 999, true},   {20, 1000.5f, false},
        {-1, 1, false},    {32, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cam.IsVisible(c.layer, c.distance), c.visible)
            << "layer " << c.layer << " at " << c.distance;
    EXPECT_FLOAT_EQ(cam.CullDistance(11), 25);
    EXPECT_FLOAT_EQ(cam.CullDistance(3), 1000);

    // Clears bit 3 alone. At 1 m the layer is far inside its 1000 m limit, so only the mask can
    // hide it.
    cam.cullingMask &= ~(1u << 3);
    EXPECT_FALSE(cam.IsVisible(3, 1)) << "a layer out of the culling mask is never drawn";
}

TEST(Camera, DistanceIsMeasuredAlongTheViewOrFromThePosition) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("cam");
    Camera& cam = o.AddComponent<Camera>();
    ForestTable(cam);
    o.transform().SetPosition({0, 1, 0});
    o.transform().SetEulerAngles({0, 90, 0});  // looking along +x
    const Vector3 p{20, 1, 30};                // 20 ahead, 30 to the side: 36 from the camera
    // By default only the depth along the view counts: 20 m is under layer 11's 25, and the 30 m
    // to the side is ignored.
    EXPECT_TRUE(cam.IsVisible(11, p));
    // Now the straight distance counts, sqrt(20² + 30²) = 36.06 m, which is past layer 11's 25 but
    // within layer 12's 45.
    cam.layerCullSpherical = true;
    EXPECT_FALSE(cam.IsVisible(11, p));
    EXPECT_TRUE(cam.IsVisible(12, p));

    GameObject& bush = t.scene().CreateObject("bush");
    bush.SetLayer(13);
    // The object overload must follow the spherical flag too, which is still on. By depth alone
    // the bush would be at 60 m and visible on layer 13 (65 m); at 67 m it is hidden there and
    // visible on layer 14 (85 m).
    bush.transform().SetPosition({60, 1, 30});  // 67 away
    EXPECT_FALSE(cam.IsVisible(bush));
    bush.SetLayer(14);
    EXPECT_TRUE(cam.IsVisible(bush));
}

TEST(Camera, ViewKeepsRightOnTheRightAndForwardIntoTheScreen) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("cam");
    Camera& cam = o.AddComponent<Camera>();
    o.transform().SetPosition({5, 2, 0});
    o.transform().SetEulerAngles({0, 90, 0});
    const glm::mat4 v = cam.ViewMatrix();
    // View space looks down negative z, so a point 10 m ahead must land at z = -10 while a point
    // to the right keeps a positive x. A view that mirrored x would fail here.
    const Vector3 ahead =
        v * glm::vec4(o.transform().position() + o.transform().forward() * 10.0f, 1);
    const Vector3 right = v * glm::vec4(o.transform().position() + o.transform().right() * 3.0f, 1);
    EXPECT_NEAR(ahead.z, -10, 1e-4f);
    EXPECT_NEAR(ahead.x, 0, 1e-4f);
    EXPECT_NEAR(right.x, 3, 1e-4f);
    const glm::vec4 clip = cam.ProjectionMatrix(16.0f / 9) * glm::vec4(right, 1);
    // Only the sign is checked, with no divide by w: the point is level with the camera, at depth
    // zero, where a perspective projection gives w = 0.
    EXPECT_GT(clip.x, 0) << "a point to the right lands on the right of the screen";
}

TEST(RenderSettings, FogVisibilityFallsLinearlyFromStartToEnd) {
    TestDevice t;
    RenderSettings& rs = RenderSettings::Of(t.scene());
    // Repeated lookups must give the same object, or settings written through one reference would
    // not be seen through another.
    EXPECT_EQ(&rs, &RenderSettings::Of(t.scene()));
    rs.fogStartDistance = 4;
    rs.fogEndDistance = 50;
    // Halfway check: (50 - 27) / (50 - 4) = 23 / 46 = 0.5. Outside the range the result is clamped
    // to 1 and 0.
    const std::pair<float, float> cases[] = {{0, 1}, {4, 1}, {27, 0.5f}, {50, 0}, {80, 0}};
    for (auto [d, want] : cases) EXPECT_NEAR(rs.FogVisibility(d), want, 1e-6f) << d;
    // With start past end the linear formula would go negative at 49, (50 - 49) / (50 - 60) =
    // -0.1. Instead the fog becomes a hard step at the end distance.
    rs.fogStartDistance = 60;  // a flare can push the start past the end
    EXPECT_EQ(rs.FogVisibility(49), 1);
    EXPECT_EQ(rs.FogVisibility(50), 0);
    rs.fog = false;
    EXPECT_EQ(rs.FogVisibility(1e6f), 1);
}

TEST(TerrainRenderer, ActiveTerrainIsTheFirstEnabledOneAndTintsTheGrass) {
    TestDevice t;
    EXPECT_EQ(TerrainRenderer::Active(t.scene()), nullptr);
    GameObject& a = t.scene().CreateObject("old terrain");
    TerrainRenderer& ta = a.AddComponent<TerrainRenderer>();
    TerrainRenderer& tb = t.scene().CreateObject("terrain").AddComponent<TerrainRenderer>();
    EXPECT_EQ(TerrainRenderer::Active(t.scene()), &ta);
    // Deactivating the object is enough to drop its terrain from the lookup, which then moves on
    // to the next one created.
    a.SetActive(false);
    EXPECT_EQ(TerrainRenderer::Active(t.scene()), &tb);
    tb.wavingGrassTint = {0.5f, 0.25f, 1, 1};
    // The tint multiplies each channel: 0.5 × 0.4, 0.25 × 0.8 and 1 × 0.2 all give 0.2.
    const Color grass = tb.GrassColor({0.4f, 0.8f, 0.2f, 1});
    EXPECT_NEAR(grass.r, 0.2f, 1e-6f);
    EXPECT_NEAR(grass.g, 0.2f, 1e-6f);
    EXPECT_NEAR(grass.b, 0.2f, 1e-6f);
}

}  // namespace
}  // namespace vz::render
