// The services a device needs beyond its net client when nobody is at the screen: adverts that
// load on demand, a recording clipboard and URL opener, a silent mixer that still tracks what
// plays, and an input source that tests and bots feed.
#pragma once

namespace vz {
class Device;
}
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

}  // namespace vz::scenes
