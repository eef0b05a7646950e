#pragma once

#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Json.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/Notifications/BackgroundTask.h"
#include "Platform/Notifications/BackgroundTaskScheduler.h"
#include "Platform/Persistence/ModelContainer.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/BackgroundSyncScheduling.h"
#include "Tandri/Sync/SyncEnvironment.h"

#include <memory>
#include <optional>
#include <string>

namespace tandri {

// What a background sync came to, as the platform is told: only a finished
// run counts as a success or as new data.
enum class BackgroundSyncOutcome { notRun, finished, failed };

// Starts the foreground sync when no screen asked for it: from a background
// refresh task and from a background push. Keeps refresh requests coming
// while a pairing exists or is under way, and remembers the pushes the user
// saw for the notification step. All it keeps beyond its configuration is
// whether its own sync is running. Main thread only.
class KovaltBackgroundSyncRunner final : public BackgroundSyncScheduling {
public:
    static constexpr double earliestBeginDelaySeconds = 900;

    // The process's one runner, on the main actor and the process's task
    // scheduler; made on first use and installed as the scene delegate's.
    static KovaltBackgroundSyncRunner& shared();
    // The bundle identifier followed by ".refresh", for the registration and every request.
    static std::string taskIdentifier();

    KovaltBackgroundSyncRunner(platform::MainActor& actor,
                               platform::notifications::BackgroundTaskScheduler& scheduler,
                               std::shared_ptr<platform::Clock> clock);
    KovaltBackgroundSyncRunner(const KovaltBackgroundSyncRunner&) = delete;
    KovaltBackgroundSyncRunner& operator=(const KovaltBackgroundSyncRunner&) = delete;

    // Replaces what an earlier call gave; a running sync is left alone. The
    // runner's syncs write through the container's main context, the store's
    // one writer.
    void configure(std::shared_ptr<platform::persistence::ModelContainer> modelContainer,
                   SettingsStore& settings, SyncEnvironment environment);
    // The app delegate's, once launching finished: launch becomes the handler
    // of the task identifier.
    void registerLaunchHandler();
    // A refresh task is handled; any other kind of task is completed without
    // success at once.
    void launch(std::shared_ptr<platform::notifications::BackgroundTask> task);

    // Keeps the record name of a query push the user was shown or answered.
    void rememberPushRecordName(const platform::json::Json& userInfo);
    // One cloud-eligible sync, unless unconfigured, a sync is in progress
    // anywhere, or nothing was ever paired or synced. The token is the
    // caller's: a refresh task's expiry cancels it.
    BackgroundSyncOutcome
    run(const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    // Asks for a refresh 900 s from now while a pairing exists or is under way.
    void scheduleNext() override;
    // Schedules the next refresh and the run; the task is completed when the
    // run returns, with success only when it finished.
    void handle(std::shared_ptr<platform::notifications::BackgroundTask> task);

    bool isRunning() const { return isRunning_; }

private:
    platform::MainActor& actor_;
    platform::notifications::BackgroundTaskScheduler& scheduler_;
    std::shared_ptr<platform::Clock> clock_;
    std::shared_ptr<platform::persistence::ModelContainer> modelContainer_;
    SettingsStore* settings_ = nullptr;
    std::optional<SyncEnvironment> environment_;
    bool isRunning_ = false;
};

} // namespace tandri
