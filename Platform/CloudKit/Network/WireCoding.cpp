/*
 * Turns the values of a cloud call into bytes and back. A writer and its reader handle the same
 * fields in the same order, because the stream does not name its fields; a change to one side
 * needs the same change on the other. Three template pairs hold the shared shapes: a list is a
 * count and its elements, an optional is a flag and perhaps a value, and per-item results are a
 * count of keys, each with a flag and a value or an error. Most public functions combine these
 * with element coders. Errors can contain errors, so their reader recurses with a depth limit.
 */
#include "Platform/CloudKit/Network/WireCoding.h"

#include "Platform/CloudKit/RecordArchiving.h"
#include "Platform/CloudKit/Server/RecordArchive.h"
#include "Platform/CloudKit/Server/StoreArchive.h"

namespace platform::cloudkit::wire {

namespace {
// The tag ahead of an ItemID tells the reader which alternative follows. Both ends must agree on
// the numbers, so a new kind needs a new number and the existing ones must stay.
enum class ItemKind : std::uint8_t { record = 0, zone = 1, key = 2 };
// The same kind of tag for a user info value: a string, a 64-bit signed integer or a set of
// headers.
enum class UserInfoKind : std::uint8_t { text = 0, number = 1, headers = 2 };

// An empty list is just the count 0, with write not called at all.
template <class Value, class Write>
void writeList(ByteWriter& writer, const std::vector<Value>& values, const Write& write) {
    writer.unsignedNumber(values.size());
    for (const auto& value : values)
        write(writer, value);
}

// The element type is whatever read returns, so the same template serves plain functions and
// lambdas. A count of 3 calls read three times and leaves the reader just after the third element.
template <class Read> auto readList(ByteReader& reader, const Read& read) {
    std::vector<decltype(read(reader))> values;
    auto count = reader.count();
    values.reserve(count);
    for (; count > 0; --count)
        values.push_back(read(reader));
    return values;
}

// An absent value costs only the flag. A present but empty value, such as an empty list, still
// writes its own bytes and so stays distinct from an absent one.
template <class Value, class Write>
void writeOptional(ByteWriter& writer, const std::optional<Value>& value, const Write& write) {
    writer.flag(value.has_value());
    if (value)
        write(writer, *value);
}

template <class Read> auto readOptional(ByteReader& reader, const Read& read) {
    std::optional<decltype(read(reader))> value;
    if (reader.flag())
        value = read(reader);
    return value;
}

// The last branch takes whatever is neither a record ID nor a zone ID to be a string. If ItemID
// gained another alternative, std::get would throw std::bad_variant_access here until a branch and
// a tag were added.
void writeItemID(ByteWriter& writer, const ItemID& item) {
    if (const auto* recordID = std::get_if<RecordID>(&item)) {
        writeEnum(writer, ItemKind::record);
        writeRecordID(writer, *recordID);
    } else if (const auto* zoneID = std::get_if<ZoneID>(&item)) {
        writeEnum(writer, ItemKind::zone);
        writeZoneID(writer, *zoneID);
    } else {
        writeEnum(writer, ItemKind::key);
        writer.text(std::get<std::string>(item));
    }
}

ItemID readItemID(ByteReader& reader) {
    // The list names the tags accepted here, so a new ItemKind must be added to it as well as to
    // the switch. The key case breaks out to the final return, which gives the function a return
    // after the switch.
    switch (readEnum(reader, {ItemKind::record, ItemKind::zone, ItemKind::key})) {
    case ItemKind::record:
        return readRecordID(reader);
    case ItemKind::zone:
        return readZoneID(reader);
    case ItemKind::key:
        break;
    }
    return reader.text();
}

void writeUserInfoValue(ByteWriter& writer, const UserInfoValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        writeEnum(writer, UserInfoKind::text);
        writer.text(*text);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        writeEnum(writer, UserInfoKind::number);
        writer.signedNumber(*number);
    } else {
        // As with item IDs, the last branch relies on headers being the only alternative left.
        // They go out as a count and then name and text in turn.
        writeEnum(writer, UserInfoKind::headers);
        const auto& headers = std::get<HttpHeaders>(value);
        writer.unsignedNumber(headers.size());
        for (const auto& [name, text] : headers) {
            writer.text(name);
            writer.text(text);
        }
    }
}

UserInfoValue readUserInfoValue(ByteReader& reader) {
    switch (readEnum(reader, {UserInfoKind::text, UserInfoKind::number, UserInfoKind::headers})) {
    case UserInfoKind::text:
        return reader.text();
    case UserInfoKind::number:
        return reader.signedNumber();
    case UserInfoKind::headers:
        break;
    }
    HttpHeaders headers;
    for (auto count = reader.count(); count > 0; --count) {
        // The name needs a statement of its own. In an assignment C++ evaluates the right side
        // first, so reading both in one line would take the text before the name. A name that
        // arrives twice keeps its later text.
        std::string name = reader.text();
        headers[std::move(name)] = reader.text();
    }
    return headers;
}

// A finished delete or request has no value to send, so nothing follows the success flag of
// writeItems. readDone must likewise consume nothing, or the next key would be read from the wrong
// place.
void writeDone(ByteWriter&, const Done&) {}
Done readDone(ByteReader&) {
    return {};
}
// Gives the text member function the free function form that writeItems expects of a key writer;
// readKey does so for readItems.
void writeKey(ByteWriter& writer, const std::string& key) {
    writer.text(key);
}
std::string readKey(ByteReader& reader) {
    return reader.text();
}
// Only the ID travels, and readZone builds the zone from that alone.
void writeZone(ByteWriter& writer, const RecordZone& zone) {
    writeZoneID(writer, zone.zoneID);
}
RecordZone readZone(ByteReader& reader) {
    return RecordZone{readZoneID(reader)};
}
void writeItemError(ByteWriter& writer, const ItemError& item) {
    writeItemID(writer, item.item);
    writeError(writer, item.error);
}
// Declared ahead because readItemError and readErrorWithin call each other.
CloudError readErrorWithin(ByteReader& reader, int depth);

// An item's error may list items of its own; a few levels are plenty, and the
// bound keeps a crafted answer from exhausting the stack.
constexpr int deepestNesting = 4;

// The depth grows here, once for each step from an item into its error; readErrorWithin does the
// checking.
ItemError readItemError(ByteReader& reader, int depth) {
    auto item = readItemID(reader);
    return ItemError{std::move(item), readErrorWithin(reader, depth + 1)};
}

// For item errors that stand outside an error, such as the failed records of a zone. Their own
// error is read at depth 1, so three further levels fit beneath it.
ItemError readTopItemError(ByteReader& reader) {
    return readItemError(reader, 0);
}

// For each item the order is key, flag, then payload: true announces a value, false an error.
// Failed items therefore keep their key and their place among the successful ones.
template <class Key, class Value, class WriteKey, class WriteValue>
void writeItems(ByteWriter& writer, const ItemResults<Key, Value>& results, const WriteKey& writeKey,
                const WriteValue& writeValue) {
    writer.unsignedNumber(results.items.size());
    for (const auto& [key, result] : results.items) {
        writeKey(writer, key);
        // The lookup goes by type, so Value must not itself be CloudError; std::get_if does not
        // compile when the type occurs twice in the variant.
        if (const auto* error = std::get_if<CloudError>(&result)) {
            writer.flag(false);
            writeError(writer, *error);
        } else {
            writer.flag(true);
            writeValue(writer, std::get<Value>(result));
        }
    }
}

// Appends to results.items without clearing it, so the caller should pass a fresh result. Items
// keep the order in which they were sent.
template <class Key, class Value, class ReadKey, class ReadValue>
void readItems(ByteReader& reader, ItemResults<Key, Value>& results, const ReadKey& readKey,
               const ReadValue& readValue) {
    auto count = reader.count();
    results.items.reserve(count);
    for (; count > 0; --count) {
        // Read before the emplace_back calls because the order in which function arguments are
        // evaluated is not fixed; as two arguments, the payload could be read ahead of its key.
        Key key = readKey(reader);
        if (reader.flag())
            results.items.emplace_back(std::move(key), readValue(reader));
        else
            results.items.emplace_back(std::move(key), readError(reader));
    }
}
} // namespace

