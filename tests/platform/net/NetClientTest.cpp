// The game's side of the room service: network views, creation, remote calls and observed state
// between real devices through the real room service on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceRig.h"
#include "TempDir.h"
#include "platform/animation/Animator.h"
#include "platform/engine/Content.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetListener.h"
#include "platform/net/NetworkView.h"
#include "server/ServerConfig.h"

namespace vz {
namespace {

using net::NetClient;
using net::NetworkView;
using net::Target;

// The constant ties a name to its argument types, and both the registration in Ball and the
// senders use it, so the two sides can't drift apart.
constexpr net::Rpc<int32_t> kPing{"Ping"};
constexpr net::Rpc<std::string> kSay{"Say"};
// "Ping" with the wrong argument type, as a broken or older peer would send it.
constexpr net::Rpc<std::string> kPingWithText{"Ping"};

// Records the calls it takes and whether its own Start ran before them.
class Ball : public Component, public net::RpcReceiver {
  public:
    // One line per call in the order of arrival, with the argument in the text, so tests can
    // compare count, order and values at once.
    std::vector<std::string> calls;
    bool started = false;
    // Once set it stays set, so one early call is still visible after later ones have arrived in
    // time.
    bool callBeforeStart = false;

    void Start() override { started = true; }
    // Binds each call to a method taking the same argument type; that is what makes "Ping" with a
    // text find no handler.
    void RegisterRpcs(net::RpcTable& t) override {
        t.Add(kPing, this, &Ball::Ping);
        t.Add(kSay, this, &Ball::Say);
    }
    void Ping(int32_t n) { Record("Ping " + std::to_string(n)); }
    void Say(std::string text) { Record("Say " + text); }

  private:
    // Common to both handlers, so that neither can skip the check against Start.
    void Record(std::string s) {
        if (!started) callBeforeStart = true;
        calls.push_back(std::move(s));
    }
};

class RoomWatcher : public Component, public net::NetListener {
  public:
    std::vector<int32_t> masterChanges;
    std::vector<int32_t> left;
    // Room events by name, in one list, so that their order can be compared. Departures and master
    // changes are kept in the lists above with their actor numbers and don't appear here.
    std::vector<std::string> events;
    // Signs up when enabled, passing itself both as the component and as the listener.
    void OnEnable() override { net::Listen(*this, *this); }
    void OnMasterClientChanged(int32_t actor) override { masterChanges.push_back(actor); }
    void OnPlayerLeft(int32_t actor) override { left.push_back(actor); }
    void OnConnectedToMaster() override { events.push_back("connected"); }
    void OnJoinedLobby() override { events.push_back("lobby"); }
    void OnCreatedRoom() override { events.push_back("created"); }
    void OnJoinedRoom() override { events.push_back("joined"); }
    void OnPlayerEntered(int32_t) override { events.push_back("entered"); }
};

// A runner whose animator's "walk" and "attackType" travel with its observed state.
anim::ControllerPtr RunnerGraph() {
    auto c = std::make_shared<anim::AnimatorController>("runner");
    // "local" is left out when the Runner template chooses what to observe, which makes it the
    // control for values that must not travel.
    c->AddBool("walk").AddInteger("attackType").AddBool("local");
    c->AddState("idle", std::make_shared<anim::AnimationClip>("idle", 1.0f, true));
    return c;
}

// The scene gives the table this id on each device, so the copies belong together without a
// creation being sent.
constexpr int32_t kTableViewId = 7;

Content MakeContent() {
    Content c;
    c.AddTemplate("Ball", [](GameObject& root) {
        // A ball's view observes no animator, so its state is the pose alone, as written by Pose
        // below.
        root.AddComponent<NetworkView>();
        root.AddComponent<Ball>();
    });
    c.AddTemplate("Runner", [](GameObject& root) {
        auto& view = root.AddComponent<NetworkView>();
        auto& animator = root.AddComponent<anim::Animator>(RunnerGraph());
        // Parameters are chosen by name, and a test later reorders the graph to show that the
        // names decide where values land.
        view.ObserveAnimator(animator, {"walk", "attackType"});
    });
    // "Match" takes network objects and has a scene view; "Lobby" keeps network objects waiting.
    c.AddScene("Match", [](Scene& s) {
        // This system is what lets the scene take network objects; "Lobby" lacks it and is
        // otherwise a plain scene with a watcher.
        s.AddSystem<net::NetworkScene>();
        s.CreateObject("watcher").AddComponent<RoomWatcher>();
        GameObject& table = s.CreateObject("table");
        auto& view = table.AddComponent<NetworkView>();
        view.viewId = kTableViewId;
        // The table takes calls but sends no pose.
        view.syncTransform = false;
        table.AddComponent<Ball>();
    });
    c.AddScene("Lobby", [](Scene& s) { s.CreateObject("watcher").AddComponent<RoomWatcher>(); });
    return c;
}

class NetClientTest : public ::testing::Test {
  protected:
    explicit NetClientTest(const server::ServerConfig& service = test::RigServiceConfig())
        : content_(MakeContent()), rig_(content_, {}, service) {}

