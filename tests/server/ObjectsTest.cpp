// Network creation, the creation cache, departures, remote calls and state relay.
#include <gtest/gtest.h>

#include <set>

#include "ServiceHarness.h"

namespace vz::testing {
namespace {

using protocol::Reason;

// The fixed position {1, 2, 3} lets a test recognise the pose on the far side. Rotation and data
// keep their defaults unless the test sets them. With roomOwned the object belongs to the room,
// which shows up as owner 0, instead of to the actor that made it.
net::InstantiateParams Params(const std::string& templateName, bool roomOwned = false) {
    net::InstantiateParams p;
    p.templateName = templateName;
    p.position = {1, 2, 3};
    p.roomOwned = roomOwned;
    return p;
}

// Three equal bytes, so that the first byte alone tells which state arrived: StateBytes(2) reads
// as "=2" in the late joiner's story.
std::vector<std::uint8_t> StateBytes(std::uint8_t v) { return {v, v, v}; }

/// The service with three connected clients, a, b and c; each test takes them into room "r".
class ThreeConnected : public ::testing::Test {
  protected:
    void SetUp() override {
        for (TestClient* x : {&a, &b, &c}) ASSERT_TRUE(h.Connect(*x));
    }

    ServiceHarness h;
    TestClient& a = h.AddClient();
    TestClient& b = h.AddClient();
    TestClient& c = h.AddClient();
};
class Objects : public ThreeConnected {};
class Calls : public ThreeConnected {};

TEST_F(Objects, ViewIdsComeFromTheCreatorsBlockAndArriveWithTheirPose) {
    ASSERT_TRUE(h.Pair(a, b, "r"));

    net::InstantiateParams p = Params("Player");
    p.rotation = {0, 1, 0, 0};
    p.data = {std::int32_t{7}};
    const std::int32_t id = b.client.Instantiate(p);
    EXPECT_GT(id, 2 * protocol::kViewBlock);
    EXPECT_LT(id, 3 * protocol::kViewBlock);
    ASSERT_TRUE(h.WaitFor<net::Instantiated>(a));
    const auto& e = *a.Last<net::Instantiated>();
    EXPECT_EQ(e.viewId, id);
    EXPECT_EQ(e.owner, 2);
    EXPECT_EQ(e.creator, 2);
    EXPECT_EQ(e.templateName, "Player");
    EXPECT_FLOAT_EQ(e.position[2], 3.0f);
    EXPECT_FLOAT_EQ(e.rotation[1], 1.0f);
    EXPECT_FALSE(e.roomOwned);
    EXPECT_EQ(e.data, p.data);
    EXPECT_EQ(b.Count<net::Instantiated>(), 0u) << "the creator builds its own copy at once";
}

TEST_F(Objects, LeaversObjectsVanishOnTheOthersAndLeaveTheCache) {
    TestClient& late = c;
    ASSERT_TRUE(h.Pair(a, b, "r", {3, true, true}));
    const std::int32_t mine = a.client.Instantiate(Params("Player"));
    const std::int32_t player = b.client.Instantiate(Params("Player"));
    const std::int32_t flare = b.client.Instantiate(Params("flarebullet"));
    ASSERT_TRUE(h.WaitFor<net::Instantiated>(a, 2));

    b.client.Disconnect();
    ASSERT_TRUE(h.WaitFor<net::PlayerLeft>(a));
    auto gone = a.All<net::Destroyed>();
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0]->viewId, player);
    EXPECT_EQ(gone[1]->viewId, flare);

    ASSERT_TRUE(h.JoinRoom(late, "r"));
    ASSERT_TRUE(h.WaitFor<net::Instantiated>(late));
    h.Settle();
    ASSERT_EQ(late.Count<net::Instantiated>(), 1u);
    EXPECT_EQ(late.Last<net::Instantiated>()->viewId, mine);
}

TEST_F(Objects, LateJoinerGetsCachedCreationsInOrderWithTheirLatestState) {
    TestClient& late = b;
    ASSERT_TRUE(h.CreateRoom(a, "r"));
    const std::int32_t player = a.client.Instantiate(Params("Player"));
    const std::int32_t flare = a.client.Instantiate(Params("flarebullet"));
    const std::int32_t deer = a.client.Instantiate(Params("Deer", true));
    ASSERT_TRUE(a.client.SendState(player, StateBytes(1)));
    h.Settle();
    ASSERT_TRUE(a.client.SendState(player, StateBytes(2)));
    ASSERT_TRUE(a.client.SendState(1, StateBytes(7)));  // the match view, a scene view
    ASSERT_TRUE(a.client.Destroy(flare));
    h.Settle();

    ASSERT_TRUE(h.JoinRoom(late, "r"));
    ASSERT_TRUE(h.PumpUntil([&] { return late.Count<net::State>() == 2; }));
    h.Settle();

    // What arrived after the join, in order: creation, its state, creation, scene state.
    std::vector<std::string> story;
    for (const auto& e : late.events) {
        if (const auto* i = std::get_if<net::Instantiated>(&e))
            story.push_back("create " + std::to_string(i->viewId));
        if (const auto* s = std::get_if<net::State>(&e))
            story.push_back("state " + std::to_string(s->viewId) + "=" +
                            std::to_string(s->bytes.at(0)));
    }
    const std::vector<std::string> expected = {"create " + std::to_string(player),
                                               "state " + std::to_string(player) + "=2",
                                               "create " + std::to_string(deer), "state 1=7"};
    EXPECT_EQ(story, expected);
    EXPECT_EQ(late.All<net::Instantiated>()[1]->owner, 0);
    EXPECT_EQ(late.All<net::State>()[0]->sender, a.client.LocalActor());
}

