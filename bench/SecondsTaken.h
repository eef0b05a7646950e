#pragma once

#include <chrono>

// Wall time of one run of the body, in seconds, on the monotonic clock.
template <class Body> double secondsTaken(Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs both sides of a round, each going first in turn, so neither always
// meets the caches the other left.
template <class Ours, class Theirs> void inTurn(int round, Ours&& ours, Theirs&& theirs) {
    if (round % 2) {
        ours();
        theirs();
    } else {
        theirs();
        ours();
    }
}
