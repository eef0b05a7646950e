#pragma once

#include "Platform/Foundation/CancellationToken.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::cloudkit {

// Wakes whoever waits for a device's pushes once a write that queued one for
// it has committed. Take a mark before looking at the queue, then wait with
// it: a push committed after the mark ends the wait at once, so none is missed
// between the look and the wait. A wake may come without a push (look again).
class PushSignal {
public:
    using Mark = std::uint64_t;
    using Deadline = std::chrono::steady_clock::time_point;

    PushSignal();

    Mark mark() const;
    // True when woken for the device since the mark; false at the deadline or
    // when the token is cancelled.
    bool wait(const std::string& deviceID, Mark since, Deadline deadline,
              const CancellationToken& cancellation = CancellationToken::none());

    void wake(const std::string& deviceID);
    // For when pushes may have come unseen (a lost listening connection).
    void wakeAll();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        Mark generation = 0;
        Mark allWoken = 0;
        std::map<std::string, Mark> woken; // device → the generation of its latest wake
    };
    // Shared with cancellation handlers, which may run after a wait returned.
    std::shared_ptr<State> state_;
};

} // namespace platform::cloudkit
