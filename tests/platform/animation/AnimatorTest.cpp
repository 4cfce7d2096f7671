// Animators: parameters, the state graphs the hands and the animals use, events by name
// (once per pass, never on an inactive object), and the pose.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "platform/animation/AnimationSystem.h"
#include "platform/animation/Animator.h"

namespace vz::anim {
namespace {

using test::TestDevice;

std::shared_ptr<AnimationClip> Clip(std::string name, float length, bool loop = false) {
    return std::make_shared<AnimationClip>(std::move(name), length, loop);
}

// The first-person hands: "Type" picks the held pose, "Shot" and "Reload" play the weapon clips.
ControllerPtr HandsGraph() {
    // The weapon clips open only from "rifle_idle", so "Type" must be 1 first, and the bool that
    // opened a clip must go false before the hands can return. Nothing leaves "rifle_shot" or
    // "rifle_reload" just because the clip has ended.
    auto c = std::make_shared<AnimatorController>("hands");
    c->AddInteger("Type").AddBool("Shot").AddBool("Reload");
    auto shot = Clip("rifle_shot", 0.6f);
    shot->AddEvent(0.2f, "Shot");
    auto reload = Clip("rifle_reload", 1.5f);
    // The event sits exactly at the clip's length, so it has to fire as time arrives at 1.5 s, not
    // only when time passes it.
    reload->AddEvent(1.5f, "Reload");
    // The first state added is the one an animator starts in: with "Type" at its default 0 the
    // hands stand in "empty".
    const int empty = c->AddState("empty", Clip("empty", 1, true));
    const int idle = c->AddState("rifle_idle", Clip("rifle_idle", 1, true));
    const int fire = c->AddState("rifle_shot", shot);
    const int load = c->AddState("rifle_reload", reload);
    c->AddTransition(empty, idle).WhenEquals("Type", 1);
    c->AddTransition(idle, empty).WhenEquals("Type", 0);
    c->AddTransition(idle, fire).When("Shot", true);
    c->AddTransition(fire, idle).When("Shot", false);
    c->AddTransition(idle, load).When("Reload", true);
    c->AddTransition(load, idle).When("Reload", false);
    return c;
}

// Counts the events the hands' clips send, as the hands' relay component would receive them.
struct HandsProbe : Component {
    int shots = 0;
    int reloads = 0;
    bool clearReload = false;  // the game's reload handler sets "Reload" false
    HandsProbe() {
        BindMessage("Shot", [this] { ++shots; });
        BindMessage("Reload", [this] {
            ++reloads;
            if (clearReload) gameObject().GetComponent<Animator>()->SetBool("Reload", false);
        });
    }
};

// Members are built in declaration order and each initializer uses one above it: the device gives
// the scene, the scene the object, the object its components. Reordering them would use a member
// before it is set up.
struct Hands {
    TestDevice t;
    GameObject& object = t.scene().CreateObject("hands");
    HandsProbe& probe = object.AddComponent<HandsProbe>();
    Animator& animator = object.AddComponent<Animator>(HandsGraph());

