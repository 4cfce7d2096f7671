// Events: handlers run in subscription order, and a destroyed listener is never called.
#include <gtest/gtest.h>

#include <vector>

#include "EngineTestSupport.h"
#include "platform/engine/Event.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace vz {
namespace {

using test::TestDevice;

// Subscriptions are keyed by a component; this empty one gives each handler an owner that goes
// when its object is destroyed.
struct Listener : Component {};

TEST(Event, HandlersRunInOrderAndAGoneOrUnsubscribedListenerIsNotCalled) {
    TestDevice t;
    GameObject& a = t.scene().CreateObject("a");
    GameObject& b = t.scene().CreateObject("b");
    Listener& la = a.AddComponent<Listener>();
    Listener& lb = b.AddComponent<Listener>();
    Event<int> hit;
    std::vector<int> heard;
    hit.Subscribe(la, [&](int v) { heard.push_back(v); });
    hit.Subscribe(lb, [&](int v) { heard.push_back(10 * v); });
    hit.Raise(1);
    EXPECT_EQ(heard, (std::vector<int>{1, 10}));
    EXPECT_TRUE(hit.HasListener(lb));

    t.scene().Destroy(b);
    // Destruction takes effect within a frame, so one is run before the next raise; lb's handler
    // would otherwise have added 20.
    t.Frames(1);
    hit.Raise(2);
    EXPECT_EQ(heard, (std::vector<int>{1, 10, 2})) << "the destroyed listener's handler is gone";
    EXPECT_FALSE(hit.HasListener(lb));

    hit.Unsubscribe(la);
    hit.Raise(3);
    EXPECT_EQ(heard, (std::vector<int>{1, 10, 2}));
}

TEST(Event, AHandlerThatSubscribesAnotherHearsOnlyTheNextRaise) {
    TestDevice t;
    Listener& l = t.scene().CreateObject("l").AddComponent<Listener>();
    Event<> ping;
    int inner = 0;
    // Each raise adds one more inner handler, which waits a raise: the first runs none, the second
    // runs the one added by the first, so inner is 1 and not 2.
    ping.Subscribe(l, [&] { ping.Subscribe(l, [&] { ++inner; }); });
    ping.Raise();
    EXPECT_EQ(inner, 0);
    ping.Raise();
    EXPECT_EQ(inner, 1);
}

TEST(Event, AHandlerThatUnsubscribesAListenerStopsItFromTheNextRaise) {
    TestDevice t;
    Listener& a = t.scene().CreateObject("a").AddComponent<Listener>();
    Listener& b = t.scene().CreateObject("b").AddComponent<Listener>();
    Event<> ping;
    int heardA = 0, heardB = 0;
    ping.Subscribe(a, [&] {
        ++heardA;
        // The first listener runs first and drops b before its turn; unlike a new handler, a
        // removal counts within the same raise. The second raise repeats the call with b already
        // gone.
        ping.Unsubscribe(b);
    });
    ping.Subscribe(b, [&] { ++heardB; });
    ping.Raise();
    ping.Raise();
    EXPECT_EQ(heardA, 2);
    EXPECT_EQ(heardB, 0) << "dropped before its turn in the first raise";
}

}  // namespace
}  // namespace vz