    /// Devices 0..n-1 connect; device 0 creates a room for n, the others join it by name.
    void Meet(size_t n, const char* scene = "Match") {
        for (size_t i = 0; i < n; ++i) {
            rig_.Add("dev" + std::to_string(i), 100 + i);
            EXPECT_TRUE(rig_[i].LoadSceneNow(scene));
            ASSERT_TRUE(rig_.Net(i).Connect("1"));
        }
        ASSERT_TRUE(rig_.StepUntil([&] {
            for (size_t i = 0; i < n; ++i)
                if (!rig_.Net(i).connected()) return false;
            return true;
        }));
        net::RoomOptions options;
        options.maxPlayers = static_cast<int>(n);
        ASSERT_TRUE(rig_.Net(0).CreateRoom("room", options));
        ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(0).inRoom(); }));
        for (size_t i = 1; i < n; ++i) ASSERT_TRUE(rig_.Net(i).JoinRoom("room"));
        ASSERT_TRUE(rig_.StepUntil([&] {
            for (size_t i = 0; i < n; ++i)
                if (rig_.Net(i).roomPlayerCount() != n) return false;
            return true;
        }));
    }

    /// The copy of a network object on device `i`.
    Ball* CopyOn(size_t i, int32_t viewId) {
        // Gives null when the view is unknown or its object has no Ball, which lets tests use it
        // directly as a condition to wait for. It looks the view up each time, because an object
        // may be destroyed between two steps.
        NetworkView* v = rig_.Net(i).FindView(viewId);
        return v ? v->gameObject().GetComponent<Ball>() : nullptr;
    }
    // Expects an object that has a NetworkView; there is no check for one.
    static int32_t IdOf(GameObject* o) { return o->GetComponent<NetworkView>()->viewId; }
    /// Lines at `level` on device `i`, whatever they say.
    int Lines(size_t i, LogLevel level) {
        int n = 0;
        // The comparison adds 1 for each line at that level.
        for (const auto& l : rig_[i].log().lines()) n += l.level == level;
        return n;
    }
    RoomWatcher& Watcher(size_t i) { return *rig_[i].scene()->FindObjectOfType<RoomWatcher>(); }

    // Must stay above rig_: members are built in the order of declaration, and the rig is
    // constructed from this content.
    Content content_;
    test::DeviceRig rig_;
};

TEST_F(NetClientTest, CallsToAllRunHereAtOnceAndElsewhereOnceAndCallsToOneActorReachOnlyIt) {
    Meet(3);
    GameObject* mine = rig_.Net(0).Instantiate("Ball", {1, 0, 2}, math::Identity());
    ASSERT_NE(mine, nullptr);
    const int32_t id = IdOf(mine);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) && CopyOn(2, id); }));
    EXPECT_EQ(CopyOn(1, id)->transform().position(), Vector3(1, 0, 2));
    EXPECT_EQ(rig_.Net(1).FindView(id)->ownerId, rig_.Net(0).localActor());
    EXPECT_FALSE(rig_.Net(1).FindView(id)->isMine());
    EXPECT_TRUE(mine->GetComponent<NetworkView>()->isMine());

    Ball& local = *mine->GetComponent<Ball>();
    mine->GetComponent<NetworkView>()->RPC(kPing, Target::All, 7);
    // No frame has been stepped since the send, so the call can't have come back through the
    // service.
    EXPECT_EQ(local.calls, std::vector<std::string>{"Ping 7"})
        << "the sender's handler runs during the send";

    const int32_t third = rig_.Net(2).localActor();
    mine->GetComponent<NetworkView>()->RpcTo(third, kSay, std::string("only you"));
    // A fixed number of frames rather than a wait, since the checks below also ask that something
    // did not arrive: no second "Ping 7" on the sender and no "Say" on device 1.
    rig_.Step(30);
    EXPECT_EQ(local.calls, std::vector<std::string>{"Ping 7"});
    EXPECT_EQ(CopyOn(1, id)->calls, std::vector<std::string>{"Ping 7"});
    EXPECT_EQ(CopyOn(2, id)->calls, (std::vector<std::string>{"Ping 7", "Say only you"}));

    // A call whose argument types match no handler runs nothing anywhere.
    mine->GetComponent<NetworkView>()->RPC(kPingWithText, Target::Others, std::string("seven"));
    rig_.Step(20);
    // Still the one "Ping 7" from before.
    EXPECT_EQ(CopyOn(1, id)->calls.size(), 1u);
}

