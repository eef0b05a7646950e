/*
 * Tops up the caller's bucket for the time since its last request, then either spends one token or
 * answers how long to wait.
 */
#include "Platform/CloudKit/Service/RequestRateLimiter.h"

#include <algorithm>

namespace platform::cloudkit {

std::optional<double> RequestRateLimiter::take(const std::string& caller, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto [found, added] = buckets_.try_emplace(caller, Bucket{burst_, now});
    Bucket& bucket = found->second;
    const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
    bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, elapsed) * rate_);
    bucket.updated = now;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return std::nullopt;
    }
    // At 2 requests a second with 0.5 tokens left, the wait is 0.5 / 2 = 0.25 seconds.
    return (1 - bucket.tokens) / rate_;
}

} // namespace platform::cloudkit