    // Rifle in hand and the shot clip entered (at its first moment) at the end of one frame.
    void StartShot() {
        // One ordinary frame takes the hands from "empty" to "rifle_idle". The zero-length frame
        // then opens the shot without spending any time in it, so the tests can count from exactly
        // 0 s.
        animator.SetInteger("Type", 1);
        t.Frames(1);
        animator.SetBool("Shot", true);
        t.Frames(1, 0);
        // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
        // still runs on.
        ASSERT_TRUE(animator.IsInState("rifle_shot"));
        ASSERT_DOUBLE_EQ(animator.stateTime(), 0);
    }
};

TEST(Animator, TypeSelectsTheHeldPoseAndShotFiresItsEventOnceEachShot) {
    Hands h;
    h.t.Frames(1);
    EXPECT_TRUE(h.animator.IsInState("empty"));
    h.StartShot();
    h.t.Frames(60);  // 1.2 s: well past the firing moment and the clip's end
    EXPECT_EQ(h.probe.shots, 1) << "the clip holds at its end while \"Shot\" stays true";
    EXPECT_TRUE(h.animator.IsInState("rifle_shot"));

    // "Shot" has to drop and rise again for a second shot, since the only way out of "rifle_shot"
    // is "Shot" being false. Entering again starts the clip at 0, so its event at 0.2 s falls
    // within the 30 frames (0.6 s).
    h.animator.SetBool("Shot", false);
    h.t.Frames(1);
    EXPECT_TRUE(h.animator.IsInState("rifle_idle"));
    h.animator.SetBool("Shot", true);
    h.t.Frames(30);
    EXPECT_EQ(h.probe.shots, 2);

    h.animator.SetBool("Shot", false);
    // No transition goes straight from the shot to "empty": the way leads to "rifle_idle" on
    // "Shot" and from there on "Type". Two frames must be enough for both.
    h.animator.SetInteger("Type", 0);
    h.t.Frames(2);
    EXPECT_TRUE(h.animator.IsInState("empty"));
}

TEST(Animator, ShotEventFiresExactlyOnceWhateverTheFrameLength) {
    // 0.25 s frames jump from 0 straight past the firing moment at 0.2 s; 0.1 s frames land
    // exactly on it; 0.3 s real frames are cut to 0.25 s of game time.
    for (const float dt : {0.004f, 0.02f, 0.1f, 0.25f, 0.3f}) {
        SCOPED_TRACE(dt);
        Hands h;
        h.StartShot();
        // Enough frames to pass both the event and the end of the 0.6 s clip: for 0.25 s, 1.2 /
        // 0.25 is cut to 4, and 1 more gives 5 frames or 1.25 s.
        h.t.Frames(static_cast<int>(1.2f / dt) + 1, dt);
        EXPECT_EQ(h.probe.shots, 1);
    }
    // A step longer than the whole clip still fires it once (Advance is not capped).
    Hands h;
    h.StartShot();
    h.animator.Advance(5.0f);
    EXPECT_EQ(h.probe.shots, 1);
}

TEST(Animator, LoopingClipFiresItsEventOncePerPassEvenWithinOneLongStep) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("wolf");
    int steps = 0;
    struct Feet : Component {
        int* n;
        explicit Feet(int* c) : n(c) {
            BindMessage("Step", [this] { ++*n; });
        }
    };
    o.AddComponent<Feet>(&steps);
    auto c = std::make_shared<AnimatorController>("walker");
    auto walk = Clip("walk", 0.5f, true);
    walk->AddEvent(0.25f, "Step");
    c->AddState("walk", walk);
    Animator& a = o.AddComponent<Animator>(c);

