// Objects, components, references and scenes: the order of the hooks and what outlives what.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace vz {
namespace {

using test::TestDevice;

// Runs scenes frame by frame on a test device and checks in which order component hooks fire and
// when objects stop existing. Recorders on several objects append to one vector owned by the test,
// so a single comparison shows how their calls interleave. A test usually builds objects, runs
// frames, changes something and runs more frames; clearing the vector in between drops the hooks
// already accounted for. The remaining tests read state directly, through references, tag lookup,
// templates and messages.
struct Recorder : Component {
    // Borrowed from the test, not owned: hooks write through it for as long as the component
    // lives.
    std::vector<std::string>* events;
    std::string id;
    Recorder(std::vector<std::string>* e, std::string i) : events(e), id(std::move(i)) {}
    void Start() override { events->push_back(id + ".Start"); }
    void Update() override { events->push_back(id + ".Update"); }
    void LateUpdate() override { events->push_back(id + ".Late"); }
    void OnEnable() override { events->push_back(id + ".Enable"); }
    void OnDisable() override { events->push_back(id + ".Disable"); }
    void OnDestroy() override { events->push_back(id + ".Destroy"); }
};

// The initializer gives each new component its own 1, 2, 3, so a value changed in one instance and
// seen in another would mean shared storage.
struct Inventory : Component {
    std::vector<int> items{1, 2, 3};
};

TEST(ObjectLifecycle, HooksRunInFrameOrderAndCreationOrder) {
    std::vector<std::string> ev;  // outlives the device, whose teardown still records
    TestDevice t;
    GameObject& a = t.scene().CreateObject("a");
    a.AddComponent<Recorder>(&ev, "a");
    GameObject& b = t.scene().CreateObject("b");
    b.AddComponent<Recorder>(&ev, "b");
    t.Frames(1);
    // A phase covers both objects before the next phase begins: a.Update and b.Update come before
    // a.Late, rather than all of a and then all of b.
    EXPECT_EQ(ev, (std::vector<std::string>{"a.Enable", "b.Enable", "a.Start", "b.Start",
                                            "a.Update", "b.Update", "a.Late", "b.Late"}));
    ev.clear();
    t.Frames(1);
    // Enable and Start are missing here because they belong to the first frame alone.
    EXPECT_EQ(ev, (std::vector<std::string>{"a.Update", "b.Update", "a.Late", "b.Late"}));
}

TEST(ObjectLifecycle, SetActiveCallsEnableDisableDownTheHierarchyAndStartOnlyOnce) {
    std::vector<std::string> ev;  // outlives the device, whose teardown still records
    TestDevice t;
    GameObject& parent = t.scene().CreateObject("p");
    GameObject& child = t.scene().CreateObject("c", &parent.transform());
    child.AddComponent<Recorder>(&ev, "c");
    t.Frames(1);
    parent.SetActive(false);
    // The child's own flag stays set while the parent switches it off, which is why it comes back
    // by itself when the parent does.
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    // This frame leaves no entry: nothing stands between c.Disable and the second c.Enable.
    t.Frames(1);
    parent.SetActive(true);
    t.Frames(1);
    EXPECT_EQ(ev, (std::vector<std::string>{"c.Enable", "c.Start", "c.Update", "c.Late",
                                            "c.Disable", "c.Enable", "c.Update", "c.Late"}));
}

TEST(ObjectLifecycle, ReferenceReadsNoneOnceObjectIsDestroyedAtEndOfFrame) {
    std::vector<std::string> ev;  // outlives the device, whose teardown still records
    TestDevice t;
    GameObject& o = t.scene().CreateObject("flare");
    Ref<GameObject> ref(o);
    Ref<Recorder> comp(o.AddComponent<Recorder>(&ev, "f"));
    GameObject& child = t.scene().CreateObject("spark", &o.transform());
    Ref<GameObject> childRef(child);
    t.Frames(1);
    // This only schedules the removal. The object stays usable until the next frame has ended, so
    // code that still holds it in this frame does not break.
    t.scene().Destroy(o);
    EXPECT_TRUE(ref) << "destruction waits for the end of the frame";
    t.Frames(1);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(comp);
    EXPECT_FALSE(childRef) << "children go with their parent";
    // No hook of the component may follow its Destroy.
    EXPECT_EQ(ev.back(), "f.Destroy");
    EXPECT_EQ(t.scene().objects().size(), 0u);
}

TEST(ObjectLifecycle, DelayedDestroyWaitsGameTime) {
    TestDevice t;
    Ref<GameObject> ref(t.scene().CreateObject("garbage"));
    t.scene().Destroy(*ref, 1.0f);
    // At 0.02 s a frame, 49 frames make 0.98 s, just short of the delay; the 50th reaches 1 s.
    t.Frames(49);
    EXPECT_TRUE(ref);
    t.Frames(1);
    EXPECT_FALSE(ref);
}

TEST(ObjectLifecycle, FindWithTagSkipsInactiveObjects) {
    TestDevice t;
    GameObject& a = t.scene().CreateObject("a");
    a.tag = "Player";
    GameObject& b = t.scene().CreateObject("b");
    b.tag = "Player";
    // Both objects carry the tag, and the one created first is returned.
    EXPECT_EQ(t.scene().FindWithTag("Player"), &a);
    a.SetActive(false);
    EXPECT_EQ(t.scene().FindWithTag("Player"), &b);
    EXPECT_EQ(t.scene().FindWithTag("Vedivoz"), nullptr);
}

TEST(ObjectLifecycle, LayerOutsideZeroToThirtyOneIsRefused) {
    TestDevice t;
    GameObject& o = t.scene().CreateObject("o");
    EXPECT_TRUE(o.SetLayer(31));
    EXPECT_FALSE(o.SetLayer(32));
    EXPECT_FALSE(o.SetLayer(-1));
    // A refused call leaves the last accepted layer in place instead of clamping or resetting it.
    EXPECT_EQ(o.layer(), 31);
}

TEST(ObjectLifecycle, InstancesOfATemplateOwnTheirRecords) {
    TestDevice t;
    t.content.AddTemplate("Player", [](GameObject& root) {
        root.tag = "Player";
        root.AddComponent<Inventory>();
        // Created in the root's own scene and parented to it, so the head belongs to the template
        // and each instance gets one.
        root.scene().CreateObject("head", &root.transform());
    });
    GameObject* a = t.scene().Instantiate("Player", {1, 0, 0}, math::Identity());
    GameObject* b = t.scene().Instantiate("Player", {2, 0, 0}, math::Identity());
    ASSERT_TRUE(a && b);
    a->GetComponent<Inventory>()->items[0] = 99;
    EXPECT_EQ(b->GetComponent<Inventory>()->items[0], 1);
    EXPECT_EQ(a->transform().childCount(), 1u);
    EXPECT_EQ(b->transform().position(), Vector3(2, 0, 0));
    // An unknown name is reported by null and a log entry, so callers have to check the result.
    EXPECT_EQ(t.scene().Instantiate("Nope", {}, math::Identity()), nullptr);
    EXPECT_TRUE(t.device->log().Contains(LogLevel::Error, "template 'Nope' does not exist"));
}

TEST(ObjectLifecycle, BuilderSetsFieldsBeforeOnEnable) {
    TestDevice t;
    struct Seen : Component {
        int value = 0;
        // Tells three cases apart: -1 means OnEnable never ran, 0 that it ran before the builder
        // set the value, 7 that it ran afterwards.
        int seenAtEnable = -1;
        void OnEnable() override { seenAtEnable = value; }
    };
    // The value is assigned after AddComponent returns, so enabling has to wait until the whole
    // builder is done.
    t.content.AddTemplate("Thing", [](GameObject& root) { root.AddComponent<Seen>().value = 7; });
    GameObject* o = t.scene().Instantiate("Thing", {}, math::Identity());
    EXPECT_EQ(o->GetComponent<Seen>()->seenAtEnable, 7);
    GameObject* proto = t.device->Prototype("Thing");
    ASSERT_NE(proto, nullptr);
    EXPECT_FALSE(proto->activeSelf());
    EXPECT_EQ(proto->GetComponent<Seen>()->seenAtEnable, -1) << "a prototype never enables";
}

TEST(ObjectLifecycle, LoadSceneReplacesTheSceneAtTheFrameBoundary) {
    std::vector<std::string> ev;  // outlives the device, whose teardown still records
    TestDevice t;
    t.content.AddScene("Game",
                       [&](Scene& s) { s.CreateObject("g").AddComponent<Recorder>(&ev, "g"); });
    t.scene().CreateObject("m").AddComponent<Recorder>(&ev, "m");
    t.Frames(1);
    ev.clear();
    // Only a request: the old scene still gets its full Update and LateUpdate in the next frame
    // before it is torn down.
    t.device->LoadScene("Game");
    EXPECT_TRUE(t.device->loadingScene());
    t.Frames(1);
    EXPECT_EQ(t.scene().name(), "Game");
    // The old scene is disabled and destroyed before anything in the new one is enabled. g.Start
    // is absent, as it waits for the following frame.
    EXPECT_EQ(
        ev, (std::vector<std::string>{"m.Update", "m.Late", "m.Disable", "m.Destroy", "g.Enable"}));
    EXPECT_TRUE(t.device->loadingScene()) << "loading lasts until the new objects started";
    t.Frames(1);
    EXPECT_FALSE(t.device->loadingScene());
    t.device->LoadScene("Missing");
    EXPECT_TRUE(t.device->log().Contains(LogLevel::Error, "scene 'Missing' does not exist"));
}

TEST(ObjectLifecycle, MessagesByNameReachBoundMethodsOnly) {
    TestDevice t;
    struct Hands : Component {
        int shots = 0;
        Hands() {
            // Bound in the constructor, so the message can be received as soon as AddComponent
            // returns, with no frame run.
            BindMessage("Shot", [this] { ++shots; });
        }
    };
    GameObject& o = t.scene().CreateObject("hands");
    auto& h = o.AddComponent<Hands>();
    // Delivery happens inside the call, and the result tells whether a handler was found.
    EXPECT_TRUE(o.SendMessage("Shot"));
    EXPECT_FALSE(o.SendMessage("Reload"));
    EXPECT_EQ(h.shots, 1);
}

}  // namespace
}  // namespace vz
