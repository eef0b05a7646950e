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
#include "Tandri/App/PartnerNudge.h"
#include "Tandri/App/PartnerNudgeKind.h"
#include "Tandri/Calendar/CurrentKeyBook.h"
#include "Tandri/Calendar/DeletedMirrorKeys.h"
#include "Tandri/Calendar/EligibleEventsBook.h"
#include "Tandri/Calendar/EventBatchChanges.h"
#include "Tandri/Calendar/KeptHardDeletes.h"
#include "Tandri/Calendar/KeptOccurrenceMirrors.h"
#include "Tandri/Calendar/KeptShadowStamps.h"
#include "Tandri/Calendar/KeptUploadMatches.h"
#include "Tandri/Calendar/KeptVanishedRows.h"
#include "Tandri/Calendar/RescheduledKeyBook.h"
#include "Tandri/Calendar/StableKeyBook.h"
#include "Tandri/Calendar/UploadedKeyCoverage.h"
#include "Tandri/Calendar/UploadedShadowIDBook.h"
#include "Tandri/Cloud/CloudKitCallLimits.h"
#include "Tandri/Cloud/CloudKitMemberProfile.h"
#include "Tandri/Cloud/CloudKitZoneReadiness.h"
#include "Tandri/Cloud/EventMirrorRecordCache.h"
#include "Tandri/Cloud/MergedSharedMirrors.h"
#include "Tandri/Cloud/ModifyRecordsResult.h"
#include "Tandri/Cloud/SharedEventMirrors.h"
#include "Tandri/Cloud/ZoneChangeFeed.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/EventComment.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/EventMirror.h"
#include "Tandri/Model/MemberAvatar.h"
#include "Tandri/Settings/OwnRelayedSettings.h"
#include "Tandri/Settings/OwnSettingsRecordService.h"
#include "Tandri/Sharing/RootRecordForSharing.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tandri {

// The one object through which the app talks to the cloud: the container,
// the own zone "CoupleSpace" and the zone change feed. Every call blocks;
// the storage and sharing operations are built from these.
class CloudKitCoupleSpaceService : public OwnSettingsRecordService {
public:
    static constexpr const char* zoneName = "CoupleSpace";
    static constexpr std::size_t recordIDsPerLookup = 200;
    // Batch saves and deletions go this many records a modification, one after another.
    static constexpr std::size_t recordsPerModification = 200;

    // Makes no request. The feed keeps its snapshots in zoneChangesDirectory.
    CloudKitCoupleSpaceService(
        std::shared_ptr<platform::cloudkit::Container> container, std::filesystem::path zoneChangesDirectory,
        std::shared_ptr<platform::Clock> clock, platform::Timer& timer,
        std::shared_ptr<CloudKitZoneReadiness> readiness = CloudKitZoneReadiness::shared(),
        CloudKitCallLimits limits = {});

    platform::cloudkit::Container& container() const { return *container_; }
    // For values that outlive a call, such as a share prepared for sending.
    const std::shared_ptr<platform::cloudkit::Container>& containerPointer() const { return container_; }
    // Whether the device's system offers share access requests (from OS 26);
    // the app shell sets it once, before any sharing call.
    bool accessRequestsAvailable() const { return accessRequestsAvailable_; }
    void setAccessRequestsAvailable(bool available) { accessRequestsAvailable_ = available; }
    // The own zone: "CoupleSpace" under the current user's placeholder owner name.
    const platform::cloudkit::ZoneID& zoneID() const { return zoneID_; }
    ZoneChangeFeed& zoneChanges() { return zoneChanges_; }
    const platform::Clock& clock() const { return *clock_; }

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
    // The same records as the feed holds them, for readers that only read.
    ZoneChangeFeed::Records fetchFeedRecordsOfType(const std::string& recordType,
                                                   const platform::cloudkit::ZoneID& zoneID,
                                                   platform::cloudkit::Database& database);

