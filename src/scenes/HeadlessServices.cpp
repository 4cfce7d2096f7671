/*
 * Assembles a device that runs with nobody at the screen: each service is moved into the device,
 * which then owns it, and the caller gets plain pointers to the adverts and system services.
 */
#include "scenes/HeadlessServices.h"

#include <memory>

#include "platform/ads/ScriptedAds.h"
#include "platform/audio/AudioMixer.h"
#include "platform/engine/Device.h"
#include "platform/input/InputService.h"
#include "platform/net/NetClient.h"
#include "platform/system/SystemServices.h"

namespace vz::scenes {

HeadlessServices AddHeadlessServices(Device& device) {
    // Borrowed pointers, good only while the device lives.
    HeadlessServices s;
    device.AddService(std::make_unique<input::InputService>(device));
    // Registered for the AdsClient interface, yet the pointer kept here has the concrete type.
    s.ads = &device.AddServiceAs<ads::ScriptedAds, ads::AdsClient>(
        std::make_unique<ads::ScriptedAds>(device.log()));
    s.system = &device.AddServiceAs<sys::RecordingSystem, sys::SystemServices>(
        std::make_unique<sys::RecordingSystem>(device));
    device.AddService(std::make_unique<audio::AudioMixer>(device));
    return s;
}

std::unique_ptr<Device> MakeHeadlessDevice(const Content& content, const DeviceConfig& config,
                                           uint16_t servicePort, HeadlessServices* services) {
    auto device = std::make_unique<Device>(content, config);
    net::NetConfig nc;
    nc.host = "127.0.0.1";
    nc.port = servicePort;
    device->AddService(std::make_unique<net::NetClient>(*device, nc));
    const HeadlessServices added = AddHeadlessServices(*device);
    // A caller that passes null still gets a device with all the services.
    if (services) *services = added;
    return device;
}

}  // namespace vz::scenes
