// Poses under rotated and scaled parents, and the world's handedness.
#include <gtest/gtest.h>

#include <functional>

#include "EngineTestSupport.h"

namespace vz {
namespace {

using test::TestDevice;

// Checks rotation conventions first, then how world and local poses are derived through a parent,
// and last that world poses already read do not go stale. The early tests compare with hand-worked
// numbers and allow a small tolerance for trigonometry. The last one builds a chain of root,
// middle and leaf, reads the poses so that they are kept, makes one change and compares the result
// exactly with a pose recomputed from local values. Hierarchy changes are covered too, including a
// refused cycle.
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
    for (const Vector3 e : {Vector3(10, 20, 30), Vector3(350, 90, 0), Vector3(80, 270, 45),
                            Vector3(0, 0, 0), Vector3(300, 359, 1)}) {
        const Quaternion q = math::Euler(e);
        // Rotations are compared instead of the angles themselves, because different angle triples
        // can describe the same rotation.
        const Quaternion back = math::Euler(math::EulerAngles(q));
        EXPECT_LT(math::Angle(q, back), 0.01f) << e.x << "," << e.y << "," << e.z;
    }
    // A negative angle comes back as its positive equivalent, so -90 reads as 270.
    ExpectNear(math::EulerAngles(math::Euler(0, -90, 0)), {0, 270, 0});
}

TEST(Transform, WorldAndLocalPoseUnderARotatedScaledParent) {
    TestDevice t;
    GameObject& parent = t.scene().CreateObject("parent");
    parent.transform().SetPosition({10, 0, 0});
    // This yaw turns the parent's local +z onto world +x, which the expected positions below rely
    // on.
    parent.transform().SetEulerAngles({0, 90, 0});
    parent.transform().SetLocalScale({2, 2, 2});
    GameObject& child = t.scene().CreateObject("child", &parent.transform());
    child.transform().SetLocalPosition({0, 0, 1});  // one unit ahead of the parent, scaled by 2
    // The local offset of 1 along z is scaled to 2 and turned onto +x: 10 + 2 = 12.
    ExpectNear(child.transform().position(), {12, 0, 0});
    ExpectNear(child.transform().forward(), {1, 0, 0});

    child.transform().SetPosition({10, 5, 0});
    // Worked backwards: (10, 5, 0) less the parent's (10, 0, 0) leaves 5 on y. The yaw does not
    // affect y, and dividing by the scale 2 gives 2.5.
    ExpectNear(child.transform().localPosition(), {0, 2.5f, 0});

    // Re-parenting keeps the world pose unless told otherwise.
    child.transform().SetParent(nullptr, true);
    ExpectNear(child.transform().position(), {10, 5, 0});
    ExpectNear(child.transform().forward(), {1, 0, 0});
    // With no parent left, the inherited scale has to move into the child's own local scale.
    ExpectNear(child.transform().localScale(), {2, 2, 2});
    child.transform().SetParent(&parent.transform(), false);
    // With false the local numbers stay as they were and are now read relative to the parent, so
    // the child moves in the world.
    ExpectNear(child.transform().localPosition(), {10, 5, 0});
}

TEST(Transform, CycleInTheHierarchyIsRefused) {
    TestDevice t;
    GameObject& a = t.scene().CreateObject("a");
    GameObject& b = t.scene().CreateObject("b", &a.transform());
    // b already hangs under a, so accepting this would make a loop and a walk up the parents would
    // never end. The refusal leaves both parent links untouched.
    EXPECT_FALSE(a.transform().SetParent(&b.transform()));
    EXPECT_EQ(b.transform().parent(), &a.transform());
    EXPECT_EQ(a.transform().parent(), nullptr);
}

TEST(Transform, InverseTransformPointUndoesTransformPoint) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("o");
    o.transform().SetPosition({3, 4, 5});
    o.transform().SetEulerAngles({15, 200, 30});
    // The scale differs per axis, so the inverse comes out right only if it undoes position,
    // rotation and scale in the reverse order.
    o.transform().SetLocalScale({1, 2, 3});
    const Vector3 p(1, -2, 7);
    ExpectNear(o.transform().InverseTransformPoint(o.transform().TransformPoint(p)), p);
}

// Walk fills this by position in braces, so the order position, scale, rotation matters.
struct Pose {
    Vector3 position, scale;
    Quaternion rotation;
};

// The world pose walked up from the local poses, with no cache involved.
Pose Walk(const Transform& t) {
    // Without a parent, local and world pose are the same, which ends the recursion.
    if (!t.parent()) return {t.localPosition(), t.localScale(), t.localRotation()};
    const Pose p = Walk(*t.parent());
    // The offset is scaled by the parent, then rotated, then added to its position. The results
    // are compared exactly, so even the order of these operations matters, since floating-point
    // rounding depends on it.
    return {p.position + p.rotation * (p.scale * t.localPosition()), p.scale * t.localScale(),
            p.rotation * t.localRotation()};
}

