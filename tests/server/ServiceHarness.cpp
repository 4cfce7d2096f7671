/*
 * Drives a sharded room service and its test clients from the calling thread. Each pump round
 * polls the service, moves every unpaused client's new events into that client's list, services
 * the attached raw peers and polls the service again. The connect and room helpers send a request,
 * pump until the list or the client's state shows an outcome, and return whether it succeeded. A
 * client has to come from AddClient to be pumped at all.
 */
#include "ServiceHarness.h"

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <thread>

namespace vz::testing {

server::ServerConfig ServiceHarness::TestConfig() {
    server::ServerConfig c;
    c.port = 0;
    c.region = "test";
    c.minTimeoutMs = 300;
    c.maxTimeoutMs = 30000;
    c.lobbyStatsIntervalMs = 100;
    return c;
}

ServiceHarness::ServiceHarness(server::ServerConfig config, std::size_t shards) {
    spdlog::set_level(spdlog::level::warn);
    std::string error;
    server_ = server::ShardedService::Create(config, shards, &error);
    if (!server_) throw std::runtime_error("room service did not start: " + error);
}

TestClient& ServiceHarness::AddClient(const std::string& nickName) {
    net::RoomClientConfig config;
    config.nickName = nickName;
    config.connectTimeoutMs = 2000;
    // Held by pointer so that references returned earlier stay valid when the vector grows.
    clients_.push_back(std::make_unique<TestClient>(config));
    return *clients_.back();
}

void ServiceHarness::PumpOnce() {
    server_->Poll(0);
    for (auto& c : clients_) {
        // Its events also stay unpolled until the pause ends.
        if (c->paused) continue;
        c->client.Service();
        while (auto e = c->client.PollEvent()) c->events.push_back(std::move(*e));
    }
    for (RawPeer* r : raws_) r->Service();
    // A second poll lets the service take up what the peers sent this round, without waiting for
    // the next.
    server_->Poll(0);
}

bool ServiceHarness::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // Checked after done(), so a condition met by the last round still counts even past the
        // deadline.
        if (std::chrono::steady_clock::now() > deadline) return false;
        PumpOnce();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void ServiceHarness::PumpFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        PumpOnce();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool ServiceHarness::Connect(TestClient& c, const std::string& appVersion,
                             const std::string& fingerprint) {
    const std::size_t before = c.Count<net::ConnectedToMaster>();
    if (!c.client.Connect("127.0.0.1", Port(), appVersion, fingerprint)) return false;
    return PumpUntil([&] {
               return c.Count<net::ConnectedToMaster>() > before ||
                      c.Count<net::ConnectFailed>() > 0;
           }) &&
           c.client.IsConnected();
}

bool ServiceHarness::CreateRoom(TestClient& c, const std::string& name, net::RoomOptions options) {
    // Events are never cleared here: a client that has joined once starts at 1, and only a second
    // JoinedRoom means success.
    const std::size_t before = c.Count<net::JoinedRoom>();
    if (!c.client.CreateRoom(name, options)) return false;
    return PumpUntil([&] {
               return c.Count<net::JoinedRoom>() > before || c.Count<net::CreateRoomFailed>() > 0;
           }) &&
           c.Count<net::JoinedRoom>() > before;
}

bool ServiceHarness::JoinRoom(TestClient& c, const std::string& name) {
    const std::size_t before = c.Count<net::JoinedRoom>();
    if (!c.client.JoinRoom(name)) return false;
    return PumpUntil([&] {
               return c.Count<net::JoinedRoom>() > before || c.Count<net::JoinRoomFailed>() > 0;
           }) &&
           c.Count<net::JoinedRoom>() > before;
}

bool ServiceHarness::Pair(TestClient& a, TestClient& b, const std::string& name,
                          net::RoomOptions options) {
    if (!CreateRoom(a, name, options) || !JoinRoom(b, name)) return false;
    // JoinRoom waits on b's events alone, so a may not have counted b yet.
    return PumpUntil(
        [&] { return a.client.RoomPlayerCount() == 2 && b.client.RoomPlayerCount() == 2; });
}

}  // namespace vz::testing