// Both limits have the same byte form, so swapping them on one side would go unnoticed by the
// reader.
void writeConfiguration(ByteWriter& writer, const OperationConfiguration& configuration) {
    writer.realNumber(configuration.timeoutIntervalForRequest);
    writer.realNumber(configuration.timeoutIntervalForResource);
}

OperationConfiguration readConfiguration(ByteReader& reader) {
    OperationConfiguration configuration;
    configuration.timeoutIntervalForRequest = reader.realNumber();
    configuration.timeoutIntervalForResource = reader.realNumber();
    // Written as a negated comparison so that NaN is refused too: NaN >= 0 is false, just as -1 >=
    // 0 is. Zero passes.
    if (!(configuration.timeoutIntervalForRequest >= 0) || !(configuration.timeoutIntervalForResource >= 0))
        throw ArchiveDecodingError("a call with a negative time limit");
    return configuration;
}

// The archive is nested as one block, which readRecord takes back with data() and unarchives on
// its own. The bytes must equal those of data() on a finished archive, since the
// ArchivedZoneChanges writer relies on it.
void writeRecord(ByteWriter& writer, const Record& record) {
    writer.nested([&](ByteWriter& archive) { writeRecordArchive(archive, record); });
}

Record readRecord(ByteReader& reader) {
    return unarchiveRecord(reader.data());
}

