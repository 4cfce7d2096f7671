// A bad mobile link for the rig: a UDP relay on 127.0.0.1 between devices and the room service
// that loses, delays and jitters datagrams (each way on its own) and can go silent at the flip of
// a switch. It runs on its own thread, so the delays are real time whatever the frames do.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vz::test {

struct LinkConditions {
    double loss = 0;      ///< share of datagrams dropped, 0..1, each on its own draw
    double delayMs = 0;   ///< one-way delay added to every datagram kept
    double jitterMs = 0;  ///< the delay varies uniformly by up to this much either way
};

class LossyLink {
  public:
    /// Devices dial 127.0.0.1:port(); each device address gets its own socket towards the service
    /// at 127.0.0.1:servicePort, so the service sees them as the peers they are.
    LossyLink(std::uint16_t servicePort, LinkConditions toService, LinkConditions toDevice,
              std::uint64_t seed = 1);
    ~LossyLink();
    LossyLink(const LossyLink&) = delete;
    LossyLink& operator=(const LossyLink&) = delete;

    std::uint16_t port() const { return port_; }
    /// Silent: every datagram either way is dropped, those already on their way included.
    void SetSilent(bool silent) { silent_ = silent; }
    void SetConditions(LinkConditions toService, LinkConditions toDevice);

    struct Counts {
        std::uint64_t kept = 0;
        std::uint64_t lost = 0;
    };
    Counts counts() const;

  private:
    struct State;
    void Run();

    std::unique_ptr<State> state_;
    std::uint16_t port_ = 0;
    std::atomic<bool> silent_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vz::test
