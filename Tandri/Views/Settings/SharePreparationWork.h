#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Tandri/App/CloudCallWorkers.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace tandri {

// The cloud work of the Us tab's share preparations still under way. An
// unpairing or a deletion of the iCloud data cancels it and waits for its
// end before its first cloud step, so that no share is saved after sharing
// stopped or the zone went. Copies share one state; any thread.
class SharePreparationWork {
public:
    SharePreparationWork();

    // Runs the work on the workers with the token cancel() cancels, which
    // the call's own token cancels too, and then the reply; a reply that
    // takes the token as well as the result hears whether it was cancelled.
    template <class Work, class Reply> void run(CloudCallWorkers& workers, Work work, Reply reply) const {
        using Value = std::invoke_result_t<Work&, const platform::CancellationToken&>;
        auto begun = begin();
        auto underWay = [token = begun.first, underWay = std::move(begun.second),
                         work = std::move(work)](const platform::CancellationToken& call) mutable {
            call.onCancel([token] { token.cancel(); });
            // Let go once the work returns, or with the call should it never run.
            const auto endsWithTheWork = std::move(underWay);
            return work(token);
        };
        if constexpr (std::is_invocable_v<Reply&, CallResult<Value>&&, const platform::CancellationToken&>)
            workers.start(std::move(underWay),
                          [token = begun.first, reply = std::move(reply)](CallResult<Value> result) mutable {
                              reply(std::move(result), token);
                          });
        else
            workers.start(std::move(underWay), std::move(reply));
    }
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
    // The token of work that starts now, and what counts it as under way while it is held.
    std::pair<platform::CancellationToken, std::shared_ptr<const void>> begin() const;

    std::shared_ptr<State> state_;
};

} // namespace tandri
