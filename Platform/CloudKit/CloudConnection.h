#pragma once

#include "Platform/CloudKit/CallOptions.h"
#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/Caller.h"
#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/DatabaseScope.h"
#include "Platform/CloudKit/DesiredKeys.h"
#include "Platform/CloudKit/Query.h"
#include "Platform/CloudKit/SavePolicy.h"
#include "Platform/CloudKit/ServerChangeToken.h"
#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/Json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// How a device's calls reach the cloud: the server in this process, or a
// cloud server over the network. Containers and databases call only this,
// so what they promise holds over either. Over the network the caller's
// user and device are the ones the connection's credentials belong to.
class CloudConnection {
public:
    virtual ~CloudConnection() = default;

    // The device begins a session as the caller (in process: it is registered to the user).
    virtual void openSession(const Caller& caller) = 0;
    virtual AccountStatusAnswer accountStatus(const Caller& caller) = 0;
    virtual std::optional<RecordID> fetchUserRecordID(const Caller& caller, const CallOptions& options) = 0;
    virtual ModifyRecordsResult modifyRecords(const Caller& caller, DatabaseScope scope,
                                              std::vector<Record> saving,
                                              const std::vector<RecordID>& deleting, SavePolicy savePolicy,
                                              bool atomically, const CallOptions& options) = 0;
    virtual FetchRecordsResult fetchRecords(const Caller& caller, DatabaseScope scope,
                                            const std::vector<RecordID>& recordIDs,
                                            const DesiredKeys& desiredKeys, const CallOptions& options) = 0;
    virtual QueryResult performQuery(const Caller& caller, DatabaseScope scope, const Query& query,
                                     const ZoneID& zoneID, const DesiredKeys& desiredKeys,
                                     std::optional<std::size_t> resultsLimit, const CallOptions& options) = 0;
    virtual QueryResult continueQuery(const Caller& caller, DatabaseScope scope, const QueryCursor& cursor,
                                      const DesiredKeys& desiredKeys, std::optional<std::size_t> resultsLimit,
                                      const CallOptions& options) = 0;
    virtual ZoneChanges fetchZoneChanges(const Caller& caller, DatabaseScope scope, const ZoneID& zoneID,
                                         const std::optional<ServerChangeToken>& since,
                                         const DesiredKeys& desiredKeys, const CallOptions& options) = 0;
    virtual ModifyZonesResult modifyRecordZones(const Caller& caller, DatabaseScope scope,
                                                const std::vector<RecordZone>& saving,
                                                const std::vector<ZoneID>& deleting,
                                                const CallOptions& options) = 0;
    virtual std::optional<std::vector<RecordZone>>
    fetchAllRecordZones(const Caller& caller, DatabaseScope scope, const CallOptions& options) = 0;
    virtual void modifySubscriptions(const Caller& caller, DatabaseScope scope,
                                     const std::vector<CloudSubscription>& saving,
                                     const std::vector<std::string>& deleting,
                                     const CallOptions& options) = 0;
    virtual std::vector<CloudSubscription> fetchAllSubscriptions(const Caller& caller, DatabaseScope scope,
                                                                 const CallOptions& options) = 0;
    virtual std::optional<ShareMetadata> fetchShareMetadata(const Caller& caller, const std::string& url,
                                                            const CallOptions& options) = 0;
    virtual AcceptSharesResult acceptShares(const Caller& caller, const std::vector<ShareMetadata>& metadatas,
                                            const CallOptions& options) = 0;
    virtual ShareAccessRequestResult requestShareAccess(const Caller& caller,
                                                        const std::vector<std::string>& urls,
                                                        const CallOptions& options) = 0;
    virtual ShareParticipantsResult fetchShareParticipants(const Caller& caller,
                                                           const std::vector<UserLookupInfo>& lookups,
                                                           const CallOptions& options) = 0;
    // Removes and returns the device's queued pushes, oldest first. Over the
    // network it may wait a while for the first one, until the token is cancelled.
    virtual std::vector<json::Json> takePushNotifications(const Caller& caller,
                                                          const CancellationToken& cancellation) = 0;
};

} // namespace platform::cloudkit