void writeRecords(ByteWriter& writer, const std::vector<Record>& records) {
    writeList(writer, records, writeRecord);
}

std::vector<Record> readRecords(ByteReader& reader) {
    return readList(reader, readRecord);
}

void writeRecordIDs(ByteWriter& writer, const std::vector<RecordID>& recordIDs) {
    writeList(writer, recordIDs, writeRecordID);
}

std::vector<RecordID> readRecordIDs(ByteReader& reader) {
    return readList(reader, readRecordID);
}

void writeZoneIDs(ByteWriter& writer, const std::vector<ZoneID>& zoneIDs) {
    writeList(writer, zoneIDs, writeZoneID);
}

std::vector<ZoneID> readZoneIDs(ByteReader& reader) {
    return readList(reader, readZoneID);
}

void writeZones(ByteWriter& writer, const std::vector<RecordZone>& zones) {
    writeList(writer, zones, writeZone);
}

std::vector<RecordZone> readZones(ByteReader& reader) {
    return readList(reader, readZone);
}

// No key list and an empty key list remain different requests on the far side.
void writeDesiredKeys(ByteWriter& writer, const DesiredKeys& keys) {
    writeOptional(writer, keys, writeTexts);
}

DesiredKeys readDesiredKeys(ByteReader& reader) {
    return readOptional(reader, readTexts);
}

// No limit is a lone false flag, while a limit of 0 is a true flag and the number 0, so the two
// cannot be confused.
void writeLimit(ByteWriter& writer, const std::optional<std::size_t>& limit) {
    writeOptional(writer, limit, [](ByteWriter& out, std::size_t value) { out.unsignedNumber(value); });
}

std::optional<std::size_t> readLimit(ByteReader& reader) {
    return readOptional(reader, [](ByteReader& in) { return std::size_t(in.unsignedNumber()); });
}

// Covers the record type and the predicate only; the zone, the desired keys and the limit have
// writers of their own.
void writeQuery(ByteWriter& writer, const Query& query) {
    writer.text(query.recordType);
    writePredicate(writer, query.predicate);
}

