/*
 * Runs a sync when the system grants background time and asks for the next slot. It has to be
 * configured first: until then pushes are not remembered, nothing is scheduled and run answers
 * notRun. A launched refresh task first schedules its successor, then posts the run to the main
 * actor, and the outcome of the run decides how the task is completed. One cancellation token
 * links the task's expiration to the cloud work.
 */
#include "Tandri/Sync/KovaltBackgroundSyncRunner.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Tandri/Cloud/QueryNotificationRecordName.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sync/SeenPushRecordNames.h"

namespace tandri {

namespace notifications = platform::notifications;

// The static is initialised once, and the same step registers the runner with
// BackgroundSyncScheduling, so that registration does not happen before the first call of
// shared().
KovaltBackgroundSyncRunner& KovaltBackgroundSyncRunner::shared() {
    static const std::shared_ptr<KovaltBackgroundSyncRunner> runner = [] {
        auto made = std::make_shared<KovaltBackgroundSyncRunner>(
            platform::MainActor::shared(), notifications::BackgroundTaskScheduler::shared(),
            platform::MainActor::shared().clock());
        BackgroundSyncScheduling::setShared(made);
        return made;
    }();
    return *runner;
}

std::string KovaltBackgroundSyncRunner::taskIdentifier() {
    return platform::ProcessInfo::current().bundleIdentifier + ".refresh";
}

KovaltBackgroundSyncRunner::KovaltBackgroundSyncRunner(platform::MainActor& actor,
                                                       notifications::BackgroundTaskScheduler& scheduler,
                                                       std::shared_ptr<platform::Clock> clock)
    : actor_(actor), scheduler_(scheduler), clock_(std::move(clock)) {}

// The container is shared, but the settings are kept as a bare pointer, so they must outlive the
// runner's use of them.
void KovaltBackgroundSyncRunner::configure(
    std::shared_ptr<platform::persistence::ModelContainer> modelContainer, SettingsStore& settings,
    SyncEnvironment environment) {
    modelContainer_ = std::move(modelContainer);
    settings_ = &settings;
    environment_.emplace(std::move(environment));
}

void KovaltBackgroundSyncRunner::registerLaunchHandler() {
    // The handler captures this, so the runner must live as long as the scheduler may call it.
    scheduler_.registerLaunchHandler(taskIdentifier(), [this](auto task) { launch(std::move(task)); });
}

// The scheduler already calls its handler on the main actor.
void KovaltBackgroundSyncRunner::launch(std::shared_ptr<notifications::BackgroundTask> task) {
    // Only refresh tasks are handled; another kind is completed as unsuccessful at once instead of
    // being left open.
    if (std::dynamic_pointer_cast<notifications::AppRefreshTask>(task))
        handle(std::move(task));
    else
        task->setTaskCompleted(false);
}

void KovaltBackgroundSyncRunner::rememberPushRecordName(const platform::json::Json& userInfo) {
    if (!settings_)
        return;
    const auto recordName = queryNotificationRecordName(userInfo);
    if (!recordName)
        return;
    settings_->setSeenPushRecordNames(
        appendingSeenPushRecordName(*recordName, settings_->seenPushRecordNames().get()));
}

// Answers notRun without touching the cloud when setup is incomplete, a sync is already under way,
// or the gate is taken.
BackgroundSyncOutcome KovaltBackgroundSyncRunner::run(const platform::CancellationToken& cancellation) {
    if (!modelContainer_ || !settings_ || !environment_ || isRunning_ ||
        settings_->syncPhase().get() == SyncPhase::syncing)
        return BackgroundSyncOutcome::notRun;
    SettingsStore& settings = *settings_;
    // While the question about existing iCloud data is open, a user who is unpaired and has never
    // synced gets no background sync.
    if (!settings.hasResolvedExistingICloudDataPrompt().get() &&
        PairingRules::isUnpairedAndNeverSynced(
            settings.hasStartedPairing().get(), settings.partnerShareOwnerID().get(),
            settings.outgoingShareParticipantIDs().get(), settings.lastSyncAt().get()))
        return BackgroundSyncOutcome::notRun;
    // The attempt does not wait for the gate. Declared before the container and the coordinator,
    // the hold is destroyed after them, so the gate stays taken until both are gone.
    const auto hold = environment_->gate.tryAcquire();
    if (!hold)
        return BackgroundSyncOutcome::notRun;
    // Kept for the run: a configure meanwhile must not close the store under it.
    const auto container = modelContainer_;
    SyncCoordinator coordinator = environment_->coordinator();
    isRunning_ = true;
    const SyncRunEnd end = coordinator.foregroundSync(container->mainContext(), settings, true, cancellation);
    isRunning_ = false;
    return end == SyncRunEnd::normal ? BackgroundSyncOutcome::finished : BackgroundSyncOutcome::failed;
}

void KovaltBackgroundSyncRunner::scheduleNext() {
    if (!settings_ || !environment_)
        return;
    // Any stored partner or participant counts here, a blank one too.
    if (!settings_->hasStartedPairing().get() && !settings_->partnerShareOwnerID().get() &&
        settings_->outgoingShareParticipantIDs().get().empty())
        return;
    try {
        // The delay sets the earliest start; the system chooses the actual time. A refused
        // submission is only written to the console, so the caller carries on.
        scheduler_.submit({taskIdentifier(), clock_->now().addingSeconds(earliestBeginDelaySeconds)});
    } catch (const std::exception& error) {
        platform::writeConsoleLine(std::string("Kovalt BGAppRefresh submit failed: ") + error.what());
    }
}

void KovaltBackgroundSyncRunner::handle(std::shared_ptr<notifications::BackgroundTask> task) {
    // Scheduling comes before the run so that a failed or expired run does not break the chain of
    // refreshes.
    scheduleNext();
    const platform::CancellationToken cancellation;
    actor_.post([this, task, cancellation] {
        const bool finished = run(cancellation) == BackgroundSyncOutcome::finished;
        // A run that ends normally after the time expired still counts as unsuccessful, and so
        // does one that answered notRun.
        task->setTaskCompleted(finished && !cancellation.isCancelled());
    });
    // Called on the timer thread while the main thread may be blocked in the
    // run's cloud call: the token alone reaches that call.
    task->setExpirationHandler([cancellation] { cancellation.cancel(); });
}

} // namespace tandri
