/*
 * Turns records into stored rows and rows back into records. Writing takes the zone's next
 * sequence number, stamps the system fields and puts the row with its parent's name beside the
 * archive, so that the hierarchy can be followed without decoding. Reading treats a tombstone like
 * a missing row.
 */
#include "Platform/CloudKit/Server/RecordRows.h"

#include "Platform/CloudKit/Server/RecordArchive.h"

#include <map>

namespace platform::cloudkit::RecordRows {

std::string parentNameOf(const Record& record) {
    if (record.isShare())
        return record.share().rootRecordID().recordName;
    return record.parent() ? record.parent()->recordID.recordName : std::string();
}

Record write(const ServerCall& call, const ZoneKey& zone, Record record) {
    // One number serves as the row's place among the zone's changes and as its change tag:
    // sequence 42 gives the tag "42".
    const auto sequence = call.store.nextZoneSequence(zone);
    auto system = record.systemFields();
    // A rewritten record keeps its creator and creation date, provided the caller passes in the
    // system fields it had.
    if (!system.creationDate) {
        system.creationDate = call.now;
        system.creatorUserRecordName = call.user;
    }
    system.modificationDate = call.now;
    system.lastModifiedUserRecordName = call.user;
    system.recordChangeTag = std::to_string(sequence);
    record.setSystemFields(std::move(system));
    record.clearChanges();
    call.store.putRecord(zone, StoredRecord{record.recordID().recordName, record.recordType(), sequence,
                                            false, parentNameOf(record), archiveRecord(record)});
    return record;
}

std::optional<Record> read(const ServerCall& call, const ZoneKey& zone, const std::string& recordName) {
    return live(call.store.record(zone, recordName));
}

std::optional<Record> live(const std::optional<StoredRecord>& row) {
    if (!row || row->deleted)
        return std::nullopt;
    return unarchiveRecord(row->archive);
}

std::vector<std::optional<StoredRecord>> rows(CloudStoreTransaction& store,
                                              const std::vector<std::pair<ZoneKey, std::string>>& wanted) {
    // For zones A, B, A this holds A with positions 0 and 2, and B with position 1.
    std::map<ZoneKey, std::vector<std::size_t>> positionsByZone;
    for (std::size_t position = 0; position < wanted.size(); ++position)
        positionsByZone[wanted[position].first].push_back(position);
    std::vector<std::optional<StoredRecord>> found(wanted.size());
    for (const auto& [zone, positions] : positionsByZone) {
        std::vector<std::string> names;
        names.reserve(positions.size());
        for (const auto position : positions)
            names.push_back(wanted[position].second);
        // Relies on the store answering one entry per name, in the order asked.
        auto zoneRows = store.records(zone, names);
        for (std::size_t i = 0; i < positions.size(); ++i)
            found[positions[i]] = std::move(zoneRows[i]);
    }
    return found;
}

} // namespace platform::cloudkit::RecordRows
