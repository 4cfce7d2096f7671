// Collider sizes outside their documented limits are refused where they enter: the check fires
// and the shape keeps what it had.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/engine/Assert.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace vz::physics {
namespace {

// Tally shared by both tests: Count raises it, and it goes back to zero when a CountChecks is
// built and again before each table case.
int failures = 0;
void Count(const char*, const char*, int) { ++failures; }

/// Replaces the handler for one test, so a refused value is counted instead of stopping.
struct CountChecks {
    // Installed by the member initializer, so it is in place before the constructor body zeroes
    // the tally; the destructor puts the earlier handler back even when a test returns early.
    AssertHandler before = SetAssertHandler(&Count);
    CountChecks() { failures = 0; }
    ~CountChecks() { SetAssertHandler(before); }
};

// Every ordered comparison with NaN is false, so a limit written as "refuse if below the minimum"
// would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ShapeLimits, SizesOutsideTheirLimitsAreRefusedAndTheShapeKeepsItsOwn) {
    const CountChecks checks;
    struct Case {
        const char* what;
        std::function<float()> set;  // sets a bad value, returns what the shape holds after
        float kept;
        int fired;
    };
    CapsuleCollider capsule(0.3f, 2);
    SphereCollider sphere(0.7f);
    BoxCollider box({1, 2, 3});
    CharacterController character(0.4f, 1.8f);
    // The cases share the four shapes and run in order: each refusal must leave its shape intact
    // for the next case, and the accepted radius comes last because it does change the capsule.
    const Case cases[] = {
        {"capsule radius 0",
         [&] {
             capsule.SetRadius(0);
             return capsule.radius();
         },
         0.3f, 1},
        {"capsule radius NaN",
         [&] {
             capsule.SetRadius(kNaN);
             return capsule.radius();
         },
         0.3f, 1},
        {"sphere radius -1",
         [&] {
             sphere.SetRadius(-1);
             return sphere.radius();
         },
         0.7f, 1},
        {"box with a flat side",
         [&] {
             box.SetSize({1, 0, 1});
             return box.size().y;
         },
         2, 1},
        {"character radius -0.1",
         [&] {
             character.SetRadius(-0.1f);
             return character.radius();
         },
         0.4f, 1},
        {"character height under two radii",
         [&] {
             // The radius is still 0.4 after the refusal above, so two radii are 0.8 and a height
             // of 0.5 is too short.
             character.SetHeight(0.5f);
             return character.height();
         },
         1.8f, 1},
        {"a good capsule radius",
         [&] {
             capsule.SetRadius(0.25f);
             return capsule.radius();
         },
         0.25f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        failures = 0;
        // The setter runs inside this expectation, so the tally has to be read after it.
        EXPECT_FLOAT_EQ(c.set(), c.kept);
        EXPECT_EQ(failures, c.fired);
    }
}

TEST(ShapeLimits, ABadSizeAtConstructionGivesTheDefaultShape) {
    const CountChecks checks;
    EXPECT_FLOAT_EQ(CapsuleCollider(-1, 2).radius(), 0.5f);
    EXPECT_FLOAT_EQ(SphereCollider(0).radius(), 0.5f);
    EXPECT_EQ(BoxCollider({-1, 1, 1}).size(), Vector3(1, 1, 1));
    EXPECT_FLOAT_EQ(CharacterController(0.4f, 0.5f).height(), 1.8f);
    // One for each constructor above; read before the masses below, so it says nothing about
    // whether those fire.
    EXPECT_EQ(failures, 4);
    EXPECT_FLOAT_EQ(Rigidbody(-3).mass(), Rigidbody::kMinMass) << "a mass is raised, not refused";
    EXPECT_FLOAT_EQ(Rigidbody(kNaN).mass(), Rigidbody::kMinMass);
}

}  // namespace
}  // namespace vz::physics
