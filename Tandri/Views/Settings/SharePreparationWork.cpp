#include "Tandri/Views/Settings/SharePreparationWork.h"

#include <utility>

namespace tandri {

SharePreparationWork::SharePreparationWork() : state_(std::make_shared<State>()) {}

void SharePreparationWork::run(const CloudCallRunner& runner,
                               std::function<void(const platform::CancellationToken&)> work) const {
    platform::CancellationToken token;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->running;
        token = state_->token;
    }
    runner([state = state_, token, work = std::move(work)] {
        struct Ended {
            std::shared_ptr<State> state;
            ~Ended() {
                std::lock_guard lock(state->mutex);
                if (--state->running == 0)
                    state->ended.notify_all();
            }
        } ended{state};
        work(token);
    });
}

void SharePreparationWork::cancel() const {
    platform::CancellationToken cancelled;
    {
        std::lock_guard lock(state_->mutex);
        cancelled = std::exchange(state_->token, platform::CancellationToken{});
    }
    cancelled.cancel();
}

void SharePreparationWork::waitUntilEnded() const {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->running == 0; });
}

} // namespace tandri
