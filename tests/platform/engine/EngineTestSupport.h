// A device with a temporary preference folder and an empty "Test" scene, for engine tests.
#pragma once

#include <filesystem>
#include <memory>

#include "TempDir.h"
#include "platform/engine/Device.h"

namespace vz::test {

struct TestDevice {
    TempDir prefs;
    Content content;
    std::unique_ptr<Device> device;

    /// Registers an empty scene "Test" (plus whatever the caller adds first) and loads it.
    explicit TestDevice(uint64_t seed = 1);
    Scene& scene() { return *device->scene(); }
    void Frames(int n, float dt = 0.02f) { device->Run(n, dt); }
};

}  // namespace vz::test
