#pragma once

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/Caller.h"
#include "Platform/CloudKit/CloudConfiguration.h"
#include "Platform/CloudKit/CloudConnection.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/OperationConfiguration.h"
#include "Platform/CloudKit/SavePolicy.h"
#include "Platform/CloudKit/Server/CloudStore.h"
#include "Platform/CloudKit/Server/RecordReader.h"
#include "Platform/CloudKit/Server/ServerCall.h"
#include "Platform/CloudKit/Server/ZoneChangeReader.h"
#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/Foundation/CancellationToken.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::cloudkit {

// The local cloud's one server logic over a storage seam: users, access
// control, change tracking, shares and pushes, the same for every backend.
// Containers and databases call it; tests also set users and faults here.
//
// Every call first checks its cancellation token (operationCancelled, 20),
// then the account: signed out, no account or restricted answer
// notAuthenticated (9), a temporarily unavailable account
// accountTemporarilyUnavailable (36). Each call is one store transaction.
// Errors the server answers carry the request identifier entry.
class CloudServer final : public CloudConnection {
public:
    explicit CloudServer(std::shared_ptr<CloudStore> store, CloudConfiguration configuration = {},
                         std::shared_ptr<Clock> clock = Clock::system());
    static std::shared_ptr<CloudServer> inMemory(CloudConfiguration configuration = {},
                                                 std::shared_ptr<Clock> clock = Clock::system());

    // Adds the user, or replaces what the cloud knows of them (status included).
    void putUser(const UserAccount& account);
    std::optional<UserAccount> user(const std::string& userRecordName);
    void registerDevice(const std::string& userRecordName, const std::string& deviceID);
    FaultInjector& faults() { return faults_; }
    // The next `listings` shared-database zone listings leave out zones accepted from now on.
    void delayAcceptedZoneListing(int listings);
    const CloudConfiguration& configuration() const { return configuration_; }

    void openSession(const Caller& caller) override;
    AccountStatusAnswer accountStatus(const Caller& caller) override;
    std::optional<RecordID> fetchUserRecordID(const Caller& caller, const CallOptions& options) override;
    ModifyRecordsResult modifyRecords(const Caller& caller, DatabaseScope scope, std::vector<Record> saving,
                                      const std::vector<RecordID>& deleting, SavePolicy savePolicy,
                                      bool atomically, const CallOptions& options) override;
    FetchRecordsResult fetchRecords(const Caller& caller, DatabaseScope scope,
                                    const std::vector<RecordID>& recordIDs, const DesiredKeys& desiredKeys,
                                    const CallOptions& options) override;
    QueryResult performQuery(const Caller& caller, DatabaseScope scope, const Query& query,
                             const ZoneID& zoneID, const DesiredKeys& desiredKeys,
                             std::optional<std::size_t> resultsLimit, const CallOptions& options) override;
    QueryResult continueQuery(const Caller& caller, DatabaseScope scope, const QueryCursor& cursor,
                              const DesiredKeys& desiredKeys, std::optional<std::size_t> resultsLimit,
                              const CallOptions& options) override;
    ZoneChanges fetchZoneChanges(const Caller& caller, DatabaseScope scope, const ZoneID& zoneID,
                                 const std::optional<ServerChangeToken>& since,
                                 const DesiredKeys& desiredKeys, const CallOptions& options) override;
    // The same answer with records as archives, for an answer sent on as bytes.
    ArchivedZoneChanges fetchArchivedZoneChanges(const Caller& caller, DatabaseScope scope,
                                                 const ZoneID& zoneID,
                                                 const std::optional<ServerChangeToken>& since,
                                                 const DesiredKeys& desiredKeys, const CallOptions& options);
    ModifyZonesResult modifyRecordZones(const Caller& caller, DatabaseScope scope,
                                        const std::vector<RecordZone>& saving,
                                        const std::vector<ZoneID>& deleting,
                                        const CallOptions& options) override;
    std::optional<std::vector<RecordZone>> fetchAllRecordZones(const Caller& caller, DatabaseScope scope,
                                                               const CallOptions& options) override;
    void modifySubscriptions(const Caller& caller, DatabaseScope scope,
                             const std::vector<CloudSubscription>& saving,
                             const std::vector<std::string>& deleting, const CallOptions& options) override;
    std::vector<CloudSubscription> fetchAllSubscriptions(const Caller& caller, DatabaseScope scope,
                                                         const CallOptions& options) override;
    std::optional<ShareMetadata> fetchShareMetadata(const Caller& caller, const std::string& url,
                                                    const CallOptions& options) override;
    AcceptSharesResult acceptShares(const Caller& caller, const std::vector<ShareMetadata>& metadatas,
                                    const CallOptions& options) override;
    ShareAccessRequestResult requestShareAccess(const Caller& caller, const std::vector<std::string>& urls,
                                                const CallOptions& options) override;
    ShareParticipantsResult fetchShareParticipants(const Caller& caller,
                                                   const std::vector<UserLookupInfo>& lookups,
                                                   const CallOptions& options) override;
    std::vector<json::Json> takePushNotifications(const Caller& caller,
                                                  const CancellationToken& cancellation) override;
    // Where a wait for a device's pushes is woken.
    PushSignal& pushSignal() { return store_->pushSignal(); }

private:
    using Body = std::function<void(const ServerCall& call, const Fault* fault)>;
    void perform(CloudOperation operation, const Caller& caller, DatabaseScope scope,
                 const CallOptions& options, bool writes, const Body& body);

    // Done in a write of its own, as a query only reads.
    void indexQueriedText(const std::optional<QueriedText>& text);

    std::shared_ptr<CloudStore> store_;
    CloudConfiguration configuration_;
    std::shared_ptr<Clock> clock_;
    FaultInjector faults_;
};

} // namespace platform::cloudkit