Query readQuery(ByteReader& reader) {
    Query query;
    query.recordType = reader.text();
    query.predicate = readPredicate(reader);
    return query;
}

// Each subscription is archived separately and sent as one block, so its inner layout belongs to
// StoreArchive and not to this code.
void writeSubscriptions(ByteWriter& writer, const std::vector<CloudSubscription>& subscriptions) {
    writeList(writer, subscriptions, [](ByteWriter& out, const CloudSubscription& subscription) {
        out.data(StoreArchive::archiveSubscription(subscription));
    });
}

std::vector<CloudSubscription> readSubscriptions(ByteReader& reader) {
    return readList(reader, [](ByteReader& in) { return StoreArchive::unarchiveSubscription(in.data()); });
}

// The container identifier and the share come first because the reader needs both to construct a
// ShareMetadata; the remaining fields are assigned afterwards.
void writeShareMetadata(ByteWriter& writer, const ShareMetadata& metadata) {
    writer.text(metadata.containerIdentifier);
    writeRecord(writer, metadata.share);
    writeOptional(writer, metadata.hierarchicalRootRecordID, writeRecordID);
    writeEnum(writer, metadata.participantRole);
    writeEnum(writer, metadata.participantStatus);
    writeEnum(writer, metadata.participantPermission);
    writeIdentity(writer, metadata.ownerIdentity);
}

ShareMetadata readShareMetadata(ByteReader& reader) {
    // Held in a local so that it is surely read before the record. Two reads as constructor
    // arguments in parentheses could run in either order.
    std::string containerIdentifier = reader.text();
    ShareMetadata metadata(std::move(containerIdentifier), readRecord(reader));
    metadata.hierarchicalRootRecordID = readOptional(reader, readRecordID);
    metadata.participantRole = readRole(reader);
    metadata.participantStatus = readStatus(reader);
    metadata.participantPermission = readPermission(reader);
    metadata.ownerIdentity = readIdentity(reader);
    return metadata;
}

void writeLookups(ByteWriter& writer, const std::vector<UserLookupInfo>& lookups) {
    writeList(writer, lookups, writeLookupInfo);
}

std::vector<UserLookupInfo> readLookups(ByteReader& reader) {
    return readList(reader, readLookupInfo);
}

void writePushes(ByteWriter& writer, const std::vector<json::Json>& pushes) {
    writeList(writer, pushes,
              [](ByteWriter& out, const json::Json& push) { out.text(json::serialize(push)); });
}

std::vector<json::Json> readPushes(ByteReader& reader) {
    return readList(reader, [](ByteReader& in) {
        // Translates the parser's exception so that a bad push fails like other unreadable bytes.
        // The exception leaves readList, so one bad push rejects the whole list.
        try {
            return json::parse(in.text());
        } catch (const json::JsonDecodingError& error) {
            throw ArchiveDecodingError(std::string("a push that is not JSON: ") + error.what());
        }
    });
}

// Writes the code, then the user info as a count of tagged pairs, then the partial errors. That
// last list is written for every code, as a count of 0 when there are none, and it leads back here
// through writeItemError.
void writeError(ByteWriter& writer, const CloudError& error) {
    writer.unsignedNumber(static_cast<std::uint64_t>(error.rawCode()));
    writer.unsignedNumber(error.userInfo().size());
    for (const auto& [key, value] : error.userInfo()) {
        writer.text(key);
        writeUserInfoValue(writer, value);
    }
    writeList(writer, error.partialErrors(), writeItemError);
}

CloudError readError(ByteReader& reader) {
    return readErrorWithin(reader, 0);
}

