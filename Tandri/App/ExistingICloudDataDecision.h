#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Persistence/ModelContext.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/Cloud/KovaltPrewarm.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/PreparedCloudShare.h"
#include "Tandri/Sync/SyncGate.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace tandri {

// Deletes every mirror, shadow, comment, invitation and access request, then
// saves; throws on the first failure.
void deleteAllLocalRecords(platform::persistence::ModelContext& context);

// What the one deletion of the user's data in iCloud and on this device works
// with; all outlive its run.
struct ICloudDataDeletion {
    SettingsStore& settings;
    platform::persistence::ModelContext& context;
    SyncGate& gate;
    KovaltPrewarm<PreparedCloudShare>& prewarm;
    platform::MainActor& actor;
    CloudCallWorkers& workers; // the blocking part
};

// Cancels the prewarmed share preparation at once; then, holding the sync
// gate for the whole run (a running sync is waited for, never cancelled),
// waits for that preparation and for `untilPreparationsEnded` (the caller's
// own) on the worker, so that none saves a share after the zone went; deletes
// the cloud data, then every local record but the member profiles, and
// forgets the pairing and the last sync. The completion runs on the main
// actor, the gate still held, with none or the first error; after a failed
// cloud deletion nothing here has changed.
void deleteICloudDataAndForgetPairing(const ICloudDataDeletion& deletion,
                                      std::shared_ptr<CloudKitCoupleSpaceService> service,
                                      std::function<void()> untilPreparationsEnded,
                                      std::function<void(std::exception_ptr)> completion);

// Why keeping the data found in iCloud did not finish; the description is
// what the recovery sheet shows.
class ExistingICloudDataKeepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    static constexpr const char* domain = "Kovalt";
    static constexpr int code = 1;
};

// The two answers of a fresh device to data an earlier installation left in
// iCloud. Both wait for a running sync to end and hold the sync gate while
// they work, so neither fails for, nor idles, a sync started elsewhere. Their
// cloud calls run on the workers. The outcome comes through the completion,
// on the main actor: none, or the error for the sheet; the question stays open
// on any error. Main thread; must outlive an answer it started.
class ExistingICloudDataDecision {
public:
    // Runs a forced foreground sync; whether one ran.
    using ForegroundSync = std::function<bool()>;
    using Completion = std::function<void(std::exception_ptr)>;

    ExistingICloudDataDecision(AppServices& services, SettingsStore& settings,
                               platform::persistence::ModelContext& context, SyncGate& gate,
                               KovaltPrewarm<PreparedCloudShare>& prewarm, CloudCallWorkers& workers,
                               platform::Calendar calendar, ForegroundSync foregroundSync);

    // On a fresh device whose profile prompt is answered: resolves the
    // question silently when iCloud holds nothing, keeps the data when
    // another own device relays its settings (asking after all when that
    // keep fails), else asks; then calls back. A failed look-up leaves it for
    // the next run. While one evaluation is under way another only calls back.
    void evaluate(bool isSheetUp, std::function<void()> showRecoverySheet, std::function<void()> evaluated);

    // Restores the identity, then syncs the data down.
    void keep(Completion completion);
    // Deletes the cloud data, then the local data, then forgets the pairing.
    void deleteAndStartFresh(Completion completion);

private:
    struct Findings;
    bool isOpenOnFreshDevice() const;
    void decide(const Findings& found, const std::function<void()>& showRecoverySheet,
                const std::function<void()>& evaluated);
    void finishKeep();

    AppServices& services_;
    SettingsStore& settings_;
    platform::persistence::ModelContext& context_;
    SyncGate& gate_;
    KovaltPrewarm<PreparedCloudShare>& prewarm_;
    CloudCallWorkers& workers_;
    platform::Calendar calendar_;
    ForegroundSync foregroundSync_;
    bool isEvaluating_ = false;
};

} // namespace tandri
