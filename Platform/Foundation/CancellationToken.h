#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Shared between a blocking call and whoever may cancel it (a watchdog on the
// timer thread, a view that goes away). Copies share one state.
class CancellationToken {
public:
    CancellationToken() : state_(std::make_shared<State>()) {}

    void cancel() const {
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->cancelled)
                return;
            state_->cancelled = true;
            handlers.swap(state_->handlers);
        }
        for (auto& handler : handlers)
            handler();
    }

    bool isCancelled() const {
        std::lock_guard lock(state_->mutex);
        return state_->cancelled;
    }

    // Runs the handler on cancellation, at once when already cancelled.
    void onCancel(std::function<void()> handler) const {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->cancelled) {
                state_->handlers.push_back(std::move(handler));
                return;
            }
        }
        handler();
    }

    // A token that is never cancelled, for callers without a cancel path.
    static const CancellationToken& none() {
        static const CancellationToken token;
        return token;
    }

private:
    struct State {
        std::mutex mutex;
        bool cancelled = false;
        std::vector<std::function<void()>> handlers;
    };
    std::shared_ptr<State> state_;
};

} // namespace platform
