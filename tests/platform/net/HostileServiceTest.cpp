// The client against a broken or hostile room service: numbers outside their range are dropped
// before any of them is used, and the session stays as it was.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "platform/net/RoomClient.h"
#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "protocol/Version.h"

namespace vz {
namespace {

using namespace protocol;

// A service that says whatever the test tells it to: one ENet host on 127.0.0.1.
class FakeService {
  public:
    // Port 0 lets the system pick a free port, so parallel test runs don't collide. The real
    // number is then read back from the bound socket, as the client needs it to connect.
    FakeService() {
        enet_initialize();
        ENetAddress a{};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = 0;
        host_ = enet_host_create(&a, 4, kChannelCount, 0, 0);
        ENetAddress bound{};
        enet_socket_get_address(host_->socket, &bound);
        port = bound.port;
    }
    // The host has to go before ENet itself is shut down.
    ~FakeService() {
        enet_host_destroy(host_);
        enet_deinitialize();
    }
    // Handles whatever has arrived and returns at once, because a timeout of 0 doesn't wait. It
    // has to be called repeatedly, in turn with the client, since both ends run on the test's
    // thread.
    void Service() {
        ENetEvent e;
        while (enet_host_service(host_, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) peer_ = e.peer;
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                auto m = DecodeClientMessage({e.packet->data, e.packet->dataLength});
                if (m.Ok()) received.push_back(m.Value());
                // A received packet belongs to the receiver and must be freed here, after decoding
                // has read its bytes.
                enet_packet_destroy(e.packet);
            }
        }
    }
    // Needs a connected peer, so callers first wait until the client's hello has arrived. ENet
    // copies the bytes into the packet, which lets the buffer be a local.
    void Say(const ServerMessage& m) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(Encode(m, bytes));
        enet_peer_send(peer_, kReliableChannel,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        // Sends now instead of at the next Service call.
        enet_host_flush(host_);
    }

    std::uint16_t port = 0;
    std::vector<ClientMessage> received;

  private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

// The least a creation needs here: the name of a template.
net::InstantiateParams ABall() {
    net::InstantiateParams p;
    p.templateName = "Ball";
    return p;
}

class HostileServiceTest : public ::testing::Test {
  protected:
    // Runs both ends in turn until done holds or 2000 rounds have passed, at least 0.4 seconds of
    // sleeping. The condition is evaluated once more at the end, so it must stay true once it has
    // been met.
    bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            service_.Service();
            client_.Service();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
    /// Says `m` and waits until the client has taken or dropped it.
    void Deliver(const ServerMessage& m) {
        // A message ends up either as an event or in the malformed count, so the sum grows
        // whichever way it goes: from 2 events and 0 malformed, a dropped message makes 3. A
        // message that causes neither would run into the time limit.
        const auto before = events_ + client_.MalformedCount();
        service_.Say(m);
        ASSERT_TRUE(PumpUntil([&] {
            while (auto e = client_.PollEvent()) ++events_;
            return events_ + client_.MalformedCount() > before;
        }));
    }
    // Leaves a known state for the test to compare with: actor 2 in a room of two, actor 1 as
    // master, a timeout of 5000, and two events taken, the welcome and the room.
    void ConnectAndEnterRoom() {
        ASSERT_TRUE(client_.Connect("127.0.0.1", service_.port, "1"));
        // The hello has to be in before Say is used, because the peer is known from the connection
        // that carried it.
        ASSERT_TRUE(PumpUntil([&] { return !service_.received.empty(); })) << "hello";
        Deliver(Welcome{"test", 5000});
        ASSERT_TRUE(client_.IsConnected());
        RoomJoined joined;
        joined.roomName = "r";
        joined.localActor = 2;
        joined.masterActor = 1;
        joined.maxPlayers = 2;
        joined.actors = {{1, "A"}, {2, "B"}};
        Deliver(joined);
        ASSERT_TRUE(client_.InRoom());
    }

