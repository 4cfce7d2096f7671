// Draws small scenes into an offscreen EGL context and reads pixels back: colour, lighting,
// fog, the per-layer cull table, activation, culling masks, camera order, instancing, textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "platform/engine/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/gl/OffscreenContext.h"
#include "platform/render/gl/SceneRenderer.h"

namespace vz::render {
namespace {

constexpr int kSize = 64;
const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};
const Color kBackground{0.1f, 0.2f, 0.3f, 1};

// A unit square in the xy plane facing the camera (-z), texture coordinates 0..1.
std::shared_ptr<Mesh> Quad(bool withNormals = true) {
    auto m = std::make_shared<Mesh>();
    m->positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    if (withNormals) m->normals.assign(4, Vector3(0, 0, -1));
    m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->indices = {0, 1, 2, 0, 2, 3};
    return m;
}

std::shared_ptr<Material> Flat(const Color& c) {
    auto m = std::make_shared<Material>();
    m->SetMainColor(c);
    return m;
}

struct Rgba {
    int r, g, b, a;
};

class SceneRendererTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        context_ = OffscreenContext::Create(kSize, kSize, &contextError_);
    }
    static void TearDownTestSuite() { context_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(context_) << contextError_;
        ASSERT_TRUE(context_->MakeCurrent());
        std::string error;
        renderer_ = SceneRenderer::Create(&error);
        ASSERT_TRUE(renderer_) << error;
        // Unlit look by default: no fog, white ambient, the plain display-space sum of the
        // light, so a pixel is its object's colour.
        RenderSettings& s = settings();
        s.fog = false;
        s.ambientLight = colors::white;
        s.features.filmic = false;
        GameObject& eye = scene().CreateObject("Camera");
        camera_ = &eye.AddComponent<Camera>();
        camera_->backgroundColor = kBackground;
    }
    void TearDown() override { renderer_.reset(); }

    Scene& scene() { return device_.scene(); }
    RenderSettings& settings() { return RenderSettings::Of(scene()); }

    /// A square of `size` metres at `position` facing the camera, drawn in `color`.
    MeshRenderer& AddQuad(const Vector3& position, float size, const Color& color, int layer = 0) {
        GameObject& o = scene().CreateObject("Quad");
        o.SetLayer(layer);
        o.transform().SetPosition(position);
        o.transform().SetLocalScale(Vector3(size, size, 1));
        auto& r = o.AddComponent<MeshRenderer>();
        r.mesh = quad_;
        r.sharedMaterial = Flat(color);
        return r;
    }

    void Render() {
        renderer_->Render(scene(), kSize, kSize);
        pixels_ = ReadPixels(kSize, kSize);
        ASSERT_EQ(pixels_.size(), static_cast<size_t>(kSize * kSize * 4));
    }
    Rgba Pixel(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
    }
    Rgba Centre() const { return Pixel(kSize / 2, kSize / 2); }
    /// The pixel a world point lands on, through the main camera.
    Rgba At(const Vector3& world) const {
        const glm::vec4 clip =
            camera_->ProjectionMatrix(1) * camera_->ViewMatrix() * glm::vec4(world, 1);
        const Vector3 ndc = Vector3(clip) / clip.w;
        const int x = std::clamp(static_cast<int>((ndc.x * 0.5f + 0.5f) * kSize), 0, kSize - 1);
        const int y = std::clamp(static_cast<int>((ndc.y * 0.5f + 0.5f) * kSize), 0, kSize - 1);
        return Pixel(x, y);
    }

    static std::unique_ptr<OffscreenContext> context_;
    static std::string contextError_;
    test::TestDevice device_;
    std::unique_ptr<SceneRenderer> renderer_;
    Camera* camera_ = nullptr;
    std::shared_ptr<Mesh> quad_ = Quad();
    std::vector<uint8_t> pixels_;
};

std::unique_ptr<OffscreenContext> SceneRendererTest::context_;
std::string SceneRendererTest::contextError_;

testing::AssertionResult Near(const Rgba& got, const Color& want, int tolerance = 3) {
    const int w[4] = {static_cast<int>(want.r * 255 + 0.5f), static_cast<int>(want.g * 255 + 0.5f),
                      static_cast<int>(want.b * 255 + 0.5f), static_cast<int>(want.a * 255 + 0.5f)};
    const int g[4] = {got.r, got.g, got.b, got.a};
    for (int i = 0; i < 4; ++i)
        if (std::abs(g[i] - w[i]) > tolerance)
            return testing::AssertionFailure()
                   << "pixel (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                   << "), want (" << w[0] << ", " << w[1] << ", " << w[2] << ", " << w[3] << ")";
    return testing::AssertionSuccess();
}

