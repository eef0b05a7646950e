/*
 * Declares the functions, in pairs, that both ends of the wire use to code arguments and answers.
 * Writers append to a ByteWriter and readers consume from a ByteReader, so a sequence of writes
 * must be read back by the matching readers in the same order. Plain values are returned, while
 * call results are filled in through a reference, which lets the overloads share the name
 * readResult. The byte layout is a contract between the two ends, and both must change together.
 */
#pragma once

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/CloudSubscription.h"
#include "Platform/CloudKit/DesiredKeys.h"
#include "Platform/CloudKit/OperationConfiguration.h"
#include "Platform/CloudKit/Query.h"
#include "Platform/CloudKit/Server/ByteCoding.h"
#include "Platform/CloudKit/Server/ZoneChangeReader.h"
#include "Platform/CloudKit/ServerChangeToken.h"
#include "Platform/CloudKit/ShareMetadata.h"
#include "Platform/CloudKit/UserAccount.h"
#include "Platform/Foundation/Json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The byte forms of every value a call of the cloud sends or answers.
// Reading fails with ArchiveDecodingError on anything else.
namespace platform::cloudkit::wire {

// The caller's time limits travel with the call, so the server gives up on
// a held call when the caller does; the server caps them with its own.
void writeConfiguration(ByteWriter& writer, const OperationConfiguration& configuration);
// Throws when either limit is negative or not a number, so the code that receives the call can
// compare against the limits directly.
OperationConfiguration readConfiguration(ByteReader& reader);
void writeRecord(ByteWriter& writer, const Record& record);
Record readRecord(ByteReader& reader);
void writeRecords(ByteWriter& writer, const std::vector<Record>& records);
std::vector<Record> readRecords(ByteReader& reader);
void writeRecordIDs(ByteWriter& writer, const std::vector<RecordID>& recordIDs);
std::vector<RecordID> readRecordIDs(ByteReader& reader);
void writeZoneIDs(ByteWriter& writer, const std::vector<ZoneID>& zoneIDs);
std::vector<ZoneID> readZoneIDs(ByteReader& reader);
void writeZones(ByteWriter& writer, const std::vector<RecordZone>& zones);
std::vector<RecordZone> readZones(ByteReader& reader);
void writeDesiredKeys(ByteWriter& writer, const DesiredKeys& keys);
// The result may be empty, which is not the same as holding an empty list.
DesiredKeys readDesiredKeys(ByteReader& reader);
void writeLimit(ByteWriter& writer, const std::optional<std::size_t>& limit);
std::optional<std::size_t> readLimit(ByteReader& reader);
void writeQuery(ByteWriter& writer, const Query& query);
Query readQuery(ByteReader& reader);
void writeSubscriptions(ByteWriter& writer, const std::vector<CloudSubscription>& subscriptions);
std::vector<CloudSubscription> readSubscriptions(ByteReader& reader);
// Carries the complete share record, so the receiver needs no further fetch to rebuild the
// metadata.
void writeShareMetadata(ByteWriter& writer, const ShareMetadata& metadata);
ShareMetadata readShareMetadata(ByteReader& reader);
void writeLookups(ByteWriter& writer, const std::vector<UserLookupInfo>& lookups);
std::vector<UserLookupInfo> readLookups(ByteReader& reader);
// Each push travels as serialized JSON text.
void writePushes(ByteWriter& writer, const std::vector<json::Json>& pushes);
std::vector<json::Json> readPushes(ByteReader& reader);

// Code, user info and per-item errors, nested ones included.
void writeError(ByteWriter& writer, const CloudError& error);
// Refuses unknown codes and errors nested beyond a fixed depth. Item errors survive only on a
// partialFailure.
CloudError readError(ByteReader& reader);
void writeOptionalError(ByteWriter& writer, const std::optional<CloudError>& error);
std::optional<CloudError> readOptionalError(ByteReader& reader);
void writeAccountStatus(ByteWriter& writer, const AccountStatusAnswer& answer);
AccountStatusAnswer readAccountStatus(ByteReader& reader);

// From here on, pass readResult a newly made result: per-item outcomes are appended to what it
// already holds.
void writeResult(ByteWriter& writer, const ModifyRecordsResult& result);
void readResult(ByteReader& reader, ModifyRecordsResult& result);
void writeResult(ByteWriter& writer, const FetchRecordsResult& result);
void readResult(ByteReader& reader, FetchRecordsResult& result);
// A query answer has no overall error field, so such a failure cannot be expressed in these bytes.
void writeResult(ByteWriter& writer, const QueryResult& result);
void readResult(ByteReader& reader, QueryResult& result);
void writeResult(ByteWriter& writer, const ZoneChanges& changes);
// The same bytes as the ZoneChanges holding these records.
void writeResult(ByteWriter& writer, const ArchivedZoneChanges& changes);
// Reads what either writer above produced and yields decoded records in both cases.
void readResult(ByteReader& reader, ZoneChanges& changes);
void writeResult(ByteWriter& writer, const ModifyZonesResult& result);
void readResult(ByteReader& reader, ModifyZonesResult& result);
void writeResult(ByteWriter& writer, const AcceptSharesResult& result);
void readResult(ByteReader& reader, AcceptSharesResult& result);
void writeResult(ByteWriter& writer, const ShareAccessRequestResult& result);
void readResult(ByteReader& reader, ShareAccessRequestResult& result);
void writeResult(ByteWriter& writer, const ShareParticipantsResult& result);
void readResult(ByteReader& reader, ShareParticipantsResult& result);

} // namespace platform::cloudkit::wire
