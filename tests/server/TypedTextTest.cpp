// Whatever a player can type into the menu's and the HUD's fields reaches the partner.
#include <gtest/gtest.h>

#include "ServiceHarness.h"
#include "protocol/TextLimits.h"

namespace vz::testing {
namespace {

std::string Repeat(const std::string& letter, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += letter;
    return out;
}

const std::string kZhe = "\xD0\xB6";           // Cyrillic, 2 bytes
const std::string kForest = "\xE6\xA3\xAE";    // CJK, 3 bytes
const std::string kDeer = "\xF0\x9F\xA6\x8C";  // emoji, 4 bytes

TEST(TypedText, AFullLengthNicknameInAnyScriptIsShownToThePartnerAndSurvivesAReconnect) {
    for (const std::string* letter : {&kZhe, &kForest, &kDeer}) {
        ServiceHarness h;
        const std::string nick = Repeat(*letter, protocol::kMaxNameChars);
        TestClient& a = h.AddClient(Repeat(*letter, 20));
        TestClient& b = h.AddClient();
        ASSERT_TRUE(h.Connect(a)) << "a nickname typed into the field is accepted in the hello";
        ASSERT_TRUE(h.Connect(b));
        ASSERT_TRUE(h.Pair(a, b, "r"));
        EXPECT_EQ(b.client.Actors().at(a.client.LocalActor()), Repeat(*letter, 20));

        ASSERT_TRUE(a.client.SetNickName(nick));
        ASSERT_TRUE(
            h.PumpUntil([&] { return b.client.Actors().at(a.client.LocalActor()) == nick; }));

        // After the match the menu connects again with the same name.
        a.client.Disconnect();
        ASSERT_TRUE(h.WaitFor<net::Disconnected>(a));
        ASSERT_TRUE(h.Connect(a));
        EXPECT_EQ(h.Server().Stats().overLimit, 0u);
        EXPECT_EQ(h.Server().Stats().refused, 0u);
    }
}

TEST(TypedText, AFullLengthRoomNameInAnyScriptCanBeCreatedAndJoined) {
    ServiceHarness h;
    for (const std::string* letter : {&kZhe, &kForest, &kDeer}) {
        const std::string name = Repeat(*letter, protocol::kMaxNameChars);
        TestClient& a = h.AddClient();
        TestClient& b = h.AddClient();
        ASSERT_TRUE(h.Connect(a));
        ASSERT_TRUE(h.Connect(b));
        ASSERT_TRUE(h.CreateRoom(a, name, {2, false, true}));
        ASSERT_TRUE(h.JoinRoom(b, name));
        EXPECT_EQ(b.client.RoomName(), name);
    }
    EXPECT_EQ(h.Server().Stats().refused, 0u);
}

TEST(TypedText, FullLengthChatLinesReachThePartnerWithoutCostingTheSenderAnything) {
    ServiceHarness h;
    TestClient& a = h.AddClient(Repeat(kForest, protocol::kMaxNameChars));
    TestClient& b = h.AddClient();
    ASSERT_TRUE(h.Connect(a));
    ASSERT_TRUE(h.Connect(b));
    ASSERT_TRUE(h.Pair(a, b, "r"));

    // More lines than the strikes an honest player could afford if each one cost one.
    constexpr int kLines = 40;
    const std::string line = Repeat(kForest, protocol::kMaxChatChars);
    for (int i = 0; i < kLines; ++i)
        ASSERT_TRUE(a.client.SendRpc(1, "OnGetMessage", {line, a.client.NickName()}));
    ASSERT_TRUE(h.WaitFor<net::RpcReceived>(b, kLines));
    EXPECT_EQ(std::get<std::string>(b.Last<net::RpcReceived>()->args.at(0)), line);
    EXPECT_TRUE(a.client.IsConnected());
    EXPECT_EQ(h.Server().Stats().overLimit, 0u);

    // A line past the limit is stopped by the client library, before it can cost a strike.
    EXPECT_FALSE(a.client.SendRpc(1, "OnGetMessage", {line + kForest, a.client.NickName()}));
    EXPECT_FALSE(a.client.SetNickName(Repeat(kZhe, protocol::kMaxNameChars + 1)));
}

}  // namespace
}  // namespace vz::testing
