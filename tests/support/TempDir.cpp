/*
 * Creates a randomly named folder under the system's temporary directory and removes it with its
 * contents on destruction, discarding any error.
 */
#include "TempDir.h"

#include <random>
#include <string>

namespace vz::test {

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("vz-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace vz::test
