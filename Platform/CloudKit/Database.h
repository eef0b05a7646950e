#pragma once

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/Caller.h"
#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/DatabaseScope.h"
#include "Platform/CloudKit/DesiredKeys.h"
#include "Platform/CloudKit/OperationConfiguration.h"
#include "Platform/CloudKit/Query.h"
#include "Platform/CloudKit/SavePolicy.h"
#include "Platform/CloudKit/ServerChangeToken.h"
#include "Platform/Foundation/CancellationToken.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

class CloudConnection;

// The signed-in user's private or shared database. Every call blocks until
// the cloud answers, takes a cancellation token (a cancelled call ends with
// operationCancelled, 20) and a configuration with its time limits, and
// throws CloudError for a failure of the whole call.
//
// The private database holds the user's own zones; its zone owner name is
// currentUserDefaultName (the user's real record name is accepted too). The
// shared database holds the zones of shares the user accepted, under their
// owners' names; a participant sees a share's root, the records whose parent
// chain reaches the root, and the share. Any other zone answers zoneNotFound
// (26) whoever owns it; any other record of a shared zone answers as missing.
class Database {
public:
    Database(std::shared_ptr<CloudConnection> connection, Caller caller, DatabaseScope scope)
        : connection_(std::move(connection)), caller_(std::move(caller)), scope_(scope) {}

    DatabaseScope databaseScope() const { return scope_; }

    // Per record, in the order given: the saved record as the server now
    // holds it, or the item's error; the overall error is then partialFailure
    // (2) listing exactly the failed items. Item errors: serverRecordChanged
    // (14) under if-unchanged for a stale change tag or a new record whose ID
    // exists; unknownItem (11) for a missing record to delete (or one saved
    // under if-unchanged with a tag whose server copy is gone); zoneNotFound
    // (26); invalidArguments (12) for an oversize record (its name and type
    // count), a record without name or type, a name beginning with U+001F, a
    // parent in another zone, a new share saved without its root;
    // alreadyShared (30) for a second share on a root; serverRejectedRequest
    // (15) with "ShareTypeUnsupported" for a link share the region refuses;
    // permissionFailure (10) for a participant writing outside the share, on
    // a read-only share, or changing the share or deleting its root;
    // batchRequestFailed (22) for the others of a zone when `atomically`.
    // Thrown: invalidArguments (12) when a record ID occurs twice. The records
    // are taken by value: a caller that has no further use for them moves them in.
    // A participant deleting the share leaves it; the owner deleting the share
    // (or its root) stops sharing.
    ModifyRecordsResult modifyRecords(std::vector<Record> saving, const std::vector<RecordID>& deleting,
                                      SavePolicy savePolicy, bool atomically,
                                      const CancellationToken& cancellation = CancellationToken::none(),
                                      const OperationConfiguration& configuration = {});

    // Per ID: the record (only the desired keys, when given, plus every
    // system field), unknownItem (11), or the zone's error; overall error as
    // for modifyRecords.
    FetchRecordsResult fetchRecords(const std::vector<RecordID>& recordIDs,
                                    const DesiredKeys& desiredKeys = std::nullopt,
                                    const CancellationToken& cancellation = CancellationToken::none(),
                                    const OperationConfiguration& configuration = {});

    // Records of the query's type in one zone, ascending by record name; a
    // cursor when more matches follow. Thrown: the zone's error.
    QueryResult perform(const Query& query, const ZoneID& zoneID,
                        const DesiredKeys& desiredKeys = std::nullopt,
                        std::optional<std::size_t> resultsLimit = std::nullopt,
                        const CancellationToken& cancellation = CancellationToken::none(),
                        const OperationConfiguration& configuration = {});
    QueryResult continueQuery(const QueryCursor& cursor, const DesiredKeys& desiredKeys = std::nullopt,
                              std::optional<std::size_t> resultsLimit = std::nullopt,
                              const CancellationToken& cancellation = CancellationToken::none(),
                              const OperationConfiguration& configuration = {});

    // Every change of the zone since the token (from the beginning without
    // one). A participant sees a record that no longer reaches the share's
    // root as deleted, and every record that newly reaches it as changed.
    // Thrown: the zone's error (zoneNotFound 26), changeTokenExpired (21) for
    // a token from before the zone was deleted, invalidArguments (12) for a
    // token of another zone.
    ZoneChanges fetchZoneChanges(const ZoneID& zoneID, const std::optional<ServerChangeToken>& since,
                                 const DesiredKeys& desiredKeys = std::nullopt,
                                 const CancellationToken& cancellation = CancellationToken::none(),
                                 const OperationConfiguration& configuration = {});

    // Per zone, with an overall partialFailure (2) as for modifyRecords.
    // Item errors: zoneNotFound (26) to delete a missing zone;
    // permissionFailure (10) to save in the shared database or for another
    // owner; invalidArguments (12) to delete the default zone.
    // Thrown: invalidArguments (12) when a zone occurs twice.
    ModifyZonesResult modifyRecordZones(const std::vector<RecordZone>& saving,
                                        const std::vector<ZoneID>& deleting,
                                        const CancellationToken& cancellation = CancellationToken::none(),
                                        const OperationConfiguration& configuration = {});
    // None only under the "no result" fault.
    std::optional<std::vector<RecordZone>>
    fetchAllRecordZones(const CancellationToken& cancellation = CancellationToken::none(),
                        const OperationConfiguration& configuration = {});

    // All or nothing; errors are thrown (see SubscriptionWriter).
    void modifySubscriptions(const std::vector<CloudSubscription>& saving,
                             const std::vector<std::string>& deleting,
                             const CancellationToken& cancellation = CancellationToken::none(),
                             const OperationConfiguration& configuration = {});
    std::vector<CloudSubscription>
    fetchAllSubscriptions(const CancellationToken& cancellation = CancellationToken::none(),
                          const OperationConfiguration& configuration = {});

private:
    std::shared_ptr<CloudConnection> connection_;
    Caller caller_;
    DatabaseScope scope_;
};

} // namespace platform::cloudkit
