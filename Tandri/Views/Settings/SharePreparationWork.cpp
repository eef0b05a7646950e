/*
 * Counts running work under one mutex and hands out a token shared by work begun since the last
 * cancel, so a caller can signal that work and then block until the count is zero.
 */
#include "Tandri/Views/Settings/SharePreparationWork.h"

namespace tandri {

SharePreparationWork::SharePreparationWork() : state_(std::make_shared<State>()) {}

std::pair<platform::CancellationToken, std::shared_ptr<const void>> SharePreparationWork::begin() const {
    std::lock_guard lock(state_->mutex);
    ++state_->running;
    return {state_->token, std::shared_ptr<const void>(state_.get(), [state = state_](const void*) {
                std::lock_guard ending(state->mutex);
                if (--state->running == 0)
                    state->ended.notify_all();
            })};
}

void SharePreparationWork::cancel() const {
    platform::CancellationToken cancelled;
    {
        std::lock_guard lock(state_->mutex);
        // Swapping in a fresh token keeps later work uncancelled, and cancelling after the lock is
        // released keeps cancel callbacks from running under the mutex.
        cancelled = std::exchange(state_->token, platform::CancellationToken{});
    }
    cancelled.cancel();
}

void SharePreparationWork::waitUntilEnded() const {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->running == 0; });
}

} // namespace tandri
