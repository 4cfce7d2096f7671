// Poses under rotated and scaled parents, and the world's handedness.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace vz {
namespace {

using test::TestDevice;

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, PositiveYawTurnsForwardClockwiseSeenFromAbove) {
    // +z forward, +x right: a quarter turn clockwise seen from above brings forward onto +x.
    ExpectNear(math::Euler(0, 90, 0) * math::kForward, {1, 0, 0});
    ExpectNear(math::Euler(0, 180, 0) * math::kForward, {0, 0, -1});
    ExpectNear(math::Euler(0, -90, 0) * math::kForward, {-1, 0, 0});
    // Positive pitch looks down.
    EXPECT_LT((math::Euler(30, 0, 0) * math::kForward).y, 0);
}

TEST(Transform, EulerAnglesRoundTrip) {
    for (const Vector3 e : {Vector3(10, 20, 30), Vector3(350, 90, 0), Vector3(80, 270, 45), Vector3(0, 0, 0),
                            Vector3(300, 359, 1)}) {
        const Quaternion q = math::Euler(e);
        const Quaternion back = math::Euler(math::EulerAngles(q));
        EXPECT_LT(math::Angle(q, back), 0.01f) << e.x << "," << e.y << "," << e.z;
    }
    ExpectNear(math::EulerAngles(math::Euler(0, -90, 0)), {0, 270, 0});
}

TEST(Transform, WorldAndLocalPoseUnderARotatedScaledParent) {
    TestDevice t;
    GameObject& parent = t.scene().CreateObject("parent");
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetEulerAngles({0, 90, 0});
    parent.transform().SetLocalScale({2, 2, 2});
    GameObject& child = t.scene().CreateObject("child", &parent.transform());
    child.transform().SetLocalPosition({0, 0, 1});  // one unit ahead of the parent, scaled by 2
    ExpectNear(child.transform().position(), {12, 0, 0});
    ExpectNear(child.transform().forward(), {1, 0, 0});

    child.transform().SetPosition({10, 5, 0});
    ExpectNear(child.transform().localPosition(), {0, 2.5f, 0});

    // Re-parenting keeps the world pose unless told otherwise.
    child.transform().SetParent(nullptr, true);
    ExpectNear(child.transform().position(), {10, 5, 0});
    ExpectNear(child.transform().forward(), {1, 0, 0});
    ExpectNear(child.transform().localScale(), {2, 2, 2});
    child.transform().SetParent(&parent.transform(), false);
    ExpectNear(child.transform().localPosition(), {10, 5, 0});
}

TEST(Transform, CycleInTheHierarchyIsRefused) {
    TestDevice t;
    GameObject& a = t.scene().CreateObject("a");
    GameObject& b = t.scene().CreateObject("b", &a.transform());
    EXPECT_FALSE(a.transform().SetParent(&b.transform()));
    EXPECT_EQ(b.transform().parent(), &a.transform());
    EXPECT_EQ(a.transform().parent(), nullptr);
}

TEST(Transform, InverseTransformPointUndoesTransformPoint) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("o");
    o.transform().SetPosition({3, 4, 5});
    o.transform().SetEulerAngles({15, 200, 30});
    o.transform().SetLocalScale({1, 2, 3});
    const Vector3 p(1, -2, 7);
    ExpectNear(o.transform().InverseTransformPoint(o.transform().TransformPoint(p)), p);
}

}  // namespace
}  // namespace vz
