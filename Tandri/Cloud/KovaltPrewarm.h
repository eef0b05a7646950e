#pragma once

#include "Platform/Foundation/Date.h"

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tandri {

// One slot in which a value (a share) is prepared before the user asks for
// it. Touched only on the main actor; the preparation runs on a worker
// thread, since a main-actor job would never run while the main thread waits on it.
template <class T> class KovaltPrewarm {
public:
    static constexpr double freshnessSeconds = 300;

    struct Pending {
        std::string key;
        platform::Date startedAt;
        std::shared_future<T> task;

        // Whether a caller with this key may use the entry at `now`.
        bool isFreshFor(const std::string& callerKey, platform::Date now) const {
            return key == callerKey && now.timeIntervalSince(startedAt) < freshnessSeconds;
        }
    };

    // Keeps a fresh entry of the same key; otherwise starts the preparation
    // in its place. A replaced preparation runs on and its result is dropped.
    void start(std::string key, platform::Date now, std::function<T()> prepare) {
        if (pending_ && pending_->isFreshFor(key, now))
            return;
        auto promise = std::make_shared<std::promise<T>>();
        std::shared_future<T> task = promise->get_future().share();
        std::thread([promise, prepare = std::move(prepare)] {
            try {
                promise->set_value(prepare());
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        }).detach();
        pending_ = Pending{std::move(key), now, std::move(task)};
    }

    // Empties the slot and hands back what it held; the caller waits on the
    // task only when the entry is fresh for its key.
    std::optional<Pending> take() { return std::exchange(pending_, std::nullopt); }

    void clear() { pending_.reset(); }

    // Whether the slot holds a preparation that has not finished.
    bool isPreparing() const {
        return pending_ && pending_->task.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }

private:
    std::optional<Pending> pending_;
};

} // namespace tandri