    t.Frames(100, 0.02f);  // 2 s: passes 0..3 each reach 0.25 s
    // The clip takes 0.5 s, so in 2 s the event is passed at 0.25, 0.75, 1.25 and 1.75 s.
    EXPECT_EQ(steps, 4);
    a.Advance(1.0f);  // two more whole passes in one step
    // From 2 s to 3 s the step passes 2.25 and 2.75 s. A step that compared only its start and end
    // positions within the clip would see 0 both times and miss both events.
    EXPECT_EQ(steps, 6);
    // Normalized time keeps counting whole passes instead of wrapping at 1: 3 s of a 0.5 s clip is
    // 6.
    EXPECT_NEAR(a.normalizedTime(), 6.0, 1e-6);
}

TEST(Animator, ReloadAtTheClipEndFiresOnceAndItsHandlerEndsTheState) {
    Hands h;
    h.animator.SetInteger("Type", 1);
    h.t.Frames(1);
    h.animator.SetBool("Reload", true);
    h.t.Frames(150);  // 3 s, the clip ends at 1.5 s and holds there
    EXPECT_EQ(h.probe.reloads, 1);
    EXPECT_TRUE(h.animator.IsInState("rifle_reload"));

    h.probe.clearReload = true;
    // "Reload" is still true here, as the handler left it alone the first time. Dropping it for a
    // frame returns the hands to idle, so the next rise starts a new reload.
    h.animator.SetBool("Reload", false);
    h.t.Frames(1);
    h.animator.SetBool("Reload", true);
    h.t.Frames(76);  // 1.52 s: the end is reached, the handler clears "Reload", back to idle
    EXPECT_EQ(h.probe.reloads, 2);
    EXPECT_TRUE(h.animator.IsInState("rifle_idle"));
}

TEST(Animator, DeactivatedObjectNeitherAdvancesNorFiresAndResumesWhereItStopped) {
    Hands h;
    h.StartShot();
    h.t.Frames(5);  // 0.1 s into the shot
    h.object.SetActive(false);
    h.t.Frames(50);
    EXPECT_EQ(h.probe.shots, 0);
    EXPECT_NEAR(h.animator.stateTime(), 0.1, 1e-6);

    h.object.SetActive(true);
    h.t.Frames(10);
    EXPECT_EQ(h.probe.shots, 1);
}

TEST(Animator, ReceiverThatDeactivatesItsObjectStopsTheRestOfTheStep) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("trap");
    struct Probe : Component {
        std::string calls;
        Probe() {
            BindMessage("A", [this] {
                calls += "A";
                gameObject().SetActive(false);
            });
            BindMessage("B", [this] { calls += "B"; });
        }
    };
    Probe& p = o.AddComponent<Probe>();
    auto c = std::make_shared<AnimatorController>("two");
    auto clip = Clip("two", 1);
    clip->AddEvent(0.1f, "A").AddEvent(0.2f, "B");
    c->AddState("two", clip);
    Animator& a = o.AddComponent<Animator>(c);
    t.Frames(1, 0);

    // The step from 0 to 0.5 s covers both events. The first receiver switches the object off, so
    // the step has to end there and keep its place at "A" instead of running on to 0.5 s.
    a.Advance(0.5f);
    EXPECT_EQ(p.calls, "A");
    o.SetActive(true);
    // Another 0.2 s from the stop at 0.1 s leads to about 0.3 s, past "B". Had the time jumped to
    // 0.5 s, "B" would be lost, and a restart from 0 would send "A" twice.
    t.Frames(10, 0.02f);
    EXPECT_EQ(p.calls, "AB") << "B fires after reactivation, A not again";
}

TEST(Animator, UnknownOrMistypedParameterIsLoggedOnceAndReadsAsDefault) {
    Hands h;
    Log& log = h.t.device->log();
    EXPECT_FALSE(h.animator.GetBool("Sprint"));
    // The repeated read and the write below name the same missing parameter, so three uses must
    // give a single log line. Code that asks every frame would otherwise flood the log.
    EXPECT_FALSE(h.animator.GetBool("Sprint"));
    h.animator.SetBool("Sprint", true);
    EXPECT_EQ(
        log.Count(LogLevel::Error, "Animator on 'hands': parameter \"Sprint\" does not exist"), 1);

    // A bool is not converted when read as an integer: the answer is the default 0, plus an error.
    EXPECT_EQ(h.animator.GetInteger("Shot"), 0);
    EXPECT_EQ(log.Count(LogLevel::Error,
                        "Animator on 'hands': parameter \"Shot\" is a bool, not an integer"),
              1);
    h.animator.SetBool("Type", true);
    EXPECT_EQ(h.animator.GetInteger("Type"), 0) << "a refused write leaves the value alone";
    EXPECT_EQ(log.Count(LogLevel::Error,
                        "Animator on 'hands': parameter \"Type\" is an integer, not a bool"),
              1);

    GameObject& bare = h.t.scene().CreateObject("bare");
    Animator& none = bare.AddComponent<Animator>();
    EXPECT_EQ(none.GetInteger("Type"), 0);
    EXPECT_EQ(log.Count(LogLevel::Error, "Animator on 'bare': parameter \"Type\" does not exist"),
              1);
    h.t.Frames(2);  // an animator without a graph just stands
    EXPECT_EQ(none.currentState(), -1);
}

