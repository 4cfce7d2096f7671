#include "DeviceRig.h"

#include <chrono>
#include <thread>

namespace vz::test {

DeviceRig::DeviceRig(const Content& content, uint16_t servicePort, Setup setup)
    : content_(content), port_(servicePort), setup_(std::move(setup)) {}

DeviceRig::~DeviceRig() {
    // Say goodbye properly so the service does not wait out a timeout for each device.
    for (auto& s : slots_)
        if (auto* n = net::NetClient::Of(*s->device)) n->Disconnect();
    for (int i = 0; i < 3; ++i) Step();
}

void DeviceRig::Boot(Slot& s) {
    DeviceConfig config;
    config.name = s.name;
    config.seed = s.seed;
    config.preferenceFolder = s.prefs->path();
    s.device = std::make_unique<Device>(content_, config);
    net::NetConfig nc;
    nc.host = "127.0.0.1";
    nc.port = port_;
    s.device->AddService(std::make_unique<net::NetClient>(*s.device, nc));
    if (setup_) setup_(*s.device);
}

size_t DeviceRig::Add(const std::string& name, uint64_t seed) {
    auto s = std::make_unique<Slot>();
    s->name = name;
    s->seed = seed;
    s->prefs = std::make_unique<TempDir>();
    Boot(*s);
    slots_.push_back(std::move(s));
    return slots_.size() - 1;
}

void DeviceRig::Restart(size_t i) {
    Slot& s = *slots_[i];
    if (auto* n = net::NetClient::Of(*s.device)) n->Disconnect();
    s.device->Step(dt);
    s.device.reset();
    Boot(s);
}

void DeviceRig::Step(int frames) {
    for (int f = 0; f < frames; ++f) {
        for (auto& s : slots_) s->device->Step(dt);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

bool DeviceRig::StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int f = 0; f < maxFrames; ++f) {
        if (done()) return true;
        Step();
    }
    return done();
}

}  // namespace vz::test