TEST_F(SceneRendererTest, ObjectInFrontIsDrawnInVertexTimesMaterialColourOverTheBackground) {
    auto mesh = Quad();
    mesh->colors.assign(4, Color(0.5f, 1, 1, 1));
    MeshRenderer& r = AddQuad({0, 0, 5}, 2, Color(1, 0.4f, 0.2f, 1));
    r.mesh = mesh;
    Render();
    EXPECT_TRUE(Near(Centre(), Color(0.5f, 0.4f, 0.2f, 1)));
    EXPECT_TRUE(Near(Pixel(0, 0), kBackground));
    EXPECT_EQ(renderer_->lastDrawCalls(), 1);
    EXPECT_EQ(renderer_->lastInstances(), 1);
}

TEST_F(SceneRendererTest, NearerObjectHidesFartherOneWhateverTheOrder) {
    AddQuad({0, 0, 5}, 2, kRed);
    AddQuad({0, 0, 8}, 4, kGreen);
    AddQuad({0, 0, 3}, 0.6f, Color(0, 0, 1, 1));
    Render();
    EXPECT_TRUE(Near(Centre(), Color(0, 0, 1, 1)));
    EXPECT_TRUE(Near(At({0.8f, 0, 5}), kRed));
    EXPECT_TRUE(Near(At({1.8f, 0, 8}), kGreen));
}

TEST_F(SceneRendererTest, DirectionalLightsAddLambertToAmbient) {
    struct Case {
        const char* name;
        Vector3 lightEuler;  // the light shines along its forward
        float intensity;
        bool enabled;
        float expected;
    };
    const Case cases[] = {
        {"facing the quad", {0, 0, 0}, 0.5f, true, 0.7f},
        {"60 degrees off", {0, 60, 0}, 0.5f, true, 0.45f},
        {"from behind", {0, 180, 0}, 0.5f, true, 0.2f},
        {"switched off", {0, 0, 0}, 0.5f, false, 0.2f},
    };
    settings().ambientLight = Color(0.2f, 0.2f, 0.2f, 1);
    AddQuad({0, 0, 5}, 2, colors::white);
    GameObject& sun = scene().CreateObject("Sun");
    Light& light = sun.AddComponent<Light>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sun.transform().SetEulerAngles(c.lightEuler);
        light.intensity = c.intensity;
        light.SetEnabled(c.enabled);
        Render();
        EXPECT_TRUE(Near(Centre(), Color(c.expected, c.expected, c.expected, 1)));
    }
}

TEST_F(SceneRendererTest, MeshWithoutNormalsIsDrawnUnlit) {
    settings().ambientLight = colors::black;
    AddQuad({0, 0, 5}, 2, kGreen).mesh = Quad(false);
    Render();
    EXPECT_TRUE(Near(Centre(), kGreen));
}

TEST_F(SceneRendererTest, LinearFogBlendsTowardsFogColourAndIsTheClearColour) {
    struct Case {
        float start, end, distance, visibility;
    };
    const Case cases[] = {
        {0, 10, 20, 0},     // beyond the end: fog colour only
        {0, 20, 10, 0.5f},  // half way
        {8, 40, 5, 1},      // before the start: clear
        {30, 10, 5, 1},     // end before start: a wall at the end
        {30, 10, 15, 0},
    };
    const Color fog(0.2f, 0.8f, 0.6f, 1);
    settings().fog = true;
    settings().fogColor = fog;
    MeshRenderer& quad = AddQuad({0, 0, 5}, 1, kRed);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "start " << c.start << " end " << c.end << " at " << c.distance);
        settings().fogStartDistance = c.start;
        settings().fogEndDistance = c.end;
        quad.transform().SetPosition({0, 0, c.distance});
        quad.transform().SetLocalScale(Vector3(c.distance, c.distance, 1) * 0.5f);
        Render();
        EXPECT_TRUE(Near(Centre(), glm::mix(fog, kRed, c.visibility)));
        EXPECT_TRUE(Near(Pixel(0, 0), fog));
    }
}

TEST_F(SceneRendererTest, ObjectsWhollyInTheFogAreNotDrawnByTheFirstCamera) {
    settings().fog = true;
    settings().fogStartDistance = 0;
    settings().fogEndDistance = 10;
    AddQuad({0, 0, 12}, 1, kRed);     // nearest point 11.3 m: all fog
    AddQuad({0, 0, 10.5f}, 2, kRed);  // reaches to 9.1 m: partly visible
    Render();
    EXPECT_EQ(renderer_->lastInstances(), 1);
    // A later camera draws over another picture, where the fog colour is not the background.
    Camera& overlay = scene().CreateObject("Overlay").AddComponent<Camera>();
    overlay.depth = 1;
    Render();
    EXPECT_EQ(renderer_->lastInstances(), 1 + 2);
    settings().fog = false;
    overlay.SetEnabled(false);
    Render();
    EXPECT_EQ(renderer_->lastInstances(), 2);
}

