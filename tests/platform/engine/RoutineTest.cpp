// Timed routines: when they resume, and that they never resume after their object is gone.
#include <gtest/gtest.h>

#include <vector>

#include "EngineTestSupport.h"

namespace vz {
namespace {

using test::TestDevice;

// Starts coroutines on components and checks on which frame each wait ends. The routines append a
// frame number or a marker after a wait, and the tests compare that list with the frames they have
// run. Waits cover scaled time, real time, the next frame, the end of the frame and another
// routine. A routine is tied to its component's object, so the tests also deactivate and destroy
// the object and then check that nothing resumes and that the live counts drop to zero.
struct Waiter : Component {
    std::vector<int64_t> resumedAt;  // frame numbers
    bool finished = false;

    Routine WaitSeconds(float s) {
        co_await Seconds{s};
        resumedAt.push_back(time().frameCount);
        finished = true;
    }
    Routine EveryFrame(int n) {
        for (int i = 0; i < n; ++i) {
            co_await NextFrame{};
            resumedAt.push_back(time().frameCount);
        }
        finished = true;
    }
    Routine Inner() {
        co_await NextFrame{};
        // Negated so that entries of the inner routine can be told from those of the outer one in
        // the same list.
        resumedAt.push_back(-time().frameCount);
    }
    Routine Outer() {
        // The outer routine stays suspended until the inner one has finished, then goes on in that
        // same frame.
        co_await Inner();
        co_await Inner();
        resumedAt.push_back(time().frameCount);
        finished = true;
    }
    Routine Restarting(int* runs) {
        // Counted before the wait, so the total includes a run that is still waiting.
        ++*runs;
        co_await Seconds{1};
        // The successor is started while this run is still executing. This run then ends, so the
        // number of live routines does not grow.
        StartRoutine(Restarting(runs));
    }
    Routine DeactivateSelf() {
        co_await NextFrame{};
        gameObject().SetActive(false);
        resumedAt.push_back(1);  // still runs to its next wait
        co_await NextFrame{};
        resumedAt.push_back(2);  // must never run
    }
    Routine Real(float s) {
        co_await RealSeconds{s};
        finished = true;
    }
};

// LateUpdate and the routine write to the same vector, which makes their order within a frame
// visible.
struct EndWatcher : Component {
    std::vector<std::string>* ev;
    explicit EndWatcher(std::vector<std::string>* e) : ev(e) {}
    void LateUpdate() override { ev->push_back("late"); }
    Routine Body() {
        co_await EndOfFrame{};
        ev->push_back("end");
        co_await EndOfFrame{};
        ev->push_back("end2");
    }
};

TEST(Routine, SecondsResumeOnTheFrameTheWaitEndsNeitherEarlyNorLate) {
    struct Case {
        float dt;
        float wait;
        int64_t frame;
    };
    // started during frame 1's Start; a 1 s wait at 50 steps of 0.02 s ends on frame 51.
    for (const Case c : {Case{0.02f, 1.0f, 51}, Case{0.1f, 1.0f, 11}, Case{1.0f / 60, 0.5f, 31},
                         Case{0.25f, 0.3f, 3}}) {
        // A fresh device for each case, so frame numbers begin at 1 again.
        TestDevice t;
        struct Starter : Waiter {
            float w = 0;
            // The wait begins inside frame 1, so it ends on frame 1 plus the steps needed: 0.3 s
            // at 0.25 s a step takes two steps and ends on frame 3.
            void Start() override { StartRoutine(WaitSeconds(w)); }
        };
        auto& w = t.scene().CreateObject("w").AddComponent<Starter>();
        w.w = c.wait;
        // Far more frames than the longest case needs, so a second resume would show up in the
        // size check.
        t.Frames(200, c.dt);
        ASSERT_EQ(w.resumedAt.size(), 1u) << "dt " << c.dt;
        EXPECT_EQ(w.resumedAt[0], c.frame) << "dt " << c.dt << " wait " << c.wait;
    }
}

TEST(Routine, ZeroTimeScaleHoldsGameWaitsButNotRealOnes) {
    TestDevice t;
    auto& a = t.scene().CreateObject("a").AddComponent<Waiter>();
    auto& b = t.scene().CreateObject("b").AddComponent<Waiter>();
    t.Frames(1);
    a.StartRoutine(a.WaitSeconds(0.5f));
    b.StartRoutine(b.Real(0.5f));
    t.device->time().timeScale = 0;
    // Fifty frames of 0.02 s give 1 s of unscaled time, twice the real wait, while game time
    // stands still.
    t.Frames(50);
    EXPECT_FALSE(a.finished);
    EXPECT_TRUE(b.finished);
}

TEST(Routine, NextFrameAndNestedRoutinesResumeOneFrameAtATime) {
    TestDevice t;
    auto& w = t.scene().CreateObject("w").AddComponent<Waiter>();
    t.Frames(1);
    w.StartRoutine(w.EveryFrame(3));
    t.Frames(4);
    // Started after frame 1, so the first resume is on frame 2. The fourth frame run adds nothing,
    // as the loop has ended.
    EXPECT_EQ(w.resumedAt, (std::vector<int64_t>{2, 3, 4}));
    w.resumedAt.clear();
    w.StartRoutine(w.Outer());
    t.Frames(3);
    // Frame 5 has passed. The inner routines resume on 6 and 7, and the outer one completes on 7
    // without costing a frame of its own.
    EXPECT_EQ(w.resumedAt, (std::vector<int64_t>{-6, -7, 7}));
    EXPECT_EQ(w.routineCount(), 0u);
}

TEST(Routine, EndOfFrameResumesAfterLateUpdateOncePerFrame) {
    std::vector<std::string> ev;
    TestDevice t;
    auto& w = t.scene().CreateObject("w").AddComponent<EndWatcher>(&ev);
    t.Frames(1);
    ev.clear();
    w.StartRoutine(w.Body());
    t.Frames(2);
    // The second wait, begun at the end of a frame, lasts until the end of the next one instead of
    // being met at once.
    EXPECT_EQ(ev, (std::vector<std::string>{"late", "end", "late", "end2"}));
}

TEST(Routine, DeactivatingOrDestroyingTheObjectEndsItsRoutinesForGood) {
    TestDevice t;
    auto& w = t.scene().CreateObject("w").AddComponent<Waiter>();
    t.Frames(1);
    w.StartRoutine(w.DeactivateSelf());
    t.Frames(5);
    EXPECT_EQ(w.resumedAt, (std::vector<int64_t>{1}));
    EXPECT_EQ(w.routineCount(), 0u);
    w.gameObject().SetActive(true);
    t.Frames(3);
    EXPECT_EQ(w.resumedAt, (std::vector<int64_t>{1})) << "reactivation does not revive it";

    GameObject& o = t.scene().CreateObject("doomed");
    auto& d = o.AddComponent<Waiter>();
    t.Frames(1);
    // A hundred waits cannot finish in the frames run here, so only the destruction can end this
    // routine.
    d.StartRoutine(d.EveryFrame(100));
    t.Frames(2);
    t.scene().Destroy(o);
    t.Frames(3);
    // Counts the whole scene, so it also covers the routine that deactivated its own object above.
    EXPECT_EQ(t.scene().routines().live(), 0u);
}

TEST(Routine, StartingFromInsideARoutineAndRestartingItself) {
    TestDevice t;
    auto& w = t.scene().CreateObject("w").AddComponent<Waiter>();
    t.Frames(1);
    int runs = 0;
    w.StartRoutine(w.Restarting(&runs));
    // One run at the start and one more after each of three 1 s waits make four; the extra frame
    // gives the last wait room to end.
    t.Frames(50 * 3 + 1);
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(w.routineCount(), 1u) << "each run ends as it starts the next";
}

TEST(Routine, RefusedOnAnInactiveObject) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("off");
    auto& w = o.AddComponent<Waiter>();
    o.SetActive(false);
    // An id of 0 means the routine was not started.
    EXPECT_EQ(w.StartRoutine(w.EveryFrame(1)), 0u);
    EXPECT_EQ(w.routineCount(), 0u);
}

}  // namespace
}  // namespace vz
