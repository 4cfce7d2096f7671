// The real vedivoz-server as a child process on 127.0.0.1, for tests that need the service in a
// process of its own (to kill it, or to start it again on the same port).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vz::test {

class ServerProcess {
  public:
    /// Starts the binary built beside the tests on `port` (0: any free one) with `extraArgs`,
    /// and returns once it has said which port it bound. Throws if it does not start.
    explicit ServerProcess(std::vector<std::string> extraArgs = {}, uint16_t port = 0);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    /// Everything it has printed so far (it is copied to our stderr as well).
    std::string Output() const;
    bool running() const;
    /// Stops it at once (two interrupts, then SIGKILL after a second).
    void Stop();
    /// Ends it at once with SIGKILL: no goodbye reaches its clients, as when its machine dies.
    void Kill();

  private:
    void Reap();

    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::thread drain_;  ///< copies the rest of its output to ours so its pipe never fills
    mutable std::mutex outputMutex_;
    std::string output_;
};

}  // namespace vz::test