TEST_F(NetClientTest, ObservedStateFollowsTheOwnerSmoothlyAndEndsWhereItStopped) {
    Meet(2);
    GameObject* mine = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity());
    const int32_t id = IdOf(mine);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) != nullptr; }));
    Transform& copy = CopyOn(1, id)->transform();
    float lastX = 0;
    bool monotonic = true;
    for (int f = 1; f <= 100; ++f) {
        // The owner moves 0.1 a frame and reaches x = 10 on frame 100.
        mine->transform().SetPosition({f * 0.1f, 0, 0});
        rig_.Step();
        // Once false it stays false, so a single step backwards is remembered to the end.
        monotonic = monotonic && copy.position().x >= lastX;
        lastX = copy.position().x;
    }
    EXPECT_TRUE(monotonic) << "interpolation never steps backwards";
    EXPECT_LT(copy.position().x, 10.0f) << "the copy stays a little behind";
    // Bounds the delay: at 0.1 a frame, being 5 behind would mean a lag of 50 frames.
    EXPECT_GT(copy.position().x, 5.0f);
    // The owner now stands still, which gives the copy time to arrive at the last pose.
    rig_.Step(40);
    EXPECT_NEAR(copy.position().x, 10.0f, 1e-4);
}

TEST_F(NetClientTest, ALateLoaderGetsTheCachedCreationsWhereTheyAreNowAndCallsWaitForStart) {
    Meet(2, "Lobby");
    EXPECT_TRUE(rig_[0].LoadSceneNow("Match"));
    GameObject* first = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity());
    GameObject* second = rig_.Net(0).Instantiate("Ball", {5, 0, 0}, math::Identity());
    rig_.Step(5);
    first->transform().SetPosition({30, 0, 4});
    rig_.Step(30);
    EXPECT_EQ(rig_.Net(1).FindView(IdOf(first)), nullptr) << "the lobby takes no network objects";

    // Device 1 loads the match; a call sent while it loads waits until the scene has started.
    rig_[1].LoadScene("Match");
    first->GetComponent<NetworkView>()->RPC(kPing, Target::Others, 1);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, IdOf(first)) && CopyOn(1, IdOf(second)); }));
    EXPECT_EQ(CopyOn(1, IdOf(first))->transform().position(), Vector3(30, 0, 4))
        << "a late copy starts at the latest observed pose, not where it was created";
    ASSERT_TRUE(rig_.StepUntil([&] { return !CopyOn(1, IdOf(first))->calls.empty(); }));
    EXPECT_FALSE(CopyOn(1, IdOf(first))->callBeforeStart);
    // Creation order is kept: the first ball was built first.
    const auto& objects = rig_[1].scene()->objects();
    size_t firstAt = 0, secondAt = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].get() == &CopyOn(1, IdOf(first))->gameObject()) firstAt = i;
        if (objects[i].get() == &CopyOn(1, IdOf(second))->gameObject()) secondAt = i;
    }
    EXPECT_LT(firstAt, secondAt);
}

