// The real vedivoz-server as a child process on 127.0.0.1, for tests that cross the network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vz::test {

/// A UDP port on 127.0.0.1 that was free a moment ago.
uint16_t FreeUdpPort();

class ServerProcess {
public:
    /// Starts the binary built beside the tests with `--port <free port>` and `extraArgs`.
    explicit ServerProcess(std::vector<std::string> extraArgs = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint16_t port() const { return port_; }
    bool running() const;
    /// Stops it (SIGTERM, then SIGKILL after a second).
    void Stop();

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

}  // namespace vz::test
