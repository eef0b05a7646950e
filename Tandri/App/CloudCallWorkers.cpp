/*
 * Runs each blocking cloud call on a worker and brings its reply back to the main actor. `start`
 * folds work and reply into one `Call`; `startCall` gives it a token and a finished flag, launches
 * it and lists it in `workers_`, which `mutex_` guards. The shared `alive_` flag is looked at
 * again when a posted reply comes up, so `stop` also silences replies that are already queued.
 */
#include "Tandri/App/CloudCallWorkers.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/ProcessInfo.h"

#include <algorithm>

namespace tandri {

std::exception_ptr failureOf(const std::function<void()>& work) {
    return callResultOf(work).error();
}

CloudCallWorkers::CloudCallWorkers(platform::MainActor& actor, Launch launch)
    : actor_(actor), launch_(std::move(launch)) {}

CloudCallWorkers::~CloudCallWorkers() {
    stop();
}

void CloudCallWorkers::startCall(Call call) {
    if (!*alive_)
        return;
    // Finished threads are joined here, so a long-running app keeps none.
    joinAll(takeWorkers(true));
    Worker worker{{}, platform::CancellationToken(), std::make_shared<std::atomic<bool>>(false)};
    // Holds nothing of the workers themselves, so that a test's body run late finds nothing gone.
    auto body = [&actor = actor_, call = std::move(call), token = worker.token, finished = worker.finished,
                 alive = alive_, working = pendingWork_.begin()]() mutable {
        if (auto reply = call(token))
            actor.post([alive, reply = std::move(reply), working = std::move(working)] {
                if (*alive)
                    reply();
            });
        // Reached with the hold still here only when there was no reply; otherwise it has moved
        // into the posted job. The finished flag comes last, because a worker that shows it may be
        // taken and joined at once.
        working.reset();
        *finished = true;
    };
    // Held from the launch until the worker is listed, so `takeWorkers` and `hasRunningCalls`
    // cannot miss a thread that has already started.
    std::lock_guard lock(mutex_);
    if (launch_)
        launch_(std::move(body));
    else
        worker.thread = std::thread(std::move(body));
    workers_.push_back(std::move(worker));
}

void CloudCallWorkers::logUnheardError(const std::exception_ptr& error) {
    // Errors arrive here on worker threads; a local static is initialised once even when two of
    // them come first together.
    static const platform::Logger logger(platform::ProcessInfo::current().bundleIdentifier,
                                         "CloudCallWorkers");
    withException(error, [](const std::exception& thrown) {
        logger.error("cloud call failed: " + platform::escapedForLog(thrown.what()));
    });
}

std::vector<CloudCallWorkers::Worker> CloudCallWorkers::takeWorkers(bool finishedOnly) {
    std::lock_guard lock(mutex_);
    std::vector<Worker> taken;
    // The predicate is true for workers that stay. With `finishedOnly` and the list running A,
    // finished B, running C, A and C stay in order and B is taken; without it the predicate is
    // false throughout and all are taken.
    const auto split =
        std::stable_partition(workers_.begin(), workers_.end(),
                              [finishedOnly](const Worker& w) { return finishedOnly && !*w.finished; });
    std::move(split, workers_.end(), std::back_inserter(taken));
    workers_.erase(split, workers_.end());
    return taken;
}

void CloudCallWorkers::joinAll(std::vector<Worker> workers) {
    // A test's launch runs its bodies on no thread of ours.
    for (auto& worker : workers)
        if (worker.thread.joinable())
            worker.thread.join();
}

bool CloudCallWorkers::join() {
    auto taken = takeWorkers(false);
    const bool any = !taken.empty();
    joinAll(std::move(taken));
    return any;
}

bool CloudCallWorkers::hasRunningCalls() {
    std::lock_guard lock(mutex_);
    return std::any_of(workers_.begin(), workers_.end(),
                       [](const Worker& worker) { return !*worker.finished; });
}

void CloudCallWorkers::stop() {
    *alive_ = false;
    auto taken = takeWorkers(false);
    // Every token is cancelled before the first join, so the calls wind down side by side. A
    // second `stop`, such as the destructor's, finds the list empty and does nothing more.
    for (auto& worker : taken)
        worker.token.cancel();
    joinAll(std::move(taken));
}

} // namespace tandri
