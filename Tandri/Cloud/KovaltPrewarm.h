#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Date.h"

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tandri {

// One slot in which a value (a share) is prepared before the user asks for
// it. Touched only on the main actor; the preparation runs on a worker
// thread, since a main-actor job would never run while the main thread waits
// on it. Each preparation gets a token of its own, which cancel() and the
// worker's own token (the app's, cancelled at shutdown) both cancel.
template <class T> class KovaltPrewarm {
public:
    static constexpr double freshnessSeconds = 300;

    // Runs a preparation away from the main actor, with the worker's token.
    using Runner = std::function<void(std::function<void(const platform::CancellationToken&)>)>;

    struct Pending {
        std::string key;
        platform::Date startedAt;
        std::shared_future<T> task;
        platform::CancellationToken cancellation;

        // Whether a caller with this key may use the entry at `now`.
        bool isFreshFor(const std::string& callerKey, platform::Date now) const {
            return key == callerKey && now.timeIntervalSince(startedAt) < freshnessSeconds;
        }
    };

    // The runner owns the threads it runs preparations on and joins them.
    explicit KovaltPrewarm(Runner runner) : runner_(std::move(runner)) {}

    // Keeps a fresh entry of the same key; otherwise starts the preparation
    // in its place. A replaced preparation runs on and its result is dropped.
    // The preparation takes the token its cloud calls are to get, or nothing.
    template <class Prepare> void start(std::string key, platform::Date now, Prepare prepare) {
        if (pending_ && pending_->isFreshFor(key, now))
            return;
        auto promise = std::make_shared<std::promise<T>>();
        std::shared_future<T> task = promise->get_future().share();
        platform::CancellationToken cancellation;
        runner_([promise, prepare = std::move(prepare),
                 cancellation](const platform::CancellationToken& worker) mutable {
            worker.onCancel([cancellation] { cancellation.cancel(); });
            try {
                if constexpr (std::is_invocable_v<Prepare&, const platform::CancellationToken&>)
                    promise->set_value(prepare(cancellation));
                else
                    promise->set_value(prepare());
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        pending_ = Pending{std::move(key), now, std::move(task), std::move(cancellation)};
    }

    // Empties the slot and hands back what it held; the caller waits on the
    // task only when the entry is fresh for its key.
    std::optional<Pending> take() { return std::exchange(pending_, std::nullopt); }

    // Empties the slot and cancels what it held, which is handed back so that
    // the caller can wait for its end.
    std::optional<Pending> cancel() {
        auto cancelled = take();
        if (cancelled)
            cancelled->cancellation.cancel();
        return cancelled;
    }

    // Whether the slot holds a preparation that has not finished.
    bool isPreparing() const {
        return pending_ && pending_->task.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }

private:
    Runner runner_;
    std::optional<Pending> pending_;
};

} // namespace tandri
