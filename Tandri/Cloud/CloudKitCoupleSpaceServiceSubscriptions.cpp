/*
 * Saves the subscriptions for database changes, comment alerts and partner nudges, and deletes
 * nudges that have outlived their lifetime. The configure methods build subscriptions with the
 * make functions and pass them to modifySubscriptions, letting its errors reach the caller. The
 * purge instead logs its failures. All of this works on the private database, except for the one
 * subscription that watches the shared database.
 */
#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordID.h"
#include "Platform/CloudKit/SavePolicy.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CloudKitErrorDiagnostics.h"
#include "Tandri/Cloud/CloudKitSharingLog.h"
#include "Tandri/Cloud/CoupleSpaceSubscriptions.h"
#include "Tandri/Cloud/PartnerNudgeRecord.h"
#include "Tandri/Model/RawValueTable.h"
#include "Tandri/Sharing/MemberIdentityRules.h"

#include <vector>

namespace tandri {

namespace cloudkit = platform::cloudkit;

namespace {

// Seven days: 7 * 24 * 3600 = 604800.
constexpr double nudgeLifetimeSeconds = 604800;

} // namespace

// The private database goes first; if its call throws, the shared one is not attempted.
void CloudKitCoupleSpaceService::configureDatabaseSubscriptions(
    const platform::CancellationToken& cancellation) {
    ensureDatabaseSubscription(privateDatabaseSubscriptionID, container_->privateCloudDatabase(),
                               cancellation);
    ensureDatabaseSubscription(sharedDatabaseSubscriptionID, container_->sharedCloudDatabase(), cancellation);
}

// Sends the subscription on every call, without first asking whether the database already has it.
void CloudKitCoupleSpaceService::ensureDatabaseSubscription(const std::string& subscriptionID,
                                                            cloudkit::Database& database,
                                                            const platform::CancellationToken& cancellation) {
    database.modifySubscriptions({makeDatabaseSubscription(subscriptionID)}, {}, cancellation);
}

void CloudKitCoupleSpaceService::configureCommentAlertSubscription(
    const std::string& currentMemberID, const std::string& title,
    const platform::CancellationToken& cancellation) {
    // For any other kind of member ID this returns silently, so the caller cannot tell that
    // nothing was configured.
    if (!isCloudKitUserRecordName(currentMemberID))
        return;
    container_->privateCloudDatabase().modifySubscriptions(
        {makeCommentAlertSubscription(currentMemberID, title, zoneID_)}, {}, cancellation);
}

void CloudKitCoupleSpaceService::configureNudgeSubscriptions(
    const std::map<PartnerNudgeKind, std::string>& titles, const platform::CancellationToken& cancellation) {
    // Collects the kinds that have a title and sends them in one request, in the order of
    // allCases. A kind without a title is skipped: titles for two kinds give two subscriptions.
    std::vector<cloudkit::CloudSubscription> subscriptions;
    for (const auto kind : allCases<PartnerNudgeKind>())
        if (const auto title = titles.find(kind); title != titles.end())
            subscriptions.push_back(makeNudgeSubscription(kind, title->second, zoneID_));
    container_->privateCloudDatabase().modifySubscriptions(subscriptions, {}, cancellation);
}

// Best effort: a standard exception from the fetch or the delete is logged and does not reach the
// caller.
void CloudKitCoupleSpaceService::purgeExpiredPartnerNudges(platform::Date now) {
    try {
        std::vector<cloudkit::RecordID> expired;
        for (const auto& record :
             fetchZoneRecordsOfType(partnerNudgeRecordType, zoneID_, container_->privateCloudDatabase())) {
            const auto& created = record.systemFields().creationDate;
            // A record without a creation date is kept, since its age is unknown. The limit itself
            // is not expired: an age of 604800 seconds stays, 604801 goes.
            if (created && now.timeIntervalSince(*created) > nudgeLifetimeSeconds)
                expired.push_back(record.recordID());
        }
        // Avoids sending a modification with nothing in it.
        if (expired.empty())
            return;
        modifyRecords({}, expired, cloudkit::SavePolicy::changedKeys, false);
    } catch (const std::exception& error) {
        logCloudKitSharingInfo("purgeExpiredPartnerNudges failed error=" +
                               diagnosticTextForCloudKitError(error));
    }
}

} // namespace tandri