TEST_F(NetClientTest, WhenTheMasterLeavesItsObjectsVanishAndRoomObjectsPassToTheNewMaster) {
    Meet(2);
    ASSERT_TRUE(rig_.Net(0).isMasterClient());
    const int32_t masterActor = rig_.Net(0).localActor();
    // The last argument asks for a room object, which device 1 may not create while device 0 is
    // master.
    EXPECT_EQ(rig_.Net(1).Instantiate("Ball", {0, 0, 0}, math::Identity(), 0, true), nullptr)
        << "only the master creates room objects";
    GameObject* own = rig_.Net(0).Instantiate("Ball", {1, 0, 0}, math::Identity());
    GameObject* room = rig_.Net(0).Instantiate("Ball", {2, 0, 0}, math::Identity(), 0, true);
    ASSERT_NE(room, nullptr);
    // The ids are taken now because the objects themselves may be gone once device 0 has left.
    const int32_t ownId = IdOf(own), roomId = IdOf(room);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, ownId) && CopyOn(1, roomId); }));
    // Room objects count as the master's, so on device 1 this turns from false to true when the
    // master changes.
    EXPECT_FALSE(rig_.Net(1).FindView(roomId)->isMine());
    EXPECT_FALSE(rig_.Net(1).Destroy(CopyOn(1, ownId)->gameObject()))
        << "not this device's to destroy";

    rig_.Net(0).Disconnect();
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(1).isMasterClient(); }));
    // A destroyed object goes at the end of its frame, so the checks wait a little after the
    // change of master.
    rig_.Step(2);
    EXPECT_EQ(CopyOn(1, ownId), nullptr) << "the leaver's own objects vanish";
    ASSERT_NE(CopyOn(1, roomId), nullptr) << "room objects stay";
    EXPECT_TRUE(rig_.Net(1).FindView(roomId)->isMine()) << "and the new master controls them";
    EXPECT_EQ(Watcher(1).left, std::vector<int32_t>{masterActor});
    EXPECT_EQ(Watcher(1).masterChanges, std::vector<int32_t>{rig_.Net(1).localActor()});
    // Now succeeds, because control of the room object has passed to this device.
    EXPECT_TRUE(rig_.Net(1).Destroy(CopyOn(1, roomId)->gameObject()));
}

// A new master's clock is not the old one's: a watching copy of a room object follows the new
// master at once, even when that clock runs behind the old master's.
TEST_F(NetClientTest, AWatchingCopyFollowsARoomObjectsNewMasterWhateverItsClock) {
    Meet(3);
    GameObject* room = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity(), 0, true);
    ASSERT_NE(room, nullptr);
    const int32_t id = IdOf(room);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) && CopyOn(2, id); }));
    // Device 1 stands still for half a second: from then on its clock is behind device 0's.
    rig_.Freeze(1);
    for (int f = 0; f < 25; ++f) {
        room->transform().SetPosition({0.1f * f, 0, 0});
        rig_.Step();
    }
    rig_.Thaw(1);
    rig_.Step(20);
    Transform& watched = CopyOn(2, id)->transform();
    ASSERT_NEAR(watched.position().x, 2.4f, 1e-4);

    rig_.Net(0).Disconnect();
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(1).isMasterClient(); }));
    Transform& master = CopyOn(1, id)->transform();
    master.SetPosition({-5, 0, 0});
    rig_.Step(15);
    EXPECT_NEAR(watched.position().x, -5.0f, 1e-4)
        << "the new master's states are not taken for old ones of the old master";
}

TEST_F(NetClientTest, RoomEventsReachTheListenersThatSignedUpInOrderWhileTheyAreEnabled) {
    Meet(3);
    EXPECT_EQ(Watcher(0).events,
              (std::vector<std::string>{"connected", "created", "joined", "entered", "entered"}));
    // Device 2 came last: players already in the room are not announced to it as entering.
    EXPECT_EQ(Watcher(2).events, (std::vector<std::string>{"connected", "joined"}));

    // Listeners that come and go: one built later, one switched off, one destroyed.
    Scene& scene = *rig_[0].scene();
    RoomWatcher& late = scene.CreateObject("late").AddComponent<RoomWatcher>();
    GameObject& off = scene.CreateObject("off");
    RoomWatcher& silent = off.AddComponent<RoomWatcher>();
    GameObject& gone = scene.CreateObject("gone");
    gone.AddComponent<RoomWatcher>();
    // One frame with all three listeners in place, so that the next lines take away listeners that
    // had already signed up.
    rig_.Step();
    off.SetActive(false);
    scene.Destroy(gone);
    rig_.Step();

    const int32_t leaver = rig_.Net(2).localActor();
    rig_.Net(2).Disconnect();
    ASSERT_TRUE(rig_.StepUntil([&] { return late.left.size() == 1; }));
    EXPECT_EQ(late.left, std::vector<int32_t>{leaver});
    EXPECT_EQ(Watcher(0).left, std::vector<int32_t>{leaver});
    // The other watchers on this device have already heard of the departure, so an empty list
    // means it was withheld and not merely late.
    EXPECT_TRUE(silent.left.empty()) << "a disabled listener hears nothing";
}

