/*
 * Turns the calls of CloudConnection into requests and hands them to a Transport, the one piece of
 * state held here. The caller supplies that transport at construction, so this type names no
 * network protocol of its own. The private call() takes a pair of callbacks, one that writes
 * arguments to a ByteWriter and one that reads the answer from a ByteReader, which leaves the
 * coding of a single call to the method that makes it. openSession does nothing, so no call has to
 * wait for it.
 */
#pragma once

#include "Platform/CloudKit/CloudConnection.h"
#include "Platform/CloudKit/Network/WireCall.h"
#include "Platform/Foundation/Data.h"

#include <functional>

namespace platform::cloudkit {

// Declared without their header because they appear here only as references inside function
// signatures. A source file that uses their members must include the coding header itself.
class ByteWriter;
class ByteReader;

// A connection that sends each call as bytes and reads the answer's bytes:
// the client's half of the wire. The caller's user and device never travel;
// the far side knows them from the transport's credentials. An answer that
// cannot be read is an internalError (1).
class WireCloudConnection final : public CloudConnection {
public:
    // Carries one request to the cloud and brings back the answer; throws
    // CloudError when the call cannot reach the cloud or is cancelled.
    using Transport = std::function<Data(WireCall call, const Data& request, const CallOptions& options)>;

    // The transport must hold a callable: invoking an empty std::function throws
    // std::bad_function_call, which is not a CloudError.
    explicit WireCloudConnection(Transport transport) : transport_(std::move(transport)) {}

    // The device was enrolled beforehand: nothing to register.
    void openSession(const Caller&) override {}
    // Never throws: a failure is couldNotDetermine with the error.
    AccountStatusAnswer accountStatus(const Caller& caller) override;
    std::optional<RecordID> fetchUserRecordID(const Caller& caller, const CallOptions& options) override;
    // The records to save are taken by value, so a caller that is finished with them can move them
    // in. The result keeps saves and deletes apart, next to one overall error.
    ModifyRecordsResult modifyRecords(const Caller& caller, DatabaseScope scope, std::vector<Record> saving,
                                      const std::vector<RecordID>& deleting, SavePolicy savePolicy,
                                      bool atomically, const CallOptions& options) override;
    FetchRecordsResult fetchRecords(const Caller& caller, DatabaseScope scope,
                                    const std::vector<RecordID>& recordIDs, const DesiredKeys& desiredKeys,
                                    const CallOptions& options) override;
    QueryResult performQuery(const Caller& caller, DatabaseScope scope, const Query& query,
                             const ZoneID& zoneID, const DesiredKeys& desiredKeys,
                             std::optional<std::size_t> resultsLimit, const CallOptions& options) override;
    // Takes neither the query nor the zone again, only the cursor; the scope, the desired keys and
    // the limit must be passed anew.
    QueryResult continueQuery(const Caller& caller, DatabaseScope scope, const QueryCursor& cursor,
                              const DesiredKeys& desiredKeys, std::optional<std::size_t> resultsLimit,
                              const CallOptions& options) override;
    ZoneChanges fetchZoneChanges(const Caller& caller, DatabaseScope scope, const ZoneID& zoneID,
                                 const std::optional<ServerChangeToken>& since,
                                 const DesiredKeys& desiredKeys, const CallOptions& options) override;
    ModifyZonesResult modifyRecordZones(const Caller& caller, DatabaseScope scope,
                                        const std::vector<RecordZone>& saving,
                                        const std::vector<ZoneID>& deleting,
                                        const CallOptions& options) override;
    // An empty optional and an empty list are different answers, so callers should test for the
    // value before looking at the zones.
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
    // Takes a bare cancellation token where most calls take CallOptions, although the Transport
    // signature asks for CallOptions.
    std::vector<json::Json> takePushNotifications(const Caller& caller,
                                                  const CancellationToken& cancellation) override;

private:
    using WriteArguments = std::function<void(ByteWriter&)>;
    using ReadAnswer = std::function<void(ByteReader&)>;
    // Returns nothing, so a decoded answer can reach the calling method only through what
    // readAnswer captures. Those captured variables must outlive the call.
    void call(WireCall call, const Caller& caller, DatabaseScope scope, const CallOptions& options,
              const WriteArguments& writeArguments, const ReadAnswer& readAnswer);

    Transport transport_;
};

} // namespace platform::cloudkit
