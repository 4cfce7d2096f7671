// The game's side of the room service: network views, creation, remote calls and observed state
// between real devices through the real vedivoz-server on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceRig.h"
#include "ServerProcess.h"
#include "platform/engine/Content.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"
#include "platform/net/NetListener.h"
#include "platform/net/NetworkView.h"

namespace vz {
namespace {

using net::NetClient;
using net::NetworkView;
using net::Target;

// Records the calls it takes and whether its own Start ran before them.
class Ball : public Component, public net::RpcReceiver {
public:
    std::vector<std::string> calls;
    bool started = false;
    bool callBeforeStart = false;

    void Start() override { started = true; }
    void RegisterRpcs(net::RpcTable& t) override {
        t.Add("Ping", this, &Ball::Ping);
        t.Add("Say", this, &Ball::Say);
    }
    void Ping(int32_t n) { Record("Ping " + std::to_string(n)); }
    void Say(std::string text) { Record("Say " + text); }

private:
    void Record(std::string s) {
        if (!started) callBeforeStart = true;
        calls.push_back(std::move(s));
    }
};

class RoomWatcher : public Component, public net::NetListener {
public:
    std::vector<int32_t> masterChanges;
    std::vector<int32_t> left;
    void OnMasterClientChanged(int32_t actor) override { masterChanges.push_back(actor); }
    void OnPlayerLeft(int32_t actor) override { left.push_back(actor); }
};

Content MakeContent() {
    Content c;
    c.AddTemplate("Ball", [](GameObject& root) {
        root.AddComponent<NetworkView>();
        root.AddComponent<Ball>();
    });
    // "Match" takes network objects; "Lobby" keeps them waiting.
    c.AddScene("Match", [](Scene& s) {
        s.AddSystem<net::NetworkScene>();
        s.CreateObject("watcher").AddComponent<RoomWatcher>();
    });
    c.AddScene("Lobby", [](Scene& s) { s.CreateObject("watcher").AddComponent<RoomWatcher>(); });
    return c;
}

class NetClientTest : public ::testing::Test {
protected:
    NetClientTest() : content_(MakeContent()), rig_(content_, server_.port()) {}

    /// Devices 0..n-1 connect; device 0 creates a room for n, the others join it by name.
    void Meet(size_t n, const char* scene = "Match") {
        for (size_t i = 0; i < n; ++i) {
            rig_.Add("dev" + std::to_string(i), 100 + i);
            rig_[i].LoadSceneNow(scene);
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
        NetworkView* v = rig_.Net(i).FindView(viewId);
        return v ? v->gameObject().GetComponent<Ball>() : nullptr;
    }
    static int32_t IdOf(GameObject* o) { return o->GetComponent<NetworkView>()->viewId; }
    RoomWatcher& Watcher(size_t i) { return *rig_[i].scene()->FindObjectOfType<RoomWatcher>(); }

    test::ServerProcess server_;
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
    mine->GetComponent<NetworkView>()->RPC("Ping", Target::All, 7);
    EXPECT_EQ(local.calls, std::vector<std::string>{"Ping 7"}) << "the sender's handler runs during the send";

    const int32_t third = rig_.Net(2).localActor();
    mine->GetComponent<NetworkView>()->RpcTo(third, "Say", std::string("only you"));
    rig_.Step(30);
    EXPECT_EQ(local.calls, std::vector<std::string>{"Ping 7"});
    EXPECT_EQ(CopyOn(1, id)->calls, std::vector<std::string>{"Ping 7"});
    EXPECT_EQ(CopyOn(2, id)->calls, (std::vector<std::string>{"Ping 7", "Say only you"}));

    // A call whose argument types match no handler runs nothing anywhere.
    mine->GetComponent<NetworkView>()->RPC("Ping", Target::Others, std::string("seven"));
    rig_.Step(20);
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
        mine->transform().SetPosition({f * 0.1f, 0, 0});
        rig_.Step();
        monotonic = monotonic && copy.position().x >= lastX;
        lastX = copy.position().x;
    }
    EXPECT_TRUE(monotonic) << "interpolation never steps backwards";
    EXPECT_LT(copy.position().x, 10.0f) << "the copy stays a little behind";
    EXPECT_GT(copy.position().x, 5.0f);
    rig_.Step(40);
    EXPECT_NEAR(copy.position().x, 10.0f, 1e-4);
}

TEST_F(NetClientTest, ALateLoaderGetsTheCachedCreationsWhereTheyAreNowAndCallsWaitForStart) {
    Meet(2, "Lobby");
    rig_[0].LoadSceneNow("Match");
    GameObject* first = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity());
    GameObject* second = rig_.Net(0).Instantiate("Ball", {5, 0, 0}, math::Identity());
    rig_.Step(5);
    first->transform().SetPosition({30, 0, 4});
    rig_.Step(30);
    EXPECT_EQ(rig_.Net(1).FindView(IdOf(first)), nullptr) << "the lobby takes no network objects";

