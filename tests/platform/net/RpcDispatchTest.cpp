// A view's remote calls reach the handlers its object's components bind, the first in the
// object's order taking the call's argument types, as the components come and go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RpcTable.h"

namespace vz {
namespace {

constexpr net::Rpc<int32_t> kPing{"Ping"};
constexpr net::Rpc<std::string> kSay{"Say"};

class Taker : public Component, public net::RpcReceiver {
  public:
    explicit Taker(std::string name, std::vector<std::string>& heard)
        : name_(std::move(name)), heard_(heard) {}
    void RegisterRpcs(net::RpcTable& t) override {
        t.Add(kPing, this, &Taker::Ping);
        t.Add(kSay, this, &Taker::Say);
    }
    void Ping(int32_t n) { heard_.push_back(name_ + " ping " + std::to_string(n)); }
    void Say(std::string text) { heard_.push_back(name_ + " say " + text); }

  private:
    std::string name_;
    std::vector<std::string>& heard_;
};

class Pinger : public Component, public net::RpcReceiver {
  public:
    explicit Pinger(std::vector<std::string>& heard) : heard_(heard) {}
    void RegisterRpcs(net::RpcTable& t) override { t.Add(kPing, this, &Pinger::Ping); }
    void Ping(int32_t n) { heard_.push_back("pinger " + std::to_string(n)); }

  private:
    std::vector<std::string>& heard_;
};

struct Rig {
    test::TempDir prefs;
    Content content;
    std::unique_ptr<Device> device;
    Rig() {
        content.AddScene("Test", [](Scene&) {});
        device = std::make_unique<Device>(content, DeviceConfig{.preferenceFolder = prefs.path()});
        EXPECT_TRUE(device->LoadSceneNow("Test"));
    }
};

TEST(RpcDispatch, HandlersFollowTheComponentsThatComeAndGoAfterTheFirstCall) {
    Rig rig;
    std::vector<std::string> heard;
    GameObject& o = rig.device->scene()->CreateObject("thing");
    auto& view = o.AddComponent<net::NetworkView>();
    auto& pinger = o.AddComponent<Pinger>(heard);
    view.RPC(kPing, net::Target::All, 1);
    EXPECT_FALSE(view.Dispatch("Say", net::ToArgs(std::string("hi")))) << "nobody says yet";

    // Added after the view's first calls: it is bound on the next.
    o.AddComponent<Taker>("taker", heard);
    view.RPC(kSay, net::Target::All, "hi");
    view.RPC(kPing, net::Target::All, 2);  // the pinger comes first in the object
    // A name that matches with other argument types runs nothing.
    EXPECT_FALSE(view.Dispatch("Ping", net::ToArgs(std::string("2"))));

    // Gone at the frame's end: the taker takes the pings from then on.
    rig.device->scene()->Destroy(pinger);
    view.RPC(kPing, net::Target::All, 3);
    rig.device->Step(0.02f);
    view.RPC(kPing, net::Target::All, 4);
    EXPECT_EQ(heard, (std::vector<std::string>{"pinger 1", "taker say hi", "pinger 2", "pinger 3",
                                               "taker ping 4"}));
}

}  // namespace
}  // namespace vz
