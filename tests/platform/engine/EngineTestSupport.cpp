/*
 * Registers the empty scene before making the device over that content, then loads it; a failed
 * load fails the test.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace vz::test {

TestDevice::TestDevice(uint64_t seed) {
    content.AddScene("Test", [](Scene&) {});
    device = std::make_unique<Device>(
        content, DeviceConfig{.name = "T", .seed = seed, .preferenceFolder = prefs.path()});
    EXPECT_TRUE(device->LoadSceneNow("Test"));
}

}  // namespace vz::test