TEST(Animator, AResolvedParameterSetsTheSameValueAndAnotherGraphFallsBackToTheName) {
    Hands h;
    Log& log = h.t.device->log();
    // Resolving looks the name up once and keeps its index for later reads and writes. In the
    // hands graph "Type" has index 0 and "Shot" index 1.
    const ResolvedBool shot = h.animator.Resolve(BoolParameter{"Shot"});
    const ResolvedInt type = h.animator.Resolve(IntParameter{"Type"});
    EXPECT_GE(shot.index, 0);
    h.animator.SetBool(shot, true);
    h.animator.SetInteger(type, 1);
    EXPECT_TRUE(h.animator.GetBool("Shot"));
    EXPECT_EQ(h.animator.GetInteger("Type"), 1);
    EXPECT_TRUE(h.animator.GetBool(shot));

    // Mistyped or missing in the graph: no index, and the name path reports it as ever.
    const ResolvedBool mistyped = h.animator.Resolve(BoolParameter{"Type"});
    EXPECT_EQ(mistyped.index, -1);
    EXPECT_EQ(log.Count(LogLevel::Error,
                        "Animator on 'hands': parameter \"Type\" is an integer, not a bool"),
              0)
        << "resolving says nothing";
    // With index -1 the write goes by name, and it is here, at the use, that the wrong type is
    // logged.
    h.animator.SetBool(mistyped, true);
    EXPECT_EQ(log.Count(LogLevel::Error,
                        "Animator on 'hands': parameter \"Type\" is an integer, not a bool"),
              1);

    // A new graph with the parameters in another order: the old index is not used.
    auto other = std::make_shared<AnimatorController>("other");
    other->AddBool("Shot").AddBool("Reload");  // "Shot" at 0 here, at 1 in the hands
    other->AddState("idle", Clip("idle", 1, true));
    h.animator.SetController(other);
    h.animator.SetBool(shot, true);
    EXPECT_TRUE(h.animator.GetBool("Shot"));
    // Index 1, which the old handle holds, is "Reload" in the new graph. Used blindly it would set
    // that parameter instead, so this check tells a stale index from a lookup by name.
    EXPECT_FALSE(h.animator.GetBool("Reload"));
}

TEST(Animator, EventWithoutReceiverIsLoggedOnce) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("deer");
    auto c = std::make_shared<AnimatorController>("deer");
    auto graze = Clip("graze", 0.2f, true);
    graze->AddEvent(0.1f, "Chew");
    c->AddState("graze", graze);
    o.AddComponent<Animator>(c);
    t.Frames(50);  // five passes
    EXPECT_EQ(t.device->log().Count(
                  LogLevel::Error,
                  "Animator on 'deer': animation event \"Chew\" of clip \"graze\" has no receiver"),
              1);
}

TEST(Animator, TriggerIsConsumedByTheTransitionItOpens) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("trap");
    auto c = std::make_shared<AnimatorController>("trap");
    c->AddTrigger("Lock").AddTrigger("Unused").AddBool("Jammed");
    const int open = c->AddState("open", Clip("open", 1, true));
    const int snap = c->AddState("snap", Clip("snap", 0.3f));
    // The trigger is the second condition of the second transition: what a transition
    // consumes is its own conditions' parameters, wherever they sit in the graph.
    c->AddTransition(snap, open).When("Jammed", true).When("Jammed", true);
    c->AddTransition(open, snap).When("Jammed", false).WhenTrigger("Lock");
    // ExitAt counts in clip lengths: 1 is the end of "snap", at 0.3 s. No parameter is tested, so
    // the state leaves by itself.
    c->AddTransition(snap, open).ExitAt(1);
    Animator& a = o.AddComponent<Animator>(c);

    a.SetTrigger("Lock");
    a.SetTrigger("Unused");
    EXPECT_TRUE(a.GetBool("Lock"));
    t.Frames(1);
    EXPECT_TRUE(a.IsInState("snap"));
    EXPECT_FALSE(a.GetBool("Lock"));
    EXPECT_TRUE(a.GetBool("Unused")) << "a trigger no transition tests stays set";
    // 20 more frames bring 0.4 s, beyond the 0.3 s clip, so the trap is open again. Were "Lock"
    // still set, the transition to "snap" would be taken once more.
    t.Frames(20);
    EXPECT_TRUE(a.IsInState("open")) << "snapped once, no second time without a new trigger";
}

