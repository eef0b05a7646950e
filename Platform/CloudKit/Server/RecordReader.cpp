/*
 * Answers reads by record ID and by query, and hides what the caller's access does not reach. Both
 * ways resolve the zone to an access first, then ask the zone's share hierarchy about a live row
 * before its record goes out in visible form. Queries, first or continued, meet in one paging
 * routine, which walks either a text index or the type's records and hands the matches to the same
 * visitor. A cursor carries the zone, scope, query and last returned name, so no state is kept
 * between pages. Item faults are applied to the finished results.
 */
#include "Platform/CloudKit/Server/RecordReader.h"

#include "Platform/CloudKit/Server/RecordArchive.h"
#include "Platform/CloudKit/Server/RecordForms.h"
#include "Platform/CloudKit/Server/RecordRows.h"

#include <algorithm>

namespace platform::cloudkit {

namespace {
// The first byte of a cursor. A change to the layout or order of the fields needs another number
// here, or cursors already handed out would be misread instead of refused.
constexpr std::uint8_t cursorVersion = 1;
// Names taken from a text index at a time: a page that stops early reads little more than it uses.
constexpr std::size_t namesPerLookUp = 200;

struct CursorContent {
    ZoneKey zone;
    DatabaseScope scope = DatabaseScope::privateDatabase;
    Query query;
    // The last record returned, not the last one looked at; the next page starts after it.
    std::string lastName;
};

// Writes the fields in exactly the order in which decodeCursor reads them; the two must change
// together.
QueryCursor encodeCursor(const CursorContent& content) {
    ByteWriter writer;
    writer.byte(cursorVersion);
    writer.text(content.zone.container);
    writer.text(content.zone.owner);
    writer.text(content.zone.zoneName);
    writer.byte(static_cast<std::uint8_t>(content.scope));
    writer.text(content.query.recordType);
    writePredicate(writer, content.query.predicate);
    writer.text(content.lastName);
    return QueryCursor{writer.take()};
}

// The bytes come back from the caller, so each decoding failure, whether thrown here or by the
// readers, turns into invalidArguments.
CursorContent decodeCursor(const QueryCursor& cursor) {
    try {
        ByteReader reader(cursor.bytes);
        if (reader.byte() != cursorVersion)
            throw ArchiveDecodingError("unknown cursor version");
        CursorContent content;
        content.zone.container = reader.text();
        content.zone.owner = reader.text();
        content.zone.zoneName = reader.text();
        const auto scope = reader.byte();
        // Checked before the cast, so that content.scope holds one of the two named scopes.
        if (scope != static_cast<std::uint8_t>(DatabaseScope::privateDatabase) &&
            scope != static_cast<std::uint8_t>(DatabaseScope::sharedDatabase))
            throw ArchiveDecodingError("unknown scope");
        content.scope = static_cast<DatabaseScope>(scope);
        content.query.recordType = reader.text();
        content.query.predicate = readPredicate(reader);
        content.lastName = reader.text();
        // Bytes left over after the last field make the cursor invalid too.
        reader.expectEnd();
        return content;
    } catch (const ArchiveDecodingError&) {
        throw CloudError(CloudErrorCode::invalidArguments, "The query cursor is not valid.");
    }
}

// The two comparisons that a text index can answer, as it is looked up by whole values.
bool testsByValue(const QueryPredicate& predicate) {
    return predicate.comparison == QueryPredicate::Comparison::equals ||
           predicate.comparison == QueryPredicate::Comparison::in;
}

// The live records of the type whose indexed field holds one of the
// predicate's values, by name after afterName, while visit answers true.
void forEachIndexedMatch(CloudStoreTransaction& store, const ZoneKey& zone, const Query& query,
                         const std::string& afterName,
                         const std::function<bool(const StoredRecord&)>& visit) {
    std::string after = afterName;
    while (true) {
        const auto names = store.namesWithText(zone, query.recordType, query.predicate.key,
                                               query.predicate.values, after, namesPerLookUp);
        for (const auto& row : store.records(zone, names))
            if (row && !visit(*row))
                return;
        // A short batch means the index has no more names. With 450 matches the batches hold 200,
        // 200 and 50, and the third ends the loop; with exactly 400 an empty third batch does.
        if (names.size() < namesPerLookUp)
            return;
        after = names.back();
    }
}
} // namespace

Record RecordReader::visibleRecord(const Data& archive, const DesiredKeys& desiredKeys) const {
    Record record = unarchiveRecord(archive);
    if (desiredKeys)
        record.keepOnlyKeys(*desiredKeys);
    return RecordForms::visibleForm(call_, std::move(record));
}

// Works in two passes: the first resolves the zones and gathers the names that may be read, the
// second pairs the rows with their IDs. The kept access pointers lead into the resolver's answers,
// which must stay in place while further IDs are resolved.
FetchRecordsResult RecordReader::fetch(const std::vector<RecordID>& recordIDs, const DesiredKeys& desiredKeys,
                                       const Fault* fault) {
    std::vector<const ZoneAccess*> accesses;
    std::vector<std::pair<ZoneKey, std::string>> wanted;
    for (const auto& recordID : recordIDs) {
        const auto& resolved = resolver_.resolve(recordID.zoneID);
        const auto* access = std::get_if<ZoneAccess>(&resolved);
        accesses.push_back(access);
        if (access)
            wanted.emplace_back(access->zone, recordID.recordName);
    }
    const auto rows = RecordRows::rows(call_.store, wanted);

    FetchRecordsResult result;
    std::map<ZoneKey, ShareHierarchy> hierarchies;
    // Moves on only for IDs with an access, since the others were never added to wanted. With
    // three IDs and the middle one's zone refused, the first and third take rows 0 and 1.
    auto row = rows.begin();
    for (std::size_t i = 0; i < recordIDs.size(); ++i) {
        const auto& recordID = recordIDs[i];
        const auto* access = accesses[i];
        if (!access) {
            result.records.items.emplace_back(recordID,
                                              std::get<CloudError>(resolver_.resolve(recordID.zoneID)));
            continue;
        }
        // One hierarchy per zone, shared by all the IDs of this fetch that lie in it.
        auto& hierarchy = hierarchies.try_emplace(access->zone, call_.store, access->zone).first->second;
        const auto& stored = *row++;
        if (!stored || stored->deleted || !hierarchy.reaches(*access, recordID.recordName)) {
            result.records.items.emplace_back(
                recordID, CloudError(CloudErrorCode::unknownItem, "The record does not exist."));
            continue;
        }
        result.records.items.emplace_back(recordID, visibleRecord(stored->archive, desiredKeys));
    }
    // Applied before the overall error is worked out, so an injected failure counts in it and a
    // dropped item does not.
    applyItemFault(result.records, fault);
    result.overallError = partialFailureOf(result.records);
    return result;
}

QueryResult RecordReader::query(const Query& query, const ZoneID& zoneID, const DesiredKeys& desiredKeys,
                                std::optional<std::size_t> resultsLimit, const Fault* fault) {
    return page(query, resolver_.require(zoneID), {}, desiredKeys, resultsLimit, fault);
}

QueryResult RecordReader::continueQuery(const QueryCursor& cursor, const DesiredKeys& desiredKeys,
                                        std::optional<std::size_t> resultsLimit, const Fault* fault) {
    const auto content = decodeCursor(cursor);
    if (content.scope != call_.scope || content.zone.container != call_.container)
        throw CloudError(CloudErrorCode::invalidArguments, "The query cursor belongs to another database.");
    // Access is resolved anew for each page and never taken from the cursor, so a caller who has
    // lost the zone since the last page is turned away.
    const auto access = resolver_.require(RecordForms::visibleZoneID(call_, content.zone));
    if (access.zone != content.zone)
        throw CloudError(CloudErrorCode::zoneNotFound);
    return page(content.query, access, content.lastName, desiredKeys, resultsLimit, fault);
}

QueryResult RecordReader::page(const Query& query, const ZoneAccess& access, const std::string& afterName,
                               const DesiredKeys& desiredKeys, std::optional<std::size_t> resultsLimit,
                               const Fault* fault) {
    const std::size_t pageSize = call_.configuration.queryPageSize;
    // A limit of zero counts as no limit given. With a page size of 100, a limit of 30 gives 30,
    // while 500 and 0 both give 100.
    const std::size_t limit =
        resultsLimit && *resultsLimit > 0 ? std::min(*resultsLimit, pageSize) : pageSize;
    ShareHierarchy hierarchy(call_.store, access.zone);
    QueryResult result;
    std::string lastName;
    bool more = false;
    const auto visitMatch = [&](const StoredRecord& stored) {
        if (!hierarchy.reaches(access, stored.recordName))
            return true;
        Record record = unarchiveRecord(stored.archive);
        // The page is full and a further visible match exists, which is what makes a cursor worth
        // giving. With a limit of 2, exactly two matches give no cursor; a third sets more and
        // ends the walk.
        if (result.matchResults.items.size() == limit) {
            more = true;
            return false;
        }
        if (desiredKeys)
            record.keepOnlyKeys(*desiredKeys);
        // Set for returned matches only, so the match turned away above comes first on the next
        // page.
        lastName = stored.recordName;
        result.matchResults.items.emplace_back(
            RecordID{stored.recordName, RecordForms::visibleZoneID(call_, access.zone)},
            RecordForms::visibleForm(call_, std::move(record)));
        return true;
    };
    const auto& predicate = query.predicate;
    if (testsByValue(predicate) && call_.store.indexesText(access.zone, query.recordType, predicate.key)) {
        forEachIndexedMatch(call_.store, access.zone, query, afterName, visitMatch);
    } else {
        call_.store.forEachRecordOfType(
            access.zone, query.recordType, afterName, [&](const StoredRecord& stored) {
                // Tested on the archive, so only the matches are decoded.
                if (predicate.comparison != QueryPredicate::Comparison::all &&
                    !predicate.matchesText(archivedText(stored.archive, predicate.key)))
                    return true;
                return visitMatch(stored);
            });
        // Other comparisons are not noted, because an index would not spare them the scan.
        if (testsByValue(predicate))
            unindexedText_ = QueriedText{access.zone, query.recordType, predicate.key};
    }
    // The cursor is made before the fault is applied, so dropping the first item does not move the
    // start of the next page.
    if (more)
        result.cursor = encodeCursor({access.zone, call_.scope, query, lastName});
    applyItemFault(result.matchResults, fault);
    return result;
}

} // namespace platform::cloudkit