    // Device 1 loads the match; a call sent while it loads waits until the scene has started.
    rig_[1].LoadScene("Match");
    first->GetComponent<NetworkView>()->RPC("Ping", Target::Others, 1);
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
    EXPECT_EQ(rig_.Net(1).Instantiate("Ball", {0, 0, 0}, math::Identity(), 0, true), nullptr)
        << "only the master creates room objects";
    GameObject* own = rig_.Net(0).Instantiate("Ball", {1, 0, 0}, math::Identity());
    GameObject* room = rig_.Net(0).Instantiate("Ball", {2, 0, 0}, math::Identity(), 0, true);
    ASSERT_NE(room, nullptr);
    const int32_t ownId = IdOf(own), roomId = IdOf(room);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, ownId) && CopyOn(1, roomId); }));
    EXPECT_FALSE(rig_.Net(1).FindView(roomId)->isMine());
    EXPECT_FALSE(rig_.Net(1).Destroy(CopyOn(1, ownId)->gameObject())) << "not this device's to destroy";

    rig_.Net(0).Disconnect();
    ASSERT_TRUE(rig_.StepUntil([&] { return rig_.Net(1).isMasterClient(); }));
    rig_.Step(2);
    EXPECT_EQ(CopyOn(1, ownId), nullptr) << "the leaver's own objects vanish";
    ASSERT_NE(CopyOn(1, roomId), nullptr) << "room objects stay";
    EXPECT_TRUE(rig_.Net(1).FindView(roomId)->isMine()) << "and the new master controls them";
    EXPECT_EQ(Watcher(1).left, std::vector<int32_t>{masterActor});
    EXPECT_EQ(Watcher(1).masterChanges, std::vector<int32_t>{rig_.Net(1).localActor()});
    EXPECT_TRUE(rig_.Net(1).Destroy(CopyOn(1, roomId)->gameObject()));
}

TEST_F(NetClientTest, DestroyingAnObjectRemovesItEverywhereAndLaterCallsOnItAreDropped) {
    Meet(2);
    GameObject* mine = rig_.Net(0).Instantiate("Ball", {0, 0, 0}, math::Identity());
    const int32_t id = IdOf(mine);
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) != nullptr; }));
    NetworkView& view = *mine->GetComponent<NetworkView>();
    ASSERT_TRUE(rig_.Net(0).Destroy(*mine));
    view.RPC("Ping", Target::Others, 3);  // still this frame: the object goes at its end
    ASSERT_TRUE(rig_.StepUntil([&] { return CopyOn(1, id) == nullptr; }));
    rig_.Step(10);
    EXPECT_EQ(rig_[1].log().Count(LogLevel::Error, "remote call 'Ping' has no handler on view " + std::to_string(id)), 0);
}

}  // namespace
}  // namespace vz