TEST_F(NetClientTest, DestroyingAnObjectRemovesItEverywhereAndLaterCallsOnItAreDropped) {
    Meet(2);
    GameObject* mine = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity());
    const int32_t id = IdOf(mine);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) != nullptr; }));
    NetworkView& view = *mine->GetComponent<NetworkView>();
    ASSERT_TRUE(rig_.Net(0).Destroy(*mine));
    // The reference is still good here, but must not be used after the next step.
    view.RPC(kPing, Target::Others, 3);  // still this frame: the object goes at its end
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) == nullptr; }));
    // Gives the late call time to arrive at a device that no longer has the view; it must then be
    // dropped without the error checked below.
    rig_.Step(10);
    EXPECT_EQ(rig_[1].log().Count(LogLevel::Error, "remote call 'Ping' has no handler on view " +
                                                       std::to_string(id)),
              0);
}

TEST_F(NetClientTest, ACallSentRightAfterACreationFindsThePartnersCopyStarted) {
    Meet(2);
    GameObject* mine = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity());
    // Sent with no frame in between, so the partner gets the creation and the call close together
    // and must hold the call until its copy has started.
    mine->GetComponent<NetworkView>()->RPC(kPing, Target::Others, 1);
    const int32_t id = IdOf(mine);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) && !CopyOn(1, id)->calls.empty(); }));
    EXPECT_FALSE(CopyOn(1, id)->callBeforeStart);
}

TEST_F(NetClientTest, SceneViewsAndViewsWithoutAnIdStayOffTheNetwork) {
    Meet(2);
    // A scene view takes calls on both devices, but is not destroyed over the network.
    GameObject& table = rig_.Net(0).FindView(kTableViewId)->gameObject();
    // Refused even though device 0 is the master, because the view came with the scene and not
    // from a network creation.
    EXPECT_FALSE(rig_.Net(0).Destroy(table));
    table.GetComponent<NetworkView>()->RPC(kPing, Target::All, 4);
    Ball* remote = CopyOn(1, kTableViewId);
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(rig_.StepUntil([&] { return !remote->calls.empty(); }));
    ASSERT_NE(rig_.Net(0).FindView(kTableViewId), nullptr);
    // Ran once: the sender's own call is not repeated by an echo from the service.
    EXPECT_EQ(CopyOn(0, kTableViewId)->calls, std::vector<std::string>{"Ping 4"});

    // An object built locally has view id 0: a call to all runs here only, nothing is sent.
    GameObject* local = rig_[0].scene()->Instantiate("Ball", {0, 0, 0}, math::Identity());
    rig_.Step();
    NetworkView& view = *local->GetComponent<NetworkView>();
    view.RPC(kPing, Target::All, 5);
    // Addressed to a real partner, yet nothing may be sent: with id 0 there is no view on the
    // other side to name.
    view.RpcTo(rig_.Net(1).localActor(), kPing, 6);
    EXPECT_EQ(local->GetComponent<Ball>()->calls, std::vector<std::string>{"Ping 5"});
    rig_.Step(20);
    // The service's refusal of an operation is logged as a warning on the sender, as FullRoomTest
    // checks, so a call sent with id 0 and refused would leave one here.
    EXPECT_EQ(Lines(0, LogLevel::Warning), 0) << "nothing went to the room service";
}

/// An observed state as a view writes it: the owner's clock in milliseconds, then the pose.
std::vector<uint8_t> Pose(const Vector3& p, const Quaternion& q, uint32_t stampMs = 0) {
    std::vector<uint8_t> b;
    net::StateWriter w(b);
    w.Int(static_cast<int32_t>(stampMs));
    w.Vec3(p);
    w.Quat(q);
    return b;
}