TEST_F(SceneRendererTest, LayerCullDistancesAndCullingMaskDecideWhatIsDrawn) {
    struct Case {
        const char* name;
        int layer;
        Vector3 position;
        bool spherical;
        uint32_t mask;
        bool drawn;
    };
    const uint32_t all = 0xffffffffu;
    const Case cases[] = {
        {"grass at 20 m", 11, {0, 0, 20}, false, all, true},
        {"grass at 30 m", 11, {0, 0, 30}, false, all, false},
        {"grass at 25 m, the limit", 11, {0, 0, 25}, false, all, true},
        {"no table entry: the far plane", 12, {0, 0, 30}, false, all, true},
        {"trees at 50 m, table 40", 13, {0, 0, 50}, false, all, false},
        {"off axis, measured along the view", 11, {8, 0, 24}, false, all, true},
        {"off axis, measured as a radius", 11, {8, 0, 24}, true, all, false},
        {"layer masked out", 11, {0, 0, 20}, false, all & ~(1u << 11), false},
        {"only its layer in the mask", 11, {0, 0, 20}, false, 1u << 11, true},
    };
    camera_->layerCullDistances[11] = 25;
    camera_->layerCullDistances[13] = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshRenderer& r = AddQuad(c.position, c.position.z * 0.3f, kRed, c.layer);
        camera_->layerCullSpherical = c.spherical;
        camera_->cullingMask = c.mask;
        Render();
        EXPECT_EQ(renderer_->lastInstances(), c.drawn ? 1 : 0);
        EXPECT_TRUE(Near(At(c.position), c.drawn ? kRed : kBackground));
        scene().Destroy(r.gameObject());
        device_.Frames(1);
    }
}

TEST_F(SceneRendererTest, DisabledRenderersInactiveObjectsAndDisabledCamerasDrawNothing) {
    struct Case {
        const char* name;
        std::function<void(MeshRenderer&, GameObject& parent, Camera&)> apply;
        bool cleared;  // the camera still clears to its background
    };
    const Case cases[] = {
        {"renderer disabled", [](MeshRenderer& r, GameObject&, Camera&) { r.SetEnabled(false); },
         true},
        {"object inactive",
         [](MeshRenderer& r, GameObject&, Camera&) { r.gameObject().SetActive(false); }, true},
        {"parent inactive", [](MeshRenderer&, GameObject& p, Camera&) { p.SetActive(false); },
         true},
        {"no mesh", [](MeshRenderer& r, GameObject&, Camera&) { r.mesh = nullptr; }, true},
        {"camera disabled", [](MeshRenderer&, GameObject&, Camera& c) { c.SetEnabled(false); },
         false},
        {"camera object inactive",
         [](MeshRenderer&, GameObject&, Camera& c) { c.gameObject().SetActive(false); }, false},
    };
    const Color fog(0.9f, 0.1f, 0.5f, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no camera at all the picture is cleared to the fog colour.
        settings().fog = !c.cleared;
        settings().fogColor = fog;
        GameObject& parent = scene().CreateObject("Parent");
        MeshRenderer& r = AddQuad({0, 0, 5}, 2, kRed);
        r.transform().SetParent(&parent.transform());
        c.apply(r, parent, *camera_);
        Render();
        EXPECT_EQ(renderer_->lastDrawCalls(), 0);
        EXPECT_TRUE(Near(Centre(), c.cleared ? kBackground : fog));
        scene().Destroy(parent);
        camera_->SetEnabled(true);
        camera_->gameObject().SetActive(true);
        device_.Frames(1);
    }
}

TEST_F(SceneRendererTest, WhatIsDestroyedThisFrameIsNotDrawnNorAfterTheFrameEnds) {
    MeshRenderer& quad = AddQuad({0, 0, 5}, 2, kRed);
    GameObject& lit = scene().CreateObject("Sun");
    lit.AddComponent<Light>();
    scene().Destroy(quad.gameObject());
    scene().Destroy(lit);
    Render();
    EXPECT_EQ(renderer_->lastDrawCalls(), 0);
    EXPECT_TRUE(Near(Centre(), kBackground));
    device_.Frames(1);  // freed now: nothing of them may be read again
    Render();
    EXPECT_EQ(renderer_->lastDrawCalls(), 0);
    AddQuad({0, 0, 5}, 2, kGreen);
    Render();
    EXPECT_EQ(renderer_->lastDrawCalls(), 1);
    EXPECT_TRUE(Near(Centre(), kGreen));
}

