// Settings of vedivoz-server: command-line flags and a JSON file (--config) holding the same
// settings under the same names, kept beside the config they fill. Flags override the file.
#pragma once

#include <iosfwd>
#include <optional>

#include "server/ServerConfig.h"

namespace vz::server {

/// Fills config from the file --config names, then from the other flags of argv. Returns an
/// exit code when the process should stop now (--help: 0, a bad flag or file: non-zero, the
/// reason written to err), or nothing when the service should start.
[[nodiscard]] std::optional<int> ParseServerArgs(int argc, const char* const* argv,
                                                 ServerConfig& config);
[[nodiscard]] std::optional<int> ParseServerArgs(int argc, const char* const* argv,
                                                 ServerConfig& config, std::ostream& out,
                                                 std::ostream& err);

/// "a.b.c.d:port" split into its parts; nothing unless the address is IPv4 and the port 0..65535.
struct HostPort {
    std::string host;
    std::uint16_t port = 0;
};
[[nodiscard]] std::optional<HostPort> ParseHostPort(const std::string& text);

}  // namespace vz::server
