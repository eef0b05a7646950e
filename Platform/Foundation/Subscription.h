/*
 * Owns one cancel callback, handed on by moves and run at most once: by cancel(), destruction or
 * assignment over it.
 */
#pragma once

#include <functional>
#include <utility>

namespace platform {

// Ends an observation when it goes out of scope (or on cancel()).
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    // A moved-from std::function may still hold its target, so the source is explicitly emptied.
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        // Emptied before the call, so a callback that re-enters cancel() finds nothing to run.
        if (auto cancel = std::exchange(cancel_, nullptr))
            cancel();
    }

private:
    std::function<void()> cancel_;
};

} // namespace platform
