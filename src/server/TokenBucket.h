// Rate limit: up to `burst` events at once, refilled at `rate` per second.
#pragma once

#include <chrono>

namespace vz::server {

class TokenBucket {
  public:
    using Clock = std::chrono::steady_clock;

    TokenBucket() = default;
    TokenBucket(double ratePerSecond, double burst, Clock::time_point now)
        : rate_(ratePerSecond), burst_(burst), tokens_(burst), last_(now) {}

    /// Spends one token; false when none is left (the event is over the limit).
    [[nodiscard]] bool Take(Clock::time_point now);

  private:
    double rate_ = 0;
    double burst_ = 0;
    double tokens_ = 0;
    Clock::time_point last_{};
};

}  // namespace vz::server