// An animal: "walk"/"run" pick the gait, "attack" with "attackType" picks one of two bites
// whose clips call OnAttack at the bite, "dead" wins from any state.
struct Animal {
    TestDevice t;
    GameObject& object = t.scene().CreateObject("wolf");
    struct Bites : Component {
        std::vector<int> types;  // "attackType" at each bite
        Bites() {
            BindMessage("OnAttack", [this] {
                auto* a = gameObject().GetComponent<Animator>();
                types.push_back(a->GetInteger("attackType"));
                // Clearing "attack" at the bite is what lets the bite state end: its way back to
                // idle needs "attack" false as well as the clip's end.
                a->SetBool("attack", false);
            });
        }
    };
    Bites& bites = object.AddComponent<Bites>();
    Animator& animator = object.AddComponent<Animator>(Graph());

    static ControllerPtr Graph() {
        auto c = std::make_shared<AnimatorController>("wolf");
        c->AddBool("walk")
            .AddBool("run")
            .AddBool("attack")
            .AddInteger("attackType")
            .AddBool("dead");
        const int idle = c->AddState("idle", Clip("idle", 2, true));
        const int walk = c->AddState("walk", Clip("walk", 1, true));
        const int run = c->AddState("run", Clip("run", 0.6f, true));
        auto biteA = Clip("bite_a", 1);
        biteA->AddEvent(0.3f, "OnAttack");
        auto biteB = Clip("bite_b", 1);
        biteB->AddEvent(0.6f, "OnAttack");
        const int a0 = c->AddState("bite_a", biteA);
        const int a1 = c->AddState("bite_b", biteB);
        const int dead = c->AddState("dead", Clip("dead", 1.5f));
        c->AddTransition(idle, walk).When("walk", true);
        c->AddTransition(walk, idle).When("walk", false);
        for (const int from : {idle, walk}) c->AddTransition(from, run).When("run", true);
        c->AddTransition(run, idle).When("run", false);
        for (const int from : {idle, walk, run}) {
            // Both conditions of a transition must hold together, so "attackType" chooses between
            // the bites; a value other than 0 or 1 opens neither.
            c->AddTransition(from, a0).When("attack", true).WhenEquals("attackType", 0);
            c->AddTransition(from, a1).When("attack", true).WhenEquals("attackType", 1);
        }
        // Both parts count: bite_a clears "attack" at 0.3 s but plays on to 1 s. If "attack"
        // stayed true, the state would hold at the clip's end.
        for (const int bite : {a0, a1})
            c->AddTransition(bite, idle).When("attack", false).ExitAt(1);
        c->AddAnyStateTransition(dead).When("dead", true);
        return c;
    }
};

TEST(Animator, AnimalGaitsAndBitesFollowTheirParameters) {
    Animal w;
    w.animator.SetBool("walk", true);
    w.t.Frames(1);
    EXPECT_TRUE(w.animator.IsInState("walk"));
    w.animator.SetBool("run", true);
    w.t.Frames(1);
    EXPECT_TRUE(w.animator.IsInState("run"));

    // Arrived at the target: the animal stops running and bites.
    w.animator.SetBool("run", false);
    w.animator.SetBool("walk", false);
    w.animator.SetInteger("attackType", 1);
    w.animator.SetBool("attack", true);
    // From "run" two ways are open: to idle, since "run" is false, and to bite_b. A single
    // zero-length frame must end in the bite, so that the steps below count from its start.
    w.t.Frames(1, 0);
    ASSERT_TRUE(w.animator.IsInState("bite_b"));
    w.animator.Advance(0.5f);
    EXPECT_TRUE(w.bites.types.empty()) << "bite_b bites at 0.6 s";
    w.animator.Advance(0.7f);  // bites at 0.6, leaves at the clip's end, 0.2 s into idle
    EXPECT_EQ(w.bites.types, std::vector<int>{1});
    EXPECT_TRUE(w.animator.IsInState("idle"));
    EXPECT_NEAR(w.animator.stateTime(), 0.2, 1e-5)
        << "the rest of the step is played in the next state";
}

