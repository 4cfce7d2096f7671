// Overlap spheres find every collider whose surface reaches into them, not only centres.
#include <gtest/gtest.h>

#include <algorithm>

#include "PhysicsTestSupport.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/HeightFieldCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace vz::physics {
namespace {

using test::PhysicsScene;

// Compares addresses, so a match means this very component and not another collider of the same
// shape.
bool Has(const std::vector<Collider*>& v, const Collider* c) {
    return std::find(v.begin(), v.end(), c) != v.end();
}

TEST(OverlapSphereTest, FindsShapesWhoseSurfaceIsInsideEvenWhenTheCentreIsNot) {
    // A 2 m probe at the origin; each shape's centre lies 3 m away, beyond the probe.
    struct Case {
        const char* name;
        // For the capsule this is half its full height of 3 m, caps included.
        float reach;  // distance from the shape's centre to its surface toward the probe
        std::function<Collider&(GameObject&)> add;
    } cases[] = {
        {"box", 1.5f,
         [](GameObject& o) -> Collider& { return o.AddComponent<BoxCollider>(Vector3(3, 3, 3)); }},
        {"sphere", 1.5f,
         [](GameObject& o) -> Collider& { return o.AddComponent<SphereCollider>(1.5f); }},
        // Lying along x: the cap points at the probe.
        {"capsule", 1.5f,
         [](GameObject& o) -> Collider& {
             // A quarter turn about z lays the capsule's long axis, y, along x. Upright, only its
             // 0.5 m radius would point at the probe and the reach of 1.5 would be wrong.
             o.transform().SetEulerAngles({0, 0, 90});
             return o.AddComponent<CapsuleCollider>(0.5f, 3.0f);
         }},
    };
    for (const Case& c : cases) {
        for (const float gap : {-0.05f, 0.05f}) {  // surface 5 cm inside, then 5 cm outside
            PhysicsScene s;
            // With reach 1.5 and gap -0.05 the centre sits at x = 3.45 and the near surface at
            // 1.95, just inside the 2 m probe. With gap 0.05 the surface is at 2.05 and must be
            // missed.
            GameObject& o = s.Object(c.name, {2 + c.reach + gap, 0, 0});
            Collider& col = c.add(o);
            const auto found = s.world().OverlapSphere({0, 0, 0}, 2);
            EXPECT_EQ(Has(found, &col), gap < 0) << c.name << " gap " << gap;
        }
    }
}

TEST(OverlapSphereTest, FindsAShapeThatSwallowsTheSphereAndTheGround) {
    PhysicsScene s;
    // The walls are 10 m from the probe, so only a test against the solid volume finds this box.
    auto& big = s.Object("room", {0, 0, 0}).AddComponent<BoxCollider>(Vector3(20, 20, 20));
    terrain::HeightField flat(5, 8, -4, -4);
    // The ground lies at y = -0.3. A probe of 0.5 m at the origin reaches down to -0.5 and cuts
    // it, while the one raised to y = 0.5 below stops at 0.
    auto& ground = s.Object("Terrain", {0, -0.3f, 0}).AddComponent<HeightFieldCollider>(flat);
    const auto found = s.world().OverlapSphere({0, 0, 0}, 0.5f);
    EXPECT_TRUE(Has(found, &big));
    EXPECT_TRUE(Has(found, &ground));
    EXPECT_FALSE(Has(s.world().OverlapSphere({0, 0.5f, 0}, 0.5f), &ground));
}

TEST(OverlapSphereTest, MaskTriggersAndDisabledCollidersFilterTheResult) {
    PhysicsScene s;
    auto& a = s.Object("a", {1, 0, 0}).AddComponent<SphereCollider>(0.5f);
    auto& b = s.Object("b", {-1, 0, 0}, 9).AddComponent<BoxCollider>();
    auto& t = s.Object("t", {0, 1, 0}).AddComponent<SphereCollider>(0.5f);
    t.SetTrigger(true);
    auto& off = s.Object("off", {0, -1, 0}).AddComponent<SphereCollider>(0.5f);
    off.SetEnabled(false);

    // Each of the four centres is 1 m from the origin, well within reach, so only the enabled
    // state, layer and trigger flag decide who is listed.
    const auto all = s.world().OverlapSphere({0, 0, 0}, 1);
    EXPECT_EQ(all, (std::vector<Collider*>{&a, &b, &t}))
        << "each once, in the order they entered the world";
    EXPECT_EQ(s.world().OverlapSphere({0, 0, 0}, 1, ~LayerBit(9)),
              (std::vector<Collider*>{&a, &t}));
    EXPECT_EQ(s.world().OverlapSphere({0, 0, 0}, 1, kAllLayers, QueryTriggers::Ignore),
              (std::vector<Collider*>{&a, &b}));
    // A negative radius gives an empty result, not an error.
    EXPECT_TRUE(s.world().OverlapSphere({0, 0, 0}, -1).empty());
    off.SetEnabled(true);
    EXPECT_TRUE(Has(s.world().OverlapSphere({0, 0, 0}, 1), &off));
}

TEST(OverlapSphereTest, BodyCollidersAreReportedOneByOne) {
    PhysicsScene s;
    GameObject& o = s.Object("camera", {0, 0, 0});
    auto& near = o.AddComponent<BoxCollider>(Vector3(0.2f, 0.2f, 0.2f), Vector3(0.5f, 0, 0));
    auto& far = o.AddComponent<SphereCollider>(0.1f, Vector3(5, 0, 0));
    // Added after both colliders, the body takes them over as one, yet a query must still name the
    // single collider it touched.
    o.AddComponent<Rigidbody>();
    const auto found = s.world().OverlapSphere({0, 0, 0}, 0.5f);
    // The small box spans x = 0.4 to 0.6, so a radius of 0.5 reaches it; the sphere 5 m out must
    // not come along through the shared body.
    EXPECT_EQ(found, (std::vector<Collider*>{&near}));
    EXPECT_EQ(s.world().OverlapSphere({5, 0, 0}, 0.2f), (std::vector<Collider*>{&far}));
}

}  // namespace
}  // namespace vz::physics