namespace {
CloudError readErrorWithin(ByteReader& reader, int depth) {
    // Counted from readError, the outer error has depth 0 and the error of one of its items depth
    // 1. Depth 4 is still read; depth 5 throws before its code is taken from the stream.
    if (depth > deepestNesting)
        throw ArchiveDecodingError("errors nested too deep");
    const auto raw = reader.unsignedNumber();
    // The range is checked before the cast because a large number could shrink into a valid code:
    // with a 32-bit int, 4294967297 would become 1, which is internalError.
    const auto code = raw <= 1000 ? cloudErrorCodeFromRawValue(static_cast<int>(raw)) : std::nullopt;
    if (!code)
        throw ArchiveDecodingError("an error of an unknown code");
    // Collected first and applied later, because the error cannot be built until the partial
    // errors, which come after the user info in the stream, have been read.
    std::vector<std::pair<std::string, UserInfoValue>> userInfo;
    for (auto count = reader.count(); count > 0; --count) {
        std::string key = reader.text();
        userInfo.emplace_back(std::move(key), readUserInfoValue(reader));
    }
    auto partialErrors = readList(reader, [depth](ByteReader& in) { return readItemError(in, depth); });
    // Only a partialFailure takes the item errors. For other codes the list is still read, since
    // its bytes must be consumed before whatever follows the error.
    CloudError error = *code == CloudErrorCode::partialFailure
                           ? CloudError::partialFailure(std::move(partialErrors))
                           : CloudError(*code);
    for (auto& [key, value] : userInfo) {
        // Other keys may hold a value of whichever kind was sent; the description alone must be a
        // string.
        if (key == UserInfoKey::localizedDescription && !std::holds_alternative<std::string>(value))
            throw ArchiveDecodingError("an error whose description is not a text");
        error.setUserInfo(key, std::move(value));
    }
    return error;
}
} // namespace

void writeOptionalError(ByteWriter& writer, const std::optional<CloudError>& error) {
    writeOptional(writer, error, writeError);
}

// Starts again at depth 0, so the nesting limit applies to each optional error separately.
std::optional<CloudError> readOptionalError(ByteReader& reader) {
    return readOptional(reader, readError);
}

void writeAccountStatus(ByteWriter& writer, const AccountStatusAnswer& answer) {
    writeEnum(writer, answer.status);
    writeOptionalError(writer, answer.error);
}

AccountStatusAnswer readAccountStatus(ByteReader& reader) {
    using enum AccountStatus;
    AccountStatusAnswer answer;
    // A status missing from this list is not accepted, so a new AccountStatus must be added here
    // before a server sends it.
    answer.status =
        readEnum(reader, {couldNotDetermine, available, restricted, noAccount, temporarilyUnavailable});
    answer.error = readOptionalError(reader);
    return answer;
}

// Saves, deletes and the overall error follow one another without separators. A successful save
// carries the whole record, a successful delete only its ID and the flag.
void writeResult(ByteWriter& writer, const ModifyRecordsResult& result) {
    writeItems(writer, result.saveResults, writeRecordID, writeRecord);
    writeItems(writer, result.deleteResults, writeRecordID, writeDone);
    writeOptionalError(writer, result.overallError);
}

// Fills a result passed in, since overloads cannot be chosen by return type alone.
void readResult(ByteReader& reader, ModifyRecordsResult& result) {
    readItems(reader, result.saveResults, readRecordID, readRecord);
    readItems(reader, result.deleteResults, readRecordID, readDone);
    result.overallError = readOptionalError(reader);
}

void writeResult(ByteWriter& writer, const FetchRecordsResult& result) {
    writeItems(writer, result.records, writeRecordID, writeRecord);
    writeOptionalError(writer, result.overallError);
}

void readResult(ByteReader& reader, FetchRecordsResult& result) {
    readItems(reader, result.records, readRecordID, readRecord);
    result.overallError = readOptionalError(reader);
}

// Unlike the other item results, this one ends in an optional cursor and has no overall error. The
// cursor is copied as bytes and not interpreted.
void writeResult(ByteWriter& writer, const QueryResult& result) {
    writeItems(writer, result.matchResults, writeRecordID, writeRecord);
    writeOptional(writer, result.cursor,
                  [](ByteWriter& out, const QueryCursor& cursor) { out.data(cursor.bytes); });
}