TEST(Animator, DeadWinsFromAnyStateAndCutsTheBiteShort) {
    Animal w;
    w.animator.SetBool("attack", true);
    w.t.Frames(1, 0);
    ASSERT_TRUE(w.animator.IsInState("bite_a"));
    w.t.Frames(5);  // 0.1 s, before the bite
    w.animator.SetBool("dead", true);
    // The 1 s played here would reach the bite at 0.3 s if that clip still ran, so the empty list
    // shows that a clip left early sends none of its later events.
    w.t.Frames(50);
    EXPECT_TRUE(w.animator.IsInState("dead"));
    EXPECT_TRUE(w.bites.types.empty());
}

TEST(Animator, ParametersSetInUpdateTakeEffectInTheSameFrameAndStoppedTimeHolds) {
    Hands h;
    struct Trigger : Component {
        void Update() override { gameObject().GetComponent<Animator>()->SetInteger("Type", 1); }
    };
    // Added after the animator, yet its Update must count in the same frame: animators have to
    // step after the components' updates, not in the order of the components on the object.
    h.object.AddComponent<Trigger>();
    h.t.Frames(1);
    EXPECT_TRUE(h.animator.IsInState("rifle_idle"));

    h.animator.SetBool("Shot", true);
    h.t.Frames(1, 0);
    h.t.device->time().timeScale = 0;
    h.t.Frames(100);
    EXPECT_EQ(h.probe.shots, 0);
    EXPECT_DOUBLE_EQ(h.animator.stateTime(), 0);
    h.t.device->time().timeScale = 1;
    // 11 frames are 0.22 s, just beyond the event at 0.2 s. None of the 100 stopped frames may
    // have counted towards it.
    h.t.Frames(11);
    EXPECT_EQ(h.probe.shots, 1);
}

TEST(Animator, PoseFollowsTheClipBlendsOnFadeAndFollowsASwappedAvatar) {
    auto armed = std::make_shared<Avatar>("hunter");
    armed->AddBone("spine");
    armed->AddBone("arm", "spine", Vector3(0.2f, 0.4f, 0));
    // "arm" stands at index 1 in the first avatar and at 0 in this one, and "leg" makes the list
    // longer. Clip keys find their bones by name, so angles kept by index would land on the wrong
    // bone after the swap.
    auto other = std::make_shared<Avatar>("hunter_b");
    other->AddBone("arm");
    other->AddBone("spine");
    other->AddBone("leg");

    auto raise = Clip("raise", 1);
    raise->AddKey("arm", 0, Vector3(0))
        .AddKey("arm", 1, Vector3(90, 0, 0))
        .AddKey("tail", 0, Vector3(5));
    auto rest = Clip("rest", 1, true);
    rest->AddKey("arm", 0, Vector3(0, 0, 40));
    auto c = std::make_shared<AnimatorController>("pose");
    c->AddBool("rest");
    const int r = c->AddState("raise", raise);
    const int s = c->AddState("rest", rest);
    c->AddTransition(r, s).When("rest", true).FadeOver(0.5f);

    TestDevice t;
    GameObject& o = t.scene().CreateObject("body");
    Animator& a = o.AddComponent<Animator>(c, armed);
    a.Advance(0.5f);
    // The pose has one entry for each bone of the avatar, in the avatar's order, not one for each
    // bone the clip has keys for.
    ASSERT_EQ(a.pose().angles.size(), 2u);
    EXPECT_TRUE(math::Approximately(a.BoneAngles("arm"), Vector3(45, 0, 0)));
    EXPECT_TRUE(math::Approximately(a.BoneAngles("spine"), Vector3(0)));
    EXPECT_TRUE(math::Approximately(a.BoneAngles("tail"), Vector3(0)))
        << "bones the avatar lacks are skipped";

    a.SetAvatar(other);
    // The pose is rebuilt as soon as the avatar changes, with no Advance in between, and the state
    // keeps its 0.5 s: hence 45° again below.
    ASSERT_EQ(a.pose().angles.size(), 3u);
    EXPECT_TRUE(math::Approximately(a.pose().angles[0], Vector3(45, 0, 0)))
        << "same state, new bone order";
    EXPECT_EQ(a.currentStateName(), "raise");

    // Halfway through the fade: the raise clip went on to 0.75 s (67.5°), the rest pose is 40°
    // roll.
    a.SetBool("rest", true);
    a.Advance(0.25f);
    EXPECT_TRUE(a.inTransition());
    // Half of the 0.5 s fade is over, so each clip weighs one half: 67.5 / 2 = 33.75 and 40 / 2 =
    // 20.
    EXPECT_TRUE(math::Approximately(a.BoneAngles("arm"), Vector3(33.75f, 0, 20)));
    a.Advance(0.25f);
    EXPECT_FALSE(a.inTransition());
    EXPECT_TRUE(math::Approximately(a.BoneAngles("arm"), Vector3(0, 0, 40)));
}

