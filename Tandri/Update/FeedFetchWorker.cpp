/*
 * Passes jobs to a single long-lived thread through job_, busy_ and stopping_, which are read and
 * written under mutex_ and announced through changed_. The thread starts with the first job, and
 * the destructor joins it.
 */
#include "Tandri/Update/FeedFetchWorker.h"

namespace tandri {

FeedFetchWorker::~FeedFetchWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void FeedFetchWorker::start(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        busy_ = true;
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void FeedFetchWorker::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
}

void FeedFetchWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || job_; });
        // Tested before job_ is taken, so a stop drops a job still waiting.
        if (stopping_)
            return;
        auto job = std::move(job_);
        job_ = nullptr;
        // Unlocked while the job runs, so start, waitUntilIdle and the destructor can take mutex_
        // meanwhile.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace tandri
