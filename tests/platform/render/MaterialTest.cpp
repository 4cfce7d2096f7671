// Named material properties and the renderer's own copy.
#include <gtest/gtest.h>

#include <memory>

#include "EngineTestSupport.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"

namespace vz::render {
namespace {

using test::TestDevice;

TEST(Material, SkyPropertiesAreReadBackByName) {
    auto morning = std::make_shared<Texture>(2, 2, colors::white);
    auto noon = std::make_shared<Texture>(2, 2, colors::black);
    Material sky("Sky/Blend");
    sky.SetTexture("_MainTex", morning);
    sky.SetTexture("_Texture2", noon);
    sky.SetFloat("_Blend", 0.25f);
    // Setting a name again replaces its value, and must leave the other texture and the float
    // untouched.
    sky.SetTexture("_MainTex", noon);
    EXPECT_EQ(sky.GetTexture("_MainTex"), noon);
    EXPECT_EQ(sky.GetTexture("_Texture2"), noon);
    EXPECT_FLOAT_EQ(sky.GetFloat("_Blend"), 0.25f);
    EXPECT_TRUE(sky.HasProperty("_Blend"));
    EXPECT_EQ(sky.color(), colors::white) << "every material starts white";

    // Reading an unset name is allowed and yields a neutral value for the type asked for: 0, clear
    // or null. Callers that must tell an unset 0 from a stored one need HasProperty.
    EXPECT_FALSE(sky.HasProperty("_Missing"));
    EXPECT_EQ(sky.GetFloat("_Missing"), 0);
    EXPECT_EQ(sky.GetColor("_Missing"), colors::clear);
    EXPECT_EQ(sky.GetTexture("_Missing"), nullptr);
    // A name set with another type reads as if it were unset.
    EXPECT_EQ(sky.GetFloat("_MainTex"), 0) << "a texture is not a float";
}

TEST(Renderer, TintingOneRendererLeavesTheSharedMaterialAlone) {
    TestDevice t;
    auto shared = std::make_shared<Material>();
    shared->SetTexture("_MainTex", std::make_shared<Texture>(1, 1, colors::white));
    GameObject& preview = t.scene().CreateObject("trap preview");
    MeshRenderer& a = preview.AddComponent<MeshRenderer>();
    MeshRenderer& b = t.scene().CreateObject("placed trap").AddComponent<MeshRenderer>();
    a.sharedMaterial = shared;
    b.sharedMaterial = shared;

    // The first material() call copies the shared material and puts the copy in this renderer's
    // sharedMaterial. That is why a.sharedMaterial turns green below while b and the local pointer
    // still see white.
    a.material().SetMainColor(colors::green);
    EXPECT_TRUE(a.hasOwnMaterial());
    EXPECT_EQ(a.sharedMaterial->color(), colors::green);
    EXPECT_EQ(b.sharedMaterial->color(), colors::white);
    EXPECT_EQ(shared->color(), colors::white);
    // The texture itself is not duplicated: both materials hold the same pointer.
    EXPECT_EQ(a.material().GetTexture("_MainTex"), shared->GetTexture("_MainTex"))
        << "the copy keeps the rest";

    // The address is kept to show that later calls return the existing copy. A fresh copy per call
    // would also leave earlier references pointing at a material no longer in use.
    Material* own = &a.material();
    a.material().SetMainColor(colors::red);
    EXPECT_EQ(&a.material(), own) << "one copy per renderer, not one per call";
    EXPECT_EQ(a.sharedMaterial->color(), colors::red);

    // No material was assigned here, yet material() must still return a usable white one.
    Renderer& bare = t.scene().CreateObject("bare").AddComponent<Renderer>();
    EXPECT_EQ(bare.material().color(), colors::white);
}

TEST(Mesh, ValidityAndBounds) {
    Mesh m;
    // The extremes come from different vertices, so the bounds must be taken per axis rather than
    // from a single corner.
    m.positions = {{-1, 0, 2}, {3, 1, -2}, {0, 5, 0}};
    m.indices = {0, 1, 2};
    EXPECT_TRUE(m.Valid());
    EXPECT_EQ(m.bounds().min, Vector3(-1, 0, -2));
    EXPECT_EQ(m.bounds().max, Vector3(3, 5, 2));
    // Three positions allow indices 0 to 2, so 3 points past the end.
    m.indices.push_back(3);
    EXPECT_FALSE(m.Valid());
    // The indices are restored first, so that the only fault left is one uv for three positions.
    m.indices = {0, 1, 2};
    m.uvs = {{0, 0}};
    EXPECT_FALSE(m.Valid());
}

}  // namespace
}  // namespace vz::render
