// Several devices in one process, each with its own engine, scene, clock, random source,
// stored settings and net client, talking to a real room service on 127.0.0.1, stepped frame
// by frame at a fixed step. Device 0 is meant to become the master client.
//
// By default the room service runs in this process and is pumped after every frame until
// nothing is in flight, so a network exchange always takes the same number of frames and a
// seeded run replays exactly. A rig can instead dial a service elsewhere (a ServerProcess).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/engine/Device.h"
#include "platform/net/NetClient.h"
#include "server/ServerConfig.h"

namespace vz::server {
class RoomServer;
}

namespace vz::test {

/// The in-process service of a rig: loopback, any free port, the service's own limits.
server::ServerConfig RigServiceConfig();

class DeviceRig {
  public:
    /// `setup` adds the services every device needs beyond the net client (ads, input…).
    using Setup = std::function<void(Device&)>;

    /// Devices meet through a room service hosted in this process.
    explicit DeviceRig(const Content& content, Setup setup = {},
                       const server::ServerConfig& service = RigServiceConfig());
    /// Devices meet through the service listening on 127.0.0.1:`servicePort`.
    DeviceRig(const Content& content, uint16_t servicePort, Setup setup = {});
    ~DeviceRig();

    /// Adds a device named `name` (log prefix), seeded with `seed`; returns its index. It runs
    /// `content` (the rig's when none: a device built from other designer data has its own).
    size_t Add(const std::string& name, uint64_t seed, const Content* content = nullptr);
    Device& operator[](size_t i) { return *slots_[i]->device; }
    net::NetClient& Net(size_t i) { return *net::NetClient::Of(*slots_[i]->device); }
    size_t size() const { return slots_.size(); }
    /// Ends device i and starts it again with the same stored settings (a restart of the app);
    /// without `goodbye` it ends the way a killed process does, its last frame its last word.
    void Restart(size_t i, bool goodbye = true);
    /// Device i stops running and goes silent without a goodbye, as a phone that crashed.
    void Freeze(size_t i) { slots_[i]->frozen = true; }
    /// Device i runs again after a freeze (a stall rather than a crash).
    void Thaw(size_t i) { slots_[i]->frozen = false; }
    bool frozen(size_t i) const { return slots_[i]->frozen; }
    /// The in-process service (null when the rig dials one elsewhere).
    server::RoomServer* service() { return service_.get(); }
    uint16_t servicePort() const { return port_; }

    float dt = 0.02f;
    /// Frames keep pace with the wall clock (for timeouts, which the network measures in real
    /// time).
    bool realTime = false;
    /// When set, devices added from now on dial this port instead of the rig's (another process
    /// of a service whose processes share one lobby).
    uint16_t devicePort = 0;
    /// The net client settings of devices added from now on (the address is the rig's).
    net::NetConfig netConfig;
    /// Runs after every frame, once its traffic has settled (checks that watch every frame).
    std::function<void()> afterFrame;
    /// One frame on every device, then the traffic it caused settles (see the class comment).
    void Step(int frames = 1);
    /// Steps until `done` holds; false after `maxFrames` frames.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 1500);

  private:
    struct Slot {
        std::string name;
        uint64_t seed;
        const Content* content = nullptr;
        bool frozen = false;
        std::unique_ptr<TempDir> prefs;
        std::unique_ptr<Device> device;
    };
    void Boot(Slot& s);
    void Settle();

    const Content& content_;
    std::unique_ptr<server::RoomServer> service_;
    uint16_t port_ = 0;
    Setup setup_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::chrono::steady_clock::time_point nextFrame_{};
};

}  // namespace vz::test