TEST(Transform, KeptWorldPoseFollowsEveryChangeAboveIt) {
    // Each change is made after the whole chain's world poses were read (and so kept); the
    // leaf must then answer what a fresh walk up the chain gives, to the bit.
    struct Case {
        const char* what;
        // Each change gets all three transforms and touches only the one its label names, using
        // other only as a new parent.
        std::function<void(Transform& root, Transform& mid, Transform& other)> change;
    };
    const Case cases[] = {
        {"root local position",
         [](Transform& r, Transform&, Transform&) {
             r.SetLocalPosition({1, 2, 3});
         }},
        {"root local rotation",
         [](Transform& r, Transform&, Transform&) { r.SetLocalRotation(math::Euler(0, 40, 10)); }},
        {"root local scale",
         [](Transform& r, Transform&, Transform&) {
             r.SetLocalScale({3, 1, 2});
         }},
        {"root local euler angles",
         [](Transform& r, Transform&, Transform&) {
             r.SetLocalEulerAngles({5, 6, 7});
         }},
        {"middle world position",
         [](Transform&, Transform& m, Transform&) {
             // A world setter has to convert through the root into local values, and the leaf
             // below must notice the move.
             m.SetPosition({-4, 0, 9});
         }},
        {"middle world rotation",
         [](Transform&, Transform& m, Transform&) { m.SetRotation(math::Euler(30, 0, 0)); }},
        {"middle turned locally",
         [](Transform&, Transform& m, Transform&) {
             m.Rotate({0, 25, 0});
         }},
        {"middle turned in world axes",
         [](Transform&, Transform& m, Transform&) {
             m.Rotate({0, 25, 0}, true);
         }},
        {"middle moved",
         [](Transform&, Transform& m, Transform&) {
             m.Translate({0, 0, 2}, false);
         }},
        {"middle looks somewhere",
         [](Transform&, Transform& m, Transform&) {
             m.LookAt({50, 3, -20});
         }},
        {"middle to another parent, world kept",
         [](Transform&, Transform& m, Transform& o) { m.SetParent(&o, true); }},
        {"middle to another parent, local kept",
         [](Transform&, Transform& m, Transform& o) { m.SetParent(&o, false); }},
        {"middle to no parent",
         [](Transform&, Transform& m, Transform&) { m.SetParent(nullptr, false); }},
        {"root under another",
         [](Transform& r, Transform&, Transform& o) { r.SetParent(&o, false); }},
    };
    // The scene is rebuilt for each case, so one change cannot hide or cause the effect of
    // another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDevice t;
        GameObject& other = t.scene().CreateObject("other");
        // Offset, yaw and scale all differ from the root's, so moving under this object alters
        // every part of the world pose.
        other.transform().SetLocalPosition({100, 0, 0});
        other.transform().SetLocalEulerAngles({0, 90, 0});
        other.transform().SetLocalScale({2, 2, 2});
        GameObject& root = t.scene().CreateObject("root");
        root.transform().SetLocalPosition({10, 0, 0});
        root.transform().SetLocalEulerAngles({0, 90, 0});
        GameObject& mid = t.scene().CreateObject("mid", &root.transform());
        mid.transform().SetLocalPosition({0, 1, 2});
        mid.transform().SetLocalScale({0.5f, 0.5f, 0.5f});
        GameObject& leaf = t.scene().CreateObject("leaf", &mid.transform());
        leaf.transform().SetLocalPosition({1, 0, 0});
        leaf.transform().SetLocalEulerAngles({0, 0, 30});
        // Reading the poses is the point here: it makes each transform keep its world pose, and
        // without that a missed invalidation could not show.
        for (Transform* x :
             {&other.transform(), &root.transform(), &mid.transform(), &leaf.transform()})
            (void)x->position(), (void)x->rotation(), (void)x->lossyScale();

        c.change(root.transform(), mid.transform(), other.transform());

        // The leaf is two levels below the root, so this also catches a change that reaches direct
        // children but goes no deeper.
        for (Transform* x : {&mid.transform(), &leaf.transform()}) {
            const Pose fresh = Walk(*x);
            // Exact equality is meant: a stale or differently computed pose would fail even if it
            // were close.
            EXPECT_EQ(x->position(), fresh.position) << x->gameObject().name;
            EXPECT_EQ(x->rotation(), fresh.rotation) << x->gameObject().name;
            EXPECT_EQ(x->lossyScale(), fresh.scale) << x->gameObject().name;
        }
    }
}

}  // namespace
}  // namespace vz
