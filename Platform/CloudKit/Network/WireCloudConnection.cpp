/*
 * Makes each cloud call by encoding it into bytes, handing them to the transport function and
 * decoding what comes back. The public methods are thin wrappers over call: each gives it one
 * function that writes the arguments and one that reads a successful answer. The shared part
 * writes the header, tells success from failure and throws the server's CloudError, so the reading
 * functions see successful answers only. The order of writes here must match the order of reads in
 * CloudWireService, since position alone tells the fields apart.
 */
#include "Platform/CloudKit/Network/WireCloudConnection.h"

#include "Platform/CloudKit/Network/WireCoding.h"
#include "Platform/CloudKit/Server/RecordArchive.h"

namespace platform::cloudkit {

using namespace wire;

// Throws CloudError for a refused or cancelled call and for an unreadable answer. Both functions
// run before it returns, so the lambdas given to it may capture the caller's locals by reference.
void WireCloudConnection::call(WireCall call, const Caller& caller, DatabaseScope scope,
                               const CallOptions& options, const WriteArguments& writeArguments,
                               const ReadAnswer& readAnswer) {
    // Checked before encoding, so a call cancelled early costs no exchange. A later cancel is left
    // to the transport, which gets the options.
    if (options.cancellation.isCancelled())
        throw CloudError(CloudErrorCode::operationCancelled);
    ByteWriter writer(256);
    // The header goes out in the order answer reads it, and the call must stay right behind the
    // version because callOf reads just these two. User and device are not sent, as the server
    // takes them from the authentication.
    writer.byte(wireVersion);
    writeEnum(writer, call);
    writer.text(caller.containerIdentifier);
    writeEnum(writer, scope);
    writeConfiguration(writer, options.configuration);
    writeArguments(writer);
    // Stands outside the try, so a CloudError from the transport passes through unchanged.
    const Data answer = transport_(call, writer.bytes(), options);
    // Held rather than thrown at once, so that expectEnd also runs on a failure answer; stray
    // bytes after the error then give internalError instead of that error.
    std::optional<CloudError> failure;
    try {
        ByteReader reader(answer);
        if (reader.byte() != wireVersion)
            throw ArchiveDecodingError("an answer of an unknown version");
        if (reader.flag())
            readAnswer(reader);
        else
            failure = readError(reader);
        reader.expectEnd();
    } catch (const ArchiveDecodingError& error) {
        // The decoding error becomes a CloudError so that callers have one kind of error to
        // handle, as the catch in accountStatus does.
        throw CloudError(CloudErrorCode::internalError,
                         std::string("The cloud's answer could not be read: ") + error.what());
    }
    if (failure)
        throw *failure;
}

// Unlike the other methods, this one does not let a CloudError out: an unreachable server or a
// refusal becomes couldNotDetermine with the error beside it. It takes no options, so the defaults
// apply.
AccountStatusAnswer WireCloudConnection::accountStatus(const Caller& caller) {
    AccountStatusAnswer answer;
    try {
        // The header has a place for a scope in every call. The server does not use it for this
        // one, and the private scope just fills it.
        call(
            WireCall::accountStatus, caller, DatabaseScope::privateDatabase, {}, [](ByteWriter&) {},
            [&](ByteReader& reader) { answer = readAccountStatus(reader); });
    } catch (const CloudError& error) {
        answer = {AccountStatus::couldNotDetermine, error};
    }
    return answer;
}

std::optional<RecordID> WireCloudConnection::fetchUserRecordID(const Caller& caller,
                                                               const CallOptions& options) {
    std::optional<RecordID> recordID;
    call(
        WireCall::fetchUserRecordID, caller, DatabaseScope::privateDatabase, options, [](ByteWriter&) {},
        [&](ByteReader& reader) {
            // The success flag has already been read by call; this second flag tells whether an ID
            // follows. Without one, recordID stays empty and the caller gets none.
            if (reader.flag())
                recordID = readRecordID(reader);
        });
    return recordID;
}

ModifyRecordsResult WireCloudConnection::modifyRecords(const Caller& caller, DatabaseScope scope,
                                                       std::vector<Record> saving,
                                                       const std::vector<RecordID>& deleting,
                                                       SavePolicy savePolicy, bool atomically,
                                                       const CallOptions& options) {
    ModifyRecordsResult result;
    call(
        WireCall::modifyRecords, caller, scope, options,
        [&](ByteWriter& writer) {
            // respond reads these four in the same order. Moving one means moving its read too, or
            // the server takes one field's bytes for another's.
            writeRecords(writer, saving);
            writeRecordIDs(writer, deleting);
            writeEnum(writer, savePolicy);
            writer.flag(atomically);
        },
        [&](ByteReader& reader) { readResult(reader, result); });
    return result;
}

FetchRecordsResult WireCloudConnection::fetchRecords(const Caller& caller, DatabaseScope scope,
                                                     const std::vector<RecordID>& recordIDs,
                                                     const DesiredKeys& desiredKeys,
                                                     const CallOptions& options) {
    FetchRecordsResult result;
    call(
        WireCall::fetchRecords, caller, scope, options,
        [&](ByteWriter& writer) {
            writeRecordIDs(writer, recordIDs);
            writeDesiredKeys(writer, desiredKeys);
        },
        [&](ByteReader& reader) { readResult(reader, result); });
    return result;
}

QueryResult WireCloudConnection::performQuery(const Caller& caller, DatabaseScope scope, const Query& query,
                                              const ZoneID& zoneID, const DesiredKeys& desiredKeys,
                                              std::optional<std::size_t> resultsLimit,
                                              const CallOptions& options) {
    QueryResult result;
    call(
        WireCall::performQuery, caller, scope, options,
        [&](ByteWriter& writer) {
            writeQuery(writer, query);
            writeZoneID(writer, zoneID);
            writeDesiredKeys(writer, desiredKeys);
            writeLimit(writer, resultsLimit);
        },
        [&](ByteReader& reader) { readResult(reader, result); });
    return result;
}

QueryResult WireCloudConnection::continueQuery(const Caller& caller, DatabaseScope scope,
                                               const QueryCursor& cursor, const DesiredKeys& desiredKeys,
                                               std::optional<std::size_t> resultsLimit,
                                               const CallOptions& options) {
    QueryResult result;
    call(
        WireCall::continueQuery, caller, scope, options,
        [&](ByteWriter& writer) {
            // The cursor stands for the earlier query: neither a query nor a zone is sent with it,
            // but the keys and the limit are given afresh.
            writer.data(cursor.bytes);
            writeDesiredKeys(writer, desiredKeys);
            writeLimit(writer, resultsLimit);
        },
        [&](ByteReader& reader) { readResult(reader, result); });
    return result;
}

ZoneChanges WireCloudConnection::fetchZoneChanges(const Caller& caller, DatabaseScope scope,
                                                  const ZoneID& zoneID,
                                                  const std::optional<ServerChangeToken>& since,
                                                  const DesiredKeys& desiredKeys,
                                                  const CallOptions& options) {
    ZoneChanges changes;
    call(
        WireCall::fetchZoneChanges, caller, scope, options,
        [&](ByteWriter& writer) {
            writeZoneID(writer, zoneID);
            // The counterpart of readSince: a fetch without a token writes false and no bytes, one
            // with a token writes true and its bytes. The flag must go out in both cases, or the
            // server would take the start of the keys for it.
            writer.flag(since.has_value());
            if (since)
                writer.data(since->bytes);
            writeDesiredKeys(writer, desiredKeys);
        },
        [&](ByteReader& reader) { readResult(reader, changes); });
    return changes;
}

ModifyZonesResult WireCloudConnection::modifyRecordZones(const Caller& caller, DatabaseScope scope,
                                                         const std::vector<RecordZone>& saving,
                                                         const std::vector<ZoneID>& deleting,
                                                         const CallOptions& options) {
    ModifyZonesResult result;
    call(
        WireCall::modifyRecordZones, caller, scope, options,
        [&](ByteWriter& writer) {
            writeZones(writer, saving);
            writeZoneIDs(writer, deleting);
        },
        [&](ByteReader& reader) { readResult(reader, result); });
    return result;
}

std::optional<std::vector<RecordZone>> WireCloudConnection::fetchAllRecordZones(const Caller& caller,
                                                                                DatabaseScope scope,
                                                                                const CallOptions& options) {
    std::optional<std::vector<RecordZone>> zones;
    call(
        WireCall::fetchAllRecordZones, caller, scope, options, [](ByteWriter&) {},
        [&](ByteReader& reader) {
            // None and an empty list stay apart: a false flag leaves zones without a value, while
            // a true flag with no zones behind it gives a list of length 0.
            if (reader.flag())
                zones = readZones(reader);
        });
    return zones;
}

void WireCloudConnection::modifySubscriptions(const Caller& caller, DatabaseScope scope,
                                              const std::vector<CloudSubscription>& saving,
                                              const std::vector<std::string>& deleting,
                                              const CallOptions& options) {
    // Returning without an exception is the only sign of success. The reading function is empty
    // because a successful answer ends at its flag, and expectEnd in call refuses anything more.
    call(
        WireCall::modifySubscriptions, caller, scope, options,
        [&](ByteWriter& writer) {
            writeSubscriptions(writer, saving);
            writeTexts(writer, deleting);
        },
        [](ByteReader&) {});
}

std::vector<CloudSubscription> WireCloudConnection::fetchAllSubscriptions(const Caller& caller,
                                                                          DatabaseScope scope,
                                                                          const CallOptions& options) {
    std::vector<CloudSubscription> subscriptions;
    call(
        WireCall::fetchAllSubscriptions, caller, scope, options, [](ByteWriter&) {},
        [&](ByteReader& reader) { subscriptions = readSubscriptions(reader); });
    return subscriptions;
}

std::optional<ShareMetadata> WireCloudConnection::fetchShareMetadata(const Caller& caller,
                                                                     const std::string& url,
                                                                     const CallOptions& options) {
    std::optional<ShareMetadata> metadata;
    // The shared scope only fills the header's place: the server makes this call, acceptShares,
    // requestShareAccess and fetchShareParticipants without a scope.
    call(
        WireCall::fetchShareMetadata, caller, DatabaseScope::sharedDatabase, options,
        [&](ByteWriter& writer) { writer.text(url); },
        [&](ByteReader& reader) {
            if (reader.flag())
                metadata = readShareMetadata(reader);
        });
    return metadata;
}

AcceptSharesResult WireCloudConnection::acceptShares(const Caller& caller,
                                                     const std::vector<ShareMetadata>& metadatas,
                                                     const CallOptions& options) {
    AcceptSharesResult result;
    call(
        WireCall::acceptShares, caller, DatabaseScope::sharedDatabase, options,
        [&](ByteWriter& writer) {
            // The count goes first and then each item, as readMetadatas expects; an empty list is
            // just the count 0.
            writer.unsignedNumber(metadatas.size());
            for (const auto& metadata : metadatas)
                writeShareMetadata(writer, metadata);
        },
        [&](ByteReader& reader) { readResult(reader, result); });
    return result;
}

ShareAccessRequestResult WireCloudConnection::requestShareAccess(const Caller& caller,
                                                                 const std::vector<std::string>& urls,
                                                                 const CallOptions& options) {
    ShareAccessRequestResult result;
    call(
        WireCall::requestShareAccess, caller, DatabaseScope::sharedDatabase, options,
        [&](ByteWriter& writer) { writeTexts(writer, urls); },
        [&](ByteReader& reader) { readResult(reader, result); });
    return result;
}

ShareParticipantsResult
WireCloudConnection::fetchShareParticipants(const Caller& caller, const std::vector<UserLookupInfo>& lookups,
                                            const CallOptions& options) {
    ShareParticipantsResult result;
    call(
        WireCall::fetchShareParticipants, caller, DatabaseScope::sharedDatabase, options,
        [&](ByteWriter& writer) { writeLookups(writer, lookups); },
        [&](ByteReader& reader) { readResult(reader, result); });
    return result;
}

std::vector<json::Json> WireCloudConnection::takePushNotifications(const Caller& caller,
                                                                   const CancellationToken& cancellation) {
    std::vector<json::Json> pushes;
    // The configuration stays at its defaults, as HttpsCloudTransport times this call by its own
    // push wait instead. The server may hold its answer back until pushes arrive, so this can
    // block; an empty list means the wait ended with none.
    call(
        WireCall::takePushNotifications, caller, DatabaseScope::privateDatabase, {cancellation, {}},
        [](ByteWriter&) {}, [&](ByteReader& reader) { pushes = readPushes(reader); });
    return pushes;
}

} // namespace platform::cloudkit