TEST_F(SceneRendererTest, InstancedBatchDrawsEveryVisibleInstanceInOneCall) {
    GameObject& o = scene().CreateObject("Trees");
    o.SetLayer(13);
    auto& batch = o.AddComponent<InstancedRenderer>();
    batch.mesh = quad_;
    batch.sharedMaterial = Flat(kGreen);
    batch.instanceRadius = 0.8f;
    std::vector<Vector3> visible;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) visible.push_back({i * 2.0f, j * 2.0f, 10});
    for (const Vector3& p : visible) batch.instances.push_back(glm::translate(glm::mat4(1), p));
    // Culled ones: behind the camera, beyond the layer's distance, far off to the side.
    camera_->layerCullDistances[13] = 65;
    for (const Vector3& p : {Vector3(0, 0, -10), Vector3(0, 0, 70), Vector3(40, 0, 10)})
        batch.instances.push_back(glm::translate(glm::mat4(1), p));
    Render();
    EXPECT_EQ(renderer_->lastDrawCalls(), 1);
    EXPECT_EQ(renderer_->lastInstances(), static_cast<int>(visible.size()));
    for (const Vector3& p : visible) EXPECT_TRUE(Near(At(p), kGreen)) << p.x << ", " << p.y;
    EXPECT_TRUE(Near(At({1, 1, 10}), kBackground));  // the gap between instances

    // The object's own transform is not applied to the instances.
    o.transform().SetPosition({100, 0, 0});
    Render();
    EXPECT_EQ(renderer_->lastInstances(), static_cast<int>(visible.size()));
}

TEST_F(SceneRendererTest, RenderersSharingMeshAndMaterialBatchTogether) {
    MeshRenderer& a = AddQuad({-1, 0, 6}, 1, kRed);
    MeshRenderer& b = AddQuad({1, 0, 6}, 1, kRed);
    b.sharedMaterial = a.sharedMaterial;
    Render();
    EXPECT_EQ(renderer_->lastDrawCalls(), 1);
    EXPECT_EQ(renderer_->lastInstances(), 2);
    EXPECT_TRUE(Near(At({-1, 0, 6}), kRed));
    EXPECT_TRUE(Near(At({1, 0, 6}), kRed));

    // Tinting one (its own material copy) splits the batch.
    b.material().SetMainColor(kGreen);
    Render();
    EXPECT_EQ(renderer_->lastDrawCalls(), 2);
    EXPECT_TRUE(Near(At({-1, 0, 6}), kRed));
    EXPECT_TRUE(Near(At({1, 0, 6}), kGreen));
}

TEST_F(SceneRendererTest, CamerasDrawInDepthOrderLaterOnesOnTop) {
    // The first camera clears to its background; a later one only clears depth.
    const Color overlayBackground(0.7f, 0.7f, 0.1f, 1);
    struct Case {
        float mainDepth, overlayDepth;
        Color centre, corner;
    };
    const Case cases[] = {{0, 1, kGreen, kBackground}, {1, 0, kRed, overlayBackground}};
    AddQuad({0, 0, 5}, 4, kRed, 1);
    AddQuad({0, 0, 5}, 1, kGreen, 2);
    camera_->cullingMask = 1u << 1;
    Camera& overlay = scene().CreateObject("Overlay").AddComponent<Camera>();
    overlay.cullingMask = 1u << 2;
    overlay.backgroundColor = overlayBackground;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlayDepth);
        camera_->depth = c.mainDepth;
        overlay.depth = c.overlayDepth;
        Render();
        EXPECT_EQ(renderer_->lastDrawCalls(), 2);
        EXPECT_TRUE(Near(Centre(), c.centre));
        EXPECT_TRUE(Near(At({1.5f, 0, 5}), kRed));  // only the main camera sees it
        EXPECT_TRUE(Near(Pixel(0, 0), c.corner));
    }

    // One camera alone: its own clear and its own layers.
    renderer_->RenderCamera(scene(), overlay, kSize, kSize);
    pixels_ = ReadPixels(kSize, kSize);
    EXPECT_EQ(renderer_->lastDrawCalls(), 1);
    EXPECT_TRUE(Near(Centre(), kGreen));
    EXPECT_TRUE(Near(At({1.5f, 0, 5}), overlayBackground));
}

