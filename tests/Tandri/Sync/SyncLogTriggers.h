#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Logger.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace tandri::test_support {

// Runs the action once, on the thread that logs the first line beginning
// with the prefix: a way into the run at an exact point of it.
class OnLogLine final : public platform::LogSink {
public:
    OnLogLine(std::string prefix, std::function<void()> action)
        : prefix_(std::move(prefix)), action_(std::move(action)) {}
    void write(const platform::LogEntry& entry) override {
        if (entry.message.starts_with(prefix_) && !done_.exchange(true))
            action_();
    }

private:
    std::string prefix_;
    std::function<void()> action_;
    std::atomic<bool> done_{false};
};

// Attached for its lifetime.
class LogTrigger {
public:
    LogTrigger(std::string prefix, std::function<void()> action)
        : attachment_(std::make_shared<OnLogLine>(std::move(prefix), std::move(action))) {}

private:
    platform::LogSinkAttachment attachment_;
};

// Cancels the token at the line.
class CancelOnLogLine {
public:
    CancelOnLogLine(std::string prefix, const platform::CancellationToken& token)
        : trigger_(std::move(prefix), [token] { token.cancel(); }) {}

private:
    LogTrigger trigger_;
};

} // namespace tandri::test_support
