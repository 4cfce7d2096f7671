// The services a device needs beyond its net client when nobody is at the screen: adverts that
// load on demand, a recording clipboard and URL opener, a silent mixer that still tracks what
// plays, and an input source that tests and bots feed.
#pragma once

#include <cstdint>
#include <memory>

namespace vz {
class Content;
class Device;
struct DeviceConfig;
}  // namespace vz
namespace vz::ads {
class ScriptedAds;
}
namespace vz::sys {
class RecordingSystem;
}

namespace vz::scenes {

struct HeadlessServices {
    ads::ScriptedAds* ads = nullptr;
    sys::RecordingSystem* system = nullptr;
};

HeadlessServices AddHeadlessServices(Device& device);

/// A device whose net client talks to the room service on 127.0.0.1:`servicePort`, with the
/// headless services above (the simulator's and the benchmark's devices).
[[nodiscard]] std::unique_ptr<Device> MakeHeadlessDevice(const Content& content,
                                                         const DeviceConfig& config,
                                                         uint16_t servicePort,
                                                         HeadlessServices* services = nullptr);

}  // namespace vz::scenes
