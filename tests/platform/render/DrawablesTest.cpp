// A scene's Drawables: what draws files itself as it is switched on and leaves as it is switched
// off or destroyed, in the order a walk of the scene would meet it, one set per scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "EngineTestSupport.h"
#include "platform/engine/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/Drawables.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"

namespace vz::render {
namespace {

using test::TestDevice;

template <class T>
std::vector<const T*> Want(std::initializer_list<const T*> items) {
    return items;
}

TEST(Drawables, ListWhatIsEnabledOnActiveObjectsInSceneOrder) {
    TestDevice t;
    Scene& s = t.scene();
    GameObject& a = s.CreateObject("a");
    Camera& camA = a.AddComponent<Camera>();
    GameObject& b = s.CreateObject("b");
    MeshRenderer& mesh = b.AddComponent<MeshRenderer>();
    Light& lightB = b.AddComponent<Light>();
    GameObject& c = s.CreateObject("c");
    InstancedRenderer& trees = c.AddComponent<InstancedRenderer>();
    Drawables& d = Drawables::Of(s);
    EXPECT_EQ(d.cameras(), Want<Camera>({&camA}));
    EXPECT_EQ(d.meshRenderers(), Want<MeshRenderer>({&mesh}));
    EXPECT_EQ(d.lights(), Want<Light>({&lightB}));
    EXPECT_EQ(d.instancedRenderers(), Want<InstancedRenderer>({&trees}));

    // Switched off and on again, and added later to an older object: still in scene order,
    // not in the order they were switched on.
    camA.SetEnabled(false);
    Camera& camC = c.AddComponent<Camera>();
    EXPECT_EQ(d.cameras(), Want<Camera>({&camC}));
    camA.SetEnabled(true);
    EXPECT_EQ(d.cameras(), Want<Camera>({&camA, &camC}));
    Light& lightA = a.AddComponent<Light>();
    EXPECT_EQ(d.lights(), Want<Light>({&lightA, &lightB}));

    // An inactive object, or one under an inactive parent, files nothing.
    b.SetActive(false);
    EXPECT_TRUE(d.meshRenderers().empty());
    EXPECT_EQ(d.lights(), Want<Light>({&lightA}));
    b.transform().SetParent(&c.transform());
    b.SetActive(true);
    c.SetActive(false);
    EXPECT_TRUE(d.meshRenderers().empty());
    EXPECT_TRUE(d.instancedRenderers().empty());
    EXPECT_EQ(d.cameras(), Want<Camera>({&camA}));
    c.SetActive(true);
    EXPECT_EQ(d.meshRenderers(), Want<MeshRenderer>({&mesh}));
    EXPECT_EQ(d.lights(), Want<Light>({&lightA, &lightB}));
    EXPECT_EQ(d.cameras(), Want<Camera>({&camA, &camC}));
}

TEST(Drawables, DestroyedOnesLeaveWhenTheFrameEnds) {
    TestDevice t;
    Scene& s = t.scene();
    GameObject& a = s.CreateObject("a");
    const MeshRenderer& kept = a.AddComponent<MeshRenderer>();
    GameObject& b = s.CreateObject("b");
    b.AddComponent<MeshRenderer>();
    Light& light = a.AddComponent<Light>();
    Drawables& d = Drawables::Of(s);
    s.Destroy(b);
    s.Destroy(light);
    // Still enabled until the frame's end (the renderer skips an object whose Destroy was asked).
    EXPECT_EQ(d.meshRenderers().size(), 2u);
    EXPECT_EQ(d.lights().size(), 1u);
    t.Frames(1);
    EXPECT_EQ(d.meshRenderers(), Want<MeshRenderer>({&kept}));
    EXPECT_TRUE(d.lights().empty());
}

// Switched on and off, destroyed and made anew in any order, read now and then or not at all
// (a headless device never reads): the list is always what a walk of the scene finds.
TEST(Drawables, ChurnLeavesTheListAWalkOfTheSceneWouldFind) {
    TestDevice t;
    Scene& s = t.scene();
    Drawables& d = Drawables::Of(s);
    std::vector<Ref<MeshRenderer>> all;
    const auto walk = [&] {
        std::vector<const MeshRenderer*> want;
        for (const auto& o : s.objects())
            for (const MeshRenderer* r : o->GetComponents<MeshRenderer>())
                if (r->isActiveAndEnabled()) want.push_back(r);
        return want;
    };
    uint32_t bits = 12345;
    const auto next = [&] { return bits = bits * 1664525u + 1013904223u; };
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 10; ++i)
            all.emplace_back(&s.CreateObject("r").AddComponent<MeshRenderer>());
        for (const Ref<MeshRenderer>& ref : all) {
            MeshRenderer* r = ref.get();
            const uint32_t roll = next() >> 24;
            if (roll < 80) r->SetEnabled(!r->enabled());
            if (roll > 250 && !r->gameObject().destroyPending()) s.Destroy(r->gameObject());
        }
        if (round % 3 == 0) {
            EXPECT_EQ(d.meshRenderers(), walk()) << "round " << round;
        }
        t.Frames(1);
        std::erase_if(all, [](const Ref<MeshRenderer>& r) { return !r; });
    }
    EXPECT_EQ(d.meshRenderers(), walk());
}

TEST(Drawables, EachSceneAndEachDeviceKeepsItsOwn) {
    TestDevice one;
    TestDevice two(2);
    one.scene().CreateObject("eye").AddComponent<Camera>();
    Camera& other = two.scene().CreateObject("eye").AddComponent<Camera>();
    EXPECT_EQ(Drawables::Of(one.scene()).cameras().size(), 1u);
    EXPECT_EQ(Drawables::Of(two.scene()).cameras(), Want<Camera>({&other}));
    // A scene loaded again starts with none of the old one's: they went with it.
    ASSERT_TRUE(one.device->LoadSceneNow("Test"));
    EXPECT_EQ(Drawables::Find(one.scene()), nullptr);
    EXPECT_EQ(Drawables::Of(two.scene()).cameras(), Want<Camera>({&other}));
}

}  // namespace
}  // namespace vz::render
