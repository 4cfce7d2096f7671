// Values outside their documented limits, as code hands them to a setter: each is clamped with
// a warning line or refused (an error line, or the programmer-error check), and what the
// object holds afterwards is inside the limit.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "PhysicsTestSupport.h"
#include "platform/engine/Assert.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"

namespace vz::physics {
namespace {

// Feeds out-of-range values to physics setters and bad requests to the scene loader, then checks
// what is held, what was logged and how many programmer-error checks fired. Tests that expect such
// a check to fire install Count as the assert handler. It only bumps this shared counter and
// returns, so the test runs on past the failed check and can inspect the state left behind. Those
// tests zero the counter before measuring and put the earlier handler back at the end.
int checks = 0;
void Count(const char*, const char*, int) { ++checks; }

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ValueLimits, EachBadValueIsClampedOrRefusedAndSaysSo) {
    test::PhysicsScene p;
    const AssertHandler before = SetAssertHandler(&Count);
    GameObject& o = p.Object("thing", {0, 0, 0});
    auto& body = o.AddComponent<Rigidbody>(2.0f);
    auto& character = p.Object("walker", {5, 0, 0}).AddComponent<CharacterController>(0.4f, 1.8f);
    struct Case {
        const char* what;
        std::function<float()> set;  // sets the bad value, returns what is held after
        float held;
        const char* line;  // the start of the line it writes, or nullptr
        int fired;         // programmer-error checks it fires
    };
    // The cases share one body, object and character and run in order, so a refused value leaves
    // whatever an earlier case set.
    const Case cases[] = {
        {"mass below the lightest",
         [&] {
             body.SetMass(-3);
             return body.mass();
         },
         Rigidbody::kMinMass, "rigidbody of 'thing': mass -3.000000 kg raised to", 0},
        {"mass NaN",
         [&] {
             // NaN compares false with everything, so a plain "less than the minimum" test would
             // let it through.
             body.SetMass(kNaN);
             return body.mass();
         },
         Rigidbody::kMinMass, "rigidbody of 'thing': mass nan kg raised to", 0},
        {"drag above 1",
         [&] {
             body.SetDrag(4, 0.5f);
             return body.drag();
         },
         1, "rigidbody of 'thing': drag 4.000000 / 0.500000 clamped to 0..1", 0},
        {"angular drag below 0",
         [&] {
             body.SetDrag(0.2f, -1);
             return body.angularDrag();
         },
         0, "rigidbody of 'thing': drag 0.200000 / -1.000000 clamped to 0..1", 0},
        {"drag NaN keeps the last",
         [&] {
             // 0.2 is the drag left by the previous case, whose call clamped only the angular
             // part.
             body.SetDrag(kNaN, 0.5f);
             return body.drag();
         },
         0.2f, "rigidbody of 'thing': drag NaN refused", 0},
        {"layer 32",
         [&] {
             o.SetLayer(32);
             return static_cast<float>(o.layer());
         },
         0, "layer 32 refused for 'thing': layers are 0 to 31", 0},
        {"step as high as the capsule",
         [&] {
             // Equal to the 1.8 height, so the limit itself is refused too; 0.3 is the step held
             // since construction.
             character.SetStepOffset(1.8f);
             return character.stepOffset();
         },
         0.3f, nullptr, 1},
        {"negative step",
         [&] {
             character.SetStepOffset(-0.1f);
             return character.stepOffset();
         },
         0.3f, nullptr, 1},
        {"capsule lower than its step",
         [&] {
             // A step of 0.8 fits under 1.8 and is accepted; the single check comes from then
             // lowering the height to that same 0.8.
             character.SetStepOffset(0.8f);
             character.SetHeight(0.8f);
             return character.height();
         },
         1.8f, nullptr, 1},
    };
    Log& log = p.device->log();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, lines from earlier cases would break the exact count below.
        log.ClearCapture();
        checks = 0;
        // The setter runs inside this expectation, so the counter and log must be read after it.
        EXPECT_FLOAT_EQ(c.set(), c.held);
        EXPECT_EQ(checks, c.fired);
        if (c.line) {
            // Must stop here on an empty log, since the next line indexes its first entry.
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_TRUE(log.lines()[0].text.starts_with(c.line)) << log.lines()[0].text;
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
    }
    SetAssertHandler(before);
}

TEST(ValueLimits, AMassRaisedAtConstructionIsToldOnceTheBodyIsOnAnObject) {
    test::PhysicsScene p;
    p.Object("crate", {0, 0, 0}).AddComponent<Rigidbody>(0.0f);
    // Nothing clears the log first, so this also requires the scene's setup to write no line.
    ASSERT_EQ(p.device->log().lines().size(), 1u);
    EXPECT_EQ(p.device->log().lines()[0].level, LogLevel::Warning);
    EXPECT_TRUE(p.device->log().lines()[0].text.starts_with(
        "rigidbody of 'crate': mass 0.000000 kg raised to"));
}

TEST(ValueLimits, AnUnknownSceneIsNotLoadedAndSaysSo) {
    test::PhysicsScene p;
    Scene* kept = p.device->scene();
    EXPECT_FALSE(p.device->LoadSceneNow("Nowhere"));
    // The same pointer shows that a failed load leaves the current scene in place.
    EXPECT_EQ(p.device->scene(), kept);
    EXPECT_TRUE(p.device->log().Contains(LogLevel::Error, "scene 'Nowhere' does not exist"));
}

// Loading a scene now from inside a frame would destroy the objects the frame is running.
class LoadsNow : public Component {
  public:
    // Starts true so that finding it false proves Update ran and the load was refused.
    bool loaded = true;
    void Update() override { loaded = device().LoadSceneNow("Test"); }
};

TEST(ValueLimits, LoadingASceneNowInsideAFrameIsAProgrammerError) {
    test::PhysicsScene p;
    const AssertHandler before = SetAssertHandler(&Count);
    checks = 0;
    auto& loader = p.Object("loader", {0, 0, 0}).AddComponent<LoadsNow>();
    Scene* kept = p.device->scene();
    // One frame means one Update, hence exactly one check.
    p.Frames(1);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(loader.loaded);
    EXPECT_EQ(p.device->scene(), kept);
    SetAssertHandler(before);
}

}  // namespace
}  // namespace vz::physics
