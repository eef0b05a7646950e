#pragma once

#include "Platform/Foundation/MainActor.h"
#include "Tandri/App/CloudCallWorkers.h"

#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace tandri::test_support {

// The cloud calls a screen starts on its workers, held until the test runs
// them: first what the main actor has queued, then each call followed by the
// main actor's reply, until nothing is left.
class CloudCallQueue {
public:
    // The workers whose calls wait here, replying on the actor; made at the first ask.
    CloudCallWorkers& workers(platform::MainActor& actor) {
        if (!workers_)
            workers_.emplace(actor, hold());
        return *workers_;
    }
    // Holds a job of a caller that runs its work away from the main actor by itself.
    std::function<void(std::function<void()>)> hold() {
        return [this](std::function<void()> call) { calls_.push_back(std::move(call)); };
    }
    void runAll(platform::MainActor& actor) {
        actor.runUntilIdle();
        while (!calls_.empty())
            runNext(actor);
    }
    // Only the oldest call, then what the main actor has queued.
    void runNext(platform::MainActor& actor) { runOne(actor, false); }
    // Only the newest call, for answers that overtake older ones.
    void runLatest(platform::MainActor& actor) { runOne(actor, true); }
    std::size_t size() const { return calls_.size(); }
    // The oldest call, for a test that runs it itself, out of turn or on a thread of its own.
    std::function<void()> take() {
        auto call = std::move(calls_.front());
        calls_.pop_front();
        return call;
    }
    void clear() { calls_.clear(); }

private:
    void runOne(platform::MainActor& actor, bool newest) {
        actor.runUntilIdle();
        if (calls_.empty())
            return;
        auto call = std::move(newest ? calls_.back() : calls_.front());
        if (newest)
            calls_.pop_back();
        else
            calls_.pop_front();
        call();
        actor.runUntilIdle();
    }

    std::deque<std::function<void()>> calls_;
    // Stopped before the calls it holds go.
    std::optional<CloudCallWorkers> workers_;
};

} // namespace tandri::test_support
