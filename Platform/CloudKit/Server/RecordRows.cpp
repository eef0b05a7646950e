#include "Platform/CloudKit/Server/RecordRows.h"

#include "Platform/CloudKit/Server/RecordArchive.h"

namespace platform::cloudkit::RecordRows {

std::string parentNameOf(const Record& record) {
    if (record.isShare())
        return record.share().rootRecordID().recordName;
    return record.parent() ? record.parent()->recordID.recordName : std::string();
}

Record write(const ServerCall& call, const ZoneKey& zone, Record record) {
    const auto sequence = call.store.nextZoneSequence(zone);
    auto system = record.systemFields();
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
    const auto stored = call.store.record(zone, recordName);
    if (!stored || stored->deleted)
        return std::nullopt;
    return unarchiveRecord(stored->archive);
}

} // namespace platform::cloudkit::RecordRows
