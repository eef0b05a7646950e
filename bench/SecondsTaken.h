#pragma once

#include <chrono>

// Wall time of one run of the body, in seconds, on the monotonic clock.
template <class Body> double secondsTaken(Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