TEST_F(NetClientTest, GarbageStateIsDroppedAndTheCopyKeepsTheOwnersPose) {
    Meet(2);
    GameObject* mine = rig_.Net(0).Instantiate("Ball", {1, 2, 3}, math::Identity());
    const int32_t id = IdOf(mine);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) != nullptr; }));
    // Lets the copy settle, so that a later change can't be put down to interpolation still under
    // way.
    rig_.Step(20);
    Transform& copy = CopyOn(1, id)->transform();
    ASSERT_EQ(copy.position(), Vector3(1, 2, 3));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A valid pose but for its missing last byte. Its position differs from the owner's, so
    // applying even part of it would show.
    std::vector<uint8_t> cut = Pose({9, 9, 9}, math::Identity());
    cut.pop_back();
    const std::vector<std::vector<uint8_t>> garbage = {
        {},
        {1, 2, 3},
        cut,
        Pose({nan, 0, 0}, math::Identity()),
        Pose({0, inf, 0}, math::Identity()),
        Pose({9, 9, 9}, Quaternion(0, 0, 0, 0)),
        Pose({9, 9, 9}, Quaternion(nan, 0, 0, 0)),
        Pose({9, 9, 9}, Quaternion(40, 0, 0, 0)),
    };
    // Sent through the session directly, past the view, which would write well-formed state.
    for (const auto& bytes : garbage) ASSERT_TRUE(rig_.Net(0).session().SendState(id, bytes));
    bool kept = true;
    for (int f = 0; f < 30; ++f) {
        rig_.Step();
        // Checked on each frame, as a copy that jumped and came back would look right at the end.
        // A NaN fails too, since comparisons with it are false.
        kept = kept && copy.position() == Vector3(1, 2, 3) &&
               std::abs(glm::length(copy.rotation()) - 1) < 1e-4f;
    }
    EXPECT_TRUE(kept) << "no garbage blob ever moved the copy";
}

// A jittery network bunches states together and lets an older one arrive after a newer one; the
// copy still walks the owner's path at the owner's pace, because it replays the states by the
// owner's clock and not by when they came.
TEST_F(NetClientTest, ACopyReplaysStatesByTheOwnersClockWhateverTheirArrival) {
    Meet(2);
    GameObject* mine = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity());
    const int32_t id = IdOf(mine);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) != nullptr; }));
    constexpr float kSpeed = 2;  // metres per second of the owner's clock
    const auto along = [&](double t) { return Vector3(kSpeed * static_cast<float>(t), 0, 0); };
    const auto ms = [](double t) { return static_cast<uint32_t>(std::llround(t * 1000)); };
    NetworkView& copy = *rig_.Net(1).FindView(id);
    float lastX = 0, minStep = 1e9f, maxStep = 0, worstOffPath = 0;
    for (int f = 0; f < 200; ++f) {
        // The owner's clock in the coming frame, whose states carry it.
        const double t = rig_[0].time().unscaledTime + rig_.dt;
        mine->transform().SetPosition(along(t));
        // Every tenth frame a state 0.1 s old comes in the same batch as the newest.
        if (f % 10 == 0) {
            for (const double sent : {t - 0.1, t})
                ASSERT_TRUE(rig_.Net(0).session().SendState(
                    id, Pose(along(sent), math::Identity(), ms(sent))));
        }
        rig_.Step();
        const float x = copy.transform().position().x;
        if (f >= 60) {  // past the first second, once the jitter allowance has grown
            minStep = std::min(minStep, x - lastX);
            maxStep = std::max(maxStep, x - lastX);
            worstOffPath = std::max(worstOffPath, std::abs(x - along(copy.shownTime()).x));
        }
        lastX = x;
    }
    const float perFrame = kSpeed * rig_.dt;
    EXPECT_GT(minStep, 0.5f * perFrame) << "the copy never stops or steps back";
    EXPECT_LT(maxStep, 1.5f * perFrame) << "the copy never jumps";
    EXPECT_LT(worstOffPath, 0.01f) << "the pose shown is the owner's at the time it says it shows";
}

