#pragma once

#include "Platform/Foundation/Subscription.h"

#include <functional>
#include <memory>

namespace platform {

// A value whose reads a recorder hears of: what it is, and how to hear its
// next changes.
class ObservedValue {
public:
    // Names the value while anyone holds the handle: unlike its address,
    // never taken by a later value.
    virtual std::weak_ptr<const void> identity() const = 0;
    [[nodiscard]] virtual Subscription observeChanges(std::function<void()> onChange) const = 0;

protected:
    ~ObservedValue() = default;
};

// Hears every observed value read on its thread while it is installed: a
// view's render installs one, so the view follows what it read and nobody
// lists it by hand.
class ObservationRecorder {
public:
    virtual ~ObservationRecorder() = default;

    // The key tells values apart cheaply while both live; the value's
    // identity tells a later value at a reused key from the one before.
    virtual void recordRead(const void* key, const ObservedValue& value) = 0;

    // Reads made on this thread go to the recorder installed last.
    static void noteRead(const void* key, const ObservedValue& value) {
        if (current_)
            current_->recordRead(key, value);
    }

    // Installs a recorder (or none) for its life; the one before comes back after.
    class Scope {
    public:
        explicit Scope(ObservationRecorder* recorder) : previous_(current_) { current_ = recorder; }
        ~Scope() { current_ = previous_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ObservationRecorder* previous_;
    };

private:
    static inline thread_local ObservationRecorder* current_ = nullptr;
};

} // namespace platform
