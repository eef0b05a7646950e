#pragma once

#include "Platform/CloudKit/Container.h"
#include "Platform/CloudKit/Database.h"
#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/RecordID.h"
#include "Platform/CloudKit/SavePolicy.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/CloudKit/ZoneID.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Timer.h"
#include "Tandri/App/PartnerNudgeKind.h"
#include "Tandri/Cloud/CloudKitCallLimits.h"
#include "Tandri/Cloud/CloudKitZoneReadiness.h"
#include "Tandri/Cloud/ModifyRecordsResult.h"
#include "Tandri/Cloud/ZoneChangeFeed.h"

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

// The one object through which the app talks to the cloud: the container,
// the own zone "CoupleSpace" and the zone change feed. Every call blocks;
// the storage and sharing operations are built from these.
class CloudKitCoupleSpaceService {
public:
    static constexpr const char* zoneName = "CoupleSpace";
    static constexpr std::size_t recordIDsPerLookup = 200;

    // Makes no request. The feed keeps its snapshots in zoneChangesDirectory.
    CloudKitCoupleSpaceService(
        std::shared_ptr<platform::cloudkit::Container> container, std::filesystem::path zoneChangesDirectory,
        std::shared_ptr<platform::Clock> clock, platform::Timer& timer,
        std::shared_ptr<CloudKitZoneReadiness> readiness = CloudKitZoneReadiness::shared(),
        CloudKitCallLimits limits = {});

    platform::cloudkit::Container& container() const { return *container_; }
    // The own zone: "CoupleSpace" under the current user's placeholder owner name.
    const platform::cloudkit::ZoneID& zoneID() const { return zoneID_; }
    ZoneChangeFeed& zoneChanges() { return zoneChanges_; }

    // Saves the own zone once per process; later calls cost a set look-up.
    void ensureZone(const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    // After a zone-missing error the next ensureZone saves the zone again.
    void resetZoneReadinessIfZoneMissing(const std::exception& error);

    // The one way records are saved and deleted. Runs on a token of its own
    // that only the watchdog cancels, so a caller's cancellation never stops
    // it; past the watchdog delay the caller gets operationTimedOut ("share
    // save"). Any failed record fails the call with the first failure that is
    // not batchRequestFailed (22), saves first, in the order sent. The
    // database is the private one unless given.
    ModifyRecordsResult modifyRecords(std::vector<platform::cloudkit::Record> saving,
                                      const std::vector<platform::cloudkit::RecordID>& deleting,
                                      platform::cloudkit::SavePolicy savePolicy, bool atomically,
                                      platform::cloudkit::Database* database = nullptr);

    // Every field of the record; missingShareRecord when the cloud names no result for it.
    platform::cloudkit::Record
    fetchRecord(const platform::cloudkit::RecordID& recordID,
                platform::cloudkit::Database* database = nullptr,
                const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    // None for a record that does not exist (unknownItem, 11).
    std::optional<platform::cloudkit::Record> fetchRecordForUpsertIfPresent(
        const platform::cloudkit::RecordID& recordID, platform::cloudkit::Database* database = nullptr,
        const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    // The existing records among the IDs, asked 200 unique IDs at a time, one request after another.
    std::map<platform::cloudkit::RecordID, platform::cloudkit::Record> fetchRecordsForUpsertIfPresent(
        const std::vector<platform::cloudkit::RecordID>& recordIDs,
        platform::cloudkit::Database* database = nullptr,
        const platform::CancellationToken& cancellation = platform::CancellationToken::none());

    // The record name of the signed-in user.
    std::string fetchCurrentUserRecordID(
        const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    // Never fails; an error reported with the status is ignored.
    platform::cloudkit::AccountStatus accountStatus() const;
    // The accepted shares' "CoupleSpace" zones, in the shared database's order.
    std::vector<platform::cloudkit::ZoneID> fetchSharedCoupleSpaceZoneIDs(
        const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    // Until the sync hands the account in, the feed remembers nothing between reads.
    void setZoneChangeAccountID(const std::string& accountID);

    // The zone's records of one type, through the feed, ascending by record
    // name. The records hold only the feed's desired keys: never save them back.
    std::vector<platform::cloudkit::Record> fetchZoneRecordsOfType(const std::string& recordType,
                                                                   const platform::cloudkit::ZoneID& zoneID,
                                                                   platform::cloudkit::Database& database);

    // Push subscriptions and received nudges. Subscriptions are saved again at
    // every launch, replacing the earlier ones; cloud failures are thrown unchanged.

    // The private and then the shared database subscription; the first failure stops.
    void configureDatabaseSubscriptions(
        const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    void ensureDatabaseSubscription(
        const std::string& subscriptionID, platform::cloudkit::Database& database,
        const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    // Saves nothing unless the member ID is a user record name: before the
    // account is known, comments by the user would alert the user too.
    void configureCommentAlertSubscription(
        const std::string& currentMemberID, const std::string& title,
        const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    // One save of a subscription per kind that has a title, in declared
    // order; a kind without one keeps what an earlier launch saved.
    void configureNudgeSubscriptions(
        const std::map<PartnerNudgeKind, std::string>& titles,
        const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    // Deletes the own zone's nudges created more than seven days before now,
    // which is on the cloud's clock, as the creation dates are. Never throws;
    // a failure is logged and the nudges stay until the next launch.
    void purgeExpiredPartnerNudges(platform::Date now);

private:
    platform::cloudkit::Database& databaseOrPrivate(platform::cloudkit::Database* database) const;
    std::string containerKey() const;

    std::shared_ptr<platform::cloudkit::Container> container_;
    platform::cloudkit::ZoneID zoneID_;
    ZoneChangeFeed zoneChanges_;
    platform::Timer& timer_;
    std::shared_ptr<CloudKitZoneReadiness> readiness_;
    CloudKitCallLimits limits_;
};

} // namespace tandri