// States lost in a row on a bad link: the copy walks on as it last walked instead of standing
// still and then jumping when the next state comes.
TEST_F(NetClientTest, ACopyWalksOnThroughAFewLostStatesAndHoldsAfterLongSilence) {
    Meet(2);
    GameObject* mine = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity());
    const int32_t id = IdOf(mine);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) != nullptr; }));
    constexpr float kSpeed = 3;  // metres per second of the owner's clock
    const auto along = [&](double t) { return Vector3(kSpeed * static_cast<float>(t), 0, 0); };
    const auto ms = [](double t) { return static_cast<uint32_t>(std::llround(t * 1000)); };
    NetworkView& copy = *rig_.Net(1).FindView(id);
    // The owner's own sends stop (an inactive object sends nothing): the states are the test's.
    mine->SetActive(false);
    float worstOffPath = 0, lastX = 0;
    double lastSent = 0;
    int standing = 0;
    for (int f = 0; f < 160; ++f) {
        const double t = rig_[0].time().unscaledTime + rig_.dt;
        mine->transform().SetPosition(along(t));
        // Every third frame a state, as the send rate gives; frames 100-109 lose theirs.
        const bool lost = f >= 100 && f < 110;
        if (f % 3 == 0 && !lost) {
            ASSERT_TRUE(
                rig_.Net(0).session().SendState(id, Pose(along(t), math::Identity(), ms(t))));
            lastSent = t;
        }
        rig_.Step();
        const float x = copy.transform().position().x;
        if (f >= 60) {
            worstOffPath = std::max(worstOffPath, std::abs(x - along(copy.shownTime()).x));
            if (x - lastX < 1e-4f) ++standing;
        }
        lastX = x;
    }
    EXPECT_EQ(standing, 0) << "the copy never stops while its owner walks";
    EXPECT_LT(worstOffPath, 0.05f) << "it stays where the owner was at the time it shows";

    // A long silence: the copy goes on a quarter of a second past the newest state, then holds.
    for (int f = 0; f < 100; ++f) rig_.Step();
    const float after = copy.transform().position().x;
    EXPECT_LE(after - along(lastSent).x, kSpeed * 0.25f + 0.01f)
        << "no endless walk into the trees";
    rig_.Step(10);
    EXPECT_FLOAT_EQ(copy.transform().position().x, after);
}

TEST_F(NetClientTest, AnObjectAtRestSendsLittleAndItsCopyNeitherOvershootsNorStartsEarly) {
    Meet(2);
    GameObject* mine = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity());
    const int32_t id = IdOf(mine);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) != nullptr; }));
    NetworkView& copy = *rig_.Net(1).FindView(id);
    // Walks 3 m/s along x for 1 s, rests 3 s, walks on: where it is by the owner's clock.
    constexpr float kSpeed = 3;
    const double start = rig_[0].time().unscaledTime;
    const auto along = [&](double t) {
        const double s = t - start;
        const double walked = std::clamp(s, 0.0, 1.0) + std::max(0.0, s - 4.0);
        return Vector3(kSpeed * static_cast<float>(walked), 0, 0);
    };
    float worst = 0;
    uint64_t restBytes = 0;
    for (int f = 0; f < 6 * 60; ++f) {
        const double t = rig_[0].time().unscaledTime + rig_.dt;
        mine->transform().SetPosition(along(t));
        const uint64_t before = rig_.Net(0).session().BytesSent();
        rig_.Step();
        if (t - start > 1.5 && t - start < 3.5)
            restBytes += rig_.Net(0).session().BytesSent() - before;
        if (t - start > 0.5)
            worst = std::max(worst,
                             std::abs(copy.transform().position().x - along(copy.shownTime()).x));
    }
    EXPECT_LT(worst, 0.05f) << "the copy stands where the owner stood at the time it shows: no "
                               "carrying on past the stop, no gliding off before the start";
    // 2 s at rest: 30 sends at 15 a second; at rest a state every half second (and pings).
    const uint64_t oneState = 40;
    EXPECT_LT(restBytes, 12 * oneState)
        << "an object at rest does not send its state 15 times a second";
}

