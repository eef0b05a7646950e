#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/TaskScope.h"

#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace tandri {

// One read of the cloud phase, started at once, whose result the run takes
// when it reaches the step that needs it. A failure surfaces only there.
template <class T> class SyncPendingRead {
public:
    explicit SyncPendingRead(std::future<T> result, platform::CancellationToken token)
        : result_(std::move(result)), token_(std::move(token)) {}

    // Waits for the read; rethrows its failure.
    T take() {
        taken_ = true;
        return result_.get();
    }
    bool taken() const { return taken_; }
    const platform::CancellationToken& token() const { return token_; }

private:
    std::future<T> result_;
    platform::CancellationToken token_;
    bool taken_ = false;
};

// The child reads of one cloud phase, each on a thread of the task scope
// with a token of its own that the run's token cancels too. A failed read
// cancels no sibling. No read outlives the phase: every way out cancels the
// untaken ones, last started first, and joins them all.
class SyncChildTasks {
public:
    explicit SyncChildTasks(const platform::CancellationToken& runCancellation)
        : runCancellation_(runCancellation) {}
    SyncChildTasks(const SyncChildTasks&) = delete;
    SyncChildTasks& operator=(const SyncChildTasks&) = delete;
    ~SyncChildTasks() { cancelAndJoinUntaken(); }

    // The read gets its own token; its inputs must be taken before the call.
    template <class T>
    std::shared_ptr<SyncPendingRead<T>> start(std::function<T(const platform::CancellationToken&)> read) {
        platform::CancellationToken token;
        // The shared never-cancelled token would keep every run's handlers.
        if (&runCancellation_ != &platform::CancellationToken::none())
            runCancellation_.onCancel([token] { token.cancel(); });
        auto promise = std::make_shared<std::promise<T>>();
        auto pending = std::make_shared<SyncPendingRead<T>>(promise->get_future(), token);
        untakenCancels_.push_back([weak = std::weak_ptr(pending), token] {
            const auto read = weak.lock();
            if (!read || !read->taken())
                token.cancel();
        });
        scope_.start([promise, token, read = std::move(read)](const platform::CancellationToken&) {
            try {
                promise->set_value(read(token));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return pending;
    }

    // Every read is done afterwards; none has thrown into the scope.
    void cancelAndJoinUntaken() {
        for (auto cancel = untakenCancels_.rbegin(); cancel != untakenCancels_.rend(); ++cancel)
            (*cancel)();
        untakenCancels_.clear();
        scope_.join();
    }

private:
    const platform::CancellationToken& runCancellation_;
    std::vector<std::function<void()>> untakenCancels_;
    platform::TaskScope scope_;
};

} // namespace tandri
