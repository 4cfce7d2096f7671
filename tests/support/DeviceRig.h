// Several devices in one process, each with its own engine, scene, clock, random source,
// stored settings and net client, talking to a real room service on 127.0.0.1, stepped frame
// by frame at a fixed step. Device 0 is meant to become the master client.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "TempDir.h"
#include "platform/engine/Device.h"
#include "platform/net/NetClient.h"

namespace vz::test {

class DeviceRig {
public:
    /// `setup` adds the services every device needs beyond the net client (ads, input…).
    using Setup = std::function<void(Device&)>;

    DeviceRig(const Content& content, uint16_t servicePort, Setup setup = {});
    ~DeviceRig();

    /// Adds a device named `name` (log prefix), seeded with `seed`; returns its index.
    size_t Add(const std::string& name, uint64_t seed);
    Device& operator[](size_t i) { return *slots_[i]->device; }
    net::NetClient& Net(size_t i) { return *net::NetClient::Of(*slots_[i]->device); }
    size_t size() const { return slots_.size(); }
    /// Ends device i and starts it again with the same stored settings (a restart of the app).
    void Restart(size_t i);

    float dt = 0.02f;
    /// One frame on every device, then a moment for loopback packets to cross.
    void Step(int frames = 1);
    /// Steps until `done` holds; false after `maxFrames` frames.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 1500);

private:
    struct Slot {
        std::string name;
        uint64_t seed;
        std::unique_ptr<TempDir> prefs;
        std::unique_ptr<Device> device;
    };
    void Boot(Slot& s);

    const Content& content_;
    uint16_t port_;
    Setup setup_;
    std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace vz::test