TEST_F(NetClientTest, ObservedAnimatorParametersReachThePartnersCopyAndAShortBlobChangesNone) {
    Meet(2);
    GameObject* mine = rig_.Net(0).Instantiate("Runner", {0, 0, 0}, math::Identity());
    const int32_t id = IdOf(mine);
    // Asks for the view itself, because a Runner has no Ball and CopyOn would give null.
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(1).FindView(id) != nullptr; }));
    auto& owner = *mine->GetComponent<anim::Animator>();
    auto& copy = *rig_.Net(1).FindView(id)->gameObject().GetComponent<anim::Animator>();

    owner.SetBool("walk", true);
    owner.SetInteger("attackType", 2);
    owner.SetBool("local", true);
    ASSERT_TRUE(
        rig_.StepUntil([&] { return copy.GetBool("walk") && copy.GetInteger("attackType") == 2; }));
    EXPECT_FALSE(copy.GetBool("local")) << "only the chosen parameters travel";

    // The pose and one of the two values: the animator part is short, so none of it applies.
    std::vector<uint8_t> shortBlob = Pose({0, 0, 0}, math::Identity());
    // Appends to the pose already in the vector. The value 0 differs from what the copy holds, so
    // applying it would be seen.
    net::StateWriter(shortBlob).Int(0);
    ASSERT_TRUE(rig_.Net(0).session().SendState(id, shortBlob));
    bool kept = true;
    for (int f = 0; f < 20; ++f) {
        rig_.Step();
        kept = kept && copy.GetBool("walk") && copy.GetInteger("attackType") == 2;
    }
    EXPECT_TRUE(kept);

    owner.SetBool("walk", false);
    owner.SetInteger("attackType", -1);
    ASSERT_TRUE(rig_.StepUntil(
        [&] { return !copy.GetBool("walk") && copy.GetInteger("attackType") == -1; }));

    // Both animators get a graph with the parameters in another order: the values still land
    // on the parameters of their names.
    auto swapped = std::make_shared<anim::AnimatorController>("runner, reordered");
    swapped->AddBool("local").AddInteger("attackType").AddBool("walk");
    swapped->AddState("idle", std::make_shared<anim::AnimationClip>("idle", 1.0f, true));
    // Owner and copy change to the same graph. Before, "walk" came first; now "local" does. If
    // values were placed by position, the owner's true for "walk" would land on "local", which is
    // why "local" is checked again below.
    owner.SetController(swapped);
    copy.SetController(swapped);
    owner.SetInteger("attackType", 5);
    owner.SetBool("walk", true);
    ASSERT_TRUE(
        rig_.StepUntil([&] { return copy.GetBool("walk") && copy.GetInteger("attackType") == 5; }));
    EXPECT_FALSE(copy.GetBool("local"));
    EXPECT_EQ(Lines(1, LogLevel::Error), 0);
}

// A room that holds one creation: the second is refused by the service after this device built it.
class FullRoomTest : public NetClientTest {
  protected:
    // Static because it runs while the base class is still waiting for its argument, before this
    // object is ready for member calls.
    static server::ServerConfig OneObjectRooms() {
        server::ServerConfig c = test::RigServiceConfig();
        // The single departure from the rig's usual settings, so a refusal here comes from the
        // object limit.
        c.maxObjectsPerRoom = 1;
        return c;
    }
    FullRoomTest() : NetClientTest(OneObjectRooms()) {}
    // Counts the balls made by the test; the scene's table carries a Ball as well and is left out
    // by name.
    size_t Balls(size_t i) {
        size_t n = 0;
        for (const auto& o : rig_[i].scene()->objects())
            n += o->GetComponent<Ball>() && o->name != "table";
        return n;
    }
};

TEST_F(FullRoomTest, ACreationTheServiceRefusesIsDestroyedOnTheCreatorSoBothDevicesAgree) {
    Meet(2);
    GameObject* first = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity());
    GameObject* second = rig_.Net(0).Instantiate("Ball", {1, 0, 0}, math::Identity());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr) << "built at once, before the service answers";
    // Read while the object still exists: the refusal destroys it during the steps below, and
    // second must not be used after that.
    const int32_t refusedId = IdOf(second);
    rig_.Step(3);
    EXPECT_EQ(rig_.Net(0).FindView(refusedId), nullptr);
    // The refused ball is gone on its creator, and the partner has just the first, so both devices
    // hold the same set.
    EXPECT_EQ(Balls(0), 1u);
    EXPECT_EQ(Balls(1), 1u);
    // Exactly one warning, naming the refused view and the reason, so a refusal reported twice
    // would fail as well.
    EXPECT_EQ(rig_[0].log().Count(LogLevel::Warning,
                                  "the room service refused an operation on view " +
                                      std::to_string(refusedId) + ": " +
                                      protocol::ReasonText(protocol::Reason::TooManyObjects)),
              1);
}

}  // namespace
}  // namespace vz
