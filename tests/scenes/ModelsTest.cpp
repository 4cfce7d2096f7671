// The game's models: every template's look lives in its vertices under a white material, so a
// placed item set back to white (the end of the build preview's tint) looks as made on both
// devices; the forest's shapes fit the instance scaling they are drawn with.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "EngineTestSupport.h"
#include "platform/animation/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/MeshRenderer.h"
#include "scenes/GameContent.h"
#include "scenes/GameData.h"
#include "scenes/Models.h"

namespace vz::scenes {
namespace {

const Transform* FindDeep(const Transform& t, std::string_view name) {
    for (const Transform* c : t.children()) {
        if (c->gameObject().name == name) return c;
        if (const Transform* found = FindDeep(*c, name)) return found;
    }
    return nullptr;
}

/// The average colour a template's renderers show: vertex colours times each material's tint,
/// weighted by vertex.
Color ShownColour(GameObject& root) {
    Vector3 sum(0);
    size_t n = 0;
    for (auto* r : root.GetComponentsInChildren<render::MeshRenderer>(true)) {
        if (!r->mesh) continue;
        const Color tint = r->sharedMaterial ? r->sharedMaterial->color() : colors::white;
        for (const Color& c : r->mesh->colors) sum += Vector3(c * tint), ++n;
        if (r->mesh->colors.empty())
            sum += Vector3(tint) * static_cast<float>(r->mesh->positions.size()),
                n += r->mesh->positions.size();
    }
    return n ? Color(sum / static_cast<float>(n), 1) : colors::clear;
}

TEST(Models, APlacedItemTintedBackToWhiteLooksAsMade) {
    test::TestDevice td;
    RegisterTemplates(td.content, nullptr);
    for (const PickupKind& kind : GameData::Defaults().pickups) {
        SCOPED_TRACE(kind.templateName);
        GameObject* placed = td.scene().Instantiate(kind.templateName, {0, 0, 0}, math::Identity());
        GameObject* lying = td.scene().Instantiate(kind.templateName, {5, 0, 0}, math::Identity());
        ASSERT_TRUE(placed && lying);
        const Color asMade = ShownColour(*lying);
        // Not a white blank: the model carries its own colours.
        EXPECT_GT(glm::length(Vector3(colors::white - asMade)), 0.15f);
        // The placer's device: green preview, then the tint set to white on placing.
        for (auto* r : placed->GetComponentsInChildren<render::MeshRenderer>(true))
            r->material().SetMainColor(colors::green);
        EXPECT_GT(glm::length(Vector3(ShownColour(*placed) - asMade)), 0.05f);
        for (auto* r : placed->GetComponentsInChildren<render::MeshRenderer>(true))
            r->material().SetMainColor(colors::white);
        const Color shown = ShownColour(*placed);
        EXPECT_NEAR(shown.r, asMade.r, 1e-5);
        EXPECT_NEAR(shown.g, asMade.g, 1e-5);
        EXPECT_NEAR(shown.b, asMade.b, 1e-5);
    }
}

TEST(Models, AnimalsAndCharactersHaveTheJointedPartsTheirAnimationTurns) {
    test::TestDevice td;
    RegisterTemplates(td.content, nullptr);
    for (const AnimalKind& kind : GameData::Defaults().animals) {
        SCOPED_TRACE(kind.templateName);
        GameObject* o = td.scene().Instantiate(kind.templateName, {0, 0, 0}, math::Identity());
        ASSERT_TRUE(o);
        const char* parts[] = {"Head", kind.bigfoot ? "LegL" : "LegFL",
                               kind.bigfoot ? "ArmR" : "Tail"};
        for (const char* part : parts) EXPECT_TRUE(FindDeep(o->transform(), part)) << part;
        EXPECT_GT(glm::length(Vector3(colors::white - ShownColour(*o))), 0.3f);
    }
}

TEST(Models, ATrapShowsItsJawsOpenUntilItIsSprung) {
    test::TestDevice td;
    RegisterTemplates(td.content, nullptr);
    GameObject* trap = td.scene().Instantiate("pickupTrap", {0, 0, 0}, math::Identity());
    ASSERT_TRUE(trap);
    const Transform* open = FindDeep(trap->transform(), "Model");
    const Transform* sprung = FindDeep(trap->transform(), "Sprung");
    ASSERT_TRUE(open && sprung);
    td.Frames(2);
    EXPECT_TRUE(open->gameObject().activeSelf());
    EXPECT_FALSE(sprung->gameObject().activeSelf());
    trap->GetComponent<anim::Animator>()->SetTrigger("Lock");
    td.Frames(2);
    EXPECT_FALSE(open->gameObject().activeSelf());
    EXPECT_TRUE(sprung->gameObject().activeSelf());
}

TEST(Models, TreeShapesStandOnTheGroundWithinTheirUnitHeight) {
    for (int shape = 0; shape < kTreeShapes; ++shape)
        for (bool big : {false, true}) {
            SCOPED_TRACE(shape);
            const auto mesh = TreeMesh(shape, big);
            ASSERT_TRUE(mesh->Valid());
            const render::Bounds b = mesh->bounds();
            EXPECT_NEAR(b.min.y, 0, 1e-4);
            EXPECT_LE(b.max.y, 1.05f);
            EXPECT_GT(b.max.y, 0.9f);
        }
    // Every shape is chosen by some variant.
    std::set<int> seen;
    for (uint32_t v = 0; v < 64; ++v) seen.insert(TreeShapeOf(v));
    EXPECT_EQ(seen.size(), static_cast<size_t>(kTreeShapes));
}

}  // namespace
}  // namespace vz::scenes
