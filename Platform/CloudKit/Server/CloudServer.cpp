/*
 * Answers the calls of cloud clients against a transactional store. Record, zone, subscription and
 * share calls go through perform, which checks cancellation, applies an injected fault, opens a
 * read or write transaction, authenticates the caller inside it and hands a ServerCall to the
 * body. The body passes the work to a reader, writer or service built for that call, and the
 * answer leaves through a captured local. Account status, device registration and push delivery
 * use the store directly, because their rules differ. Errors reach callers in two ways, thrown or
 * as overallError within a result.
 */
#include "Platform/CloudKit/Server/CloudServer.h"

#include "Platform/CloudKit/Server/ByteCoding.h"
#include "Platform/CloudKit/Server/MemoryCloudStore.h"
#include "Platform/CloudKit/Server/RecordWriter.h"
#include "Platform/CloudKit/Server/ShareService.h"
#include "Platform/CloudKit/Server/SubscriptionWriter.h"
#include "Platform/CloudKit/Server/ZoneChangeReader.h"
#include "Platform/CloudKit/Server/ZoneWriter.h"
#include "Platform/Foundation/Uuid.h"

#include <algorithm>

namespace platform::cloudkit {

namespace {
// The caller's account. A call that came with a device token is made by that
// token's device, while it still is; the token's look-up brings the account along.
std::optional<UserAccount> callerAccount(CloudStoreTransaction& store, const Caller& caller) {
    // Without a credential the account is looked up by name alone, and a caller without a name has
    // none.
    if (!caller.credential)
        return caller.userRecordName ? store.user(*caller.userRecordName) : std::nullopt;
    auto holder = store.tokenHolder(*caller.credential);
    // The token must belong to exactly this user and device. A mismatch throws rather than
    // returning no account, so even accountStatus, which tolerates a missing account, reports it.
    if (!holder || holder->device != DeviceCredential{caller.userRecordName.value_or(""), caller.deviceID})
        throw CloudError(CloudErrorCode::notAuthenticated,
                         "The cloud server no longer knows this device; enrol it again with a new link.");
    return std::move(holder->account);
}

// The signed-in user, or the error every call of a signed-out device answers.
std::string authenticate(CloudStoreTransaction& store, const Caller& caller) {
    const auto account = callerAccount(store, caller);
    if (!account)
        throw CloudError(CloudErrorCode::notAuthenticated);
    // Only an available account yields a name. A temporary outage keeps its own code so that
    // clients can tell it from being signed out; the other states answer as if nobody were signed
    // in.
    switch (account->accountStatus) {
    case AccountStatus::available:
        return account->userRecordName;
    case AccountStatus::temporarilyUnavailable:
        throw CloudError(CloudErrorCode::accountTemporarilyUnavailable);
    default:
        throw CloudError(CloudErrorCode::notAuthenticated);
    }
}

// Desired keys sorted once per call, so each record is filtered by binary search.
DesiredKeys sortedKeys(DesiredKeys keys) {
    // Absent keys stay absent instead of becoming an empty list, which keeps "no filter given"
    // distinct from "no keys wanted".
    if (keys)
        std::sort(keys->begin(), keys->end());
    return keys;
}

// An identifier already present is kept, so an error that passes through here twice still carries
// the one it was first given.
CloudError stamped(CloudError error) {
    if (!error.requestIdentifier())
        error.setRequestIdentifier(makeUuidString());
    return error;
}

// For errors returned inside a result: they are not thrown, so the catch clauses in perform do not
// see them.
void stamp(std::optional<CloudError>& error) {
    if (error)
        error = stamped(std::move(*error));
}

// A device's queue holds its owner's pushes, so no other user may claim or drain it.
CloudError notOwnDevice() {
    // Stamped here because registerDevice and takePushNotifications throw it outside perform.
    return stamped(
        CloudError(CloudErrorCode::permissionFailure, "The device is not registered to this user."));
}
} // namespace

CloudServer::CloudServer(std::shared_ptr<CloudStore> store, CloudConfiguration configuration,
                         std::shared_ptr<Clock> clock)
    : store_(std::move(store)), configuration_(std::move(configuration)), clock_(std::move(clock)) {}

std::shared_ptr<CloudServer> CloudServer::inMemory(CloudConfiguration configuration,
                                                   std::shared_ptr<Clock> clock) {
    // Each call makes a store of its own, so two servers made this way share no data.
    return std::make_shared<CloudServer>(std::make_shared<MemoryCloudStore>(), std::move(configuration),
                                         std::move(clock));
}

void CloudServer::putUser(const UserAccount& account) {
    // Account set-up goes straight to the store, with no caller to authenticate and no fault
    // applied.
    store_->write([&](CloudStoreTransaction& store) { store.putUser(account); });
}

std::optional<UserAccount> CloudServer::user(const std::string& userRecordName) {
    // Stays empty when the store knows no such user; an unknown name is not an error here.
    std::optional<UserAccount> account;
    store_->read([&](CloudStoreTransaction& store) { account = store.user(userRecordName); });
    return account;
}

void CloudServer::registerDevice(const std::string& userRecordName, const std::string& deviceID) {
    store_->write([&](CloudStoreTransaction& store) {
        // The owner is checked in the same write transaction that adds the device, so the check
        // and the claim belong together. A device without an owner, or one already owned by this
        // user, goes on to addDevice.
        if (const auto owner = store.deviceOwner(deviceID); owner && *owner != userRecordName)
            throw notOwnDevice();
        store.addDevice(userRecordName, deviceID);
    });
}

void CloudServer::openSession(const Caller& caller) {
    // A signed-out caller has no user to own the device, so opening a session then does nothing.
    if (caller.userRecordName)
        registerDevice(*caller.userRecordName, caller.deviceID);
}

void CloudServer::delayAcceptedZoneListing(int listings) {
    std::int64_t acceptance = 0;
    // The latest acceptance is read now and stored with the delay, so the mark is fixed at this
    // moment and not when a later listing takes it.
    store_->read([&](CloudStoreTransaction& store) { acceptance = store.latestAcceptance(); });
    faults_.delayAcceptedZoneListing(listings, acceptance);
}

// The order matters: cancellation, injected failure or hang, the transaction, then a late
// completion. Writes must say whether the body changes the store, since it picks the kind of
// transaction. The body may run more than once if the store repeats its work, so it should assign
// its captured result, not add to it.
void CloudServer::perform(CloudOperation operation, const Caller& caller, DatabaseScope scope,
                          const CallOptions& options, bool writes, const Body& body) {
    // Tested before a fault is taken, so a call cancelled beforehand leaves the planned faults
    // alone.
    if (options.cancellation.isCancelled())
        throw CloudError(CloudErrorCode::operationCancelled);
    const auto fault = faults_.take(operation, caller.deviceID);
    if (fault && fault->kind == FaultKind::fail)
        throw fault->error.value_or(CloudError(CloudErrorCode::internalError));
    // Held before the transaction opens, so a hanging call does not keep the store occupied while
    // it waits.
    if (fault && fault->kind == FaultKind::hang)
        faults_.hold(FaultKind::hang, options.cancellation, options.configuration);
    try {
        const auto work = [&](CloudStoreTransaction& store) {
            // Time and user are determined inside the work, so a repeated run gets a fresh clock
            // reading and checks the account again. When authentication throws, the body does not
            // run.
            ServerCall call{store,
                            configuration_,
                            clock_->now(),
                            caller.containerIdentifier,
                            authenticate(store, caller),
                            caller.deviceID,
                            scope};
            // The body gets null when no fault is planned; otherwise it sees the fault whatever
            // its kind and decides which kinds concern it, such as noResult.
            body(call, fault ? &*fault : nullptr);
        };
        if (writes)
            store_->write(work);
        else
            store_->read(work);
    } catch (const ArchiveDecodingError& error) {
        // Stored bytes that fail to decode are the server's trouble, not the caller's, so they
        // become an internalError that keeps the decoder's text.
        throw stamped(CloudError(CloudErrorCode::internalError,
                                 std::string("The cloud holds a damaged record: ") + error.what()));
    } catch (const CloudError& error) {
        throw stamped(error);
    }
    // By now the store call has returned, so a write has already taken effect while the caller is
    // still kept waiting. A client can thus meet a change that was made although its call did not
    // finish in time.
    if (fault && fault->kind == FaultKind::completeLate)
        faults_.hold(FaultKind::completeLate, options.cancellation, options.configuration);
}

// Stays outside perform because being signed out is an answer here, not an error. Of the injected
// faults only fail has an effect.
AccountStatusAnswer CloudServer::accountStatus(const Caller& caller) {
    if (const auto fault = faults_.take(CloudOperation::accountStatus, caller.deviceID);
        fault && fault->kind == FaultKind::fail)
        throw stamped(fault->error.value_or(CloudError(CloudErrorCode::internalError)));
    // This default stands both for a caller without a name and for a name the store does not know.
    AccountStatusAnswer answer{AccountStatus::noAccount, std::nullopt};
    if (!caller.userRecordName)
        return answer;
    store_->read([&](CloudStoreTransaction& store) {
        if (const auto account = callerAccount(store, caller))
            answer = {account->accountStatus, account->accountStatusError};
    });
    return answer;
}

std::optional<RecordID> CloudServer::fetchUserRecordID(const Caller& caller, const CallOptions& options) {
    std::optional<RecordID> recordID;
    perform(CloudOperation::fetchUserRecordID, caller, DatabaseScope::privateDatabase, options, false,
            [&](const ServerCall& call, const Fault* fault) {
                // The user's own record is named after the user and lies in the
                // default-constructed zone. With a noResult fault the call succeeds but returns
                // nothing.
                if (!fault || fault->kind != FaultKind::noResult)
                    recordID = RecordID{call.user, ZoneID{}};
            });
    return recordID;
}

ModifyRecordsResult CloudServer::modifyRecords(const Caller& caller, DatabaseScope scope,
                                               std::vector<Record> saving,
                                               const std::vector<RecordID>& deleting, SavePolicy savePolicy,
                                               bool atomically, const CallOptions& options) {
    ModifyRecordsResult result;
    // Decides whether the records may be moved out of saving: after a move, a second run of the
    // work would find the list emptied.
    const bool consumesSaving = store_->runsWorkOnce();
    perform(CloudOperation::modifyRecords, caller, scope, options, true,
            [&](const ServerCall& call, const Fault* fault) {
                RecordWriter writer(call);
                // Otherwise a copy: the store may run the work again.
                if (consumesSaving)
                    result = writer.modify(std::move(saving), deleting, savePolicy, atomically, fault);
                else
                    result = writer.modify(saving, deleting, savePolicy, atomically, fault);
            });
    stamp(result.overallError);
    return result;
}

FetchRecordsResult CloudServer::fetchRecords(const Caller& caller, DatabaseScope scope,
                                             const std::vector<RecordID>& recordIDs,
                                             const DesiredKeys& desiredKeys, const CallOptions& options) {
    FetchRecordsResult result;
    perform(CloudOperation::fetchRecords, caller, scope, options, false,
            [&](const ServerCall& call, const Fault* fault) {
                // Records are read in one read transaction, so the whole list is answered from the
                // same call context.
                result = RecordReader(call).fetch(recordIDs, sortedKeys(desiredKeys), fault);
            });
    stamp(result.overallError);
    return result;
}

QueryResult CloudServer::performQuery(const Caller& caller, DatabaseScope scope, const Query& query,
                                      const ZoneID& zoneID, const DesiredKeys& desiredKeys,
                                      std::optional<std::size_t> resultsLimit, const CallOptions& options) {
    QueryResult result;
    // A query runs in a read transaction and cannot add an index itself. The reader notes a text
    // field it found unindexed, and the note is carried out of the body for a write that follows.
    std::optional<QueriedText> unindexed;
    perform(CloudOperation::query, caller, scope, options, false,
            [&](const ServerCall& call, const Fault* fault) {
                RecordReader reader(call);
                result = reader.query(query, zoneID, sortedKeys(desiredKeys), resultsLimit, fault);
                unindexed = reader.unindexedText();
            });
    // Reached only when the query was answered; if perform throws, no index is made.
    indexQueriedText(unindexed);
    return result;
}

QueryResult CloudServer::continueQuery(const Caller& caller, DatabaseScope scope, const QueryCursor& cursor,
                                       const DesiredKeys& desiredKeys,
                                       std::optional<std::size_t> resultsLimit, const CallOptions& options) {
    QueryResult result;
    std::optional<QueriedText> unindexed;
    // Counts as the same operation as a first query, so a fault planned for queries can strike a
    // continuation too. The cursor takes the place of the query and zone.
    perform(CloudOperation::query, caller, scope, options, false,
            [&](const ServerCall& call, const Fault* fault) {
                RecordReader reader(call);
                result = reader.continueQuery(cursor, sortedKeys(desiredKeys), resultsLimit, fault);
                unindexed = reader.unindexedText();
            });
    indexQueriedText(unindexed);
    return result;
}

// Runs in a write transaction of its own, after the query's has ended. A CloudError from it is
// dropped, but other exceptions still reach the caller.
void CloudServer::indexQueriedText(const std::optional<QueriedText>& text) {
    if (!text)
        return;
    try {
        store_->write(
            [&](CloudStoreTransaction& store) { store.indexText(text->zone, text->recordType, text->key); });
    } catch (const CloudError&) {
        // The query was answered; the next one by value indexes the field instead.
    }
}

ZoneChanges CloudServer::fetchZoneChanges(const Caller& caller, DatabaseScope scope, const ZoneID& zoneID,
                                          const std::optional<ServerChangeToken>& since,
                                          const DesiredKeys& desiredKeys, const CallOptions& options) {
    ZoneChanges changes;
    perform(CloudOperation::fetchZoneChanges, caller, scope, options, false,
            [&](const ServerCall& call, const Fault* fault) {
                // Without a since token the reader is given none, which is how a client with no
                // earlier state asks.
                changes = ZoneChangeReader(call).fetch(zoneID, since, sortedKeys(desiredKeys), fault);
            });
    return changes;
}

ArchivedZoneChanges CloudServer::fetchArchivedZoneChanges(const Caller& caller, DatabaseScope scope,
                                                          const ZoneID& zoneID,
                                                          const std::optional<ServerChangeToken>& since,
                                                          const DesiredKeys& desiredKeys,
                                                          const CallOptions& options) {
    ArchivedZoneChanges changes;
    // Uses the same operation as fetchZoneChanges, so planned faults apply to both forms; the two
    // differ in the reader method called and the form of the changes returned.
    perform(CloudOperation::fetchZoneChanges, caller, scope, options, false,
            [&](const ServerCall& call, const Fault* fault) {
                changes = ZoneChangeReader(call).fetchArchived(zoneID, since, sortedKeys(desiredKeys), fault);
            });
    return changes;
}

ModifyZonesResult CloudServer::modifyRecordZones(const Caller& caller, DatabaseScope scope,
                                                 const std::vector<RecordZone>& saving,
                                                 const std::vector<ZoneID>& deleting,
                                                 const CallOptions& options) {
    ModifyZonesResult result;
    perform(CloudOperation::modifyRecordZones, caller, scope, options, true,
            [&](const ServerCall& call, const Fault* fault) {
                // Saves and deletions go to one writer in one write transaction. Failure of the
                // whole request may come back as overallError, so callers must look there as well
                // as catch.
                result = ZoneWriter(call).modify(saving, deleting, fault);
            });
    stamp(result.overallError);
    return result;
}

std::optional<std::vector<RecordZone>>
CloudServer::fetchAllRecordZones(const Caller& caller, DatabaseScope scope, const CallOptions& options) {
    // No value means the noResult fault struck, which differs from an empty list.
    std::optional<std::vector<RecordZone>> zones;
    perform(CloudOperation::fetchAllRecordZones, caller, scope, options, false,
            [&](const ServerCall& call, const Fault* fault) {
                // Returns before the listing delay is taken, so a call without a result does not
                // use one up.
                if (fault && fault->kind == FaultKind::noResult)
                    return;
                std::optional<std::int64_t> hideAcceptedAfter;
                // Only listings of the shared database take from the delay, as accepted zones
                // appear there; private listings leave it for later.
                if (scope == DatabaseScope::sharedDatabase)
                    hideAcceptedAfter = faults_.takeAcceptedZoneListingDelay();
                zones = ZoneWriter(call).list(hideAcceptedAfter);
            });
    return zones;
}

void CloudServer::modifySubscriptions(const Caller& caller, DatabaseScope scope,
                                      const std::vector<CloudSubscription>& saving,
                                      const std::vector<std::string>& deleting, const CallOptions& options) {
    // The fault is not passed on, so noResult has no effect here, while fail, hang and
    // completeLate still act in perform. With no result to return, failure shows only as an
    // exception.
    perform(CloudOperation::modifySubscriptions, caller, scope, options, true,
            [&](const ServerCall& call, const Fault*) { SubscriptionWriter(call).modify(saving, deleting); });
}

std::vector<CloudSubscription> CloudServer::fetchAllSubscriptions(const Caller& caller, DatabaseScope scope,
                                                                  const CallOptions& options) {
    std::vector<CloudSubscription> subscriptions;
    perform(CloudOperation::fetchAllSubscriptions, caller, scope, options, false,
            [&](const ServerCall& call, const Fault*) { subscriptions = SubscriptionWriter(call).all(); });
    return subscriptions;
}

std::optional<ShareMetadata> CloudServer::fetchShareMetadata(const Caller& caller, const std::string& url,
                                                             const CallOptions& options) {
    std::optional<ShareMetadata> metadata;
    perform(CloudOperation::fetchShareMetadata, caller, DatabaseScope::sharedDatabase, options, false,
            [&](const ServerCall& call, const Fault* fault) {
                // No metadata with a noResult fault; other failures, such as those of the look-up
                // itself, are thrown.
                if (!fault || fault->kind != FaultKind::noResult)
                    metadata = ShareService(call).metadata(url);
            });
    return metadata;
}

AcceptSharesResult CloudServer::acceptShares(const Caller& caller,
                                             const std::vector<ShareMetadata>& metadatas,
                                             const CallOptions& options) {
    AcceptSharesResult result;
    // The metadata comes from the client, but the accepting user is the one authenticated in this
    // transaction.
    perform(CloudOperation::acceptShares, caller, DatabaseScope::sharedDatabase, options, true,
            [&](const ServerCall& call, const Fault* fault) {
                result = ShareService(call).accept(metadatas, fault);
            });
    stamp(result.overallError);
    return result;
}

ShareAccessRequestResult CloudServer::requestShareAccess(const Caller& caller,
                                                         const std::vector<std::string>& urls,
                                                         const CallOptions& options) {
    ShareAccessRequestResult result;
    // A write, unlike fetching metadata: asking for access goes through a transaction that can
    // change the store.
    perform(CloudOperation::requestShareAccess, caller, DatabaseScope::sharedDatabase, options, true,
            [&](const ServerCall& call, const Fault* fault) {
                result = ShareService(call).requestAccess(urls, fault);
            });
    stamp(result.overallError);
    return result;
}

ShareParticipantsResult CloudServer::fetchShareParticipants(const Caller& caller,
                                                            const std::vector<UserLookupInfo>& lookups,
                                                            const CallOptions& options) {
    ShareParticipantsResult result;
    // Looking people up is a read, so it leaves the store unchanged; its overallError is stamped
    // like those of the writing calls.
    perform(CloudOperation::fetchShareParticipants, caller, DatabaseScope::sharedDatabase, options, false,
            [&](const ServerCall& call, const Fault* fault) {
                result = ShareService(call).lookUp(lookups, fault);
            });
    stamp(result.overallError);
    return result;
}

// Bypasses perform, so injected faults do not touch push delivery, and the cancellation token is
// ignored.
std::vector<json::Json> CloudServer::takePushNotifications(const Caller& caller, const CancellationToken&) {
    std::vector<std::string> payloads;
    store_->write([&](CloudStoreTransaction& store) {
        const std::string user = authenticate(store, caller);
        // A device nobody registered has no owner and compares unequal to any user, so it is
        // refused too.
        if (store.deviceOwner(caller.deviceID) != user)
            throw notOwnDevice();
        // Taking happens in the same write as the owner check and covers only the caller's
        // container. Assigning, not appending, keeps a repeated run from delivering a push twice.
        payloads = store.takePushes(caller.deviceID, caller.containerIdentifier);
    });
    std::vector<json::Json> notifications;
    // Parsed after the transaction has ended, which keeps the write short; the order the store
    // gave is preserved.
    for (const auto& payload : payloads)
        notifications.push_back(json::parse(payload));
    return notifications;
}

} // namespace platform::cloudkit