TEST_F(SceneRendererTest, MainTextureIsSampledAndUploadedAgainWhenItChanges) {
    auto texture = std::make_shared<Texture>(2, 1, std::vector<Color>{kRed, kGreen});
    MeshRenderer& r = AddQuad({0, 0, 5}, 2, colors::white);
    r.sharedMaterial->SetTexture("_MainTex", texture);
    Render();
    EXPECT_TRUE(Near(At({-0.7f, 0, 5}), kRed));
    EXPECT_TRUE(Near(At({0.7f, 0, 5}), kGreen));

    texture->SetPixel(0, 0, Color(0, 0, 1, 1));
    Render();
    EXPECT_TRUE(Near(At({-0.7f, 0, 5}), Color(0, 0, 1, 1)));

    // A tint multiplies the texture.
    r.sharedMaterial->SetMainColor(Color(0.5f, 0.5f, 0.5f, 1));
    Render();
    EXPECT_TRUE(Near(At({0.7f, 0, 5}), Color(0, 0.5f, 0, 1)));
}

TEST_F(SceneRendererTest, MeshReplacedAtTheSameRendererIsUploadedAfresh) {
    MeshRenderer& r = AddQuad({0, 0, 5}, 2, kRed);
    Render();
    EXPECT_TRUE(Near(Centre(), kRed));
    // A mesh shifted off the centre: the renderer must not keep drawing the old upload.
    auto moved = std::make_shared<Mesh>(*quad_);
    for (Vector3& p : moved->positions) p.x += 1.0f;
    quad_.reset();
    r.mesh = moved;
    Render();
    EXPECT_TRUE(Near(Centre(), kBackground));
    EXPECT_TRUE(Near(At({2, 0, 5}), kRed));
}

TEST_F(SceneRendererTest, InvalidMeshIsSkipped) {
    auto broken = Quad();
    broken->indices.push_back(9);  // names no vertex
    broken->indices.push_back(0);
    broken->indices.push_back(1);
    AddQuad({0, 0, 5}, 2, kRed).mesh = broken;
    Render();
    EXPECT_EQ(renderer_->lastDrawCalls(), 0);
    EXPECT_TRUE(Near(Centre(), kBackground));
}

