/*
 * Finds, creates and saves the root record that carries the share, and ends the sharing.
 * ensureShareRoot makes sure of the zone, takes the existing root or a fresh one from
 * rootRecordForSharing, and saves it only when something changed. lookUpRootRecord serves this
 * path and stopSharing alike: it repeats the fetch after transient failures and reports a missing
 * record as none. stopSharing deletes the share record and leaves the root in place.
 */
#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/SavePolicy.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitErrorPredicates.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Sharing/ShareRootRecord.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace tandri {

namespace cloudkit = platform::cloudkit;
using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::Record;
using cloudkit::RecordID;

namespace {

// This counts all fetches, the first included: three attempts have two waits between them, so at
// most 4 seconds of waiting on top of the fetches.
constexpr int rootLookupAttempts = 3;
constexpr double rootLookupRetryDelaySeconds = 2;

// These are failures where the same request may succeed a little later. Codes not listed,
// including new ones, are not retried.
bool isTransientRootLookupError(const CloudError& error) {
    switch (error.code()) {
    case CloudErrorCode::networkUnavailable:
    case CloudErrorCode::networkFailure:
    case CloudErrorCode::serviceUnavailable:
    case CloudErrorCode::requestRateLimited:
    case CloudErrorCode::serverRejectedRequest:
    case CloudErrorCode::zoneBusy:
        return true;
    default:
        return false;
    }
}

// Blocks until the timer fires; a cancellation ends the wait with operationCancelled.
void waitOnTimer(platform::Timer& timer, double seconds, const platform::CancellationToken& cancellation) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable woken;
        bool done = false;
        void wake() {
            {
                // Setting the flag under the mutex keeps the waiter from reading false and then
                // missing the notification.
                std::lock_guard lock(mutex);
                done = true;
            }
            woken.notify_all();
        }
    };
    // Both callbacks share ownership of the state, because either may still be held, or even run,
    // after this function has returned.
    const auto wait = std::make_shared<Wait>();
    const auto timerID = timer.schedule(seconds, [wait] { wait->wake(); });
    cancellation.onCancel([wait] { wait->wake(); });
    std::unique_lock lock(wait->mutex);
    // The condition covers a wake-up that came before the wait began, as well as spurious ones.
    wait->woken.wait(lock, [&] { return wait->done; });
    // Timer and cancellation wake the thread the same way, so the token has to be asked which it
    // was. If both happened, the cancellation wins.
    if (cancellation.isCancelled()) {
        timer.cancel(timerID);
        throw CloudError(CloudErrorCode::operationCancelled);
    }
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

std::optional<Record>
CloudKitCoupleSpaceService::lookUpRootRecord(const RecordID& recordID,
                                             const platform::CancellationToken& cancellation) {
    // The loop has no end condition of its own: it ends with a record, with none, or with an
    // exception.
    for (int attempt = 1;; ++attempt) {
        try {
            return fetchRecord(recordID, nullptr, cancellation);
        } catch (const CloudError& error) {
            // A missing record is an answer and not a failure, so it is handled before the retry
            // decision.
            if (error.code() == CloudErrorCode::unknownItem) {
                logCloudKitSharingInfo("root lookup found no record=" + recordID.recordName +
                                       "; creating root");
                return std::nullopt;
            }
            // The third failure, or any error that is not transient, reaches the caller unaltered.
            if (attempt == rootLookupAttempts || !isTransientRootLookupError(error))
                throw;
            logCloudKitSharingInfo("root lookup rejected record=" + recordID.recordName +
                                   " attempt=" + std::to_string(attempt) +
                                   " error=" + diagnosticTextForCloudKitError(error) + "; retrying");
        }
        waitOnTimer(timer_, rootLookupRetryDelaySeconds, cancellation);
    }
}