TEST_F(Objects, RoomObjectsStayAndPassToTheNewMaster) {
    ASSERT_TRUE(h.Pair(a, b, "r", {3, true, true}));

    EXPECT_EQ(b.client.Instantiate(Params("Deer", true)),
              b.client.LocalActor() * protocol::kViewBlock + 1);
    ASSERT_TRUE(h.WaitFor<net::Refused>(b));
    EXPECT_EQ(b.Last<net::Refused>()->reason, Reason::NotMaster)
        << "only the master creates room objects";

    const std::int32_t deer = a.client.Instantiate(Params("Deer", true));
    ASSERT_TRUE(h.WaitFor<net::Instantiated>(b));
    EXPECT_EQ(b.Last<net::Instantiated>()->owner, 0);
    EXPECT_FALSE(b.client.IsMine(0));
    ASSERT_TRUE(b.client.SendState(deer, StateBytes(5)));  // not the controller yet
    ASSERT_TRUE(b.client.Destroy(deer));
    ASSERT_TRUE(h.WaitFor<net::Refused>(b, 2));
    EXPECT_EQ(b.Last<net::Refused>()->reason, Reason::NotMaster);
    h.Settle();
    EXPECT_EQ(a.Count<net::State>(), 0u);

    a.client.Disconnect();
    ASSERT_TRUE(h.WaitFor<net::MasterClientChanged>(b));
    EXPECT_TRUE(b.client.IsMine(0));
    EXPECT_EQ(b.Count<net::Destroyed>(), 0u) << "room objects outlive the master that made them";

    ASSERT_TRUE(h.JoinRoom(c, "r"));
    ASSERT_TRUE(h.WaitFor<net::Instantiated>(c));
    EXPECT_EQ(c.Last<net::Instantiated>()->viewId, deer);
    EXPECT_EQ(c.Last<net::Instantiated>()->creator, 1);
    ASSERT_TRUE(b.client.SendState(deer, StateBytes(6)));
    ASSERT_TRUE(h.WaitFor<net::State>(c));
    EXPECT_EQ(c.Last<net::State>()->sender, b.client.LocalActor());
    ASSERT_TRUE(b.client.Destroy(deer));
    ASSERT_TRUE(h.WaitFor<net::Destroyed>(c));
    EXPECT_EQ(c.Last<net::Destroyed>()->viewId, deer);
}

TEST_F(Calls, ToOthersArriveOnceAndToOneActorReachOnlyThatActor) {
    ASSERT_TRUE(h.CreateRoom(a, "r", {3, true, true}));
    ASSERT_TRUE(h.JoinRoom(b, "r"));
    ASSERT_TRUE(h.JoinRoom(c, "r"));

    const protocol::RpcArgs all{std::int32_t{-1}, 3.4f, true, protocol::Vec3{1, 2, 3},
                                std::string("hi there")};
    ASSERT_TRUE(a.client.SendRpcTo(b.client.LocalActor(), 1, "ShowItems",
                                   {std::int32_t{-1}, std::int32_t{2}}));
    ASSERT_TRUE(a.client.SendRpc(1, "OnGetMessage", all));
    ASSERT_TRUE(h.PumpUntil(
        [&] { return b.Count<net::RpcReceived>() == 2 && c.Count<net::RpcReceived>() == 1; }));
    h.Settle();

    ASSERT_EQ(b.Count<net::RpcReceived>(), 2u);
    EXPECT_EQ(b.All<net::RpcReceived>()[0]->method, "ShowItems");
    EXPECT_EQ(b.All<net::RpcReceived>()[1]->method, "OnGetMessage");
    ASSERT_EQ(c.Count<net::RpcReceived>(), 1u);
    const net::RpcReceived& call = *c.Last<net::RpcReceived>();
    EXPECT_EQ(call.method, "OnGetMessage");
    EXPECT_EQ(call.args, all);
    EXPECT_EQ(call.sender, a.client.LocalActor());
    EXPECT_EQ(call.viewId, 1);
    EXPECT_EQ(a.Count<net::RpcReceived>(), 0u)
        << "the sender runs its own handler; the service does not echo";
}

TEST_F(Calls, NeverOvertakeTheCreationOfTheirView) {
    ASSERT_TRUE(h.Pair(a, b, "r"));
    for (int i = 0; i < 20; ++i) {
        const std::int32_t id = a.client.Instantiate(Params("flarebullet"));
        ASSERT_TRUE(a.client.SendRpc(id, "Ignite", {std::int32_t{i}}));
    }
    ASSERT_TRUE(h.WaitFor<net::RpcReceived>(b, 20));
    std::set<std::int32_t> created;
    for (const auto& e : b.events) {
        if (const auto* i = std::get_if<net::Instantiated>(&e)) created.insert(i->viewId);
        if (const auto* r = std::get_if<net::RpcReceived>(&e)) {
            EXPECT_TRUE(created.contains(r->viewId)) << r->viewId;
        }
    }
}

TEST_F(Calls, ToAViewThatDoesNotExistOrAnActorNotInTheRoomAreRefused) {
    ASSERT_TRUE(h.Pair(a, b, "r"));
    ASSERT_TRUE(a.client.SendRpc(55555, "GetDamage", {3.4f, std::int32_t{1}}));
    ASSERT_TRUE(a.client.SendRpcTo(9, 1, "ShowItems", {}));
    ASSERT_TRUE(h.WaitFor<net::Refused>(a, 2));
    EXPECT_EQ(a.All<net::Refused>()[0]->reason, Reason::UnknownView);
    EXPECT_EQ(a.All<net::Refused>()[1]->reason, Reason::TargetNotInRoom);
    h.Settle();
    EXPECT_EQ(b.Count<net::RpcReceived>(), 0u);
}

}  // namespace
}  // namespace vz::testing