TEST_F(SceneRendererTest, TheTorchThrowsItsOwnShadowAwayFromItsLamp) {
    // Looking down at a wide floor; the torch 8 m up shining straight down, a small slab 2 m
    // under it and 1 m to the left: its shadow, four times as big, lies round x = -4 on the
    // floor, out beside the slab as the eye sees it.
    camera_->transform().SetPosition({0, 10, 0});
    camera_->transform().SetEulerAngles({90, 0, 0});
    MeshRenderer& floor = AddQuad({0, 0, 0}, 16, colors::white);
    floor.transform().SetEulerAngles({90, 0, 0});
    floor.castShadows = false;
    MeshRenderer& slab = AddQuad({-1, 6, 0}, 1, colors::white);
    slab.transform().SetEulerAngles({90, 0, 0});
    GameObject& lamp = scene().CreateObject("Torch");
    lamp.transform().SetPosition({0, 8, 0});
    lamp.transform().SetEulerAngles({90, 0, 0});
    Light& torch = lamp.AddComponent<Light>();
    torch.type = LightType::Spot;
    torch.spotAngle = 120;
    torch.range = 40;
    torch.shadows = true;
    settings().ambientLight = Color(0.1f, 0.1f, 0.1f, 1);

    Render();
    const Vector3 shadowed{-4.5f, 0, 0}, open{4.5f, 0, 0};
    const int dark = At(shadowed).r, lit = At(open).r;
    EXPECT_TRUE(Near(At(shadowed), Color(0.1f, 0.1f, 0.1f, 1), 6));  // ambient only
    EXPECT_GT(lit, dark + 80);  // the same distance from the lamp on the other side

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the torch's shadow off in the settings", [&] { settings().features.spotShadow = false; }},
        {"a torch that casts none", [&] { torch.shadows = false; }},
        {"a caster that casts none", [&] { slab.castShadows = false; }},
        {"a caster behind the lamp",
         [&] {
             slab.transform().SetPosition({-1, 9, 0});
         }},
        // What the lamp's own object carries (the hands round a torch on the eye).
        {"a caster carried with the lamp", [&] { slab.transform().SetParent(&lamp.transform()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().features.spotShadow = true;
        torch.shadows = true;
        slab.castShadows = true;
        slab.transform().SetParent(nullptr);
        slab.transform().SetPosition({-1, 6, 0});
        c.change();
        Render();
        EXPECT_NEAR(At(shadowed).r, lit, 3);
        EXPECT_EQ(At(open).r, lit);
    }
    // Held off the eye's object: the lamp shines from where its offset puts it.
    torch.localOffset = {0, 0, 7.5f};  // along its forward, straight down: 0.5 m over the floor
    Render();
    EXPECT_GT(At({0, 0, 0}).r, lit + 20);
    EXPECT_LT(At(open).r, lit);
}

TEST_F(SceneRendererTest, FilmicLightIsShownThroughTheExactSrgbCurveAndColoursComeInLinear) {
    settings().features.filmic = true;
    settings().ambientLight = colors::white;
    // A wall facing the eye takes half the sky's light and half the floor's bounce (r 0.42,
    // g 0.40, b 0.30 of it); no other light.
    auto srgbToLinear = [](float c) {
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    auto expected = [&](float albedo, float exposure) {
        const float bounce[3] = {0.42f, 0.40f, 0.30f};
        float out[3];
        for (int i = 0; i < 3; ++i) {
            const float x = srgbToLinear(albedo) * (1 + bounce[i]) * 0.5f * exposure;
            const float m =
                std::clamp((x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f), 0.f, 1.f);
            out[i] = m <= 0.0031308f ? m * 12.92f : 1.055f * std::pow(m, 1 / 2.4f) - 0.055f;
        }
        return Color(out[0], out[1], out[2], 1);
    };
    MeshRenderer& wall = AddQuad({0, 0, 5}, 2, colors::white);
    struct Case {
        const char* name;
        float exposure;
        float albedo;  // display value, given as the material's colour, a vertex colour, a picture
        int how;
    };
    const Case cases[] = {
        {"white, dimmed", 0.2f, 1.0f, 0},        {"white, bright", 1.0f, 1.0f, 0},
        {"grey material colour", 1.0f, 0.5f, 0}, {"grey vertex colour", 1.0f, 0.5f, 1},
        {"grey picture", 1.0f, 128 / 255.0f, 2}, {"dark material colour", 1.0f, 0.03f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().exposure = c.exposure;
        auto mesh = Quad();
        auto material = Flat(c.how == 0 ? Color(c.albedo, c.albedo, c.albedo, 1) : colors::white);
        if (c.how == 1) mesh->colors.assign(4, Color(c.albedo, c.albedo, c.albedo, 1));
        if (c.how == 2)
            material->SetTexture(
                "_MainTex", std::make_shared<Texture>(
                                1, 1, std::vector<Color>{Color(c.albedo, c.albedo, c.albedo, 1)}));
        wall.mesh = mesh;
        wall.sharedMaterial = material;
        Render();
        EXPECT_TRUE(Near(Centre(), expected(c.albedo, c.exposure), 2));
    }
}
}  // namespace
}  // namespace vz::render

namespace vz::render {
namespace {

TEST_F(SceneRendererTest, PointAndSpotLightsReachOnlyWithinTheirRangeAndCone) {
    settings().ambientLight = colors::black;
    // A wide wall 5 m ahead; the lamp 1 m in front of it.
    AddQuad({0, 0, 5}, 8, colors::white);
    GameObject& lamp = scene().CreateObject("Lamp");
    lamp.transform().SetPosition({0, 0, 4});
    Light& light = lamp.AddComponent<Light>();
    light.type = LightType::Point;
    light.range = 2;

    Render();
    const Rgba near = Centre();  // 1 m away: (1 - 1/2)^2 = a quarter
    EXPECT_TRUE(Near(near, Color(0.25f, 0.25f, 0.25f, 1), 6));
    EXPECT_TRUE(Near(At({2.5f, 0, 5}), colors::black));  // past the range: dark

    // A spot light shining at the wall lights the middle, not the sides outside its cone.
    light.type = LightType::Spot;
    light.range = 20;
    light.spotAngle = 30;
    lamp.transform().SetPosition({0, 0, 1});
    Render();
    EXPECT_GT(Centre().r, 100);
    EXPECT_TRUE(Near(At({2.5f, 0, 5}), colors::black));
    // Turned away from the wall, it lights nothing.
    lamp.transform().SetEulerAngles({0, 180, 0});
    Render();
    EXPECT_TRUE(Near(Centre(), colors::black));
}

TEST_F(SceneRendererTest, TheSkyBlendsItsTwoPicturesBehindEverythingAndDiscsHangInIt) {
    auto sky = std::make_shared<Material>(std::string(kSkyShader));
    sky->SetTexture("_MainTex", std::make_shared<Texture>(1, 1, std::vector<Color>{kRed}));
    sky->SetTexture("_Texture2", std::make_shared<Texture>(1, 1, std::vector<Color>{kGreen}));
    sky->SetFloat("_Blend", 0.25f);
    settings().skybox = sky;
    // The dome's renderer is not drawn as a mesh; its place is the centre of the sky.
    MeshRenderer& dome = AddQuad({0, 0, 3}, 100, colors::white);
    dome.sharedMaterial = sky;
    AddQuad({0, 0, 5}, 1, Color(0, 0, 1, 1));
    // A disc 900 m off, far past the far plane: still drawn, over the sky, under the scene.
    camera_->farClipPlane = 50;
    MeshRenderer& disc = AddQuad({0.2f, 0.2f, 900}, 400, Color(1, 1, 1, 1));
    disc.sharedMaterial = std::make_shared<Material>("Sky/Disc");
    Render();
    EXPECT_TRUE(Near(Pixel(1, 1), Color(0.75f, 0.25f, 0, 1)));
    EXPECT_TRUE(Near(Centre(), Color(0, 0, 1, 1)));         // the scene over both
    EXPECT_TRUE(Near(At({0.6f, 0.6f, 5}), colors::white));  // the disc round it
    sky->SetFloat("_Blend", 1);
    disc.SetEnabled(false);
    Render();
    EXPECT_TRUE(Near(At({0.6f, 0.6f, 5}), kGreen));
}

// The sky picture's v climbs evenly with the angle above the horizon, up to the zenith: a row
// near the top is as tall in the sky as one at the horizon, so what is drawn there (stars) is
// not pulled into streaks toward the zenith.
TEST_F(SceneRendererTest, TheSkyPictureRisesEvenlyWithTheAngleAboveTheHorizon) {
    constexpr int kRows = 64;
    std::vector<Color> rows;
    for (int y = 0; y < kRows; ++y)
        rows.emplace_back((static_cast<float>(y) + 0.5f) / kRows, 0, 0, 1);
    auto sky = std::make_shared<Material>(std::string(kSkyShader));
    sky->SetTexture("_MainTex", std::make_shared<Texture>(1, kRows, rows));
    sky->SetTexture("_Texture2", std::make_shared<Texture>(1, kRows, rows));
    sky->SetFloat("_Blend", 0);
    settings().skybox = sky;
    for (float pitch : {0.0f, -20.0f, -45.0f, -70.0f, -85.0f, 30.0f}) {
        camera_->transform().SetEulerAngles({pitch, 25, 0});
        Render();
        const float elevation =
            std::asin(std::clamp(camera_->transform().forward().y, -1.0f, 1.0f));
        const float v = 0.5f + elevation / glm::pi<float>();
        EXPECT_TRUE(Near(Centre(), Color(std::clamp(v, 0.5f / kRows, 1 - 0.5f / kRows), 0, 0, 1)))
            << "looking " << glm::degrees(elevation) << " degrees up";
    }
}

TEST_F(SceneRendererTest, SeeThroughMaterialsBlendOverWhatIsBehindThem) {
    AddQuad({0, 0, 8}, 4, kRed);
    AddQuad({0, 0, 5}, 1, Color(0, 1, 0, 0.5f));  // nearer, drawn first in the scene's order
    Render();
    EXPECT_TRUE(Near(Centre(), Color(0.5f, 0.5f, 0, 1), 4));
    EXPECT_TRUE(Near(At({1.5f, 0, 8}), kRed));
}

}  // namespace
}  // namespace vz::render

namespace vz::render {
namespace {

TEST_F(SceneRendererTest, FilmicLightRollsOffWhileUnlitAndFoggedColoursStayExact) {
    settings().features.filmic = true;
    settings().ambientLight = colors::black;
    AddQuad({0, 0, 5}, 2, colors::white);
    AddQuad({1.5f, 0, 5}, 0.5f, kGreen).sharedMaterial->shader = shaders::kUnlit;
    GameObject& sun = scene().CreateObject("Sun");
    Light& light = sun.AddComponent<Light>();
    int previous = -1;
    for (float intensity : {0.25f, 1.0f, 4.0f}) {
        SCOPED_TRACE(intensity);
        light.intensity = intensity;
        Render();
        // Brighter light is always a brighter pixel, and even four times the sun is not clipped.
        EXPECT_GT(Centre().r, previous);
        EXPECT_LT(Centre().r, 255);
        previous = Centre().r;
        EXPECT_TRUE(Near(At({1.5f, 0, 5}), kGreen));
    }
    // Wholly in the fog, a lit object is the fog's own colour, as the sky it meets.
    const Color fog(0.3f, 0.5f, 0.7f, 1);
    settings().fog = true;
    settings().fogColor = fog;
    settings().fogStartDistance = 1;
    settings().fogEndDistance = 4.5f;
    Render();
    EXPECT_TRUE(Near(Centre(), fog));
}

TEST_F(SceneRendererTest, TheSunsShadowFallsOnTheGroundUnderACasterWithinItsReach) {
    // Looking straight down at a floor, a slab hovering over its left half, the sun slanting in
    // from behind it (45 degrees down toward +z), so the shadow falls 2 m past the slab.
    camera_->transform().SetPosition({0, 10, 0});
    camera_->transform().SetEulerAngles({90, 0, 0});
    MeshRenderer& floor = AddQuad({0, 0, 0}, 8, colors::white);
    floor.transform().SetEulerAngles({90, 0, 0});
    floor.castShadows = false;
    MeshRenderer& slab = AddQuad({-2, 2, -2}, 3, colors::white);
    slab.transform().SetEulerAngles({90, 0, 0});
    GameObject& sunObject = scene().CreateObject("Sun");
    sunObject.transform().SetEulerAngles({45, 0, 0});
    Light& sun = sunObject.AddComponent<Light>();
    sun.intensity = 0.8f;
    sun.shadows = true;
    settings().ambientLight = Color(0.2f, 0.2f, 0.2f, 1);

    Render();
    const int shaded = At({-2, 0, 0}).r, lit = At({2, 0, 0}).r;
    EXPECT_TRUE(Near(At({-2, 0, 0}), Color(0.2f, 0.2f, 0.2f, 1), 6));  // ambient only
    const float sunlit = 0.2f + 0.8f * std::sqrt(0.5f);
    EXPECT_TRUE(Near(At({2, 0, 0}), Color(sunlit, sunlit, sunlit, 1)));
    EXPECT_GT(renderer_->lastDrawCalls(), 1);  // the shadow pass counts as draws too

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"shadows off in the settings", [&] { settings().features.shadows = false; }},
        {"a light that casts none", [&] { sun.shadows = false; }},
        {"a caster that casts none", [&] { slab.castShadows = false; }},
        {"a caster out of reach", [&] { settings().shadowDistance = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().features.shadows = true;
        settings().shadowDistance = 40;
        sun.shadows = true;
        slab.castShadows = true;
        c.change();
        Render();
        EXPECT_GT(At({-2, 0, 0}).r, shaded + 80);
        EXPECT_EQ(At({2, 0, 0}).r, lit);
    }
}

}  // namespace
}  // namespace vz::render

namespace vz::render {
namespace {

TEST_F(SceneRendererTest, FoliageCardsAreCutOutWhereTheirPictureIsClearAndNothingElseIs) {
    // Left half clear, right half opaque: as a foliage card the left shows what is behind it;
    // drawn with the standard shader the same picture only tints.
    auto picture = std::make_shared<Texture>(2, 1, std::vector<Color>{Color(1, 1, 1, 0), kGreen});
    AddQuad({0, 0, 8}, 6, kRed);  // behind
    MeshRenderer& card = AddQuad({0, 0, 5}, 2, colors::white);
    card.sharedMaterial->shader = std::string(shaders::kFoliage);
    card.sharedMaterial->SetTexture("_MainTex", picture);
    Render();
    EXPECT_TRUE(Near(At({-0.7f, 0, 5}), kRed));
    EXPECT_TRUE(Near(At({0.7f, 0, 5}), kGreen));
    // The same picture on an ordinary material: drawn all over, no holes.
    card.sharedMaterial->shader = "Standard";
    Render();
    const Rgba left = At({-0.7f, 0, 5});
    EXPECT_EQ(left.r + left.g + left.b, 3 * 255);
}

TEST_F(SceneRendererTest, AnInstancesBottomRowTintsItAndLeavesItsPlaceAlone) {
    auto& o = scene().CreateObject("Batch");
    auto& batch = o.AddComponent<InstancedRenderer>();
    batch.mesh = quad_;
    batch.sharedMaterial = Flat(Color(0.5f, 0.5f, 0.5f, 1));
    glm::mat4 plain = glm::translate(glm::mat4(1), Vector3(-1, 0, 6));
    glm::mat4 tinted = glm::translate(glm::mat4(1), Vector3(1, 0, 6));
    tinted[0][3] = 0.5f;   // red half as much again
    tinted[2][3] = -1.0f;  // no blue
    batch.instances = {plain, tinted};
    Render();
    EXPECT_TRUE(Near(At({-1, 0, 6}), Color(0.5f, 0.5f, 0.5f, 1)));
    EXPECT_TRUE(Near(At({1, 0, 6}), Color(0.75f, 0.5f, 0, 1)));
}

}  // namespace
}  // namespace vz::render