    // Declared before the client so that it is destroyed after it.
    FakeService service_;
    net::RoomClient client_{{.connectTimeoutMs = 2000}};
    std::size_t events_ = 0;
};

TEST_F(HostileServiceTest, AnActorNumberWhoseViewBlockOverflowsNeverBecomesTheLocalActor) {
    ASSERT_TRUE(client_.Connect("127.0.0.1", service_.port, "1"));
    ASSERT_TRUE(PumpUntil([&] { return !service_.received.empty(); }));
    Deliver(Welcome{"test", 5000});
    for (const std::int32_t actor :
         {std::numeric_limits<std::int32_t>::max(), kMaxActorNumber + 1, 0, -3}) {
        // The same number serves as local actor, master and list entry, so the message agrees with
        // itself and the number's range is all that can be wrong with it.
        RoomJoined joined;
        joined.localActor = actor;
        joined.masterActor = actor;
        joined.actors = {{actor, "me"}};
        Deliver(joined);
        EXPECT_FALSE(client_.InRoom()) << actor;
        // An id of 0 means that nothing was created, as there is no room to create it in.
        EXPECT_EQ(client_.Instantiate(ABall()), 0) << actor;
    }
    EXPECT_EQ(client_.MalformedCount(), 4u);

    // The highest actor the service may number still gets ids inside its own block.
    RoomJoined joined;
    joined.localActor = kMaxActorNumber;
    joined.masterActor = kMaxActorNumber;
    joined.actors = {{kMaxActorNumber, "me"}};
    Deliver(joined);
    ASSERT_TRUE(client_.InRoom());
    // The id must map back to the same actor: at the top of the range, an overflow in the block
    // arithmetic would show up here.
    const std::int32_t id = client_.Instantiate(ABall());
    EXPECT_EQ(BlockOwnerOf(id), kMaxActorNumber);
}

TEST_F(HostileServiceTest, RoomTrafficWithNumbersOutOfRangeIsDroppedAndTheSessionKeepsItsState) {
    ConnectAndEnterRoom();
    const float nan = std::nanf("");
    Instantiated foreign;  // claims actor 1 created it, from actor 5's block
    foreign.viewId = 5 * kViewBlock + 1;
    foreign.owner = 1;
    foreign.creator = 1;
    foreign.templateName = "Ball";
    Instantiated badPosition;
    // The id lies in actor 1's block, and owner and creator agree with it, which leaves the NaN as
    // the single flaw.
    badPosition.viewId = kViewBlock + 1;
    badPosition.owner = 1;
    badPosition.creator = 1;
    badPosition.templateName = "Ball";
    badPosition.position = {0, nan, 0};
    Instantiated ownedRoomObject = badPosition;  // room-owned objects have owner 0
    // Clears the NaN it was copied with, so the refusal can't be put down to the position.
    ownedRoomObject.position = {};
    ownedRoomObject.roomOwned = true;

    const std::vector<ServerMessage> hostile = {
        MasterChanged{7},  // nobody in the room
        MasterChanged{-1},
        ActorJoined{{2, "me again"}},  // the local actor
        ActorJoined{{kMaxActorNumber + 1, "x"}},
        ActorLeft{0},
        TimeoutSet{0},
        TimeoutSet{std::numeric_limits<std::uint32_t>::max()},
        foreign,
        badPosition,
        ownedRoomObject,
        Destroyed{5},  // a scene view
        RpcRelay{kViewBlock + 1, 0, "Ping", {}},
        StateRelay{-4, 1, {1, 2}},
    };
    // Delivered one at a time, so each of the 13 has been taken or dropped before the next one is
    // sent.
    for (const ServerMessage& m : hostile) Deliver(m);
    EXPECT_EQ(client_.MalformedCount(), hostile.size());
    EXPECT_EQ(events_, 2u) << "only the welcome and the room were taken";
    // These are the values set on entering the room; a message applied in part before being
    // dropped would have changed one of them.
    EXPECT_EQ(client_.MasterActor(), 1);
    EXPECT_EQ(client_.RoomPlayerCount(), 2u);
    EXPECT_EQ(client_.Timeout(), 5000u);

    // Well-formed traffic still flows.
    Deliver(MasterChanged{2});
    // The local actor is 2, so naming 2 as master makes this client the master.
    EXPECT_TRUE(client_.IsMasterClient());
}

}  // namespace
}  // namespace vz
