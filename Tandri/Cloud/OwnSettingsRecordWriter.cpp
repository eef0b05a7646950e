/*
 * Builds the record that carries the settings under one fixed ID in the current user's own zone,
 * so a later save fills the same record again.
 */
#include "Tandri/Cloud/OwnSettingsRecordWriter.h"

#include "Tandri/Cloud/OwnSettingsRecord.h"
#include "Tandri/Cloud/RecordWriting.h"

namespace tandri {

platform::cloudkit::RecordID ownSettingsRecordID() {
    return {
        OwnSettingsRecord::recordName,
        platform::cloudkit::ZoneID{OwnSettingsRecord::zoneName, platform::cloudkit::currentUserDefaultName}};
}

platform::cloudkit::Record makeOwnSettingsRecord(const OwnRelayedSettings& settings, platform::Date updatedAt,
                                                 std::optional<platform::cloudkit::Record> existing) {
    auto record =
        recordToFill(std::move(existing), OwnSettingsRecord::recordType, ownSettingsRecordID(), std::nullopt);
    // Both fields are set without comparing, so equal settings still write them. If encoding
    // throws, no record is returned.
    record.set(OwnSettingsRecord::payloadKey, platform::cloudkit::FieldValue{settings.encoded()});
    record.set(OwnSettingsRecord::updatedAtKey, updatedAt);
    return record;
}

} // namespace tandri
