#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform::cloudkit {

// A bucket of requests per caller that refills at a steady rate: a burst
// passes, a flood is told when to come back.
class RequestRateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RequestRateLimiter(double requestsPerSecond, double burst) : rate_(requestsPerSecond), burst_(burst) {}

    // None when the request may go ahead; else the seconds until one may.
    std::optional<double> take(const std::string& caller, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
    };

    double rate_;
    double burst_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

} // namespace platform::cloudkit
