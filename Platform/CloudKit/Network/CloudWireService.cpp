/*
 * Turns the bytes of one request into one call on the cloud server, and the outcome back into
 * bytes. The header is read first (version, call, container, scope, configuration) and joined with
 * the identity of the authenticated device; the same reader then goes to respond, which reads the
 * call's own arguments, makes the call and encodes its result. As one reader runs through all
 * these steps, the order of reads is the wire format and must match the order in which
 * WireCloudConnection writes. A CloudError becomes an answer with a false flag, while undecodable
 * bytes leave as an exception.
 */
#include "Platform/CloudKit/Network/CloudWireService.h"

#include "Platform/CloudKit/Network/WireCoding.h"
#include "Platform/CloudKit/Server/RecordArchive.h"

namespace platform::cloudkit {

using namespace wire;

namespace {
// The range test leans on WireCall running without gaps from accountStatus (1) to
// takePushNotifications (16): 0 and 17 are refused, 16 passes. A call numbered after 16 needs the
// upper bound moved, or it is refused here before respond sees it.
WireCall readCall(ByteReader& reader) {
    if (reader.byte() != wireVersion)
        throw ArchiveDecodingError("a request of an unknown version");
    const auto raw = reader.byte();
    if (raw < static_cast<std::uint8_t>(WireCall::accountStatus) ||
        raw > static_cast<std::uint8_t>(WireCall::takePushNotifications))
        throw ArchiveDecodingError("a request for an unknown call");
    return static_cast<WireCall>(raw);
}

// A flag comes before the token's bytes, so false means no token and nothing more to read, which
// is not the same as a token of zero bytes.
std::optional<ServerChangeToken> readSince(ByteReader& reader) {
    if (!reader.flag())
        return std::nullopt;
    return ServerChangeToken{reader.data()};
}

std::vector<ShareMetadata> readMetadatas(ByteReader& reader) {
    std::vector<ShareMetadata> metadatas;
    for (auto count = reader.count(); count > 0; --count)
        metadatas.push_back(readShareMetadata(reader));
    return metadatas;
}

SavePolicy readSavePolicy(ByteReader& reader) {
    using enum SavePolicy;
    return readEnum(reader, {ifServerRecordUnchanged, changedKeys, allKeys});
}

// Reads the arguments whole before anything runs, so a malformed request changes nothing.
Data respond(CloudServer& cloud, WireCall call, ByteReader& reader, const Caller& caller, DatabaseScope scope,
             const CallOptions& options, const CloudWireService::PushWait& pushWait) {
    ByteWriter writer(256);
    // Success is written ahead of the call. If the call throws a CloudError, this writer is
    // dropped with its bytes and answer starts a new one with a false flag.
    writer.byte(wireVersion);
    writer.flag(true);
    // Every case calls this after its last read and before it touches the cloud, so bytes left
    // over after the arguments stop the request too.
    const auto done = [&] { reader.expectEnd(); };
    switch (call) {
    case WireCall::accountStatus:
        done();
        writeAccountStatus(writer, cloud.accountStatus(caller));
        break;
    case WireCall::fetchUserRecordID: {
        done();
        const auto recordID = cloud.fetchUserRecordID(caller, options);
        // This flag tells whether a record ID follows; it is not the success flag before it.
        // Having no ID is still a success, written as version, true, false.
        writer.flag(recordID.has_value());
        if (recordID)
            writeRecordID(writer, *recordID);
        break;
    }
    case WireCall::modifyRecords: {
        // Arguments go into locals one statement at a time, since C++ leaves the order of
        // evaluating function arguments open and the reads must follow the wire.
        auto saving = readRecords(reader);
        const auto deleting = readRecordIDs(reader);
        const auto policy = readSavePolicy(reader);
        const bool atomically = reader.flag();
        done();
        writeResult(writer, cloud.modifyRecords(caller, scope, std::move(saving), deleting, policy,
                                                atomically, options));
        break;
    }
    case WireCall::fetchRecords: {
        const auto recordIDs = readRecordIDs(reader);
        const auto keys = readDesiredKeys(reader);
        done();
        writeResult(writer, cloud.fetchRecords(caller, scope, recordIDs, keys, options));
        break;
    }
    case WireCall::performQuery: {
        const auto query = readQuery(reader);
        const auto zoneID = readZoneID(reader);
        const auto keys = readDesiredKeys(reader);
        const auto limit = readLimit(reader);
        done();
        writeResult(writer, cloud.performQuery(caller, scope, query, zoneID, keys, limit, options));
        break;
    }
    case WireCall::continueQuery: {
        const QueryCursor cursor{reader.data()};
        const auto keys = readDesiredKeys(reader);
        const auto limit = readLimit(reader);
        done();
        writeResult(writer, cloud.continueQuery(caller, scope, cursor, keys, limit, options));
        break;
    }
    case WireCall::fetchZoneChanges: {
        const auto zoneID = readZoneID(reader);
        const auto since = readSince(reader);
        const auto keys = readDesiredKeys(reader);
        done();
        // The client reads this result into a ZoneChanges, so the bytes written for the archived
        // form must fit that reader.
        writeResult(writer, cloud.fetchArchivedZoneChanges(caller, scope, zoneID, since, keys, options));
        break;
    }
    case WireCall::modifyRecordZones: {
        const auto saving = readZones(reader);
        const auto deleting = readZoneIDs(reader);
        done();
        writeResult(writer, cloud.modifyRecordZones(caller, scope, saving, deleting, options));
        break;
    }
    case WireCall::fetchAllRecordZones: {
        done();
        const auto zones = cloud.fetchAllRecordZones(caller, scope, options);
        writer.flag(zones.has_value());
        if (zones)
            writeZones(writer, *zones);
        break;
    }
    case WireCall::modifySubscriptions: {
        const auto saving = readSubscriptions(reader);
        const auto deleting = readTexts(reader);
        done();
        cloud.modifySubscriptions(caller, scope, saving, deleting, options);
        break;
    }
    case WireCall::fetchAllSubscriptions:
        done();
        writeSubscriptions(writer, cloud.fetchAllSubscriptions(caller, scope, options));
        break;
    case WireCall::fetchShareMetadata: {
        const auto url = reader.text();
        done();
        const auto metadata = cloud.fetchShareMetadata(caller, url, options);
        writer.flag(metadata.has_value());
        if (metadata)
            writeShareMetadata(writer, *metadata);
        break;
    }
    case WireCall::acceptShares: {
        const auto metadatas = readMetadatas(reader);
        done();
        writeResult(writer, cloud.acceptShares(caller, metadatas, options));
        break;
    }
    case WireCall::requestShareAccess: {
        const auto urls = readTexts(reader);
        done();
        writeResult(writer, cloud.requestShareAccess(caller, urls, options));
        break;
    }
    case WireCall::fetchShareParticipants: {
        const auto lookups = readLookups(reader);
        done();
        writeResult(writer, cloud.fetchShareParticipants(caller, lookups, options));
        break;
    }
    case WireCall::takePushNotifications: {
        done();
        auto pushes = cloud.takePushNotifications(caller, options.cancellation);
        // The wait stands last in the condition because it may block; it runs only while there is
        // nothing to deliver, a wait was given and the call is not cancelled. Each true leads to
        // another take: empty, wait, empty, wait, two pushes ends the loop with two. A false ends
        // it with an empty list, which is still a success.
        while (pushes.empty() && pushWait && !options.cancellation.isCancelled() && pushWait())
            pushes = cloud.takePushNotifications(caller, options.cancellation);
        writePushes(writer, pushes);
        break;
    }
    }
    return writer.take();
}
} // namespace

WireCall CloudWireService::callOf(std::span<const std::uint8_t> request) {
    ByteReader reader(request);
    return readCall(reader);
}

Data CloudWireService::answer(std::span<const std::uint8_t> request, const AuthenticatedDevice& device,
                              const CancellationToken& cancellation, const PushWait& pushWait) {
    ByteReader reader(request);
    const WireCall call = readCall(reader);
    // Only the container comes from the request. User, device and credential come from the
    // authentication, so the request's bytes have no say in who is calling.
    Caller caller{reader.text(), device.userRecordName, device.deviceID, device.credential};
    using enum DatabaseScope;
    const DatabaseScope scope = readEnum(reader, {privateDatabase, sharedDatabase});
    const OperationConfiguration configuration = readConfiguration(reader);
    try {
        return respond(*cloud_, call, reader, caller, scope, CallOptions{cancellation, configuration},
                       pushWait);
    } catch (const CloudError& error) {
        ByteWriter writer(128);
        writer.byte(wireVersion);
        writer.flag(false);
        writeError(writer, error);
        return writer.take();
    }
}

} // namespace platform::cloudkit
