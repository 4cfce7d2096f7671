// Command-line flags of vedivoz-server, kept beside the config they fill.
#pragma once

#include <optional>

#include "server/ServerConfig.h"

namespace vz::server {

/// Fills config from argv. Returns an exit code when the process should stop now
/// (--help: 0, a bad flag: non-zero), or nothing when the service should start.
[[nodiscard]] std::optional<int> ParseServerArgs(int argc, const char* const* argv,
                                                 ServerConfig& config);

}  // namespace vz::server
