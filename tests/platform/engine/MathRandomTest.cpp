// Shared helpers: move-toward lands exactly, equality tolerance, random range ends.
#include <gtest/gtest.h>

#include "platform/engine/Math.h"
#include "platform/engine/Random.h"

namespace vz {
namespace {

// Checks numeric helpers at their edges: steps that would overshoot, values that are almost equal,
// and the ends of random ranges. Exact comparison is used where a result must be the target
// itself, and a tolerance where it is computed. The random tests use fixed seeds, so each run
// draws the same numbers.
TEST(Math, MoveTowardsStopsExactlyOnTheTarget) {
    EXPECT_EQ(math::MoveTowards(0.9f, 1.0f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(math::MoveTowards(0.0f, 1.0f, 0.25f), 0.25f);
    EXPECT_EQ(math::MoveTowards(1.0f, -1.0f, 5.0f), -1.0f);
    EXPECT_EQ(math::MoveTowards(Vector3(0), Vector3(3, 4, 0), 10.0f), Vector3(3, 4, 0));
    const Vector3 v = math::MoveTowards(Vector3(0), Vector3(3, 4, 0), 1.0f);
    // The target is 5 away, so a step of 1 stops on the way with length 1, while the step of 10
    // above is cut short at the target.
    EXPECT_NEAR(glm::length(v), 1.0f, 1e-6f);
    EXPECT_EQ(math::MoveTowards(Color(0, 0, 0, 1), Color(1, 1, 1, 1), 100.0f), Color(1, 1, 1, 1));
    const Quaternion target = math::Euler(0, 90, 0);
    // Only 10 degrees remain and 20 are allowed, so the result is the target exactly.
    EXPECT_EQ(math::RotateTowards(math::Euler(0, 80, 0), target, 20.0f), target);
    EXPECT_NEAR(math::Angle(math::RotateTowards(math::Identity(), target, 30.0f), math::Identity()),
                30.0f, 0.01f);
}

TEST(Math, ApproximatelyUsesSquaredDistanceBelowOneInTenBillion) {
    // 9e-6 squared is 8.1e-11, below the limit of 1e-10; 2e-5 squared is 4e-10, above it.
    EXPECT_TRUE(math::Approximately(Vector3(1, 2, 3), Vector3(1, 2, 3 + 9e-6f)));
    EXPECT_FALSE(math::Approximately(Vector3(1, 2, 3), Vector3(1, 2, 3 + 2e-5f)));
    EXPECT_TRUE(math::Approximately(Color(0.5f, 0.5f, 0.5f, 1), Color(0.5f, 0.5f, 0.5f, 1)));
    EXPECT_FALSE(math::Approximately(Color(0.5f, 0.5f, 0.5f, 1), Color(0.5f, 0.5f, 0.5f, 0.99f)));
}

TEST(Random, FloatRangeIncludesBothEndsIntegerRangeExcludesTheTop) {
    Random r(42);
    bool sawMin = false, sawMax = false;
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 300000; ++i) {
        const int n = r.Range(0, 3);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 3);
        ++counts[n];
        const float f = r.Range(-4.0f, 4.0f);
        ASSERT_GE(f, -4.0f);
        ASSERT_LE(f, 4.0f);
    }
    // An even spread gives about 100000 each, so 90000 leaves ample room for chance.
    for (int c : counts) EXPECT_GT(c, 90000);
    // The unit draw reaches 0 and 1 exactly: 24-bit steps, so a few million draws hit both.
    for (int i = 0; i < 100000000 && !(sawMin && sawMax); ++i) {
        const float v = r.Value();
        sawMin |= v == 0.0f;
        sawMax |= v == 1.0f;
    }
    EXPECT_TRUE(sawMin);
    EXPECT_TRUE(sawMax);
    // Equal ends return that value, although the top is otherwise excluded.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(-33000, -1) < -1, true);
}

TEST(Random, SameSeedSameSequenceAndPointsInsideTheUnitSphere) {
    Random a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const Vector3 p = a.InsideUnitSphere();
        EXPECT_EQ(p, b.InsideUnitSphere());
        EXPECT_LE(glm::dot(p, p), 1.0f);
        differs |= p != c.InsideUnitSphere();
    }
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace vz