    // The own zone's root "couple-space-root", which every shared record hangs under.
    // Ensures the zone and the root, saving the root only when it is new or its owner changed.
    platform::cloudkit::Record ensureShareRoot(const std::string& ownerMemberID);
    // The root found or built, with the owner written; nothing saved.
    RootRecordForSharing rootRecordForSharing(const std::string& ownerMemberID);
    // None when the root does not exist; transient failures are tried three times, 2 seconds apart.
    std::optional<platform::cloudkit::Record>
    lookUpRootRecord(const platform::cloudkit::RecordID& recordID,
                     const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    platform::cloudkit::Record saveRootRecord(platform::cloudkit::Record root);

    // Accepted shared zones: the partner's "CoupleSpace", reached through the
    // shared database. The look-ups fail with unknownItem (11) when no zone fits.
    platform::cloudkit::ZoneID acceptedSharedZoneIDForInvitation(const std::string& recordName);
    platform::cloudkit::ZoneID acceptedSharedZoneIDForEvent(const std::string& recordName);
    platform::cloudkit::ZoneID acceptedSharedZoneIDForAccessRequestOwner(const std::string& ownerMemberID);
    // One concurrent read per zone (a single zone on the caller's thread);
    // pairs ascending by owner name, then zone name, whichever read ends
    // first. The first failure fails the whole call.
    std::vector<std::pair<platform::cloudkit::ZoneID, ZoneChangeFeed::Records>>
    fetchRecordsByAcceptedZone(const std::string& recordType,
                               const std::vector<platform::cloudkit::ZoneID>& zoneIDs,
                               platform::cloudkit::Database& database);
    std::vector<platform::cloudkit::Record>
    fetchRecordsInAcceptedZones(const std::string& recordType,
                                const std::vector<platform::cloudkit::ZoneID>& zoneIDs,
                                platform::cloudkit::Database& database);

    // Event mirrors: the own zone's through the private database, the
    // partner's from the accepted zones. A repeated record name is sent once,
    // as the last mirror naming it writes it; every mirror gets its record name.
    std::vector<std::shared_ptr<EventMirror>> fetchOwnEventMirrors(const std::string& ownerMemberID);
    // Empty texts are dropped; the query takes 100 keys at a time.
    std::vector<std::shared_ptr<EventMirror>> fetchOwnEventMirrorsByStableKeys(
        const std::set<std::string>& stableKeys, const std::string& ownerMemberID,
        const platform::CancellationToken& cancellation = platform::CancellationToken::none());
    void saveMirrorsForSync(const std::vector<std::shared_ptr<EventMirror>>& mirrors);
    void deleteMirrorsForSync(const std::vector<std::shared_ptr<const EventMirror>>& mirrors);
    // Each carries its zone's owner as owner, whatever the records say. Given
    // the list of the one zone read that the caller holds, tells only what
    // changed since, where the feed still knows and every change reads.
    SharedEventMirrors
    fetchSharedEventMirrors(const std::vector<platform::cloudkit::ZoneID>& zoneIDs,
                            const std::optional<SharedEventMirrors::ZoneGeneration>& since = std::nullopt);
    // What the last merge of the partner's mirrors left in the store, for the next one. Main actor only.
    std::optional<MergedSharedMirrors>& mergedSharedMirrors() { return mergedSharedMirrors_; }
    // What the last run planned of the own occurrences, for the next one. Main actor only.
    KeptOccurrenceMirrors& keptOccurrenceMirrors() { return keptOccurrenceMirrors_; }
    // The keys the last run's planning left current, for the next one. Main actor only.
    CurrentKeyBook& currentKeyBook() { return currentKeyBook_; }
    // The stored rows the last run's planning found vanished, for the next one. Main actor only.
    KeptVanishedRows& keptVanishedRows() { return keptVanishedRows_; }
    // The stored objects the last run's planned keys met, for the next one. Main actor only.
    KeptUploadMatches& keptUploadMatches() { return keptUploadMatches_; }
    // The stored shadows the last upload's stamp met, for the next one. Main actor only.
    KeptShadowStamps& keptShadowStamps() { return keptShadowStamps_; }
    // What changed in the own events since the last run, worked out once for
    // the books below; of all the events, and of the eligible ones when those
    // are fewer. Main actor only.
    EventBatchChanges& eventBatchChanges() { return eventBatchChanges_; }
    EventBatchChanges& eligibleBatchChanges() { return eligibleBatchChanges_; }
    // The own mirrors the last run set aside as hard deletes, for the next one. Main actor only.
    KeptHardDeletes& keptHardDeletes() { return keptHardDeletes_; }
    // The own events' stable keys as the last run made them, for the next one. Main actor only.
    StableKeyBook& stableKeyBook() { return stableKeyBook_; }
    UploadedShadowIDBook& uploadedShadowIDBook() { return uploadedShadowIDBook_; }
    UploadedKeyCoverage& uploadedKeyCoverage() { return uploadedKeyCoverage_; }
    RescheduledKeyBook& rescheduledKeyBook() { return rescheduledKeyBook_; }
    EligibleEventsBook& eligibleEventsBook() { return eligibleEventsBook_; }
    // The own stored tombstones' keys as the last run found them, for the next one. Main actor only.
    DeletedMirrorKeys& deletedOwnMirrorKeys() { return deletedOwnMirrorKeys_; }

    // Invitations live in their creator's zone, history requests in the zone
    // of the owner asked, each written through the database that reaches it.
    // The batch saves send one record per name, as the last item naming it writes it.
    void saveInvitation(const EventInvitation& invitation, const std::string& memberID);
    void saveCalendarAccessRequest(const CalendarAccessRequest& request, const std::string& memberID);
    void saveInvitationsForSync(const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                                const platform::cloudkit::ZoneID& zoneID,
                                platform::cloudkit::Database& database);
    void
    saveCalendarAccessRequestsForSync(const std::vector<std::shared_ptr<CalendarAccessRequest>>& requests,
                                      const platform::cloudkit::ZoneID& zoneID,
                                      platform::cloudkit::Database& database);
    // The own zone's first, then the accepted zones' in owner order.
    std::vector<std::shared_ptr<EventInvitation>>
    fetchEventInvitations(const std::vector<platform::cloudkit::ZoneID>& acceptedZoneIDs);
    std::vector<std::shared_ptr<CalendarAccessRequest>>
    fetchCalendarAccessRequests(const std::vector<platform::cloudkit::ZoneID>& acceptedZoneIDs);

    // Comments live in the zone of their event's owner.
    void saveCommentsForSync(const std::vector<std::shared_ptr<EventComment>>& comments,
                             const platform::cloudkit::ZoneID& zoneID,
                             platform::cloudkit::Database& database);
    // The own zone first, then each accepted zone in owner order.
    std::vector<std::pair<platform::cloudkit::ZoneID, std::vector<std::shared_ptr<EventComment>>>>
    fetchEventComments(const std::vector<platform::cloudkit::ZoneID>& acceptedZoneIDs);
    void deleteOwnZoneCommentsForSync(const std::vector<std::shared_ptr<EventComment>>& comments);

    // Member profiles, one per member in the member's own zone.
    // The cloud copy when it wins over the local one (the caller adopts it),
    // else none after saving; an avatar the cloud refuses is dropped and the
    // profile saved again without it, once.
    std::optional<CloudKitMemberProfile> saveMemberProfileForSync(const std::string& memberID,
                                                                  const std::string& displayName,
                                                                  const std::optional<MemberAvatar>& avatar,
                                                                  std::optional<platform::Date> profileTime);
    // Leaves out records the profiles would not change.
    void saveMemberProfilesForSync(const std::vector<CloudKitMemberProfile>& profiles,
                                   const platform::cloudkit::ZoneID& zoneID,
                                   platform::cloudkit::Database& database);
    // The owners the records name, not the zones'.
    std::vector<CloudKitMemberProfile>
    fetchMemberProfiles(const std::vector<platform::cloudkit::ZoneID>& zoneIDs);

    // Own settings: the record "own-settings" in the private zone "OwnDevices",
    // which the user's own devices share and the partner never sees.
    // Absent when the zone or the record does not exist. Logs nothing.
    std::optional<platform::cloudkit::Record> fetchOwnSettingsRecord() override;
    // Saves the record fetched just before, refused with serverRecordChanged
    // (14) when another device saved in between; the first save makes the zone.
    void saveOwnSettings(const OwnRelayedSettings& settings) override;

    // Nudges: a record in the recipient's zone whose creation alerts them.
    // Never throws: a nudge that cannot be written is logged and dropped.
    void sendNudge(const std::optional<PartnerNudge>& nudge, const std::string& recipientMemberID,
                   const std::optional<platform::cloudkit::ZoneID>& recipientZoneID);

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

    // Deleting cloud data. Data already gone counts as deleted; local data is never touched.

    // Stops sharing, then deletes the own zone, leaves every accepted zone and
    // deletes "OwnDevices"; the first failure stops the rest.
    void deleteICloudData(const std::string& ownerMemberID);
    // The next ensureZone saves the zone again.
    void deletePrivateZone();
    void deleteOwnDevicesZone();
    // Deleting its share takes the user out of a zone; the zones are deleted
    // only after that, and a failure to delete them is ignored.
    void deleteAcceptedSharedZones(const std::vector<std::string>& ownerIDs);
    // Deletes the comments others wrote, every invitation and every nudge of
    // the own zone, 200 at a time; a failed batch leaves the earlier ones deleted.
    void purgeExPartnerRecordsFromPrivateZone(const std::string& memberID);
    // Deletes the own share, keeping the root; a missing root or share is no error.
    void stopSharing(const std::string& ownerMemberID);

private:
    platform::cloudkit::Database& databaseOrPrivate(platform::cloudkit::Database* database) const;
    // One modification for the items of one call, each record built from its server copy if any.
    void saveRecordsForSync(const std::string& operation, const std::string& nothingToSave,
                            const std::vector<platform::cloudkit::RecordID>& recordIDs,
                            const std::function<platform::cloudkit::Record(
                                std::size_t, std::optional<platform::cloudkit::Record>)>& recordFor,
                            const platform::cloudkit::ZoneID& zoneID, platform::cloudkit::Database& database);
    // The own zone's records and the accepted zones' of one type, read at the same time.
    std::pair<std::vector<platform::cloudkit::Record>, std::vector<platform::cloudkit::Record>>
    fetchOwnAndAcceptedRecords(const std::string& recordType,
                               const std::vector<platform::cloudkit::ZoneID>& acceptedZoneIDs);
    std::string containerKey() const;
    platform::cloudkit::ZoneID acceptedSharedZoneIDHolding(const std::string& recordName,
                                                           const std::string& subject);

    std::shared_ptr<platform::cloudkit::Container> container_;
    platform::cloudkit::ZoneID zoneID_;
    ZoneChangeFeed zoneChanges_;
    std::shared_ptr<platform::Clock> clock_;
    platform::Timer& timer_;
    std::shared_ptr<CloudKitZoneReadiness> readiness_;
    CloudKitCallLimits limits_;
    bool accessRequestsAvailable_ = true;
    EventMirrorRecordCache partnerMirrors_;
    std::optional<MergedSharedMirrors> mergedSharedMirrors_;
    KeptOccurrenceMirrors keptOccurrenceMirrors_;
    CurrentKeyBook currentKeyBook_;
    KeptVanishedRows keptVanishedRows_;
    KeptUploadMatches keptUploadMatches_;
    KeptShadowStamps keptShadowStamps_;
    EventBatchChanges eventBatchChanges_;
    EventBatchChanges eligibleBatchChanges_;
    KeptHardDeletes keptHardDeletes_;
    StableKeyBook stableKeyBook_;
    UploadedShadowIDBook uploadedShadowIDBook_;
    UploadedKeyCoverage uploadedKeyCoverage_;
    DeletedMirrorKeys deletedOwnMirrorKeys_;
    RescheduledKeyBook rescheduledKeyBook_;
    EligibleEventsBook eligibleEventsBook_;
};

} // namespace tandri
