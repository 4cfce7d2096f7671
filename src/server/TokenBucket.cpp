/*
 * Refills by elapsed time, capped at the burst, then spends one: at rate 2, half a second restores
 * one token.
 */
#include "server/TokenBucket.h"

#include <algorithm>

namespace vz::server {

bool TokenBucket::Take(Clock::time_point now) {
    if (now > last_) {
        const double seconds = std::chrono::duration<double>(now - last_).count();
        tokens_ = std::min(burst_, tokens_ + seconds * rate_);
        last_ = now;
    }
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

}  // namespace vz::server