void readResult(ByteReader& reader, QueryResult& result) {
    readItems(reader, result.matchResults, readRecordID, readRecord);
    result.cursor = readOptional(reader, [](ByteReader& in) { return QueryCursor{in.data()}; });
}

namespace {
// Shared by both forms of zone changes, which differ only in how they hold the changed records, so
// that everything after those records stays identical.
template <class Changes> void writeChangesAfterRecords(ByteWriter& writer, const Changes& changes) {
    writeList(writer, changes.deletedRecords, [](ByteWriter& out, const DeletedRecord& deleted) {
        writeRecordID(out, deleted.recordID);
        out.text(deleted.recordType);
    });
    writeList(writer, changes.failedRecords, writeItemError);
    writer.data(changes.changeToken.bytes);
}
} // namespace

void writeResult(ByteWriter& writer, const ZoneChanges& changes) {
    writeRecords(writer, changes.changedRecords);
    writeChangesAfterRecords(writer, changes);
}

// The records are already archived and are sent without being decoded. A single reader serves both
// forms because data() frames an archive just as writeRecord does.
void writeResult(ByteWriter& writer, const ArchivedZoneChanges& changes) {
    writeList(writer, changes.changedRecords,
              [](ByteWriter& out, const Data& archive) { out.data(archive); });
    writeChangesAfterRecords(writer, changes);
}

void readResult(ByteReader& reader, ZoneChanges& changes) {
    changes.changedRecords = readRecords(reader);
    changes.deletedRecords = readList(reader, [](ByteReader& in) {
        auto recordID = readRecordID(in);
        return DeletedRecord{std::move(recordID), in.text()};
    });
    // Uses the one-argument reader because readList passes nothing but the reader, so a depth has
    // to be supplied for it.
    changes.failedRecords = readList(reader, readTopItemError);
    changes.changeToken.bytes = reader.data();
}

// The same layout as for records, with zone IDs as keys; a saved zone thus sends its ID twice,
// once as key and once as value.
void writeResult(ByteWriter& writer, const ModifyZonesResult& result) {
    writeItems(writer, result.saveResults, writeZoneID, writeZone);
    writeItems(writer, result.deleteResults, writeZoneID, writeDone);
    writeOptionalError(writer, result.overallError);
}

void readResult(ByteReader& reader, ModifyZonesResult& result) {
    readItems(reader, result.saveResults, readZoneID, readZone);
    readItems(reader, result.deleteResults, readZoneID, readDone);
    result.overallError = readOptionalError(reader);
}

void writeResult(ByteWriter& writer, const AcceptSharesResult& result) {
    writeItems(writer, result.shareResults, writeRecordID, writeRecord);
    writeOptionalError(writer, result.overallError);
}

void readResult(ByteReader& reader, AcceptSharesResult& result) {
    readItems(reader, result.shareResults, readRecordID, readRecord);
    result.overallError = readOptionalError(reader);
}

// The keys are plain texts and success has no value, so a granted item is its text and a true
// flag.
void writeResult(ByteWriter& writer, const ShareAccessRequestResult& result) {
    writeItems(writer, result.results, writeKey, writeDone);
    writeOptionalError(writer, result.overallError);
}

void readResult(ByteReader& reader, ShareAccessRequestResult& result) {
    readItems(reader, result.results, readKey, readDone);
    result.overallError = readOptionalError(reader);
}

// The whole lookup is the key, so an answer can be matched to its question without relying on
// positions.
void writeResult(ByteWriter& writer, const ShareParticipantsResult& result) {
    writeItems(writer, result.participants, writeLookupInfo, writeParticipant);
    writeOptionalError(writer, result.overallError);
}

void readResult(ByteReader& reader, ShareParticipantsResult& result) {
    readItems(reader, result.participants, readLookupInfo, readParticipant);
    result.overallError = readOptionalError(reader);
}

} // namespace platform::cloudkit::wire
