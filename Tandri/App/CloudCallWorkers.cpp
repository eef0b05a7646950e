#include "Tandri/App/CloudCallWorkers.h"

#include <algorithm>

namespace tandri {

std::exception_ptr failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

CloudCallWorkers::CloudCallWorkers(platform::MainActor& actor) : actor_(actor) {}

CloudCallWorkers::~CloudCallWorkers() {
    stop();
}

void CloudCallWorkers::start(Call call, Continuation continuation) {
    // Finished threads are joined here, so a long-running app keeps none.
    for (auto& worker : takeWorkers(true))
        worker.thread.join();
    Worker worker{{}, platform::CancellationToken(), std::make_shared<bool>(false)};
    std::lock_guard lock(mutex_);
    worker.thread = std::thread([this, call = std::move(call), continuation = std::move(continuation),
                                 token = worker.token, finished = worker.finished, alive = alive_,
                                 working = pendingWork_.begin()]() mutable {
        std::exception_ptr failure;
        try {
            call(token);
        } catch (...) {
            failure = std::current_exception();
        }
        // Moved, so that what the continuation holds is let go on the main actor.
        actor_.post([alive, continuation = std::move(continuation), failure, working = std::move(working)] {
            if (*alive)
                continuation(failure);
        });
        std::lock_guard finishing(mutex_);
        *finished = true;
    });
    workers_.push_back(std::move(worker));
}

std::vector<CloudCallWorkers::Worker> CloudCallWorkers::takeWorkers(bool finishedOnly) {
    std::lock_guard lock(mutex_);
    std::vector<Worker> taken;
    const auto split =
        std::stable_partition(workers_.begin(), workers_.end(),
                              [finishedOnly](const Worker& w) { return finishedOnly && !*w.finished; });
    std::move(split, workers_.end(), std::back_inserter(taken));
    workers_.erase(split, workers_.end());
    return taken;
}

bool CloudCallWorkers::join() {
    auto taken = takeWorkers(false);
    for (auto& worker : taken)
        worker.thread.join();
    return !taken.empty();
}

bool CloudCallWorkers::hasRunningCalls() {
    std::lock_guard lock(mutex_);
    return std::any_of(workers_.begin(), workers_.end(),
                       [](const Worker& worker) { return !*worker.finished; });
}

void CloudCallWorkers::stop() {
    *alive_ = false;
    auto taken = takeWorkers(false);
    for (auto& worker : taken)
        worker.token.cancel();
    for (auto& worker : taken)
        worker.thread.join();
}

} // namespace tandri
