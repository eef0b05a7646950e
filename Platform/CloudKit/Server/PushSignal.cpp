/*
 * Lets a thread sleep until a device may have new pushes. One counter rises with every wake, and
 * the new value is stored for one device or for all; a waiter returns once either value exceeds
 * its mark. With mark 5, the next wake stores 6 and ends the wait.
 */
#include "Platform/CloudKit/Server/PushSignal.h"

namespace platform::cloudkit {

PushSignal::PushSignal() : state_(std::make_shared<State>()) {}

PushSignal::Mark PushSignal::mark() const {
    std::lock_guard lock(state_->mutex);
    return state_->generation;
}

bool PushSignal::wait(const std::string& deviceID, Mark since, Deadline deadline,
                      const CancellationToken& cancellation) {
    // The handler takes the mutex so its notify cannot fall between a waiter's cancellation check
    // and its sleep.
    cancellation.onCancel([state = state_] {
        std::lock_guard lock(state->mutex);
        state->changed.notify_all();
    });
    std::unique_lock lock(state_->mutex);
    const auto woken = [&] {
        if (state_->allWoken > since)
            return true;
        const auto found = state_->woken.find(deviceID);
        return found != state_->woken.end() && found->second > since;
    };
    while (!woken()) {
        // The condition is tested once more, so a wake that arrives right at the deadline still
        // counts.
        if (cancellation.isCancelled() ||
            state_->changed.wait_until(lock, deadline) == std::cv_status::timeout)
            return woken();
    }
    return true;
}

void PushSignal::wake(const std::string& deviceID) {
    std::lock_guard lock(state_->mutex);
    state_->woken[deviceID] = ++state_->generation;
    state_->changed.notify_all();
}

void PushSignal::wakeAll() {
    std::lock_guard lock(state_->mutex);
    state_->allWoken = ++state_->generation;
    state_->changed.notify_all();
}

} // namespace platform::cloudkit
