#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Tandri/Views/CloudCallRunner.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tandri {

// The cloud work of the Us tab's share preparations still under way. An
// unpairing or a deletion of the iCloud data cancels it and waits for its
// end before its first cloud step, so that no share is saved after sharing
// stopped or the zone went. Copies share one state; any thread.
class SharePreparationWork {
public:
    SharePreparationWork();

    // Runs the work through the runner with the token cancel() cancels.
    void run(const CloudCallRunner& runner,
             std::function<void(const platform::CancellationToken&)> work) const;
    // Cancels the work under way; work run later gets a fresh token.
    void cancel() const;
    // Blocks until no work is under way; off the main actor.
    void waitUntilEnded() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
        platform::CancellationToken token;
    };
    std::shared_ptr<State> state_;
};

} // namespace tandri
