// Which components a frame visits, and the tag index that answers FindWithTag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace vz {
namespace {

using test::TestDevice;

// Small components append their names to a shared list, so a test can read back which per-frame
// calls ran and in what order. The scene's counters show how many components it holds and how many
// sit in its update and late-update lists. The tag test retags and destroys objects and checks
// that lookups follow each change.
struct Scenery : Component {};  // no per-frame work

struct Mover : Component {
    std::vector<std::string>* ev;
    std::string id;
    Mover(std::vector<std::string>* e, std::string i) : ev(e), id(std::move(i)) {}
    void Update() override { ev->push_back(id); }
};

struct LateOnly : Component {
    std::vector<std::string>* ev;
    explicit LateOnly(std::vector<std::string>* e) : ev(e) {}
    void LateUpdate() override { ev->push_back("late"); }
};

// The override lives in a base between Component and the class added.
struct DerivedMover : Mover {
    using Mover::Mover;
};

// An override the engine cannot name from outside still runs.
class Hidden : public Component {
  public:
    explicit Hidden(std::vector<std::string>* e) : ev(e) {}

  private:
    void Update() override { ev->push_back("hidden"); }
    std::vector<std::string>* ev;
};

TEST(FrameVisit, OnlyComponentsWithFrameWorkAreVisitedInCreationOrder) {
    // Declared before the device so that it outlives the components, which keep a plain pointer to
    // it.
    std::vector<std::string> ev;
    TestDevice t;
    for (int i = 0; i < 50; ++i) t.scene().CreateObject("tree").AddComponent<Scenery>();
    t.scene().CreateObject("a").AddComponent<Mover>(&ev, "a");
    t.scene().CreateObject("b").AddComponent<DerivedMover>(&ev, "b");
    t.scene().CreateObject("h").AddComponent<Hidden>(&ev);
    t.scene().CreateObject("l").AddComponent<LateOnly>(&ev);
    EXPECT_EQ(t.scene().componentCount(), 54u);
    // The fifty trees count as components but not as updates: a, b and h update, and l runs late
    // only.
    EXPECT_EQ(t.scene().updateCount(), 3u);
    EXPECT_EQ(t.scene().lateUpdateCount(), 1u);
    t.Frames(2);
    // In each frame the late call follows all the updates.
    EXPECT_EQ(ev,
              (std::vector<std::string>{"a", "b", "hidden", "late", "a", "b", "hidden", "late"}));
}

TEST(FrameVisit, DestroyedAndDisabledComponentsLeaveTheFrame) {
    std::vector<std::string> ev;
    TestDevice t;
    GameObject& a = t.scene().CreateObject("a");
    Mover& ma = a.AddComponent<Mover>(&ev, "a");
    GameObject& b = t.scene().CreateObject("b");
    b.AddComponent<Mover>(&ev, "b");
    b.AddComponent<Scenery>();
    t.Frames(1);
    ma.SetEnabled(false);
    t.scene().Destroy(b);
    t.Frames(1);  // b still updates in the frame it was destroyed in
    // Both components of b are gone. The one left is the disabled Mover, which keeps its place in
    // the update list and is only passed over.
    EXPECT_EQ(t.scene().updateCount(), 1u);
    EXPECT_EQ(t.scene().componentCount(), 1u);
    ma.SetEnabled(true);
    t.Frames(1);
    // Frame 1 gives a and b, frame 2 only b because a is disabled at once, and frame 3 only a.
    EXPECT_EQ(ev, (std::vector<std::string>{"a", "b", "b", "a"}));
}

TEST(TagIndex, FindsByTagInCreationOrderAfterRetagsAndDestruction) {
    TestDevice t;
    Scene& s = t.scene();
    GameObject& first = s.CreateObject("first");
    GameObject& second = s.CreateObject("second");
    GameObject& third = s.CreateObject("third");
    // Tagged in reverse order of creation, so the lookup below cannot simply return the object
    // tagged first. Plain assignment is enough to make an object findable.
    third.tag = "Animal";
    second.tag = "Animal";
    EXPECT_EQ(s.FindWithTag("Animal"), &second);
    first.tag = "Animal";  // tagged last, made first: found first
    EXPECT_EQ(s.FindGameObjectsWithTag("Animal"),
              (std::vector<GameObject*>{&first, &second, &third}));

    second.tag = "Vedivoz";
    EXPECT_EQ(s.FindGameObjectsWithTag("Animal"), (std::vector<GameObject*>{&first, &third}));
    EXPECT_EQ(s.FindWithTag("Vedivoz"), &second);
    EXPECT_TRUE(second.tag == "Vedivoz");

    s.Destroy(first);
    t.Frames(1);
    EXPECT_EQ(s.FindWithTag("Animal"), &third);
    // The destroyed object has left the index and the other two carry other tags, so the result is
    // empty until a new object arrives with the default tag.
    EXPECT_EQ(s.FindGameObjectsWithTag("Untagged").size(), 0u);
    GameObject& late = s.CreateObject("late");
    EXPECT_EQ(s.FindWithTag("Untagged"), &late);
    // A tag that no object carries gives null.
    EXPECT_EQ(s.FindWithTag("Pickup"), nullptr);
}

}  // namespace
}  // namespace vz
