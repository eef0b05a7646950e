#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tandri {

// The one thread the updater's fetches run on, kept for the updater's life:
// a thread per check would set up the TLS library's per-thread state each
// time. Runs one job at a time.
class FeedFetchWorker {
public:
    FeedFetchWorker() = default;
    // Drops a job not yet started and waits for the one running.
    ~FeedFetchWorker();
    FeedFetchWorker(const FeedFetchWorker&) = delete;
    FeedFetchWorker& operator=(const FeedFetchWorker&) = delete;

    // The caller starts one job only after the previous one has ended.
    void start(std::function<void()> job);
    // Returns once no job is waiting or running.
    void waitUntilIdle();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tandri
