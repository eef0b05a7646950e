/*
 * Keeps a queue of planned faults and blocks the calls that are meant to hang or finish late.
 * Tests queue faults, and the cloud's side takes the matching one for each call and passes
 * blocking kinds to hold. One mutex guards all of the state, and one condition variable announces
 * releases, cancellations and newly held calls, so each waiter rechecks its own condition.
 */
#include "Platform/CloudKit/FaultInjector.h"

#include <algorithm>
#include <chrono>

namespace platform::cloudkit {

FaultInjector::FaultInjector() : state_(std::make_shared<State>()) {}

void FaultInjector::inject(Fault fault) {
    std::lock_guard lock(state_->mutex);
    state_->faults.push_back(std::move(fault));
}

// Calls already held stay blocked, and unused release permits survive, so an earlier release can
// still free a later late completion.
void FaultInjector::clear() {
    std::lock_guard lock(state_->mutex);
    state_->faults.clear();
    state_->delayedListings = 0;
}

// Permits add up: two releases before any late completion let the next two through. All waiters
// are notified because a single wake-up could reach one waiting for something else.
void FaultInjector::releaseLateCompletion() {
    std::lock_guard lock(state_->mutex);
    ++state_->releasePermits;
    state_->changed.notify_all();
}

void FaultInjector::waitForHeldCalls(int count) const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->heldCalls >= count; });
}

std::optional<Fault> FaultInjector::take(CloudOperation operation, const std::string& deviceID) {
    std::lock_guard lock(state_->mutex);
    auto& faults = state_->faults;
    const auto found = std::find_if(faults.begin(), faults.end(), [&](const Fault& fault) {
        return fault.operation == operation && (!fault.deviceID || *fault.deviceID == deviceID);
    });
    if (found == faults.end())
        return std::nullopt;
    // Copied before the entry may be erased. With a count of 2, the first match leaves 1 and the
    // second reaches 0 and removes it; a count of 0 still fires once.
    Fault taken = *found;
    if (--found->count <= 0)
        faults.erase(found);
    return taken;
}

void FaultInjector::hold(FaultKind kind, const CancellationToken& cancellation,
                         const OperationConfiguration& configuration) {
    // Decides which timeout message is thrown; equal limits count as the request's. With request 5
    // and resource 2, the wait lasts 2 seconds and reports the resource.
    const bool requestLimitFirst =
        configuration.timeoutIntervalForRequest <= configuration.timeoutIntervalForResource;
    const double limit =
        std::min(configuration.timeoutIntervalForRequest, configuration.timeoutIntervalForResource);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::max(limit, 0.0)));
    auto cancelled = std::make_shared<bool>(false);
    std::weak_ptr<State> weakState = state_;
    // Registered before the mutex is taken, because the callback locks it too and would deadlock
    // if run on this thread during registration. It may also outlive this call, hence the shared
    // flag and the weak pointer, which makes it do nothing once the state is gone.
    cancellation.onCancel([weakState, cancelled] {
        if (const auto state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            *cancelled = true;
            state->changed.notify_all();
        }
    });

    std::unique_lock lock(state_->mutex);
    ++state_->heldCalls;
    // Wakes waitForHeldCalls, which can proceed only once the wait below gives up the mutex, so
    // the call it counts is then truly waiting.
    state_->changed.notify_all();
    const bool waitsForRelease = kind == FaultKind::completeLate;
    const bool woken = state_->changed.wait_until(
        lock, deadline, [&] { return *cancelled || (waitsForRelease && state_->releasePermits > 0); });
    --state_->heldCalls;
    // Reached only by a late completion holding a permit, as a hang can be woken only by
    // cancellation. When both have happened, cancellation wins and the permit stays for another
    // call.
    if (woken && !*cancelled) {
        --state_->releasePermits;
        return;
    }
    if (*cancelled)
        throw CloudError(CloudErrorCode::operationCancelled);
    throw CloudError(CloudErrorCode::networkFailure,
                     requestLimitFirst ? "The request timed out." : "The resource timed out.");
}

// Replaces an earlier delay instead of adding to it. After (2, 40), the next two takes return 40
// and the third returns nothing.
void FaultInjector::delayAcceptedZoneListing(int listings, std::int64_t acceptedAfter) {
    std::lock_guard lock(state_->mutex);
    state_->delayedListings = listings;
    state_->acceptedAfter = acceptedAfter;
}

std::optional<std::int64_t> FaultInjector::takeAcceptedZoneListingDelay() {
    std::lock_guard lock(state_->mutex);
    if (state_->delayedListings <= 0)
        return std::nullopt;
    --state_->delayedListings;
    return state_->acceptedAfter;
}

} // namespace platform::cloudkit
