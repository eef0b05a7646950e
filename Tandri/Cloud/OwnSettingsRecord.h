#pragma once

#include "Platform/CloudKit/Record.h"
#include "Tandri/Cloud/CloudKitRecordMappingError.h"
#include "Tandri/Settings/OwnRelayedSettings.h"

namespace tandri {

// The one private record through which a user's own devices relay their
// settings; never shared with the partner.
namespace OwnSettingsRecord {
inline constexpr const char* zoneName = "OwnDevices";
inline constexpr const char* recordName = "own-settings";
inline constexpr const char* recordType = "OwnSettings";
inline constexpr const char* payloadKey = "payload";     // bytes: the settings as JSON
inline constexpr const char* updatedAtKey = "updatedAt"; // date of the last save, never read
} // namespace OwnSettingsRecord

// The settings an own-settings record carries. Throws
// CloudKitRecordMappingError.missingField("payload") when the payload is
// missing or not bytes, and the JSON error of a payload that does not read.
// Defined here, over the settings' own decoder, so the cloud types need no
// link to the settings.
inline OwnRelayedSettings ownRelayedSettingsFromRecord(const platform::cloudkit::Record& record) {
    const auto payload = record.bytes(OwnSettingsRecord::payloadKey);
    if (!payload)
        throw CloudKitRecordMappingError::missingField(OwnSettingsRecord::payloadKey);
    return OwnRelayedSettings::decoded(*payload);
}

} // namespace tandri
