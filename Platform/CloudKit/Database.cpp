/*
 * Forwards each record, query, zone and subscription call to the shared connection, adding the
 * caller and scope fixed at construction. Those two values are all that tells a private database
 * from a shared one, since both run this same code. The object keeps no state between calls:
 * cursors and change tokens come back to the caller, who must hand them in again to continue.
 * Failures of a whole call pass through as exceptions, while failures of single items travel
 * inside the returned result.
 */
#include "Platform/CloudKit/Database.h"

#include "Platform/CloudKit/CloudConnection.h"

namespace platform::cloudkit {

// The records are moved on to the connection, so passing a temporary or a moved vector avoids
// copying them here; a caller that passes an lvalue keeps its own vector unchanged.
ModifyRecordsResult Database::modifyRecords(std::vector<Record> saving, const std::vector<RecordID>& deleting,
                                            SavePolicy savePolicy, bool atomically,
                                            const CancellationToken& cancellation,
                                            const OperationConfiguration& configuration) {
    return connection_->modifyRecords(caller_, scope_, std::move(saving), deleting, savePolicy, atomically,
                                      {cancellation, configuration});
}

// A normal return does not mean every record was found: missing ones are reported per ID in the
// result, so check each entry.
FetchRecordsResult Database::fetchRecords(const std::vector<RecordID>& recordIDs,
                                          const DesiredKeys& desiredKeys,
                                          const CancellationToken& cancellation,
                                          const OperationConfiguration& configuration) {
    return connection_->fetchRecords(caller_, scope_, recordIDs, desiredKeys, {cancellation, configuration});
}

QueryResult Database::perform(const Query& query, const ZoneID& zoneID, const DesiredKeys& desiredKeys,
                              std::optional<std::size_t> resultsLimit, const CancellationToken& cancellation,
                              const OperationConfiguration& configuration) {
    return connection_->performQuery(caller_, scope_, query, zoneID, desiredKeys, resultsLimit,
                                     {cancellation, configuration});
}

// The cursor takes the place of both query and zone, which are not passed again. Desired keys and
// limit are arguments of each call, so repeat them for every page: a first page asked for two
// fields and 50 results is followed by one with every field and no given limit if they are left
// out here.
QueryResult Database::continueQuery(const QueryCursor& cursor, const DesiredKeys& desiredKeys,
                                    std::optional<std::size_t> resultsLimit,
                                    const CancellationToken& cancellation,
                                    const OperationConfiguration& configuration) {
    return connection_->continueQuery(caller_, scope_, cursor, desiredKeys, resultsLimit,
                                      {cancellation, configuration});
}

// An absent token is passed on as such and asks for the zone's whole history.
ZoneChanges Database::fetchZoneChanges(const ZoneID& zoneID, const std::optional<ServerChangeToken>& since,
                                       const DesiredKeys& desiredKeys, const CancellationToken& cancellation,
                                       const OperationConfiguration& configuration) {
    return connection_->fetchZoneChanges(caller_, scope_, zoneID, since, desiredKeys,
                                         {cancellation, configuration});
}

// Errors of single zones do not throw, so the result has to be inspected even after a normal
// return.
ModifyZonesResult Database::modifyRecordZones(const std::vector<RecordZone>& saving,
                                              const std::vector<ZoneID>& deleting,
                                              const CancellationToken& cancellation,
                                              const OperationConfiguration& configuration) {
    return connection_->modifyRecordZones(caller_, scope_, saving, deleting, {cancellation, configuration});
}

// An empty vector is an answer with no zones, while nullopt is no answer at all; test for a value
// before dereferencing.
std::optional<std::vector<RecordZone>>
Database::fetchAllRecordZones(const CancellationToken& cancellation,
                              const OperationConfiguration& configuration) {
    return connection_->fetchAllRecordZones(caller_, scope_, {cancellation, configuration});
}

// There is no result to inspect: returning normally means that every save and deletion was
// applied.
void Database::modifySubscriptions(const std::vector<CloudSubscription>& saving,
                                   const std::vector<std::string>& deleting,
                                   const CancellationToken& cancellation,
                                   const OperationConfiguration& configuration) {
    connection_->modifySubscriptions(caller_, scope_, saving, deleting, {cancellation, configuration});
}

std::vector<CloudSubscription> Database::fetchAllSubscriptions(const CancellationToken& cancellation,
                                                               const OperationConfiguration& configuration) {
    return connection_->fetchAllSubscriptions(caller_, scope_, {cancellation, configuration});
}

} // namespace platform::cloudkit
