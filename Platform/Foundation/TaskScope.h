#pragma once

#include "Platform/Foundation/CancellationToken.h"

#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Child tasks of one blocking call, each on a thread of its own with a token
// of its own. The first child to fail cancels the others' tokens; join()
// waits for all of them, newest first, and rethrows that first failure. The
// destructor joins too, so no child outlives the call that started it.
class TaskScope {
public:
    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    ~TaskScope() { joinAll(); }

    void start(std::function<void(const CancellationToken&)> task) {
        CancellationToken token;
        {
            std::lock_guard lock(mutex_);
            tokens_.push_back(token);
        }
        threads_.emplace_back([this, token, task = std::move(task)] {
            try {
                task(token);
            } catch (...) {
                fail(std::current_exception());
            }
        });
    }

    void join() {
        joinAll();
        std::lock_guard lock(mutex_);
        if (firstFailure_)
            std::rethrow_exception(firstFailure_);
    }

private:
    void fail(std::exception_ptr failure) {
        std::vector<CancellationToken> others;
        {
            std::lock_guard lock(mutex_);
            if (firstFailure_)
                return;
            firstFailure_ = std::move(failure);
            others = tokens_;
        }
        for (const auto& token : others)
            token.cancel();
    }

    void joinAll() {
        for (auto thread = threads_.rbegin(); thread != threads_.rend(); ++thread)
            if (thread->joinable())
                thread->join();
    }

    std::mutex mutex_;
    std::vector<CancellationToken> tokens_;
    std::exception_ptr firstFailure_;
    std::vector<std::thread> threads_;
};

} // namespace platform
