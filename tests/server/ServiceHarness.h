// A room service and any number of clients in one thread, pumped together until a condition
// holds or a deadline passes. Everything runs on 127.0.0.1 with an ephemeral port.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RawPeer.h"
#include "platform/net/RoomClient.h"
#include "server/ShardedService.h"

namespace vz::testing {

struct TestClient {
    net::RoomClient client;
    std::vector<net::RoomEvent> events;  ///< everything polled so far, in order
    bool paused = false;                 ///< not serviced: looks silent to the service

    explicit TestClient(net::RoomClientConfig config) : client(std::move(config)) {}

    template <class E>
    std::vector<const E*> All() const {
        std::vector<const E*> out;
        for (const auto& e : events)
            if (const E* p = std::get_if<E>(&e)) out.push_back(p);
        return out;
    }
    template <class E>
    const E* Last() const {
        auto all = All<E>();
        return all.empty() ? nullptr : all.back();
    }
    template <class E>
    std::size_t Count() const {
        return All<E>().size();
    }
};

class ServiceHarness {
  public:
    /// Test defaults: short timeouts so a silent peer is noticed in about a second.
    static server::ServerConfig TestConfig();

    /// With shards > 1 the service runs as that many shards on one port, all pumped here.
    explicit ServiceHarness(server::ServerConfig config = TestConfig(), std::size_t shards = 1);

    server::ShardedService& Server() { return *server_; }
    std::uint16_t Port() const { return server_->Port(); }

    TestClient& AddClient(const std::string& nickName = "Player");
    /// The raw peer is pumped with the rest from now on; it must outlive the harness's pumping.
    void Attach(RawPeer& raw) { raws_.push_back(&raw); }
    /// Polls service and clients until done() or the deadline; returns done().
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    /// Polls for a fixed time, for asserting that something does not arrive.
    void PumpFor(std::chrono::milliseconds duration);
    /// Several clients' messages travel in the order of their own channel only; this settles them.
    void Settle() { PumpFor(std::chrono::milliseconds(60)); }

    template <class E>
    bool WaitFor(TestClient& c, std::size_t count = 1) {
        return PumpUntil([&] { return c.Count<E>() >= count; });
    }

    /// Connects and waits for ConnectedToMaster.
    bool Connect(TestClient& c, const std::string& appVersion = "1",
                 const std::string& fingerprint = {});
    bool CreateRoom(TestClient& c, const std::string& name,
                    net::RoomOptions options = {2, true, true});
    bool JoinRoom(TestClient& c, const std::string& name);
    /// Connected client a creates `name`, b joins it; both see each other.
    bool Pair(TestClient& a, TestClient& b, const std::string& name,
              net::RoomOptions options = {2, true, true});

  private:
    void PumpOnce();

    std::unique_ptr<server::ShardedService> server_;
    std::vector<std::unique_ptr<TestClient>> clients_;
    std::vector<RawPeer*> raws_;
};

}  // namespace vz::testing
