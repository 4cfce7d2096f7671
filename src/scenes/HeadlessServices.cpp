#include "scenes/HeadlessServices.h"

#include <memory>

#include "platform/ads/ScriptedAds.h"
#include "platform/audio/AudioMixer.h"
#include "platform/engine/Device.h"
#include "platform/input/InputService.h"
#include "platform/system/SystemServices.h"

namespace vz::scenes {

HeadlessServices AddHeadlessServices(Device& device) {
    HeadlessServices s;
    device.AddService(std::make_unique<input::InputService>(device));
    s.ads = &device.AddServiceAs<ads::ScriptedAds, ads::AdsClient>(std::make_unique<ads::ScriptedAds>(device.log()));
    s.system = &device.AddServiceAs<sys::RecordingSystem, sys::SystemServices>(
        std::make_unique<sys::RecordingSystem>(device));
    device.AddService(std::make_unique<audio::AudioMixer>(device));
    return s;
}

}  // namespace vz::scenes
