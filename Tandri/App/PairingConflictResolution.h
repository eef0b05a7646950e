#pragma once

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/TwoPersonPairingConflict.h"
#include "Tandri/Sync/SyncGate.h"

#include <functional>
#include <memory>
#include <string>

namespace tandri {

// Forgets the personal state of a former partner, so the next partner is
// asked for a note and shown the safety notice again.
void resetPartnerState(SettingsStore& settings, platform::Date now);

// The two ways the user settles who the one partner is: keeping one person of
// a recorded conflict, or replacing the partner with a deferred share. Both
// work under the sync gate, waiting for a running sync to end, and one runs at
// a time. Their cloud calls run in order on a worker, the local purges and
// writes follow on the main actor. A failing step stops the flow with its
// message in lastSyncError, before anything of the pairing is written, so the
// user can choose again. Main thread; must outlive a resolution it started.
class PairingConflictResolution {
public:
    // The sync that follows a resolution, started once the gate is released;
    // told whether a replacement recorded a newly accepted share for it.
    using FollowingSync = std::function<void(bool acceptedNewShare)>;

    PairingConflictResolution(AppServices& services, SettingsStore& settings,
                              platform::persistence::ModelContext& context, SyncGate& gate,
                              platform::UserDefaults& defaults, platform::NotificationCenter& center,
                              CloudCallWorkers& workers, std::shared_ptr<const platform::Clock> clock,
                              FollowingSync followingSync);

    // True from a resolution's start to its end; the alerts stay down meanwhile.
    const platform::Observable<bool>& isRunning() const { return running_; }

    // Keeps one person, removes the others. Refused (false) while one runs.
    bool resolveConflict(std::string keepMemberID, TwoPersonPairingConflict conflict);
    // Accepts the deferred share first and only then leaves the current
    // pairing; the share stays deferred when the acceptance fails. Refused
    // (false) while one runs or when no share is deferred.
    bool confirmReplacement();
    // The deferred share is never accepted.
    void cancelReplacement();

private:
    // Runs under the gate and tells how it ended, on the main actor.
    using Flow = std::function<void(std::function<void(std::exception_ptr)> finished)>;
    struct CloudOutcome;

    bool start(bool replacing, Flow flow);
    void keep(const std::string& keepMemberID, const TwoPersonPairingConflict& conflict,
              std::function<void(std::exception_ptr)> finished);
    void replace(std::function<void(std::exception_ptr)> finished);
    void recordFailure(std::exception_ptr failure);

    AppServices& services_;
    SettingsStore& settings_;
    platform::persistence::ModelContext& context_;
    SyncGate& gate_;
    platform::UserDefaults& defaults_;
    platform::NotificationCenter& center_;
    CloudCallWorkers& workers_;
    std::shared_ptr<const platform::Clock> clock_;
    FollowingSync followingSync_;
    platform::Observable<bool> running_{false};
};

} // namespace tandri