// Saves nothing itself. The second value of the result tells whether the record is new, the third
// whether it needs saving.
RootRecordForSharing CloudKitCoupleSpaceService::rootRecordForSharing(const std::string& ownerMemberID) {
    const RecordID rootID = ShareRootRecord::recordID(zoneID_);
    if (auto found = lookUpRootRecord(rootID)) {
        logCloudKitSharingInfo("rootRecordForSharing found existing root=" + rootID.recordName +
                               " hasShare=" + boolText(found->shareReference().has_value()));
        // Edits the found record in place, so it has to run before the record is moved into the
        // result.
        const bool changed = setOwnerMemberIDIfChanged(*found, ownerMemberID);
        return {std::move(*found), false, changed};
    }
    logCloudKitSharingInfo("rootRecordForSharing creating new root=" + rootID.recordName);
    Record root(ShareRootRecord::recordType, rootID);
    root.set(ShareRootRecord::createdAtKey, cloudkit::FieldValue{clock_->now()});
    setOwnerMemberIDIfChanged(root, ownerMemberID);
    // A new root needs saving whatever the owner ID is, which is why the result of setting it is
    // ignored above.
    return {std::move(root), true, true};
}

Record CloudKitCoupleSpaceService::ensureShareRoot(const std::string& ownerMemberID) {
    // The zone comes first, since the root record lives in it.
    ensureZone();
    auto root = rootRecordForSharing(ownerMemberID);
    if (root.changed)
        return saveRootRecord(std::move(root.record));
    logCloudKitSharingInfo("ensureShareRoot unchanged root=" + root.record.recordID().recordName +
                           "; skipping save");
    return std::move(root.record);
}

Record CloudKitCoupleSpaceService::saveRootRecord(Record root) {
    // The ID is copied before the record is moved into the request; the log lines and the search
    // in the results need it afterwards.
    const RecordID rootID = root.recordID();
    logCloudKitSharingInfo("saveRootRecord begin root=" + rootID.recordName);
    ModifyRecordsResult saved;
    try {
        saved = modifyRecords({std::move(root)}, {}, cloudkit::SavePolicy::changedKeys, false);
    } catch (const std::exception& error) {
        logCloudKitSharingError("saveRootRecord modifyRecords failed root=" + rootID.recordName +
                                " error=" + diagnosticTextForCloudKitError(error));
        throw;
    }
    // A call that returns without throwing is not enough: the root must appear among the saved
    // results. The caller then gets the record from there, not the one that was sent.
    const auto result = saved.saveResults.find(rootID);
    if (result == saved.saveResults.end()) {
        logCloudKitSharingError("saveRootRecord missing saved root result root=" + rootID.recordName);
        throw CloudKitSharingError::missingShareRecord(rootID);
    }
    logCloudKitSharingInfo("saveRootRecord succeeded root=" + result->second.recordID().recordName);
    return std::move(result->second);
}

void CloudKitCoupleSpaceService::stopSharing(const std::string& ownerMemberID) {
    // The owner ID serves only this log line, which tells whether it is present but not what it
    // is.
    logCloudKitSharingInfo("stopSharing begin ownerMemberIDPresent=" + boolText(!ownerMemberID.empty()));
    ensureZone();
    const auto root = lookUpRootRecord(ShareRootRecord::recordID(zoneID_));
    if (!root) {
        logCloudKitSharingInfo("stopSharing skipped; root missing");
        return;
    }
    if (!root->shareReference()) {
        logCloudKitSharingInfo("stopSharing skipped; share missing");
        return;
    }
    const RecordID shareID = root->shareReference()->recordID;
    try {
        modifyRecords({}, {shareID}, cloudkit::SavePolicy::changedKeys, true);
    } catch (const std::exception& error) {
        // The share may vanish between the lookup and the deletion. That is the state wanted here,
        // so it counts as done.
        if (isUnknownItemError(error)) {
            logCloudKitSharingInfo("stopSharing ignored missing share=" + shareID.recordName);
            return;
        }
        logCloudKitSharingError("stopSharing failed share=" + shareID.recordName +
                                " error=" + diagnosticTextForCloudKitError(error));
        throw;
    }
    logCloudKitSharingInfo("stopSharing succeeded share=" + shareID.recordName);
}

} // namespace tandri