// The controller is checked when the animator receives it, before any frame runs. The check goes
// on after the first problem, so four mistakes give four lines, and then the whole graph is
// refused, not just its bad parts.
TEST(Animator, BrokenGraphIsRefusedWithOneLinePerProblem) {
    auto c = std::make_shared<AnimatorController>("broken");
    c->AddInteger("Type");
    const int idle = c->AddState("idle", Clip("idle", 1, true));
    auto bad = Clip("bad", 0.5f);
    bad->AddEvent(0.8f, "Shot");
    const int shot = c->AddState("shot", bad);
    c->AddTransition(idle, shot).When("Shot", true);
    c->AddTransition(idle, shot).When("Type", true);
    // Only states 0 and 1 exist, so 7 points nowhere. The messages number transitions from 0 in
    // the order they were added.
    c->AddTransition(shot, 7).ExitAt(1);

    TestDevice t;
    GameObject& o = t.scene().CreateObject("hands");
    Animator& a = o.AddComponent<Animator>(c);
    const Log& log = t.device->log();
    const std::string pre = "Animator on 'hands': animator controller \"broken\": ";
    EXPECT_EQ(
        log.Count(LogLevel::Error,
                  pre + "clip \"bad\": event \"Shot\" at 0.800000 s lies outside 0..0.500000 s"),
        1);
    EXPECT_EQ(log.Count(LogLevel::Error, pre + "transition 0: parameter \"Shot\" does not exist"),
              1);
    EXPECT_EQ(
        log.Count(LogLevel::Error, pre + "transition 1: condition does not suit integer \"Type\""),
        1);
    EXPECT_EQ(log.Count(LogLevel::Error, pre + "transition 2: target state 7 does not exist"), 1);
    EXPECT_EQ(a.controller(), nullptr);
    t.Frames(3);
    EXPECT_EQ(a.currentState(), -1);
}

TEST(Animator, SystemTracksOnlyEnabledAnimators) {
    Hands h;
    auto* system = h.t.scene().GetSystem<AnimationSystem>();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->animatorCount(), 1u);
    h.animator.SetEnabled(false);
    EXPECT_EQ(system->animatorCount(), 0u);
    // Enabled again before the destroy, so the final 0 comes from the object's removal and not
    // from the earlier disabling. The frames below let the scene carry the removal out.
    h.animator.SetEnabled(true);
    h.t.scene().Destroy(h.object);
    h.t.Frames(2);
    EXPECT_EQ(system->animatorCount(), 0u);
}

}  // namespace
}  // namespace vz::anim
