#include "DeviceRig.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "server/RoomServer.h"

namespace vz::test {

server::ServerConfig RigServiceConfig() {
    server::ServerConfig c;
    c.bindAddress = "127.0.0.1";
    c.port = 0;
    return c;
}

DeviceRig::DeviceRig(const Content& content, Setup setup, const server::ServerConfig& service)
    : content_(content), setup_(std::move(setup)) {
    std::string error;
    service_ = server::RoomServer::Create(service, &error);
    if (!service_) throw std::runtime_error("the rig's room service did not start: " + error);
    port_ = service_->Port();
}

DeviceRig::DeviceRig(const Content& content, uint16_t servicePort, Setup setup)
    : content_(content), port_(servicePort), setup_(std::move(setup)) {}

DeviceRig::~DeviceRig() {
    // Say goodbye properly so the service does not wait out a timeout for each device.
    for (auto& s : slots_)
        if (auto* n = net::NetClient::Of(*s->device)) n->Disconnect();
    for (int i = 0; i < 3; ++i) Step();
    slots_.clear();
    if (service_) service_->Poll(0);
}

void DeviceRig::Boot(Slot& s) {
    DeviceConfig config;
    config.name = s.name;
    config.seed = s.seed;
    config.preferenceFolder = s.prefs->path();
    s.device = std::make_unique<Device>(*s.content, config);
    net::NetConfig nc = netConfig;
    // A round trip here is as long as the other devices' frames, which a busy machine stretches:
    // the transport must not take that for congestion and drop state, or runs would differ.
    nc.throttleState = false;
    nc.host = "127.0.0.1";
    nc.port = devicePort != 0 ? devicePort : port_;
    s.device->AddService(std::make_unique<net::NetClient>(*s.device, nc));
    if (setup_) setup_(*s.device);
}

size_t DeviceRig::Add(const std::string& name, uint64_t seed, const Content* content) {
    auto s = std::make_unique<Slot>();
    s->name = name;
    s->seed = seed;
    s->content = content ? content : &content_;
    s->prefs = std::make_unique<TempDir>();
    Boot(*s);
    slots_.push_back(std::move(s));
    return slots_.size() - 1;
}

void DeviceRig::Restart(size_t i, bool goodbye) {
    Slot& s = *slots_[i];
    if (goodbye) {
        if (auto* n = net::NetClient::Of(*s.device)) n->Disconnect();
        s.device->Step(dt);
        Settle();
    }
    s.device.reset();
    s.frozen = false;
    Boot(s);
}

void DeviceRig::Settle() {
    if (!service_) {
        // A service in another process: give loopback packets a moment to cross.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return;
    }
    // Loopback hands a datagram to the receiving socket within the send, so one service pass
    // answers everything the frame sent and one client pass takes in the answers. Keep passing
    // until no client has anything unacknowledged: then the service has all they sent, and
    // they hold all it sent back, queued for their next frame (the session does not change
    // between frames: a client hears of a room or the lobby in the frame its game does).
    for (int pass = 0;; ++pass) {
        service_->Poll(0);
        bool busy = false;
        for (auto& s : slots_) {
            if (s->frozen) continue;
            net::RoomClient& c = net::NetClient::Of(*s->device)->session();
            c.Pump();
            busy = busy || c.InFlight();
        }
        if (!busy) break;
        // Only a datagram the kernel has not handed over yet gets here; wait for it a little.
        if (pass > 10) std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (pass > 4000) break;
    }
    service_->Poll(0);
}

void DeviceRig::Step(int frames) {
    for (int f = 0; f < frames; ++f) {
        for (auto& s : slots_)
            if (!s->frozen) s->device->Step(dt);
        Settle();
        if (afterFrame) afterFrame();
        if (realTime) {
            // Never catch up after a slow frame: the game would see a burst of short ones.
            const auto now = std::chrono::steady_clock::now();
            const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<float>(dt));
            if (nextFrame_ > now) std::this_thread::sleep_until(nextFrame_);
            nextFrame_ = std::max(nextFrame_, now) + step;
        }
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
