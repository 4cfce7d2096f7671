// A real redis-server for tests of several service processes, on a free loopback port, with nothing
// written to disk. It can be stopped and started again on the same port, as when Redis restarts.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vz::test {

class RedisProcess {
  public:
    /// Starts it; throws when redis-server is missing or does not answer. With a password,
    /// it answers only clients that give it.
    explicit RedisProcess(std::string password = {});
    ~RedisProcess();
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    void Stop();
    /// Freezes it (SIGSTOP) with its socket open: connects still succeed, nothing is answered,
    /// as when Redis hangs. Resume() thaws it.
    void Pause();
    void Resume();
    /// Starts it again on the same port, empty (a restart without persistence).
    void Start();

  private:
    std::uint16_t port_ = 0;
    std::string password_;
    pid_t pid_ = -1;
};

}  // namespace vz::test
