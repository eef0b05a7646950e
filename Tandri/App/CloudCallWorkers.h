#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/MainActor.h"
#include "Tandri/App/PendingBackgroundWork.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tandri {

// What the work threw, if anything.
std::exception_ptr failureOf(const std::function<void()>& work);

// Where the shell's blocking cloud calls run, so that no screen waits for the
// cloud: each call on a thread of its own with a token of its own, its
// continuation posted to the main actor with what the call threw, if
// anything. Only the continuation may touch settings, view state or the model
// context; the call gets what it needs as copies.
class CloudCallWorkers {
public:
    using Call = std::function<void(const platform::CancellationToken&)>;
    using Continuation = std::function<void(std::exception_ptr)>;

    explicit CloudCallWorkers(platform::MainActor& actor);
    // Stops; continuations still queued then never run.
    ~CloudCallWorkers();
    CloudCallWorkers(const CloudCallWorkers&) = delete;
    CloudCallWorkers& operator=(const CloudCallWorkers&) = delete;

    void start(Call call, Continuation continuation);
    // Where the continuations run.
    platform::MainActor& actor() const { return actor_; }
    // Joins the calls started so far, whose continuations are then queued;
    // whether there were any. For tests, which then run the main actor.
    bool join();
    // Whether a call started so far has not ended; once it has, its
    // continuation is already queued on the main actor.
    bool hasRunningCalls();
    // The count each call is part of until its continuation has run or been
    // dropped; other work away from the main actor joins it.
    PendingBackgroundWork& pendingWork() { return pendingWork_; }
    // Cancels the running calls' tokens and joins them; from now on no
    // continuation runs. Main actor.
    void stop();

private:
    struct Worker {
        std::thread thread;
        platform::CancellationToken token;
        std::shared_ptr<bool> finished;
    };
    std::vector<Worker> takeWorkers(bool finishedOnly);

    platform::MainActor& actor_;
    PendingBackgroundWork pendingWork_;
    std::mutex mutex_;
    std::vector<Worker> workers_;
    // Continuations run only while the workers exist; read and cleared on the main actor.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tandri
