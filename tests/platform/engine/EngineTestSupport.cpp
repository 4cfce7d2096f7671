#include "EngineTestSupport.h"

#include <random>

namespace vz::test {

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("vz-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TestDevice::TestDevice(uint64_t seed) {
    content.AddScene("Test", [](Scene&) {});
    device = std::make_unique<Device>(content, DeviceConfig{.name = "T", .seed = seed, .preferenceFolder = prefs.path()});
    device->LoadSceneNow("Test");
}

}  // namespace vz::test
